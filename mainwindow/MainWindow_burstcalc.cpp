// The burst calculations of the Data menu: ODBA and activity per acceleration burst, heart
// rate per ECG burst (a background job: a long recording takes minutes), removing the
// calculated columns again, and the "Activity Plot" submenu with one entry per ticked
// acceleration or activity sensor.
#include <QDebug>
#include <QDockWidget>
#include <QMenu>
#include <QPointer>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/BackgroundJob.h"
#include "app/BackgroundProgressDialog.h"
#include "bursts/ActivityPlotDialog.h"
#include "bursts/BurstCalculation.h"
#include "bursts/HeartRate.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/ActionCustomTriggered.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "mainwindow/WindowAsker.h"
#include "model/BurstSpace.h"
#include "model/vocabulary.h"

namespace {

struct GroupingSpace {
  std::string grouping;
  BurstSpace* space;
};

// The burst space a sensor row stands for; null for other rows or a space that is gone.
BurstSpace* rowBurstSpace(GuiSensor* row) {
  auto* sensor = dynamic_cast<MbStudyBurstMbSensorImpl*>(row->model.get());
  if (!sensor) return nullptr;
  return sensor->study.get_burst_space(sensor->type, sensor->generation, sensor->groupingName);
}

// Per grouping row of every opened study (gang id order, rows in tree order), the primary
// space of the type that its sensor rows, ticked or not, stand for; of several the last.
std::vector<GroupingSpace> primarySpaces(AppState& appState, BurstSpaceType type) {
  std::vector<GroupingSpace> found;
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    for (GuiGrouping* grouping : gang->guiStudy->groupings) {
      BurstSpace* space = nullptr;
      for (GuiSensor* row : grouping->sensors) {
        BurstSpace* s = rowBurstSpace(row);
        if (s && s->type_ == type && s->generation_ == BurstSpaceGeneration_PRIMARY) space = s;
      }
      if (space) found.push_back({grouping->name, space});
    }
  }
  return found;
}

// Replaces a burst-level column; a repeated run moves it to the end of the list.
void replaceBurstColumn(BurstSpace& space, const DoubleAttribute& attribute, const std::vector<double>& values) {
  space.removeAuxiliaryBurstData(attribute);
  space.addAuxiliaryBurstData(attribute, values);
}

// Reports a job's progress over several spaces: space i of n takes its share of 0..100.
class SpaceShareProgress : public BackgroundProgress {
 public:
  SpaceShareProgress(BackgroundProgress& outer, size_t index, size_t count)
      : outer_(outer), index_(index), count_(count) {}
  bool backgroundProgressCancelled() override { return outer_.backgroundProgressCancelled(); }
  void backgroundProgressSetProgress(int value) override {
    outer_.backgroundProgressSetProgress(static_cast<int>((index_ * 100 + size_t(value)) / count_));
  }
  void backgroundProgressSetText(const std::string& text) override { outer_.backgroundProgressSetText(text); }

 private:
  BackgroundProgress& outer_;
  size_t index_;
  size_t count_;
};

// Detects the beats of every space on the pool thread; the spaces are changed only in
// onFinished, on the GUI thread, and only when every space was computed.
class HeartRateJob : public BackgroundJob {
 public:
  explicit HeartRateJob(std::vector<GroupingSpace> targets) : targets_(std::move(targets)) {}

  void run(BackgroundProgress& progress) override {
    try {
      for (size_t i = 0; i < targets_.size(); ++i) {
        progress.backgroundProgressSetText("Computing the heart rate of " + targets_[i].grouping + " (" +
                                           std::to_string(i + 1) + " of " + std::to_string(targets_.size()) + ")");
        SpaceShareProgress share(progress, i, targets_.size());
        columns_.push_back(HeartRate::compute(*targets_[i].space, &share));
      }
    } catch (const BackgroundAbortedException&) {
      std::cerr << "heart-rate detection cancelled" << std::endl;
    }
  }

  void onFinished(bool wasCanceled) override {
    done_ = !wasCanceled && columns_.size() == targets_.size();
  }

  // Stores the columns (GUI thread); the texts of what went wrong, one per grouping.
  std::vector<std::string> store() {
    std::vector<std::string> problems;
    for (size_t i = 0; done_ && i < targets_.size(); ++i) {
      if (!columns_[i].validationWarning.empty()) problems.push_back(columns_[i].validationWarning);
      try {
        HeartRate::store(*targets_[i].space, columns_[i]);
      } catch (const std::exception& e) {
        problems.push_back(targets_[i].grouping + ": " + e.what());
      }
    }
    return problems;
  }
  bool done() const { return done_; }

 private:
  std::vector<GroupingSpace> targets_;
  std::vector<HeartRateColumns> columns_;
  bool done_ = false;
};

}  // namespace

