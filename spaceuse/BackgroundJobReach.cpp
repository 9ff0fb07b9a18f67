/*
 * Runs the reachability estimate on the job's own copy of the fixes on the pool thread, then hands
 * a completed result to the sink. run() catches cancellation and std::logic_error, so neither
 * leaves the pool thread. A refusal only records its message.
 */
#include "spaceuse/BackgroundJobReach.h"

#include <iostream>
#include <stdexcept>

#include "spaceuse/ReachabilityRunner.h"

BackgroundJobReach::BackgroundJobReach(KdeResultSink* mw, AppStateGang* g, std::vector<GpsData>&& f,
                                       const KDESettings& settings, std::vector<size_t> trackStarts)
    : main_window(mw), gang(g), fixes(std::move(f)), kde_settings(settings), track_starts(std::move(trackStarts)) {
  kde_settings.live_update = false;
  kde_settings.method = 2;
}

BackgroundJobReach::~BackgroundJobReach() = default;

void BackgroundJobReach::run(BackgroundProgress& progress) {
  try {
    result = ReachabilityRunner::startSuggestedDefaults(fixes, kde_settings, &progress, track_starts);
    completed = true;
  } catch (const BackgroundAbortedException&) {
    std::cerr << "BackgroundJobReach::run: cancelled" << std::endl;
  } catch (const std::logic_error& e) {
    // Fixes that form no estimate: the caller tells the user why.
    refusal = e.what();
  }
}

void BackgroundJobReach::onFinished(bool wasCanceled) {
  std::cerr << "BackgroundJobReach::onFinished: wasCanceled=" << (wasCanceled ? 1 : 0) << std::endl;
  // Either pointer may be null, so both are checked. A cancelled or refused run leaves completed
  // false, and nothing is applied.
  if (completed && main_window && gang) main_window->applyKdeResult(*gang, result, kde_settings);
}
