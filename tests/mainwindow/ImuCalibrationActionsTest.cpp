// The two calibration actions of the Data menu, driven through the asker with the jobs run
// in place (or by the real runner where its failure message is the point).
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QMessageBox>
#include <QTreeWidget>

#include <cmath>
#include <functional>

#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "app/BackgroundJob.h"
#include "app/BackgroundProgressDialog.h"
#include "imu/ImuTestSupport.h"
#include "imu/eobsimudialog.h"
#include "imu/ImuPreviewWidget.h"
#include "imu/interactiveellipsoidfittingform.h"
#include "mainwindow/MainWindow_ui.h"
#include "imu/magcaldialog.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindowImuParts.h"
#include "timeviews/time_widget.h"
#include <QCheckBox>
#include <QLineEdit>

using namespace imutest;

namespace {

// Accepts every dialog after letting the test edit it.
class AcceptingAsker : public RecordingAsker {
 public:
  using RecordingAsker::RecordingAsker;
  // Called after the dialog is recorded and while it is still open, so the test can set widgets
  // that the action reads once exec returns Accepted.
  std::function<void(QDialog&)> edit;
  int exec(QDialog& dialog) override {
    RecordingAsker::exec(dialog);
    if (edit) edit(dialog);
    return QDialog::Accepted;
  }
};

// Answers "cancelled" from the n-th question on (never when n is 0).
class FakeProgress : public BackgroundProgress {
 public:
  explicit FakeProgress(int cancelAt = 0) : cancelAt_(cancelAt) {}
  // The count only advances while cancelling is armed: with cancelAt_ 3 the first two questions
  // answer false, the third and later true.
  bool backgroundProgressCancelled() override { return cancelAt_ > 0 && ++asked_ >= cancelAt_; }
  void backgroundProgressSetProgress(int) override {}
  void backgroundProgressSetText(const std::string& text) override { texts.push_back(text); }
  // Reads the count without advancing it, so the runner can tell onFinished whether the job was
  // cancelled.
  bool cancelled() const { return cancelAt_ > 0 && asked_ >= cancelAt_; }
  std::vector<std::string> texts;

