// The "Calculate Local Episodes" command: the parameter dialog, the check of the selected
// tracks, the detection, and the result in the episodes window and as one overlay of
// translucent blue rectangles on the map with its own node in the study tree. Every
// completed run replaces the window's tabs and the overlay. Choosing an episode in the
// window selects its time range and zooms the map to it.
#include <QDebug>
#include <QDialog>
#include <QTreeWidget>

#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/AppState.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "mainwindow/WindowAsker.h"
#include "map/ILayerRef.h"
#include "map/RectangleOverlayLayer.h"
#include "map/map_widget.h"
#include "model/EventSpace.h"
#include "model/Timestamp.h"
#include "timeviews/GroupingsEpisodesForm.h"
#include "timeviews/LocalEpisodeParameterDialog.h"
#include "timeviews/LocalEpisodeRun.h"
#include "timeviews/time_widget.h"

namespace {
// The kind of the application state's overlay entries that hold the episode overlay.
constexpr int kEpisodeOverlayKind = 1;

// The episode overlay's map registration together with its rows in the study tree. The rows
// go first, then the layer leaves the map, as for every overlay entry.
class EpisodeOverlayRef : public ILayerRef {
 public:
  EpisodeOverlayRef(std::unique_ptr<QTreeWidgetItem> row, std::unique_ptr<ILayerRef> layer)
      : row_(std::move(row)), layer_(std::move(layer)) {}
  ~EpisodeOverlayRef() override {
    row_.reset();
    layer_.reset();
  }

 private:
  std::unique_ptr<QTreeWidgetItem> row_;
  std::unique_ptr<ILayerRef> layer_;
};

// "Local Episodes (Vector Layer)", expanded, with the collapsed branches "Fields (n=0)"
// (episode shapes carry no fields) and "Shapes (n=<count>)" with one "Polygon" per episode.
std::unique_ptr<QTreeWidgetItem> makeOverlayRows(QTreeWidget* tree, size_t shapes) {
  auto row = std::make_unique<QTreeWidgetItem>();
  row->setText(0, QStringLiteral("Local Episodes (Vector Layer)"));
  auto* fields = new QTreeWidgetItem(row.get());
  fields->setText(0, QStringLiteral("Fields (n=0)"));
  auto* shapeRows = new QTreeWidgetItem(row.get());
  shapeRows->setText(0, QStringLiteral("Shapes (n=%1)").arg(shapes));
  for (size_t i = 0; i < shapes; ++i) (new QTreeWidgetItem(shapeRows))->setText(0, QStringLiteral("Polygon"));
  tree->addTopLevelItem(row.get());
  row->setExpanded(true);
  fields->setExpanded(false);
  shapeRows->setExpanded(false);
  return row;
}
}  // namespace

void MainWindow::createEpisodesForm() {
  auto* form = new GroupingsEpisodesForm();
  // A window of its own that must not keep the program running once the main window closed.
  form->setAttribute(Qt::WA_QuitOnClose, false);
  connect(form, &GroupingsEpisodesForm::episode_selected, this, &MainWindow::episode_selected);
  episodesForm = form;
}

std::vector<const EventSpace*> MainWindow::episodeTracks() {
  std::vector<const EventSpace*> tracks;
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    for (GuiGrouping* g : gang->guiStudy->groupings) {
      if (!g->checked) continue;
      for (GuiSensor* s : g->sensors) {
        auto* gps = dynamic_cast<MbStudyGpsSensorImpl*>(s->model.get());
        if (!gps) continue;
        if (const EventSpace* space = gps->study.get_event_space(gps->groupingName)) tracks.push_back(space);
      }
    }
  }
  return tracks;
}

