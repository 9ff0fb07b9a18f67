/*
 * Hosts one tab per grouping, each an EpisodesWidget, and forwards the selection made on any page
 * through episode_selected. Tabs are only ever added or all removed together.
 */
#include "timeviews/GroupingsEpisodesForm.h"

#include <QTabWidget>

#include "timeviews/EpisodesWidget.h"
#include "ui_GroupingsEpisodesForm.h"

GroupingsEpisodesForm::GroupingsEpisodesForm(QWidget* parent)
    : QWidget(parent), ui(new Ui_GroupingsEpisodesForm) {
  registerEpisodeMetaType();
  ui->setupUi(this);
  // The form's placeholder pages: the window starts without tabs.
  removeAllGroupingEpisodes();
}

GroupingsEpisodesForm::~GroupingsEpisodesForm() { delete ui; }

QTabWidget* GroupingsEpisodesForm::tabs() const { return ui->tabWidget; }

void GroupingsEpisodesForm::addGroupingEpisodes(std::string name, const std::vector<EpisodeItem>& items) {
  auto* page = new EpisodesWidget();
  ui->tabWidget->addTab(page, QString::fromStdString(name));
  page->addEpisodes(items);
  // Each page's selection passes through episode_selected0, so the owner follows only this form's
  // signal.
  connect(page, &EpisodesWidget::episode_selected, this, &GroupingsEpisodesForm::episode_selected0);
}

void GroupingsEpisodesForm::removeAllGroupingEpisodes() {
  // removeTab does not destroy the page, so each page is deleted here; index 0 always names the
  // next page, because removing shifts the rest down.
  while (ui->tabWidget->count() > 0) {
    QWidget* page = ui->tabWidget->widget(0);
    ui->tabWidget->removeTab(0);
    delete page;
  }
}

void GroupingsEpisodesForm::episode_selected0(EpisodeItem episode) { emit episode_selected(episode); }
