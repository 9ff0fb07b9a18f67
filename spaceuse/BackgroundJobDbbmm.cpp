#include "spaceuse/BackgroundJobDbbmm.h"

#include <iostream>
#include <stdexcept>

BackgroundJobDbbmm::BackgroundJobDbbmm(std::vector<GpsData>&& f, std::string g)
    : fixes(std::move(f)), grouping(std::move(g)) {}

BackgroundJobDbbmm::~BackgroundJobDbbmm() = default;

void BackgroundJobDbbmm::run(BackgroundProgress& progress) {
  try {
    progress.backgroundProgressSetText("Brownian bridge of \"" + grouping + "\"");
    variances = DBBMMUtil::calculateAvgWinVar(fixes, grouping, &progress);
    raster = DBBMMUtil::rasterize(fixes, grouping, variances, &progress);
    completed = true;
  } catch (const BackgroundAbortedException&) {
    std::cerr << "BackgroundJobDbbmm::run: cancelled" << std::endl;
  } catch (const std::exception& e) {
    // A track that forms no model: the caller tells the user why.
    refusal = e.what();
  }
}

void BackgroundJobDbbmm::onFinished(bool) {}