 private:
  int cancelAt_;
  int asked_ = 0;
};

// 3000 samples in bursts of 100 give 30 bursts, the n=30 in the expected row names.
constexpr int kSamples = 3000;
constexpr int kPerBurst = 100;
constexpr int kBursts = kSamples / kPerBurst;

// A grouping's magnetometer (distorted onto an ellipsoid) and quaternion spaces of the
// synthetic tag.
void addTag(StudyMaps& maps, const std::string& grouping, double headingOffset) {
  SyntheticTag tag;
  tag.headingOffset = headingOffset;
  const Ellipsoid e;
  const std::vector<double> A = e.distortion();
  std::vector<Vec3> field;
  std::vector<Quat> quats;
  for (int i = 0; i < kSamples; ++i) {
    const Vec3 m = tag.bodyField(i);
    // Each body-frame field m is multiplied by the row-major 3x3 distortion A and shifted by the
    // ellipsoid's centre; the magnetometer calibration has to undo this.
    field.push_back({e.centre.x + A[0] * m.x + A[1] * m.y + A[2] * m.z,
                     e.centre.y + A[3] * m.x + A[4] * m.y + A[5] * m.z,
                     e.centre.z + A[6] * m.x + A[7] * m.y + A[8] * m.z});
    quats.push_back(tag.rawQuat(i));
  }
  // Both spaces start at the same time with 100 samples a burst, so magnetometer and quaternion
  // bursts of the same index line up.
  maps.mag_burst_spaces[grouping] = makeSpace(BurstSpaceType_MAG, field, kPerBurst, 1'600'000'000'000LL, grouping);
  maps.quat_burst_spaces[grouping] = makeQuatSpace(quats, kPerBurst, 1'600'000'000'000LL, grouping);
}

class ImuCalibrationActionsTest : public WindowTest {
 protected:
  // Each call makes a fresh window, installs the accepting asker and an in-place runner, and only
  // then opens the study, so every later action goes through both.
  MainWindow& open(std::unique_ptr<mbstudy> study) {
    MainWindow& w = makeWindow();
    auto asker = std::make_unique<AcceptingAsker>(&messages, &dialogs, &urls);
    accepting = asker.get();
    w.setAsker(std::move(asker));
    // Captures this, so cancelAt is read when a job runs and texts keeps the progress texts of the
    // latest job; onFinished learns whether the FakeProgress saw a cancel.
    w.imuParts().jobRunner = [this](QWidget*, BackgroundJob* job) {
      FakeProgress progress(cancelAt);
      job->run(progress);
      texts = progress.texts;
      job->onFinished(progress.cancelled());
    };
    LoadProjectContext context;
    w.onOpenGui(std::move(study), nullptr, context);
    return w;
  }
  std::unique_ptr<mbstudy> tagStudy(const std::vector<std::string>& groupings) {
    StudyMaps maps;
    // Heading offsets 0.3, 0.4, ... by position, so each grouping's fused yaw can be told apart.
    for (size_t i = 0; i < groupings.size(); ++i) addTag(maps, groupings[i], 0.3 + 0.1 * i);
    return std::make_unique<mbstudy>(std::move(maps));
  }
  GuiGrouping* grouping(const std::string& name) {
    // Searches only the first gang's study; null when no grouping has that name.
    for (GuiGrouping* g : appState.gangs.begin()->second->guiStudy->groupings)
      if (g->name == name) return g;
    return nullptr;
  }
  QStringList rows(const std::string& name) {
    QStringList out;
    for (GuiSensor* s : grouping(name)->sensors) out << s->name;
    return out;
  }
  mbstudy& study() { return *appState.gangs.begin()->second->study; }
  BurstSpace* derived(BurstSpaceType type, const std::string& g) {
    return study().get_burst_space(type, BurstSpaceGeneration_DERIVED, g);
  }
  // Sets check boxes and line edits of the next accepted dialog by object name.
  void editDialog(std::vector<std::pair<const char*, QString>> values) {
    // values is copied into the lambda, and the edit stays on the asker for every later dialog
    // until replaced. A check box is ticked only by the text "1"; names matching neither widget
    // type are skipped.
    accepting->edit = [values](QDialog& d) {
      for (const auto& [name, value] : values) {
        if (auto* box = d.findChild<QCheckBox*>(name)) box->setChecked(value == "1");
        if (auto* edit = d.findChild<QLineEdit*>(name)) edit->setText(value);
      }
    };
  }

