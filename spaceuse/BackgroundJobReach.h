#pragma once
// A reachability run on a pool thread behind the progress dialog; the result is handed to
// the main window on the GUI thread.
#include <string>
#include <vector>

#include "app/BackgroundJob.h"
#include "model/GpsData.h"
#include "spaceuse/KDETypes.h"

class AppStateGang;

// Receives a finished density result for one study (the main window shows it on the map).
class KdeResultSink {
 public:
  virtual void applyKdeResult(AppStateGang& gang, const KernelRasterResult& result, const KDESettings& settings) = 0;

 protected:
  ~KdeResultSink() = default;
};

class BackgroundJobReach : public BackgroundJob {
 public:
  // The settings are copied with live_update off and method 2.
  // trackStarts: the index of each grouping's first fix (see ReachabilityRunner).
  BackgroundJobReach(KdeResultSink* main_window, AppStateGang* gang, std::vector<GpsData>&& fixes,
                     const KDESettings& settings, std::vector<size_t> trackStarts = {});
  ~BackgroundJobReach() override;
  void run(BackgroundProgress& progress) override;
  // Applies the result when the run completed, whatever wasCanceled says.
  void onFinished(bool wasCanceled) override;

  KdeResultSink* main_window;
  AppStateGang* gang;
  std::vector<GpsData> fixes;
  KDESettings kde_settings;
  KernelRasterResult result;
  bool completed = false;
  std::vector<size_t> track_starts;
  // The reason a run refused its fixes (empty when it did not).
  std::string refusal;
};