void MainWindow::on_action_Analyze_Calculate_Acc_Burst_ODBA_triggered() {
  std::cerr << "MainWindow::on_action_Analyze_Calculate_Acc_Burst_ODBA_triggered" << std::endl;
  const std::vector<GroupingSpace> targets = primarySpaces(appState, BurstSpaceType_ACC);
  if (targets.empty()) {
    inform(tr("Compute ODBA"), appState.gangs.empty()
                                   ? tr("No study is open: there is no acceleration data to compute ODBA of.")
                                   : tr("No open study has acceleration bursts (ACC): there is no ODBA to compute."));
    return;
  }
  std::vector<const BurstSpace*> spaces;
  for (const GroupingSpace& target : targets) spaces.push_back(target.space);
  // Right after opening no burst has been read yet: each file is read in one pass, not once
  // per grouping.
  const std::vector<OdbaActivityOutcome> outcomes = U_OdbaActivityColumnsOfSpaces(spaces);
  for (size_t i = 0; i < targets.size(); ++i) {
    const GroupingSpace& target = targets[i];
    BurstSpace& space = *target.space;
    std::cerr << "found bsAccPrimary. do calculate ODBA now" << std::endl;
    std::string error = outcomes[i].error;
    if (error.empty()) {
      try {
        // Every burst was computed: only now are the old columns replaced.
        const std::vector<std::vector<double>>& lists = outcomes[i].columns;
        for (size_t k = 0; k < lists.size(); ++k) replaceBurstColumn(space, *kOdbaActivityAttributes[k], lists[k]);
      } catch (const std::exception& e) {
        error = e.what();
      }
    }
    if (!error.empty()) {
      qWarning().noquote() << "Compute ODBA failed for" << QString::fromStdString(target.grouping) << "of"
                           << QString::fromStdString(space.fileName_) << ":" << QString::fromStdString(error);
      asker_->message(this, QMessageBox::Warning, tr("Compute ODBA"),
                      tr("ODBA could not be computed for %1 (%2): %3")
                          .arg(QString::fromStdString(target.grouping), QString::fromStdString(space.fileName_),
                               QString::fromStdString(error)),
                      QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    }
  }
  if (QWidget* burstView = dockAccelerationData->widget()) burstView->update();
}

void MainWindow::on_action_Analyze_Calculate_ECG_Heart_Rate_triggered() {
  std::cerr << "MainWindow::on_action_Analyze_Calculate_ECG_Heart_Rate_triggered" << std::endl;
  std::vector<GroupingSpace> targets = primarySpaces(appState, BurstSpaceType_ECG);
  if (targets.empty()) {
    inform(tr("ECG: Compute Heart Rate"),
           appState.gangs.empty() ? tr("No study is open: there is no ECG data to compute a heart rate of.")
                                  : tr("No open study has ECG bursts: there is no heart rate to compute."));
    return;
  }
  try {
    HeartRateJob job(std::move(targets));
    BackgroundProgressDialog::start(this, &job, 0, 100);
    const std::vector<std::string> problems = job.store();
    if (!problems.empty()) {
      QStringList lines;
      for (const std::string& p : problems) {
        qWarning().noquote() << "ECG: Compute Heart Rate:" << QString::fromStdString(p);
        lines << QString::fromStdString(p);
      }
      asker_->message(this, QMessageBox::Warning, tr("ECG: Compute Heart Rate"), lines.join(QStringLiteral("\n\n")),
                      QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    }
  } catch (const std::exception& e) {
    qWarning() << "ECG: Compute Heart Rate failed:" << e.what();
    warningPopup(tr("ECG: Compute Heart Rate"), QString::fromUtf8(e.what()));
  }
}

void MainWindow::on_action_AnalyzeData_Clear_Calculated_Attributes_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_Clear_Calculated_Attributes_triggered" << std::endl;
  clearComputedOverlays();
  clearAuxAttrs();
}

void MainWindow::clearAuxAttrs() {
  std::cerr << "MainWindow::clearAuxAttrs" << std::endl;
  for (const GroupingSpace& target : primarySpaces(appState, BurstSpaceType_ACC)) {
    std::cerr << "found bsAccPrimary." << std::endl;
    const std::vector<const DoubleAttribute*> columns = target.space->burstAuxAttributes_;
    for (const DoubleAttribute* a : columns) target.space->removeAuxiliaryBurstData(*a);
  }
  if (QWidget* burstView = dockAccelerationData->widget()) burstView->update();
}

void MainWindow::updateActivityPlotMenu() {
  std::cerr << "MainWindow::updateActivityPlotMenu" << std::endl;
  ui->menu_activity_plot->clear();
  activityPlotActions.clearAll();
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    for (GuiGrouping* grouping : gang->guiStudy->groupings) {
      for (GuiSensor* row : grouping->sensors) {
        if (!row->checked) continue;
        BurstSpace* space = rowBurstSpace(row);
        if (!space || (space->type_ != BurstSpaceType_ACC && space->type_ != BurstSpaceType_ACTIVITY)) continue;
        auto* action = new ActionCustomTriggered(QString::fromStdString(grouping->name), nullptr);
        connect(action, SIGNAL(triggered(bool)), action, SLOT(normal_trigger_signal_received(bool)));
        activityPlotActions.append(action);
        connect(action, &ActionCustomTriggered::triggered_with_text, this,
                [this, space](bool checked, const QString& text) {
                  std::cerr << "selected " << checked << ", " << text.toStdString() << std::endl;
                  try {
                    auto* dialog = new activity_plot_dialog(this, *space, text);
                    dialog->setAttribute(Qt::WA_DeleteOnClose);
                    dialog->show();
                  } catch (const std::exception& e) {
                    qWarning().noquote() << "Activity Plot of" << text << "failed:" << e.what();
                    asker_->message(this, QMessageBox::Warning, tr("Activity Plot"),
                                    tr("The activity plot of %1 (%2) could not be made: %3")
                                        .arg(text, QString::fromStdString(space->fileName_), QString::fromUtf8(e.what())),
                                    QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
                  }
                });
        ui->menu_activity_plot->addAction(action);
      }
    }
  }
}
