/*
 * Runs magnetometer calibration, optionally followed by sensor fusion, over every qualifying
 * grouping as one background job. The constructor copies the selection and records each grouping's
 * input spaces in work_. run() fills each work item through the subclass's calibrate(), which
 * stores the new spaces in that item; completed_ is set only when the run reaches its end.
 * onFinished() reads completed_ and the items to update the host's tree: it unchecks primary rows,
 * removes earlier derived spaces, adds the new ones the keep flags allow, and then calls
 * treeChangesDone once. The fusion flag decides which groupings qualify and whether quaternion and
 * Euler rows are touched.
 */
#include "imu/CalibrationJobs.h"

#include <QDebug>

#include "model/BurstSpace.h"
#include "model/EobsIMU_Merge.h"

IImuCalibrationHost::~IImuCalibrationHost() = default;

ImuCalibrationJobBase::ImuCalibrationJobBase(IImuCalibrationHost& host, const std::vector<time_range>& selection,
                                             bool fusion, bool restrictToSelection, bool clearTarget)
    : host_(host),
      selection_(selection),
      restrictToSelection_(restrictToSelection),
      clearTarget_(clearTarget),
      fusion_(fusion) {
  // The tree is read here, on the GUI thread; the pool thread only works on the spaces.
  for (const ImuGroupingSpaces& g : host_.scanGroupings()) {
    // A grouping without a magnetic primary space is never noted. With fusion, a grouping without
    // a quaternion primary is skipped too, so calibrate() can read both spaces without checking.
    if (!g.magPrimary || (fusion_ && !g.quatPrimary)) continue;
    ImuCalibrationWork w;
    w.in = g;
    work_.push_back(std::move(w));
  }
}

ImuCalibrationJobBase::~ImuCalibrationJobBase() = default;

std::vector<char> ImuCalibrationJobBase::maskFor(const BurstSpace* space) const {
  // An empty selection does not restrict anything: the mask then selects every burst, just as it
  // does when restriction is off. For example, 4 bursts give {1, 1, 1, 1}.
  if (restrictToSelection_ && !selection_.empty()) return space->getSelectedBursts(selection_);
  return std::vector<char>(static_cast<size_t>(space->getNumBursts()), 1);
}

void ImuCalibrationJobBase::mergeInto(std::unique_ptr<BurstSpace>& fresh, const BurstSpace* earlier,
                                      const std::vector<char>& mask) const {
  // Merging happens only in a restricted run that keeps the target; a full run, or one that clears
  // the target, keeps the fresh space as it is. fresh.get() is read by the merge before the
  // assignment destroys the old fresh space.
  if (!fresh || !earlier || !restrictToSelection_ || clearTarget_) return;
  fresh = EobsIMU_Merge(earlier, fresh.get(), mask);
}

void ImuCalibrationJobBase::checkCancelled(BackgroundProgress& progress, int n) {
  if (!progress.backgroundProgressCancelled()) return;
  qDebug() << "was cancelled" << n;
  throw BackgroundAbortedException();
}

void ImuCalibrationJobBase::run(BackgroundProgress& progress) {
  qDebug().noquote() << name() << "::run";
  progress.backgroundProgressSetText("start...");
  try {
    // Groupings run in order. A cancel stops at the current grouping and drops all results,
    // including those of groupings already done. Other exceptions leave run() uncaught and also
    // leave completed_ false.
    for (ImuCalibrationWork& w : work_) calibrate(w, progress);
  } catch (const BackgroundAbortedException&) {
    return;
  }
  completed_ = true;
  progress.backgroundProgressSetText("end...");
  qDebug() << "end";
}

