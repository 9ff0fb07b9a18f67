/*
 * Runs density requests one at a time on a QtConcurrent worker and keeps at most one request
 * waiting. request starts a run at once when idle; otherwise it stores the request in pending_,
 * replacing any earlier one. When the watcher reports the end of a run on the owner's thread, the
 * pending request is started before the outcome is emitted.
 */
#include "spaceuse/LiveDensity.h"

#include <QtConcurrent/QtConcurrentRun>

#include "spaceuse/KDEUtil.h"
#include "spaceuse/ReachabilityRunner.h"

LiveDensity::LiveDensity(QObject* parent) : QObject(parent) {
  connect(&watcher_, &QFutureWatcherBase::finished, this, &LiveDensity::onRunFinished);
}

LiveDensity::~LiveDensity() { wait(); }

void LiveDensity::wait() {
  // The waiting request is dropped first, so a later onRunFinished has nothing to start.
  pending_.reset();
  watcher_.waitForFinished();
}

void LiveDensity::request(LiveDensityRequest&& r) {
  if (running_) {
    pending_ = std::make_unique<LiveDensityRequest>(std::move(r));  // replaces an older waiting one
    return;
  }
  start(std::move(r));
}

void LiveDensity::start(LiveDensityRequest&& r) {
  running_ = true;
  // The worker lambda captures a shared pointer by value, so it keeps the request alive for as
  // long as the run lasts.
  auto shared = std::make_shared<LiveDensityRequest>(std::move(r));
  watcher_.setFuture(QtConcurrent::run([shared] { return std::make_shared<LiveDensityOutcome>(compute(*shared)); }));
}

void LiveDensity::onRunFinished() {
  running_ = false;
  std::shared_ptr<LiveDensityOutcome> outcome = watcher_.result();
  if (pending_) {
    std::unique_ptr<LiveDensityRequest> next = std::move(pending_);
    start(std::move(*next));
  }
  emit finished(outcome);
}

LiveDensityOutcome LiveDensity::compute(const LiveDensityRequest& request) {
  LiveDensityOutcome out;
  out.sequence = request.sequence;
  out.settings = request.settings;
  for (const LiveDensityStudy& study : request.studies) {
    KDESettings s = request.settings;
    try {
      auto result = std::make_shared<KernelRasterResult>(KDEUtil::doRaster(study.fixes, s, study.trackStarts));
      out.done.push_back({study.id, std::move(result)});
    } catch (const ReachTooExpensiveException& e) {
      out.failedStudy = study;
      out.failure = e.what();
      out.tooExpensive = true;
      break;
    } catch (const std::exception& e) {
      out.failedStudy = study;
      out.failure = e.what();
      break;
    }
  }
  return out;
}
