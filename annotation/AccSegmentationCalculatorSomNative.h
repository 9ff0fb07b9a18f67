#pragma once
// The PendSom segmentation: feature rows of the selected bursts, a self-organising map trained
// on them (or loaded from a trained-model file), and one annotation per run of consecutive
// bursts that share their best-matching node.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "annotation/BurstSpaceAnnotations.h"
#include "app/AccSegmentationParameters.h"

class BackgroundProgress;
class BurstSpace;
class MiniSOM;

struct AccSegmentationCalculator2Input {
  AccSegmentationParameters parameters;
  const BurstSpace* accBurstSpace_ = nullptr;
  // One flag per burst of the space; non-zero selects the burst.
  std::vector<char> selectedBursts_;
};

// What a segmentation used and learned; stored with the study per grouping.
class IAccSegmentationCalculator2Model {
 public:
  virtual ~IAccSegmentationCalculator2Model();
};

class AccSegmentationCalculatorSomNativeModel : public IAccSegmentationCalculator2Model {
 public:
  int32_t modelWidth = 0;
  int32_t modelHeight = 0;
  bool useAxisDistributionX = false;
  bool useAxisDistributionY = false;
  bool useAxisDistributionZ = false;
  bool useODBA = false;
  bool useLog2RatioDistributionXY = false;
  bool useLog2RatioDistributionXZ = false;
  bool useLog2RatioDistributionYZ = false;
  bool useXYZVectorNormDistribution = false;
  bool useContinuity = false;
  std::vector<std::string> featureNames;
  int32_t normalizationMethod = 0;
  int32_t numNormalizedColumns = 0;
  std::vector<double> columnMeans;
  std::vector<double> columnMedians;
  std::vector<double> columnStdDevs;
  int32_t mapWidth = 0;
  int32_t mapHeight = 0;
  int32_t mapInputLength = 0;
  std::vector<double> mapWeights;  // [i][j][k], k fastest

  // One line per feature: "<name>: mean=<m>, median=<md>, std=<s>".
  std::vector<std::string> featureLines() const;
};

struct AccSegmentationCalculator2Output {
  std::unique_ptr<IAccSegmentationCalculator2Model> model;
  std::unique_ptr<BurstSpaceAnnotations> annotations;
};

class AccSegmentationCalculator2 {
 public:
  virtual ~AccSegmentationCalculator2();
  virtual AccSegmentationCalculator2Output calculate(const AccSegmentationCalculator2Input& input,
                                                     BackgroundProgress& progress) = 0;
};

class AccSegmentationCalculatorSomNative : public AccSegmentationCalculator2 {
 public:
  AccSegmentationCalculatorSomNative();

  // Throws std::logic_error for a selection of the wrong size, std::invalid_argument (with a
  // text for the user) when no burst is selected or no feature can be computed, the map's and
  // extraction's errors, std::runtime_error when the model file cannot be written, and
  // BackgroundAbortedException on cancel.
  AccSegmentationCalculator2Output calculate(const AccSegmentationCalculator2Input& input,
                                             BackgroundProgress& progress) override;

  // One row per burst number, one name per column appended to names.
  std::vector<std::vector<double>> extractFeatures(const AccSegmentationParameters& parameters,
                                                   const BurstSpace& burstSpace, const std::vector<int>& burstNos,
                                                   BackgroundProgress& progress, std::vector<std::string>& names);
  // Normalises every column; the five vectors receive per column the statistics before and
  // the extremes after normalisation.
  static void normalizeFeatureColumnsInPlace(std::vector<std::vector<double>>& matrix,
                                             AccSegmentationParameters::FeatureNormalizationMethod method,
                                             std::vector<double>& means, std::vector<double>& medians,
                                             std::vector<double>& stdDevs, std::vector<double>& normalizedMins,
                                             std::vector<double>& normalizedMaxs);

  // The predicted annotations of rows whose bursts are burstNos, labelled by their winners
  // on the map (the labelling and collecting steps of calculate).
  static std::unique_ptr<BurstSpaceAnnotations> annotate(const AccSegmentationParameters& parameters,
                                                         const BurstSpace& burstSpace,
                                                         const std::vector<int>& burstNos,
                                                         const std::vector<std::vector<double>>& rows, MiniSOM& som,
                                                         BackgroundProgress& progress);
};
