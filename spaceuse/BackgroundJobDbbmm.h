#pragma once
// The Brownian bridge fit of one track on a pool thread behind the progress dialog: the
// variances per fix and the occupancy image, from a copy of the track's fixes taken on that
// thread (a million fixes take too long to gather on the GUI thread). The track must stay
// unchanged until the job has ended; the modal progress dialog keeps the user from editing
// or closing it meanwhile. At the debug level it also writes the variances to standard error.
#include <string>
#include <vector>

#include "app/BackgroundJob.h"
#include "model/GpsData.h"
#include "spaceuse/DBBMM.h"

class EventSpace;

class BackgroundJobDbbmm : public BackgroundJob {
 public:
  explicit BackgroundJobDbbmm(const EventSpace& track);
  ~BackgroundJobDbbmm() override;
  void run(BackgroundProgress& progress) override;
  void onFinished(bool wasCanceled) override;

  const EventSpace& track;
  std::string grouping;
  std::vector<double> variances;  // one per fix; NaN for a fix left out
  DBBMMRasterResult raster;
  bool completed = false;
  // Why the track was refused (empty when it was not).
  std::string refusal;

 private:
  // "var vector:" and a line per variance, at the debug level.
  void traceVariances(BackgroundProgress& progress) const;
};
