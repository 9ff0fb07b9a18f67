/*
 * Writes the segmentation settings into separate JSON sections of a model file and reads them
 * back. Each section carries "format-version" 1. Sections are read in a fixed order: constraints,
 * optional feature source, feature selection, then optional meta info. Each section's version is
 * traced to standard error before it is checked. The type-name table serves both directions, so a
 * type's number is its position in that table.
 */
#include "annotation/TrainedModelUtils.h"

#include <QDebug>
#include <QJsonValue>

#include <iostream>
#include <stdexcept>

namespace {

// The position of a name is the type value it stands for, in writing and in reading.
const char* const kTypeNames[] = {"ACC", "ECG", "MAGNETIC_FIELD", "QUAT", "EULER_ANGLES", "AUDIO", "GYRO", "ACTIVITY"};

// A missing or non-numeric version reads as 0.
int formatVersion(QJsonObject const& section) { return section.value("format-version").toInt(0); }

void trace(const char* name, int version) {
  std::cerr << "TrainedModelUtils: " << name << " format-version: " << version << std::endl;
}

}  // namespace

std::string TrainedModelUtils::burstSpaceTypeName(int type) {
  // The bounds match the eight table entries.
  if (type < 0 || type > 7) return {};
  return kTypeNames[type];
}

void TrainedModelUtils::modelConstraintsToJson(AccSegmentationParameters const& p, QJsonObject& root) {
  QJsonObject o;
  o.insert("format-version", 1);
  o.insert("width", p.modelWidth_);
  o.insert("height", p.modelHeight_);
  root.insert("model-constraints", o);
}

void TrainedModelUtils::featureSourceToJson(AccSegmentationParameters const& p, QJsonObject& root) {
  const std::string name = burstSpaceTypeName(p.featureSourceType_);
  // Throws before any insert, so root stays unchanged for an unnamed type.
  if (name.empty()) throw std::logic_error("BurstSpaceType no handled");
  QJsonObject o;
  o.insert("format-version", 1);
  o.insert("burst-space-type", QString::fromStdString(name));
  root.insert("feature-source", o);
}

void TrainedModelUtils::featureSelectionToJson(AccSegmentationParameters const& p, QJsonObject& root) {
  QJsonObject o;
  o.insert("format-version", 1);
  o.insert("use-axis-distribution-x", p.useAxisDistributionX_);
  o.insert("use-axis-distribution-y", p.useAxisDistributionY_);
  o.insert("use-axis-distribution-z", p.useAxisDistributionZ_);
  o.insert("use-odba", p.useODBA_);
  o.insert("use-log2-ratio-distribution-xy", p.useLog2RatioDistributionXY_);
  o.insert("use-log2-ratio-distribution-xz", p.useLog2RatioDistributionXZ_);
  o.insert("use-log2-ratio-distribution-yz", p.useLog2RatioDistributionYZ_);
  o.insert("use-xyz-vector-norm-distribution", p.useXYZVectorNormDistribution_);
  o.insert("use-continuity", p.useContinuity_);
  root.insert("feature-selection", o);
}

void TrainedModelUtils::modelMetaInformation(AccSegmentationParameters const& p, QJsonObject& root) {
  QJsonObject o;
  o.insert("format-version", 1);
  o.insert("level1-annotation-prefix", QString::fromStdString(p.level1AnnotationPrefix_));
  root.insert("meta-info", o);
}

void TrainedModelUtils::updateFromJson(QJsonObject const& root, AccSegmentationParameters& p) {
  const QJsonObject constraints = root.value("model-constraints").toObject();
  trace("model-constraints", formatVersion(constraints));
  // A missing section reads as an empty object with version 0 and is refused. Missing width or
  // height inside a valid section become 0.
  if (formatVersion(constraints) != 1) throw ModelConstraintsFailed();
  p.modelWidth_ = constraints.value("width").toInt(0);
  p.modelHeight_ = constraints.value("height").toInt(0);

  // An absent source section leaves featureSourceType_ as it was.
  if (root.contains("feature-source")) {
    const QJsonObject source = root.value("feature-source").toObject();
    trace("feature-source", formatVersion(source));
    if (formatVersion(source) != 1) throw FeatureSourceFailed();
    const std::string name = source.value("burst-space-type").toString().toStdString();
    int type = -1;
    // There is no break, but the names are distinct, so at most one index matches.
    for (int i = 0; i < 8; ++i)
      if (name == kTypeNames[i]) type = i;
    if (type < 0) throw std::logic_error("no BurstSpaceType for string");
    // The index found is cast straight to the type, relying on the table's order.
    p.featureSourceType_ = static_cast<BurstSpaceType>(type);
  }

  const QJsonObject selection = root.value("feature-selection").toObject();
  trace("feature-selection", formatVersion(selection));
  if (formatVersion(selection) != 1) throw FeatureConfigurationFailed();
  // Flags missing from the section become false rather than keeping their old value.
  p.useAxisDistributionX_ = selection.value("use-axis-distribution-x").toBool(false);
  p.useAxisDistributionY_ = selection.value("use-axis-distribution-y").toBool(false);
  p.useAxisDistributionZ_ = selection.value("use-axis-distribution-z").toBool(false);
  p.useODBA_ = selection.value("use-odba").toBool(false);
  p.useLog2RatioDistributionXY_ = selection.value("use-log2-ratio-distribution-xy").toBool(false);
  p.useLog2RatioDistributionXZ_ = selection.value("use-log2-ratio-distribution-xz").toBool(false);
  p.useLog2RatioDistributionYZ_ = selection.value("use-log2-ratio-distribution-yz").toBool(false);
  p.useXYZVectorNormDistribution_ = selection.value("use-xyz-vector-norm-distribution").toBool(false);
  p.useContinuity_ = selection.value("use-continuity").toBool(false);

  if (root.contains("meta-info")) {
    const QJsonObject meta = root.value("meta-info").toObject();
    trace("meta-info", formatVersion(meta));
    // A wrong meta-info version raises the same exception as a wrong feature-selection version.
    if (formatVersion(meta) != 1) throw FeatureConfigurationFailed();
    p.level1AnnotationPrefix_ = meta.value("level1-annotation-prefix").toString().toStdString();
  } else {
    // An absent meta-info section keeps the current level-1 prefix.
    qDebug() << "meta-info not embedded";
  }
}
