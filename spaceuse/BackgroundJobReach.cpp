#include "spaceuse/BackgroundJobReach.h"

#include <iostream>

#include "spaceuse/ReachabilityRunner.h"

BackgroundJobReach::BackgroundJobReach(KdeResultSink* mw, AppStateGang* g, std::vector<GpsData>&& f,
                                       const KDESettings& settings)
    : main_window(mw), gang(g), fixes(std::move(f)), kde_settings(settings) {
  kde_settings.live_update = false;
  kde_settings.method = 2;
}

BackgroundJobReach::~BackgroundJobReach() = default;

void BackgroundJobReach::run(BackgroundProgress& progress) {
  try {
    result = ReachabilityRunner::startSuggestedDefaults(fixes, kde_settings, &progress);
    completed = true;
  } catch (const BackgroundAbortedException&) {
    std::cerr << "BackgroundJobReach::run: cancelled" << std::endl;
  }
}

void BackgroundJobReach::onFinished(bool wasCanceled) {
  std::cerr << "BackgroundJobReach::onFinished: wasCanceled=" << (wasCanceled ? 1 : 0) << std::endl;
  if (completed && main_window && gang) main_window->applyKdeResult(*gang, result, kde_settings);
}