  AcceptingAsker* accepting = nullptr;
  int cancelAt = 0;
  std::vector<std::string> texts;
};

TEST_F(ImuCalibrationActionsTest, DefaultRunReplacesEarlierResultsAndMeetsTheKnownRotation) {
  MainWindow& w = open(tagStudy({"A"}));
  w.on_action_AnalyzeData_MAG_Calibration_triggered();
  ASSERT_TRUE(derived(BurstSpaceType_MAG, "A"));
  // The magnetometer calibration adds a derived MAG row beside the primary, so two rows carry this
  // name.
  EXPECT_EQ(rows("A").count("MAG n=30"), 2);
  EXPECT_EQ(texts, (std::vector<std::string>{"start...", "end..."}));
  // All rows are checked first, so the fusion run can be seen to uncheck the primaries.
  for (GuiSensor* s : grouping("A")->sensors) s->internalCheck(true);

  w.on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered();
  EXPECT_EQ(dialogs.back(), "EobsIMUDialog");
  // The default fusion run clears the earlier derived magnetometer result, leaving only the
  // primary row.
  EXPECT_EQ(rows("A").count("MAG n=30"), 1) << rows("A").join(",").toStdString();  // the primary
  EXPECT_FALSE(derived(BurstSpaceType_MAG, "A"));  // output of the calibrated field is off
  EXPECT_EQ(rows("A").count("EULER n=30"), 1);
  for (GuiSensor* s : grouping("A")->sensors) {
    auto* model = dynamic_cast<MbStudyBurstMbSensorImpl*>(s->model.get());
    if (model && model->generation == BurstSpaceGeneration_PRIMARY) {
      EXPECT_FALSE(s->checked) << s->name.toStdString();
    }
  }
  BurstSpace* euler = derived(BurstSpaceType_EULER, "A");
  ASSERT_TRUE(euler);
  SyntheticTag tag;
  double worst = 0;
  // Yaw errors are wrapped into -pi..pi by std::remainder, so a difference of a full turn counts
  // as none.
  for (int i = 2000; i < kSamples; ++i) {
    const double yaw = euler->getBurstData(i / kPerBurst)->z_[i % kPerBurst];
    worst = std::max(worst, std::fabs(std::remainder(yaw - yawOf(tag.truth(i)), 2 * M_PI)));
  }
  EXPECT_LT(worst, 1e-3);  // the field is calibrated from float samples
}

TEST_F(ImuCalibrationActionsTest, RestrictedRunMergesWithTheEarlierResults) {
  MainWindow& w = open(tagStudy({"A"}));
  // The first run also outputs the calibrated field, so the restricted run can be compared on
  // magnetometer values too.
  editDialog({{"checkBox_OutputCalibratedMagField", "1"}, {"checkBox_OutputFusionQuats", "1"}});
  w.on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered();
  ASSERT_TRUE(derived(BurstSpaceType_EULER, "A"));
  std::vector<BurstData> before;
  for (int b = 0; b < kBursts; ++b) before.push_back(*derived(BurstSpaceType_EULER, "A")->getBurstData(b));
  std::vector<BurstData> magBefore;
  for (int b = 0; b < kBursts; ++b) magBefore.push_back(*derived(BurstSpaceType_MAG, "A")->getBurstData(b));

  // Bursts 10 to 19 selected; without gain the fused yaw is the raw one.
  const int64_t t0 = 1'600'000'000'000LL;
  // Bursts lie 10'000 apart from t0: the range starts at burst 10 and ends 5'000 into burst 19, so
  // bursts 10 to 19 overlap it.
  w.getTimeWidget()->selection = {time_range{t0 + 10 * 10'000, t0 + 19 * 10'000 + 5'000}};
  // ClearTarget off makes the run merge into the existing derived spaces; both integration factors
  // at 0 take the gain away.
  editDialog({{"checkBox_RestrictToSelection", "1"},
              {"checkBox_ClearTarget", "0"},
              {"lineEdit_FirstIntegrationFactor", "0"},
              {"lineEdit_SecondIntegrationFactor", "0"}});
  w.on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered();
  // The accepted dialog's values are kept in the app state's settings.
  EXPECT_TRUE(appState.eobsIMUDialogSettings.restrictToSelection);
  EXPECT_EQ(appState.eobsIMUDialogSettings.sensorFusionFirstIntegrationFactor, 0.0);
  BurstSpace* euler = derived(BurstSpaceType_EULER, "A");
  BurstSpace* mag = derived(BurstSpaceType_MAG, "A");
  ASSERT_TRUE(euler && mag);
  EXPECT_EQ(rows("A").count("EULER n=30"), 1);
  const SyntheticTag tag;
  for (int b = 0; b < kBursts; ++b) {
    const BurstData* e = euler->getBurstData(b);
    const BurstData* m = mag->getBurstData(b);
    const bool selected = b >= 10 && b <= 19;
    // Every 17th sample, six per burst, is compared.
    for (int i = 0; i < kPerBurst; i += 17) {
      const int n = b * kPerBurst + i;
      if (selected) {
        EXPECT_NEAR(e->z_[i], yawOf(tag.rawQuat(n)), 1e-5) << b;
        // The calibrated field has unit length.
        EXPECT_NEAR(std::sqrt(m->x_[i] * m->x_[i] + m->y_[i] * m->y_[i] + m->z_[i] * m->z_[i]), 1.0, 1e-3);
      } else {
        // Outside the selection the values stay exactly those of the first run, hence equality on
        // doubles.
        EXPECT_EQ(e->z_[i], before[b].z_[i]) << b;
        EXPECT_EQ(m->x_[i], magBefore[b].x_[i]) << b;
      }
    }
  }
}

TEST_F(ImuCalibrationActionsTest, EachGroupingGetsItsOwnRowsAndOthersKeepTheirs) {
  MainWindow& w = open(tagStudy({"A", "B"}));
  w.on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered();
  EXPECT_EQ(rows("A").count("EULER n=30"), 1);
  EXPECT_EQ(rows("B").count("EULER n=30"), 1);
  BurstSpace* ea = derived(BurstSpaceType_EULER, "A");
  BurstSpace* eb = derived(BurstSpaceType_EULER, "B");
  ASSERT_TRUE(ea && eb);
  EXPECT_NE(ea, eb);
  // Each grouping's results come from its own heading offset (0.3 and 0.4).
  EXPECT_NEAR(std::remainder(ea->getBurstData(0)->z_[0] - yawOf(SyntheticTag{}.truth(0)), 2 * M_PI), -0.3, 1e-3);
  EXPECT_NEAR(std::remainder(eb->getBurstData(0)->z_[0] - yawOf(SyntheticTag{}.truth(0)), 2 * M_PI), -0.4, 1e-3);
}

TEST_F(ImuCalibrationActionsTest, AGroupingWithoutPrimariesKeepsItsDerivedSpace) {
  StudyMaps maps;
  addTag(maps, "A", 0.3);
  // "C": acceleration only, plus a derived magnetometer space added after opening.
  maps.acc_burst_spaces["C"] = treetest::burstSpace("C", BurstSpaceType_ACC, {1'600'000'000'000LL});
  MainWindow& w = open(std::make_unique<mbstudy>(std::move(maps)));
  std::unique_ptr<BurstSpace> m = makeSpace(BurstSpaceType_MAG, std::vector<Vec3>(20, Vec3{1, 0, 0}), 10);
  std::vector<BurstIndexEntry> entries = m->entries_;
  std::vector<BurstData> bursts = {*m->getBurstData(0), *m->getBurstData(1)};
  std::unique_ptr<BurstSpace> derivedC =
      EobsIMU_CreateInCoreBurstSpace(BurstSpaceType_MAG, BurstSpaceGeneration_DERIVED, {-1, 1}, "C", entries, bursts);
  BurstSpace* kept = derivedC.get();
  // derivedC is passed by reference; kept holds its raw pointer to compare after the run.
  w.createBurstSpaceGuiSensor(grouping("C"), &study(), derivedC);
  w.on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered();
  // The run leaves C's derived space in place, the very same object.
  EXPECT_EQ(derived(BurstSpaceType_MAG, "C"), kept);
  EXPECT_TRUE(rows("C").contains("MAG n=2"));
  EXPECT_EQ(rows("A").count("EULER n=30"), 1);
}

TEST_F(ImuCalibrationActionsTest, ACancelAtAnyCheckChangesNothing) {
  for (int check = 1; check <= 4; ++check) {
    cancelAt = check;  // 4: the first check of the second grouping
    // A fresh window and study each round.
    MainWindow& w = open(tagStudy({"A", "B"}));
    const QStringList a = rows("A"), b = rows("B");
    w.on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered();
    EXPECT_EQ(rows("A"), a) << check;
    EXPECT_EQ(rows("B"), b) << check;
    EXPECT_FALSE(derived(BurstSpaceType_EULER, "A")) << check;
    for (GuiSensor* s : grouping("A")->sensors) EXPECT_TRUE(s->checked) << check;
    // Only "start..." was reported: the run stopped before its end text.
    EXPECT_EQ(texts, std::vector<std::string>{"start..."}) << check;
  }
}

TEST_F(ImuCalibrationActionsTest, CancellingTheDialogKeepsTheRecordAndStartsNothing) {
  MainWindow& w = makeWindow();
  // Opened without open(), so the fixture's asker stays, which rejects dialogs, and the runner
  // only notes whether it was called.
  w.onOpenGui(tagStudy({"A"}), nullptr, LoadProjectContext());
  bool ran = false;
  w.imuParts().jobRunner = [&](QWidget*, BackgroundJob*) { ran = true; };
  // A setting changed beforehand must survive the cancel: rejecting leaves both settings records
  // as they were.
  appState.magCalDialogSettings.calibrationRemovePercentOutliers = 7.5;
  w.on_action_AnalyzeData_MAG_Calibration_triggered();
  w.on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered();
  EXPECT_EQ(dialogs, (std::vector<QString>{"MagCalDialog", "EobsIMUDialog"}));
  EXPECT_FALSE(ran);
  EXPECT_EQ(appState.magCalDialogSettings.calibrationRemovePercentOutliers, 7.5);
  EXPECT_EQ(appState.eobsIMUDialogSettings.describe(), EobsIMUDialogSettings::getDefault().describe());
}

TEST_F(ImuCalibrationActionsTest, WithoutTheirSensorsBothCalibrationsSayWhyBeforeTheDialog) {
  const QString noStudy = "No study is open: there is no magnetometer data to calibrate.";
  const QString noMag = "No open study has magnetometer bursts: there is nothing to calibrate.";
  const QString noQuat =
      "No open study has quaternion bursts: the sensor fusion needs them beside the magnetometer bursts.";
  const QString apart =
      "No grouping has both magnetometer and quaternion bursts: the sensor fusion needs both of one animal.";
  struct Case {
    const char* what;
    std::function<std::unique_ptr<mbstudy>()> study;  // null: nothing open
    QString mag;                                       // the box of each action; empty: its dialog opens
    QString imu;
  };
  // Builds A with both kinds of bursts and erases what a case lacks; quatB adds a B that keeps
  // only quaternions, so the two kinds sit in different groupings.
  auto tagParts = [](bool magA, bool quatA, bool quatB) {
    StudyMaps maps;
    addTag(maps, "A", 0.3);
    if (!magA) maps.mag_burst_spaces.erase("A");
    if (!quatA) maps.quat_burst_spaces.erase("A");
    if (quatB) {
      addTag(maps, "B", 0.4);
      maps.mag_burst_spaces.erase("B");
    }
    return std::make_unique<mbstudy>(std::move(maps));
  };
  const std::vector<Case> cases = {
      {"no study", nullptr, noStudy, noStudy},
      {"acceleration and ECG only", [] { return treetest::threeGroupings(); }, noMag, noMag},
      {"quaternions only", [&] { return tagParts(false, true, false); }, noMag, noMag},
      {"magnetometer only", [&] { return tagParts(true, false, false); }, "", noQuat},
      {"each in another grouping", [&] { return tagParts(true, false, true); }, "", apart},
  };
  for (const Case& c : cases) {
    // Every case goes through both actions' QAction triggers, each time on a fresh window.
    for (bool fusion : {false, true}) {
      MainWindow& w = makeWindow();
      bool ran = false;
      w.imuParts().jobRunner = [&](QWidget*, BackgroundJob*) { ran = true; };
      if (c.study) w.onOpenGui(c.study(), nullptr, LoadProjectContext());
      // Cleared after opening so only what the action itself shows is counted.
      messages.clear();
      dialogs.clear();
      if (fusion)
        w.form()->action_AnalyzeData_Calibrate_e_obs_IMU_Data->trigger();
      else
        w.form()->action_AnalyzeData_MAG_Calibration->trigger();
      const QString expected = fusion ? c.imu : c.mag;
      const std::string label = std::string(c.what) + (fusion ? ", sensor fusion" : ", magnetometer");
      EXPECT_FALSE(ran) << label;
      if (expected.isEmpty()) {
        EXPECT_TRUE(messages.empty()) << label;
        EXPECT_EQ(dialogs.size(), 1u) << label;  // the rejecting asker cancels it
        continue;
      }
      EXPECT_TRUE(dialogs.empty()) << label;
      ASSERT_EQ(messages.size(), 1u) << label;
      EXPECT_EQ(messages[0].icon, QMessageBox::Information) << label;
      EXPECT_EQ(messages[0].title, fusion ? "e-obs: Calibration and Sensor Fusion" : "Calibrate Magnetometer Data")
          << label;
      EXPECT_EQ(messages[0].text, expected) << label;
    }
  }
}

TEST_F(ImuCalibrationActionsTest, ARunWithoutDataEndsWithTheRoutinesErrorAndChangesNothing) {
  MainWindow& w = open(tagStudy({"A"}));
  w.on_action_AnalyzeData_MAG_Calibration_triggered();
  BurstSpace* earlier = derived(BurstSpaceType_MAG, "A");
  ASSERT_TRUE(earlier);
  // The real runner this time: its failure message is what the user sees.
  w.imuParts().jobRunner = [](QWidget* parent, BackgroundJob* job) { BackgroundProgressDialog::start(parent, job); };
  // With no samples in the selection, the job fails.
  w.getTimeWidget()->selection = {time_range{1000, 2000}};  // before every burst
  editDialog({{"checkBox_RestrictToSelection", "1"}, {"checkBox_ClearTarget", "1"}});
  w.on_action_AnalyzeData_MAG_Calibration_triggered();
  // ClearTarget is on, yet the failed run leaves the earlier derived space and both MAG rows.
  EXPECT_EQ(derived(BurstSpaceType_MAG, "A"), earlier);
  EXPECT_EQ(rows("A").count("MAG n=30"), 2);
  QStringList boxes;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(top)) boxes << box->text();
  for (QMessageBox* box : w.findChildren<QMessageBox*>()) boxes << box->text();
  EXPECT_TRUE(boxes.contains("The background job failed: No magnetometer data in the selection"))
      << boxes.join("|").toStdString();
}

TEST_F(ImuCalibrationActionsTest, InspectGoodnessOfFitShowsTheFormAndTheDialogButtonPlacesIt) {
  MainWindow& w = open(tagStudy({"A"}));
  // The form exists from opening but stays hidden until its action.
  InteractiveEllipsoidFittingForm* form = w.imuParts().fittingForm;
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->isVisible());
  w.on_action_AnalyzeData_Interactive_e_obs_Magnetic_Field_Calibration_triggered();
  EXPECT_TRUE(form->isVisible());
  form->move(5, 5);
  // A second trigger keeps the form where it was moved.
  w.on_action_AnalyzeData_Interactive_e_obs_Magnetic_Field_Calibration_triggered();
  EXPECT_EQ(form->pos(), QPoint(5, 5));

  // The dialog's "Interactive Selection" puts the form at the dialog's right edge.
  QPoint expected, placed;
  accepting->edit = [&](QDialog& d) {
    d.move(100, 80);
    // Positions are read while the dialog is still open; it is then rejected, and the empty runner
    // below means no job would run anyway.
    QTest::mousePress(d.findChild<QPushButton*>("toggle_interactive_IMU"), Qt::LeftButton);
    expected = QPoint(d.x() + d.width(), d.y());
    placed = form->pos();
    d.reject();
  };
  w.imuParts().jobRunner = [](QWidget*, BackgroundJob*) {};
  w.on_action_AnalyzeData_MAG_Calibration_triggered();
  EXPECT_EQ(placed, expected);
  // Since expected is the dialog's x plus its width, 631 is that width here: the form's left edge
  // meets the dialog's right edge at x 731.
  EXPECT_EQ(expected, QPoint(100 + 631, 80));

  // The time hub's selections reach the shown form.
  const int64_t t0 = 1'600'000'000'000LL;
  // The selection covers all 30 bursts; the fit is busy straight after the emit, and the loop
  // processes events for up to ten seconds until it ends.
  emit w.getTimeWidget()->send_time_selection_range(nullptr, {time_range{t0, t0 + 400'000}});
  EXPECT_TRUE(form->isBusy());
  QDeadlineTimer deadline(10000);
  while (form->isBusy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(form->findChild<QLabel*>("label_zeroX")->text(), "10.000");
}

TEST_F(ImuCalibrationActionsTest, ClosingTheStudyWaitsForARunningFit) {
  MainWindow& w = open(tagStudy({"A"}));
  InteractiveEllipsoidFittingForm* form = w.imuParts().fittingForm;
  form->show();
  const int64_t t0 = 1'600'000'000'000LL;
  form->receive_time_selection_range(nullptr, {time_range{t0, t0 + 400'000}});
  ASSERT_TRUE(form->isBusy());
  w.closeAll();  // frees the space the fit reads: only after the fit's thread has ended
  // The study is gone although the fit was still running when closeAll started.
  EXPECT_TRUE(appState.gangs.empty());
  QDeadlineTimer deadline(10000);
  while (form->isBusy() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(form->isBusy());
}

TEST_F(ImuCalibrationActionsTest, ImuPreviewFollowsTheWindowMenuAndTheActiveGrouping) {
  MainWindow& w = open(tagStudy({"A", "B"}));
  ImuPreviewWidget* preview = w.imuParts().preview;
  ASSERT_TRUE(preview);
  // The preview has no parent, so it is a top-level window shown and hidden through the checkable
  // action_imu_preview; closing it unchecks the action.
  EXPECT_EQ(preview->parent(), nullptr);
  EXPECT_FALSE(preview->isVisible());
  QAction* action = w.findChild<QAction*>("action_imu_preview");
  ASSERT_TRUE(action);
  action->trigger();
  EXPECT_TRUE(preview->isVisible());
  EXPECT_TRUE(action->isChecked());
  preview->close();
  EXPECT_FALSE(action->isChecked());

  // Making B's tree row current switches the preview to grouping B.
  w.form()->treeWidget->setCurrentItem(grouping("B")->treeItem);
  EXPECT_EQ(preview->groupingName(), "B");
}

}  // namespace
