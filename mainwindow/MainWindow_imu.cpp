// IMU calibration actions of the Data menu and the windows they open.
#include <QAction>
#include <QDebug>
#include <QTreeWidget>

#include <algorithm>
#include <iostream>

#include "app/BackgroundProgressDialog.h"
#include "imu/AccSphereHistogramForm.h"
#include "imu/CalibrationJobs.h"
#include "imu/eobsimudialog.h"
#include "imu/ImuPreviewWidget.h"
#include "imu/interactiveellipsoidfittingform.h"
#include "imu/magcaldialog.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "bursts/BurstWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowImuParts.h"
#include "mainwindow/MainWindow_ui.h"
#include "mainwindow/WindowAsker.h"
#include "model/BurstSpace.h"
#include "timeviews/time_widget.h"

namespace {

// The burst space a sensor row of a loaded study names, or null.
BurstSpace* rowBurstSpace(GuiSensor* row) {
  // Only rows whose model is a burst sensor of a loaded study can name a space. Every other row
  // gives null.
  auto* model = dynamic_cast<MbStudyBurstMbSensorImpl*>(row->model.get());
  if (!model) return nullptr;
  try {
    return model->study.get_burst_space(model->type, model->generation, model->groupingName);
  } catch (const std::logic_error&) {
    return nullptr;
  }
}

class MainWindowSphereHost : public IAccSphereHistogramHost {
 public:
  explicit MainWindowSphereHost(MainWindow& window) : window_(window) {}

  // Walks every row of every gang that has a GUI study, whether or not the row is checked. It
  // keeps only primary acceleration spaces, each at most once.
  std::vector<BurstSpace*> primaryAccelerationSpaces() override {
    std::vector<BurstSpace*> out;
    for (const auto& [id, gang] : window_.get_app_state()->gangs) {
      if (!gang || !gang->guiStudy) continue;
      for (GuiGrouping* grouping : gang->guiStudy->groupings) {
        for (GuiSensor* row : grouping->sensors) {
          BurstSpace* space = rowBurstSpace(row);
          // A space named by two rows is still one space.
          if (space && space->type_ == BurstSpaceType_ACC && space->generation_ == BurstSpaceGeneration_PRIMARY &&
              std::find(out.begin(), out.end(), space) == out.end())
            out.push_back(space);
        }
      }
    }
    return out;
  }
  time_widget* timeHub() override { return window_.getTimeWidget(); }

 private:
  MainWindow& window_;
};

class MainWindowImuHost : public IImuCalibrationHost {
 public:
  explicit MainWindowImuHost(MainWindow& window) : window_(window) {}

  // Adds one entry per grouping of every gang that has both a study and a GUI study, even when no
  // row yields a space. The callers rely on that to tell "no grouping" from "grouping without
  // data".
  std::vector<ImuGroupingSpaces> scanGroupings() override {
    std::vector<ImuGroupingSpaces> out;
    for (const auto& [id, gang] : window_.get_app_state()->gangs) {
      if (!gang || !gang->study || !gang->guiStudy) continue;
      for (GuiGrouping* grouping : gang->guiStudy->groupings) {
        ImuGroupingSpaces g;
        g.grouping = grouping;
        g.name = grouping->name;
        g.study = gang->study.get();
        for (GuiSensor* row : grouping->sensors) record(g, row);
        out.push_back(g);
      }
    }
    return out;
  }

  std::string activeGroupingName() override { return window_.getActiveGroupingName(); }
  void uncheckRow(GuiSensor* row) override { row->internalCheck(false); }
  void removeDerivedSpace(GuiSensor* row, mbstudy* study, BurstSpace* space) override {
    window_.destroyBurstSpaceGuiSensor(row, study, space);
  }
  void addDerivedSpace(GuiGrouping* grouping, mbstudy* study, std::unique_ptr<BurstSpace>& space) override {
    window_.createBurstSpaceGuiSensor(grouping, study, space);
  }
  // Called once after the derived rows were added or removed. It first sets up the new tree items,
  // then lets the views pick up the check changes.
  void treeChangesDone() override {
    window_.setupAllUninitializedTreeItems();
    // The unticked primary rows leave the views too.
    window_.guiSensorCheckChanged(nullptr);
  }

