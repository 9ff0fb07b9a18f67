// The reference-data table in its dock, and the interactive visualisation dialog fed from the
// time hub and the study tree.
#include <QDockWidget>

#include <stdexcept>

#include "app/AppState.h"
#include "loading/ReferenceData.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "model/BurstSpace.h"
#include "timeviews/InteractiveVisualisation.h"
#include "timeviews/InteractiveVisualisationDialog.h"
#include "timeviews/RefDataTableForm.h"

namespace {

// The opened studies' checked rows and the window's hub, as the dialog reads them.
class WindowVisualisationHost : public IInteractiveVisualisationHost {
 public:
  explicit WindowVisualisationHost(MainWindow& window) : window_(window) {}

  time_widget* timeHub() override { return window_.getTimeWidget(); }

  std::vector<std::string> checkedGroupingNames() override {
    std::vector<std::string> names;
    forCheckedGroupings([&](GuiGrouping& g) { names.push_back(g.name); });
    return names;
  }

  void gatherSpaces(const std::string& name, EventSpace*& eventSpace, BurstSpace*& burstSpace) override {
    forCheckedGroupings([&](GuiGrouping& g) {
      if (g.name != name) return;
      for (GuiSensor* s : g.sensors) {
        if (!s || !s->checked || !s->model) continue;
        if (auto* gps = dynamic_cast<MbStudyGpsSensorImpl*>(s->model.get())) {
          eventSpace = gps->study.get_event_space(gps->groupingName);
        } else if (auto* burst = dynamic_cast<MbStudyBurstMbSensorImpl*>(s->model.get())) {
          if (burst->type != BurstSpaceType_ACC || burst->generation != BurstSpaceGeneration_PRIMARY) continue;
          try {
            burstSpace = burst->study.get_burst_space(burst->type, burst->generation, burst->groupingName);
          } catch (const std::logic_error&) {
            // Not reachable for the primary generation; the row then contributes nothing.
          }
        }
      }
    });
  }

 private:
  template <class F>
  void forCheckedGroupings(F&& f) {
    for (const auto& [id, gang] : window_.get_app_state()->gangs) {
      if (!gang || !gang->guiStudy) continue;
      for (GuiGrouping* g : gang->guiStudy->groupings)
        if (g && g->checked) f(*g);
    }
  }

  MainWindow& window_;
};

}  // namespace

void MainWindow::createReferenceDataForm() {
  refDataTableForm = new RefDataTableForm(this);
  connect(refDataTableForm, &RefDataTableForm::change_colors, this, &MainWindow::change_colors);
  connect(refDataTableForm, &RefDataTableForm::refdata_closed, this, &MainWindow::toggleReferenceData);
}

void MainWindow::showStudyReferenceData(ReferenceData* referenceData) {
  if (!referenceData) return;
  refDataTableForm->addRefData(referenceData);
  showReferenceData(true);
}

InteractiveVisualisationDialog* MainWindow::openInteractiveVisualisation(InteractiveVisualisation* visualisation) {
  auto* dialog = new InteractiveVisualisationDialog(std::make_unique<WindowVisualisationHost>(*this), visualisation, this);
  connectTimeView(dialog, TimeToView | SelectionToView | RegionToView);
  connect(this, &MainWindow::structure_changed, dialog, &InteractiveVisualisationDialog::structure_changed);
  // The groupings to choose from are there at once, not only after the next tree change.
  dialog->structure_changed();
  dialog->show();
  return dialog;
}
