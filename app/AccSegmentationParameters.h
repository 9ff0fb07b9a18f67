#pragma once
// The settings of one PendSom segmentation run: source, features, map size, naming of the
// predicted categories, and saving or loading a trained map. A plain value: the application
// state holds one record with the application defaults, the segmentation job works on a copy.
#include <cstdint>
#include <ostream>
#include <set>
#include <string>

#include "model/BurstSpace.h"

class AccSegmentationParameters {
 public:
  enum FeatureNormalizationMethod : int32_t {
    FeatureNormalizationMethod_NONE = 0,
    FeatureNormalizationMethod_ZSCORE = 1,
    FeatureNormalizationMethod_MODIFIED_ZSCORE = 2,
  };

  // The defaults of the type (everything off, empty and 0; iteration factors 1.0).
  AccSegmentationParameters();
  // The application defaults: 3 x 3 map, "l1-"/"l2-", ODBA, the three log2 fold changes,
  // continuity and FFT of Z on, window 16, normalisation on, 25 % training, seed 6733, level 2
  // off with 2 x 3 nodes, both clear flags on.
  static AccSegmentationParameters applicationDefaults();

  bool restrictToSelection_ = false;
  bool saveModelAfterTraining_ = false;
  std::string saveModelAfterTrainingFile_;
  bool useTrainedModel_ = false;
  std::string useTrainedModelFile_;
  int32_t modelWidth_ = 0;
  int32_t modelHeight_ = 0;
  std::string level1AnnotationPrefix_;
  bool level1ClearExistingAnnotations_ = false;
  std::set<BurstSpaceType> availableFeatureSources_;
  BurstSpaceType featureSourceType_ = BurstSpaceType_ACC;
  bool useAxisDistributionX_ = false;
  bool useAxisDistributionY_ = false;
  bool useAxisDistributionZ_ = false;
  bool useODBA_ = false;
  bool useLog2RatioDistributionXY_ = false;
  bool useLog2RatioDistributionXZ_ = false;
  bool useLog2RatioDistributionYZ_ = false;
  bool useXYZVectorNormDistribution_ = false;
  bool useContinuity_ = false;
  bool useFftX_ = false;
  bool useFftY_ = false;
  bool useFftZ_ = false;
  int32_t level1FftWindowSize_ = 0;
  bool level1NormalizeFeatures_ = false;
  FeatureNormalizationMethod featureNormalizationMethod_ = FeatureNormalizationMethod_MODIFIED_ZSCORE;
  int32_t level1PercentageOfDataUsedForTraining_ = 0;
  bool level1RandomizeTraining_ = false;
  int32_t level1RandomSeed_ = 0;
  double level1Iterations = 1.0;
  int32_t level1predictionGranularity = 0;
  bool level2Enabled_ = false;
  int32_t level2ModelWidth_ = 0;
  int32_t level2ModelHeight_ = 0;
  double level2Iterations = 1.0;
  std::string level2AnnotationPrefix_;
  bool level2ClearExistingAnnotations_ = false;
};

// "AccSegmentationParameters: " and one "\t<field>: <value>" line per field.
std::ostream& operator<<(std::ostream& os, const AccSegmentationParameters& p);
