#pragma once
// The trained-model file of the segmentation: the settings a map was trained with, in four
// versioned sections beside the map's own "som-training-state".
#include <QJsonObject>

#include <exception>
#include <string>

#include "app/AccSegmentationParameters.h"

// "model-constraints" has a format version other than 1.
class ModelConstraintsFailed : public std::exception {};
// "feature-source" has a format version other than 1.
class FeatureSourceFailed : public std::exception {};
// "feature-selection" or "meta-info" has a format version other than 1.
class FeatureConfigurationFailed : public std::exception {};

class TrainedModelUtils {
 public:
  TrainedModelUtils() = delete;

  // Each writer replaces its section of root.
  static void modelConstraintsToJson(AccSegmentationParameters const& p, QJsonObject& root);
  // std::logic_error "BurstSpaceType no handled" for a source outside 0..7 (root unchanged).
  static void featureSourceToJson(AccSegmentationParameters const& p, QJsonObject& root);
  static void featureSelectionToJson(AccSegmentationParameters const& p, QJsonObject& root);
  static void modelMetaInformation(AccSegmentationParameters const& p, QJsonObject& root);

  // Fills size, source, the nine feature flags and the level-1 prefix from the file's
  // sections; throws the exceptions above, or std::logic_error "no BurstSpaceType for
  // string". A failing step leaves the earlier steps' fields changed: read into a scratch
  // record.
  static void updateFromJson(QJsonObject const& root, AccSegmentationParameters& p);

  // "ACC", "ECG", "MAGNETIC_FIELD", "QUAT", "EULER_ANGLES", "AUDIO", "GYRO", "ACTIVITY";
  // empty for any other value.
  static std::string burstSpaceTypeName(int type);
};
