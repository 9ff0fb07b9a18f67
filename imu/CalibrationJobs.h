#pragma once
// The two calibration runs of the Data menu as background jobs.
//
//   BackgroundJobCalibrateEobsIMU job(host, appState.eobsIMUDialogSettings, timeWidget->selection);
//   BackgroundProgressDialog::start(window, &job);
//
// The constructor (GUI thread) notes every grouping that holds the needed primary spaces;
// run() (pool thread) calibrates each of them on its own; onFinished(false) attaches each
// grouping's results to that grouping, replacing its earlier derived rows. A cancelled or
// failed run changes nothing. Errors of the routines (no burst selected, a failed fit, a
// burst that cannot be read) leave run() as exceptions, which the runner reports.
#include <memory>
#include <string>
#include <vector>

#include "app/BackgroundJob.h"
#include "app/ImuCalibrationSettings.h"
#include "imu/EobsIMU.h"
#include "imu/ImuCalibrationHost.h"
#include "model/utils.h"

class BurstSpace;

// One grouping's part of a run.
struct ImuCalibrationWork {
  ImuGroupingSpaces in;
  std::vector<char> magMask;   // per burst of in.magPrimary
  std::vector<char> quatMask;  // per burst of in.quatPrimary
  std::unique_ptr<BurstSpace> magNew, quatNew, eulerNew;
  CalibrationResult result;
};

// Shared scan and tree update of both jobs.
class ImuCalibrationJobBase : public BackgroundJob {
 public:
  ~ImuCalibrationJobBase() override;
  // Calibrates every noted grouping; a cancel at one of the three checks of a grouping
  // drops the whole run.
  void run(BackgroundProgress& progress) override;
  void onFinished(bool was_canceled) override;
  const std::vector<ImuCalibrationWork>& work() const { return work_; }

 protected:
  ImuCalibrationJobBase(IImuCalibrationHost& host, const std::vector<time_range>& selection, bool fusion,
                        bool restrictToSelection, bool clearTarget);
  // The mask of a space: the selection's bursts when restricted to a non-empty selection,
  // else every burst.
  std::vector<char> maskFor(const BurstSpace* space) const;
  // Replaces `fresh` by its merge with `earlier` (when there is one and the run merges).
  void mergeInto(std::unique_ptr<BurstSpace>& fresh, const BurstSpace* earlier, const std::vector<char>& mask) const;
  // Throws BackgroundAbortedException when the user cancelled (check `n` in the log).
  static void checkCancelled(BackgroundProgress& progress, int n);
  // One grouping's calibration (and fusion), with the cancel checks 1 to 3.
  virtual void calibrate(ImuCalibrationWork& w, BackgroundProgress& progress) = 0;
  // Which new spaces go into the study.
  virtual bool keepMag() const = 0;
  virtual bool keepQuat() const = 0;
  virtual bool keepEuler() const = 0;
  virtual const char* name() const = 0;

  IImuCalibrationHost& host_;
  std::vector<time_range> selection_;
  bool restrictToSelection_;
  bool clearTarget_;
  bool fusion_;
  std::vector<ImuCalibrationWork> work_;
  bool completed_ = false;
};

class BackgroundJobCalibrateEobsIMU : public ImuCalibrationJobBase {
 public:
  BackgroundJobCalibrateEobsIMU(IImuCalibrationHost& host, const EobsIMUDialogSettings& settings,
                                const std::vector<time_range>& selection);
  ~BackgroundJobCalibrateEobsIMU() override;

 protected:
  void calibrate(ImuCalibrationWork& w, BackgroundProgress& progress) override;
  bool keepMag() const override { return settings_.outputCalibratedMagField; }
  bool keepQuat() const override { return settings_.outputFusionQuats; }
  bool keepEuler() const override { return settings_.outputFusionEulerAngles; }
  const char* name() const override { return "BackgroundJobCalibrateEobsIMU"; }

 private:
  EobsIMUDialogSettings settings_;
};

class BackgroundJobMagCal : public ImuCalibrationJobBase {
 public:
  BackgroundJobMagCal(IImuCalibrationHost& host, const MagCalDialogSettings& settings,
                      const std::vector<time_range>& selection);
  ~BackgroundJobMagCal() override;

 protected:
  void calibrate(ImuCalibrationWork& w, BackgroundProgress& progress) override;
  bool keepMag() const override { return true; }
  bool keepQuat() const override { return false; }
  bool keepEuler() const override { return false; }
  const char* name() const override { return "BackgroundJobMagCal"; }

 private:
  MagCalDialogSettings settings_;
};