void ImuCalibrationJobBase::onFinished(bool was_canceled) {
  qDebug() << name() << "::onFinished: wasCanceled:" << int(was_canceled);
  // A cancelled or failed run leaves everything as it was, also for the groupings that
  // were done before it stopped.
  if (was_canceled || !completed_) return;
  // For each grouping, old rows are unchecked and removed before the new spaces are added. An
  // earlier derived space is removed even when its keep flag drops the replacement. Quaternion and
  // Euler rows are touched only in fusion runs.
  for (ImuCalibrationWork& w : work_) {
    if (w.in.quatPrimaryRow && fusion_) host_.uncheckRow(w.in.quatPrimaryRow);
    if (w.in.magPrimaryRow) host_.uncheckRow(w.in.magPrimaryRow);
    if (w.in.magDerived) host_.removeDerivedSpace(w.in.magDerivedRow, w.in.study, w.in.magDerived);
    if (fusion_ && w.in.quatDerived) host_.removeDerivedSpace(w.in.quatDerivedRow, w.in.study, w.in.quatDerived);
    if (fusion_ && w.in.eulerDerived)
      host_.removeDerivedSpace(w.in.eulerDerivedRow, w.in.study, w.in.eulerDerived);
    if (w.quatNew && keepQuat()) host_.addDerivedSpace(w.in.grouping, w.in.study, w.quatNew);
    if (w.eulerNew && keepEuler()) host_.addDerivedSpace(w.in.grouping, w.in.study, w.eulerNew);
    if (w.magNew && keepMag()) host_.addDerivedSpace(w.in.grouping, w.in.study, w.magNew);
  }
  // Called once, after all groupings have been handled.
  host_.treeChangesDone();
}

BackgroundJobCalibrateEobsIMU::BackgroundJobCalibrateEobsIMU(IImuCalibrationHost& host,
                                                             const EobsIMUDialogSettings& settings,
                                                             const std::vector<time_range>& selection)
    : ImuCalibrationJobBase(host, selection, true, settings.restrictToSelection, settings.clearTarget),
      settings_(settings) {}

BackgroundJobCalibrateEobsIMU::~BackgroundJobCalibrateEobsIMU() { qDebug() << "~BackgroundJobCalibrateEobsIMU"; }

void BackgroundJobCalibrateEobsIMU::calibrate(ImuCalibrationWork& w, BackgroundProgress& progress) {
  qDebug() << "found bsQuatPrimary and bsMagPrimary. do calibration and sensor fusion now";
  // Each primary space gets its own mask, since the two spaces can differ in burst count.
  w.magMask = maskFor(w.in.magPrimary);
  w.quatMask = maskFor(w.in.quatPrimary);
  checkCancelled(progress, 1);
  std::unique_ptr<BurstSpace> mag, quat, euler;
  EobsIMU_CalibrateMag(w.in.magPrimary, " (Calibrated)", w.magMask, settings_.calibrationPasses,
                       settings_.calibrationRemovePercentOutliers, &mag, w.result);
  checkCancelled(progress, 2);
  // Fusion reads the fresh calibrated field before mergeInto runs, so headings are corrected only
  // from this run's calibration. Unselected magnetic bursts hold 0.0 in that field.
  EobsIMU_Fusion(mag.get(), w.in.quatPrimary, " (Sensor Fusion)", w.quatMask,
                 settings_.sensorFusionFirstIntegrationFactor, settings_.sensorFusionSecondIntegrationFactor, &quat,
                 &euler);
  mergeInto(mag, w.in.magDerived, w.magMask);
  mergeInto(quat, w.in.quatDerived, w.quatMask);
  // The Euler output follows the quaternion bursts, so it is merged with the quaternion mask.
  mergeInto(euler, w.in.eulerDerived, w.quatMask);
  checkCancelled(progress, 3);
  // The new spaces enter the work item only after the last cancel check; a cancel at check 3 frees
  // them together with the locals.
  w.magNew = std::move(mag);
  w.quatNew = std::move(quat);
  w.eulerNew = std::move(euler);
}

BackgroundJobMagCal::BackgroundJobMagCal(IImuCalibrationHost& host, const MagCalDialogSettings& settings,
                                         const std::vector<time_range>& selection)
    : ImuCalibrationJobBase(host, selection, false, settings.restrictToSelection, settings.clearTarget),
      settings_(settings) {}

BackgroundJobMagCal::~BackgroundJobMagCal() { qDebug() << "~BackgroundJobMagCal"; }

void BackgroundJobMagCal::calibrate(ImuCalibrationWork& w, BackgroundProgress& progress) {
  qDebug() << "found bsMagPrimary. do calibration now";
  w.magMask = maskFor(w.in.magPrimary);
  checkCancelled(progress, 1);
  std::unique_ptr<BurstSpace> mag;
  EobsIMU_CalibrateMag(w.in.magPrimary, " (Calibrated)", w.magMask, settings_.calibrationPasses,
                       settings_.calibrationRemovePercentOutliers, &mag, w.result);
  checkCancelled(progress, 2);
  // Without fusion, quatNew and eulerNew stay null, and keepQuat and keepEuler return false in any
  // case.
  mergeInto(mag, w.in.magDerived, w.magMask);
  checkCancelled(progress, 3);
  w.magNew = std::move(mag);
}