 private:
  // Later rows of the same kind and generation overwrite earlier ones, so each field holds the
  // last such row. Euler spaces are kept only when derived, and other types are ignored.
  static void record(ImuGroupingSpaces& g, GuiSensor* row) {
    BurstSpace* space = rowBurstSpace(row);
    if (!space) return;
    const bool primary = space->generation_ == BurstSpaceGeneration_PRIMARY;
    switch (space->type_) {
      case BurstSpaceType_MAG:
        (primary ? g.magPrimary : g.magDerived) = space;
        (primary ? g.magPrimaryRow : g.magDerivedRow) = row;
        break;
      case BurstSpaceType_QUAT:
        (primary ? g.quatPrimary : g.quatDerived) = space;
        (primary ? g.quatPrimaryRow : g.quatDerivedRow) = row;
        break;
      case BurstSpaceType_EULER:
        if (!primary) {
          g.eulerDerived = space;
          g.eulerDerivedRow = row;
        }
        break;
      default:
        break;
    }
  }

  MainWindow& window_;
};

}  // namespace

// The job runner starts every calibration job in a background progress dialog that has the given
// widget as parent.
ImuWindowParts::ImuWindowParts(MainWindow& window)
    : host(std::make_unique<MainWindowImuHost>(window)),
      jobRunner([](QWidget* parent, BackgroundJob* job) { BackgroundProgressDialog::start(parent, job); }) {
  fittingForm = new InteractiveEllipsoidFittingForm(*host);
  window.connectTimeView(fittingForm, MainWindow::SelectionToView);

  preview = new ImuPreviewWidget();
  // The action is looked up by object name. Without it, the preview gets no menu toggle. With it,
  // the toggle and the window's visibility follow each other both ways.
  if (auto* action = window.findChild<QAction*>(QStringLiteral("action_imu_preview"))) {
    QObject::connect(action, &QAction::triggered, preview, &QWidget::setVisible);
    QObject::connect(preview, &ImuPreviewWidget::visibilityChanged, action, &QAction::setChecked);
  }
  // The preview turns the model by the orientation at the burst view's sample.
  if (BurstWidget* view = window.getBurstWidget())
    QObject::connect(view, &BurstWidget::imuOrientationChanged, preview, &ImuPreviewWidget::setOrientation);
  sphereHost = std::make_unique<MainWindowSphereHost>(window);
  sphereForm = new AccSphereHistogramForm(*sphereHost);
  window.connectTimeView(sphereForm, MainWindow::TimeToView | MainWindow::SelectionToView | MainWindow::RegionToView);
  // The tree's own handler (connected first) has set the active grouping by now.
  QObject::connect(window.form()->treeWidget, &QTreeWidget::itemSelectionChanged, preview, [&window, this] {
    preview->setGroupingName(QString::fromStdString(window.getActiveGroupingName()));
  });
}

// Deletes the three windows the constructor created, in reverse order of creation.
ImuWindowParts::~ImuWindowParts() {
  delete sphereForm;
  delete preview;
  delete fittingForm;
}

// Does nothing until the IMU parts exist, because it does not create them.
void MainWindow::waitForImuFits() {
  if (imu_ && imu_->fittingForm) imu_->fittingForm->waitForFit();
}

ImuWindowParts& MainWindow::imuParts() {
  // Created on first use, so the fitting, preview and sphere windows exist only once an IMU action
  // or imuParts() caller has run.
  if (!imu_) imu_ = std::make_unique<ImuWindowParts>(*this);
  return *imu_;
}

