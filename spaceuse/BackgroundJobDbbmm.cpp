/*
 * Runs one track's Brownian-bridge model in the background. It copies the fixes, computes per-fix
 * variances, optionally traces them, and rasterizes using those variances. The outcome is reported
 * through completed, refusal and raster; a cancellation sets neither completed nor refusal.
 */
#include "spaceuse/BackgroundJobDbbmm.h"

#include <iostream>
#include <stdexcept>

#include "model/EventSpace.h"
#include "model/TraceBuffer.h"
#include "spaceuse/SpaceUseTrace.h"

BackgroundJobDbbmm::BackgroundJobDbbmm(const EventSpace& t) : track(t), grouping(t.getGroupingName()) {}

BackgroundJobDbbmm::~BackgroundJobDbbmm() = default;

void BackgroundJobDbbmm::run(BackgroundProgress& progress) {
  try {
    progress.backgroundProgressSetText("Brownian bridge of \"" + grouping + "\"");
    std::vector<GpsData> fixes;
    fixes.reserve(size_t(track.getNumEvents()));
    for (int i = 0; i < track.getNumEvents(); ++i) fixes.push_back(track.getEvent(i));
    variances = DBBMMUtil::calculateAvgWinVar(fixes, grouping, &progress);
    if (spaceuse::tracing()) traceVariances(progress);
    raster = DBBMMUtil::rasterize(fixes, grouping, variances, &progress);
    // This is set only after both steps have succeeded.
    completed = true;
  } catch (const BackgroundAbortedException&) {
    std::cerr << "BackgroundJobDbbmm::run: cancelled" << std::endl;
  } catch (const std::exception& e) {
    // A track that forms no model: the caller tells the user why.
    refusal = e.what();
  }
}

void BackgroundJobDbbmm::traceVariances(BackgroundProgress& progress) const {
  // A line per fix: written here, buffered, so the GUI thread never waits on standard error.
  TraceBuffer trace(15);
  trace.line("var vector:");
  for (size_t i = 0; i < variances.size(); ++i) {
    // Cancellation is checked once every 65536 lines; the exception propagates to run's catch.
    if ((i & 0xffff) == 0xffff && progress.backgroundProgressCancelled()) throw BackgroundAbortedException();
    trace.line(variances[i]);
  }
}

void BackgroundJobDbbmm::onFinished(bool) {}
