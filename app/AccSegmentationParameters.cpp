/*
 * Holds the segmentation settings. The default constructor leaves each field at its declared
 * initial value. applicationDefaults overrides a chosen subset with the program's presets.
 * operator<< prints every field on its own tab-indented line for diagnostics.
 */
#include "app/AccSegmentationParameters.h"

AccSegmentationParameters::AccSegmentationParameters() = default;

// Only the fields set here differ from a default-constructed record. Paths, iteration counts and
// the other flags keep their declared values.
AccSegmentationParameters AccSegmentationParameters::applicationDefaults() {
  AccSegmentationParameters p;
  p.modelWidth_ = 3;
  p.modelHeight_ = 3;
  p.level1AnnotationPrefix_ = "l1-";
  p.level1ClearExistingAnnotations_ = true;
  p.useODBA_ = true;
  p.useLog2RatioDistributionXY_ = true;
  p.useLog2RatioDistributionXZ_ = true;
  p.useLog2RatioDistributionYZ_ = true;
  p.useContinuity_ = true;
  p.useFftZ_ = true;
  p.level1FftWindowSize_ = 16;
  p.level1NormalizeFeatures_ = true;
  p.level1PercentageOfDataUsedForTraining_ = 25;
  // A fixed seed, so repeated runs with these defaults train the same way.
  p.level1RandomSeed_ = 6733;
  p.level2ModelWidth_ = 2;
  p.level2ModelHeight_ = 3;
  p.level2AnnotationPrefix_ = "l2-";
  p.level2ClearExistingAnnotations_ = true;
  return p;
}

std::ostream& operator<<(std::ostream& os, const AccSegmentationParameters& p) {
  os << "AccSegmentationParameters: " << std::endl;
  // One tab-indented "name: value" line per field.
  auto line = [&os](const char* name, const auto& value) { os << '\t' << name << ": " << value << std::endl; };
  // Flag and type fields are cast to int so they print as numbers whatever the stream's bool
  // formatting.
  line("restrictToSelection_", int(p.restrictToSelection_));
  line("saveModelAfterTraining_", int(p.saveModelAfterTraining_));
  line("saveModelAfterTrainingFile_", p.saveModelAfterTrainingFile_);
  line("useTrainedModel_", int(p.useTrainedModel_));
  line("useTrainedModelFile_", p.useTrainedModelFile_);
  line("modelWidth_", p.modelWidth_);
  line("modelHeight_", p.modelHeight_);
  line("level1AnnotationPrefix_", p.level1AnnotationPrefix_);
  line("level1ClearExistingAnnotations_", int(p.level1ClearExistingAnnotations_));
  // The source type is printed as its numeric value, the same number that indexes the type-name
  // table.
  line("featureSourceType_", int(p.featureSourceType_));
  line("useAxisDistributionX_", int(p.useAxisDistributionX_));
  line("useAxisDistributionY_", int(p.useAxisDistributionY_));
  line("useAxisDistributionZ_", int(p.useAxisDistributionZ_));
  line("useODBA_", int(p.useODBA_));
  line("useLog2RatioDistributionXY_", int(p.useLog2RatioDistributionXY_));
  line("useLog2RatioDistributionXZ_", int(p.useLog2RatioDistributionXZ_));
  line("useLog2RatioDistributionYZ_", int(p.useLog2RatioDistributionYZ_));
  line("useXYZVectorNormDistribution_", int(p.useXYZVectorNormDistribution_));
  line("useContinuity_", int(p.useContinuity_));
  line("useFftX_", int(p.useFftX_));
  line("useFftY_", int(p.useFftY_));
  line("useFftZ_", int(p.useFftZ_));
  line("level1FftWindowSize_", p.level1FftWindowSize_);
  line("level1NormalizeFeatures_", int(p.level1NormalizeFeatures_));
  line("level1PercentageOfDataUsedForTraining_", p.level1PercentageOfDataUsedForTraining_);
  line("level1RandomizeTraining_", int(p.level1RandomizeTraining_));
  line("level1RandomSeed_", p.level1RandomSeed_);
  line("level2Enabled_", int(p.level2Enabled_));
  line("level2ModelWidth_", p.level2ModelWidth_);
  line("level2ModelHeight_", p.level2ModelHeight_);
  line("level2AnnotationPrefix_", p.level2AnnotationPrefix_);
  line("level2ClearExistingAnnotations_", int(p.level2ClearExistingAnnotations_));
  // These last three follow the record's own member names, which have no trailing underscore.
  line("level1Iterations", p.level1Iterations);
  line("level2Iterations", p.level2Iterations);
  line("level1predictionGranularity", p.level1predictionGranularity);
  return os;
}
