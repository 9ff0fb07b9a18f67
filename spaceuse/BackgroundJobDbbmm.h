#pragma once
// The Brownian bridge fit of one track on a pool thread behind the progress dialog: the
// variances per fix and the occupancy image, from a copy of the track's fixes.
#include <string>
#include <vector>

#include "app/BackgroundJob.h"
#include "model/GpsData.h"
#include "spaceuse/DBBMM.h"

class BackgroundJobDbbmm : public BackgroundJob {
 public:
  BackgroundJobDbbmm(std::vector<GpsData>&& fixes, std::string grouping);
  ~BackgroundJobDbbmm() override;
  void run(BackgroundProgress& progress) override;
  void onFinished(bool wasCanceled) override;

  std::vector<GpsData> fixes;
  std::string grouping;
  std::vector<double> variances;  // one per fix; NaN for a fix left out
  DBBMMRasterResult raster;
  bool completed = false;
  // Why the track was refused (empty when it was not).
  std::string refusal;
};
