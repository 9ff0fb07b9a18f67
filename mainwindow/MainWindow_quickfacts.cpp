// The main window's side of the quick facts: the window it keeps for its whole life, the
// tracks it reads (the GPS tracks of the ticked sensor rows) and the action that shows it.
#include <iostream>

#include "app/AppState.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "timeviews/QuickFactsForm.h"
#include "timeviews/QuickFactsSource.h"

namespace {
class StudyTreeQuickFactsSource : public IQuickFactsSource {
 public:
  explicit StudyTreeQuickFactsSource(AppState& appState) : appState_(appState) {}

  std::vector<QuickFactsTrack> quickFactsTracks() override {
    std::vector<QuickFactsTrack> tracks;
    for (const auto& [id, gang] : appState_.gangs) {
      if (!gang || !gang->guiStudy) continue;
      for (const GuiGrouping* grouping : gang->guiStudy->groupings)
        for (const GuiSensor* sensor : grouping->sensors) {
          const auto* gps = dynamic_cast<const MbStudyGpsSensorImpl*>(sensor->model.get());
          if (!sensor->checked || !gps) continue;
          // A row whose grouping has no track (any more) has nothing to show.
          const EventSpace* track = gps->study.get_event_space(gps->groupingName);
          if (!track) {
            std::cerr << "quick facts: no track for grouping " << gps->groupingName << std::endl;
            continue;
          }
          tracks.push_back({grouping->name, track});
        }
    }
    return tracks;
  }

 private:
  AppState& appState_;
};
}  // namespace

void MainWindow::createQuickFacts() {
  quickFactsSource_ = std::make_unique<StudyTreeQuickFactsSource>(appState);
  auto* form = new QuickFactsForm(quickFactsSource_.get(), timeWidget);
  quickFactsForm = form;
  connectTimeView(form, TimeToView | SelectionToView | RegionToView);
  connect(this, SIGNAL(structure_changed()), form, SLOT(structure_changed()));
}

void MainWindow::destroyQuickFacts() {
  // Top level without parent: it goes with the window, before the studies it reads.
  delete quickFactsForm;
  quickFactsForm = nullptr;
  quickFactsSource_.reset();
}

void MainWindow::on_action_Report_ShowQuickFacts_triggered() {
  std::cerr << "MainWindow::on_action_Report_ShowQuickFacts_triggered" << std::endl;
  showQuickFactsForm(true);
}