void MainWindow::on_action_AnalyzeData_Calculate_Local_Episodes_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_Calculate_Local_Episodes_triggered" << std::endl;
  try {
    const std::vector<const EventSpace*> tracks = episodeTracks();
    LocalEpisodeParameter p;
    LocalEpisodeParameterDialog dialog(nullptr);
    dialog.toGui(p);
    if (asker_->exec(dialog) != QDialog::Accepted) return;
    dialog.toModel(p);
    std::cerr << p << std::endl;

    const QString single = tr("Please select a single trajectory for this operation");
    switch (checkEpisodeSelection(p, tracks.size())) {
      case EpisodeSelection::NoData:
        asker_->message(this, QMessageBox::Information, tr("No data selected"), single, QMessageBox::Ok,
                        QMessageBox::Ok);
        return;
      case EpisodeSelection::NeedsOneTrack:
        asker_->message(this, QMessageBox::Information, tr("Too many trajectories"), single, QMessageBox::Ok,
                        QMessageBox::Ok);
        return;
      case EpisodeSelection::NeedsTwoTracks:
        asker_->message(this, QMessageBox::Information, tr("Too many trajectories"),
                        tr("Please select two trajectory for this operation"), QMessageBox::Ok, QMessageBox::Ok);
        return;
      case EpisodeSelection::Ok:
        break;
    }
    presentEpisodes(detectEpisodes(p, tracks));
  } catch (const std::exception& e) {
    qWarning() << "Calculate Local Episodes failed:" << e.what();
    warningPopup(tr("Calculate Local Episodes"), QString::fromStdString(e.what()));
  }
}

void MainWindow::presentEpisodes(const EpisodeResult& result) {
  GroupingsEpisodesForm* form = episodesForm;
  form->removeAllGroupingEpisodes();
  std::vector<std::unique_ptr<AppStateLayerEntry>>& entries = appState.layerEntries;
  for (size_t i = entries.size(); i-- > 0;)
    if (entries[i] && entries[i]->kind == kEpisodeOverlayKind) entries.erase(entries.begin() + std::ptrdiff_t(i));
  mapWidget->update();

  showGroupingsEpisodesForm(true);
  std::vector<bounding_box> boxes;
  for (const auto& [name, items] : result) {
    form->addGroupingEpisodes(name, items);
    for (const EpisodeItem& e : items)
      boxes.push_back(bounding_box{e.minLongitude, e.minLatitude, e.maxLongitude, e.maxLatitude});
  }

  std::unique_ptr<QTreeWidgetItem> rows = makeOverlayRows(ui->treeWidget, boxes.size());
  auto layer = std::make_unique<RectangleOverlayLayer>(std::move(boxes), QColor(0, 0, 255, 32), QColor(0, 0, 255, 16));
  auto entry = std::make_unique<AppStateLayerEntry>();
  entry->kind = kEpisodeOverlayKind;
  entry->layerRef =
      std::make_unique<EpisodeOverlayRef>(std::move(rows), make_layer_ref(*mapWidget, std::move(layer)));
  entries.push_back(std::move(entry));
  mapWidget->update();
}

void MainWindow::episode_selected(const EpisodeItem& episode) {
  std::ostringstream line;
  const EpisodeBox box = episode.box();
  line << "MainWindow::episode_selected: start: " << Timestamp::printMillisToTimestampUTCQt(episode.start)
       << ", center: (" << box.centerLongitude() << ", " << box.centerLatitude() << "), dimension: ("
       << box.widthMeters() << "m x " << box.heightMeters() << "m), fixes: " << episode.fixes
       << ", duration: " << episodeDurationMinutes(episode) << "min";
  std::cerr << line.str() << std::endl;
  timeWidget->receive_time_selection_range(nullptr, {time_range{episode.start, episode.end}});
  timeWidget->set_current_time(nullptr, episode.start);
  if (IStudyMapView* map = getStudyMapView()) {
    map->fit_to(bounding_box{episode.minLongitude, episode.minLatitude, episode.maxLongitude, episode.maxLatitude});
    map->scheduleRepaint();
  }
}