namespace {

// Why a calibration would find nothing to work on (empty when some grouping of the open
// studies has the primary spaces it reads): told before the dialog, not after an empty run.
QString missingCalibrationInput(bool anyStudyOpen, const std::vector<ImuGroupingSpaces>& groupings, bool fusion) {
  // Example with fusion on: grouping G1 has only magnetometer bursts and G2 only quaternion
  // bursts. No grouping returns early, mag and quat both end up true, and the last message is
  // returned.
  if (!anyStudyOpen) return MainWindow::tr("No study is open: there is no magnetometer data to calibrate.");
  bool mag = false, quat = false;
  for (const ImuGroupingSpaces& g : groupings) {
    // Empty as soon as one grouping has what the chosen calibration reads: magnetometer bursts,
    // plus quaternions when fusion is on.
    if (g.magPrimary && (!fusion || g.quatPrimary)) return QString();
    mag = mag || g.magPrimary;
    quat = quat || g.quatPrimary;
  }
  // Only the sensor fusion gets here with magnetometer bursts: it needs quaternions beside them.
  if (!mag) return MainWindow::tr("No open study has magnetometer bursts: there is nothing to calibrate.");
  if (!quat)
    return MainWindow::tr("No open study has quaternion bursts: the sensor fusion needs them beside the "
                          "magnetometer bursts.");
  return MainWindow::tr("No grouping has both magnetometer and quaternion bursts: the sensor fusion needs both of "
                        "one animal.");
}

// The body of both calibration actions: the dialog over the record held in AppState, the
// interactive button beside it, and on OK the stored record and the job over a copy of it
// and of the hub's selection.
template <class Dialog, class Job, class Settings>
void runCalibrationAction(MainWindow& window, Settings& held, const std::vector<time_range>& selection,
                          const char* jobName) {
  Dialog dialog;
  dialog.updateGui(held);
  // The interactive button opens the fitting window just right of the dialog's top edge. The
  // dialog stays open.
  QObject::connect(&dialog, &Dialog::switch_to_interactive, &window, [&window, &dialog] {
    window.show_e_obs_Magnetic_Field_Calibration_at(dialog.x() + dialog.width(), dialog.y());
  });
  // On cancel the held record keeps its old values and no job runs.
  if (window.asker().exec(dialog) != QDialog::Accepted) return;
  dialog.updateModel(held);
  qInfo().noquote() << QString::fromStdString(held.describe());
  // The job gets the record just updated and the hub's selection as it stands at this call.
  Job job(*window.imuParts().host, held, selection);
  qInfo() << jobName;
  window.imuParts().jobRunner(&window, &job);
}

}  // namespace

void MainWindow::on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered" << std::endl;
  // The groupings are scanned before any dialog. This is also where the IMU windows are first
  // created if no earlier action did so.
  const QString why = missingCalibrationInput(!appState.gangs.empty(), imuParts().host->scanGroupings(), true);
  if (!why.isEmpty()) {
    inform(tr("e-obs: Calibration and Sensor Fusion"), why);
    return;
  }
  runCalibrationAction<EobsIMUDialog, BackgroundJobCalibrateEobsIMU>(*this, appState.eobsIMUDialogSettings,
                                                                     timeWidget->selection,
                                                                     "BackgroundJobCalibrateEobsIMU");
}

void MainWindow::on_action_AnalyzeData_MAG_Calibration_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_MAG_Calibration_triggered" << std::endl;
  const QString why = missingCalibrationInput(!appState.gangs.empty(), imuParts().host->scanGroupings(), false);
  if (!why.isEmpty()) {
    inform(tr("Calibrate Magnetometer Data"), why);
    return;
  }
  runCalibrationAction<MagCalDialog, BackgroundJobMagCal>(*this, appState.magCalDialogSettings,
                                                          timeWidget->selection, "BackgroundJobMagCal");
}

void MainWindow::on_action_AnalyzeData_Interactive_e_obs_Magnetic_Field_Calibration_triggered() {
  // Showing it here neither raises nor moves it, unlike the placement that
  // show_e_obs_Magnetic_Field_Calibration_at does.
  InteractiveEllipsoidFittingForm* form = imuParts().fittingForm;
  // A window already shown stays where it is.
  if (!form->isVisible()) form->show();
}

void MainWindow::show_e_obs_Magnetic_Field_Calibration_at(int x, int y) {
  InteractiveEllipsoidFittingForm* form = imuParts().fittingForm;
  if (!form->isVisible()) form->show();
  form->raise();
  // Raised and moved every time, so a window already open jumps to the given point.
  form->move(x, y);
}

InteractiveVisualisationDialog* MainWindow::on_action_AnalyzeData_ACC_Sphere_Histogram_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_ACC_Sphere_Histogram_triggered" << std::endl;
  // Returns what openInteractiveVisualisation gives back for the newly made histogram
  // visualisation.
  return openInteractiveVisualisation(new InteractiveVisualisationAccSphereHistogram());
}
