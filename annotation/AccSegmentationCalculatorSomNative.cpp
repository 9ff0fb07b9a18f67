/*
 * Turns the selected bursts of a burst space into a self-organising-map segmentation. calculate
 * checks the selection and has extractFeatures build one feature row per selected burst. It
 * normalises the columns in place with normalizeFeatureColumnsInPlace, then either loads the map's
 * state from a model file or trains the map on those rows, and can write the state out afterwards.
 * Finally annotate labels each row by its winning node. The output pairs those annotations with a
 * model record holding the feature names, the column statistics taken before normalisation and the
 * map's flat weights, while progress text and percentages go to the BackgroundProgress throughout.
 */
#include "annotation/AccSegmentationCalculatorSomNative.h"

#include <QFile>
#include <QJsonDocument>
#include <QString>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "annotation/FeatureExtractors.h"
#include "annotation/JsonFile.h"
#include "annotation/MiniSOM.h"
#include "annotation/TrainedModelUtils.h"
#include "app/BackgroundJob.h"
#include "model/BurstSpace.h"

IAccSegmentationCalculator2Model::~IAccSegmentationCalculator2Model() = default;
AccSegmentationCalculator2::~AccSegmentationCalculator2() = default;

// Builds one text line per feature name. A statistics vector shorter than featureNames prints NaN
// for the missing column instead of reading past its end, so the three vectors need not match
// featureNames in length.
std::vector<std::string> AccSegmentationCalculatorSomNativeModel::featureLines() const {
  std::vector<std::string> lines;
  for (size_t c = 0; c < featureNames.size(); ++c) {
    std::ostringstream os;
    os << featureNames[c] << ": mean=" << (c < columnMeans.size() ? columnMeans[c] : NAN)
       << ", median=" << (c < columnMedians.size() ? columnMedians[c] : NAN)
       << ", std=" << (c < columnStdDevs.size() ? columnStdDevs[c] : NAN);
    lines.push_back(os.str());
  }
  return lines;
}

AccSegmentationCalculatorSomNative::AccSegmentationCalculatorSomNative() {
  std::cerr << "AccSegmentationCalculatorSomNative:" << std::endl;
}

namespace {

// Progress of step i of n, as the job's dialog shows it.
int percent(size_t i, size_t n) { return int(100.0 * double(float(i)) / double(float(n))); }

// Pairs a feature extractor with the burst component it reads. Several entries can share
// BurstComponent_XYZ with different extractors, so the component alone does not identify an entry.
struct Extractor {
  BurstComponent component;
  std::unique_ptr<IFeatureExtractor> extractor;
};

// Reads sample s of one axis, or 0.0 when the vector holds fewer than s+1 samples; a negative s
// converts to a huge size_t and so also yields 0.0.
double sampleAt(const std::vector<float>& v, int s) { return size_t(s) < v.size() ? double(v[s]) : 0.0; }

}  // namespace

// Column order is fixed by the order of the make calls below, and names follows the same order,
// because each extractor appends its descriptions when registered and its values per row in that
// order. An empty burstNos returns an empty matrix without touching names or progress.
std::vector<std::vector<double>> AccSegmentationCalculatorSomNative::extractFeatures(
    const AccSegmentationParameters& p, const BurstSpace& space, const std::vector<int>& burstNos,
    BackgroundProgress& progress, std::vector<std::string>& names) {
  std::vector<std::vector<double>> matrix;
  if (burstNos.empty()) return matrix;

  // Axis presence is read from burst 0 of the space and applied to every burst; an axis counts as
  // present when its axisPos_ entry is non-negative.
  const BurstData* first = space.getBurstData(0);
  const bool hasX = first->axisPos_[0] >= 0;
  const bool hasY = first->axisPos_[1] >= 0;
  const bool hasZ = first->axisPos_[2] >= 0;
  std::cerr << "axis X present: " << hasX << ", Y present: " << hasY << ", Z present: " << hasZ << std::endl;
  const double minX = space.getMin(0), minY = space.getMin(1), minZ = space.getMin(2);

  std::vector<Extractor> extractors;
  // Registers an extractor and appends its column names at once, so names is complete before any
  // row is computed.
  auto make = [&](BurstComponent component, std::unique_ptr<IFeatureExtractor> e, const char* name) {
    e->appendToDescriptionVector(name, names);
    extractors.push_back({component, std::move(e)});
  };
  if (p.useAxisDistributionX_ && hasX) make(BurstComponent_X, std::make_unique<CalculateMinMaxMedQ25Q75>(), "X");
  if (p.useAxisDistributionY_ && hasY) make(BurstComponent_Y, std::make_unique<CalculateMinMaxMedQ25Q75>(), "Y");
  if (p.useAxisDistributionZ_ && hasZ) make(BurstComponent_Z, std::make_unique<CalculateMinMaxMedQ25Q75>(), "Z");
  // ODBA, the vector norm and continuity need all three axes, while each log2 ratio needs only its
  // own two axes.
  const bool xyz = hasX && hasY && hasZ;
  if (p.useODBA_ && xyz) make(BurstComponent_XYZ, std::make_unique<CalculateODBA>(), "XYZ");
  if (p.useLog2RatioDistributionXY_ && hasX && hasY)
    make(BurstComponent_LOG2_XY, std::make_unique<CalculateMinMaxMedQ25Q75>(), "LOG2_XY");
  if (p.useLog2RatioDistributionXZ_ && hasX && hasZ)
    make(BurstComponent_LOG2_XZ, std::make_unique<CalculateMinMaxMedQ25Q75>(), "LOG2_XZ");
  if (p.useLog2RatioDistributionYZ_ && hasY && hasZ)
    make(BurstComponent_LOG2_YZ, std::make_unique<CalculateMinMaxMedQ25Q75>(), "LOG2_YZ");
  if (p.useXYZVectorNormDistribution_ && xyz) make(BurstComponent_XYZ, std::make_unique<CalculateNorm>(), "XYZ");
  if (p.useContinuity_ && xyz) make(BurstComponent_XYZ, std::make_unique<CalculateContinuity>(), "XYZ");

  progress.backgroundProgressSetProgress(0);
  const size_t n = burstNos.size();
  matrix.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Cancellation is checked for every burst, but progress is reported only every 10000 bursts,
    // starting at burst 0.
    if (progress.backgroundProgressCancelled()) throw BackgroundAbortedException();
    if (i % 10000 == 0) progress.backgroundProgressSetProgress(percent(i, n));
    const int b = burstNos[i];
    if (b < 0 || b >= space.getNumBursts()) throw std::logic_error("burst no out of range");
    const BurstData* data = space.getBurstData(b);
    std::vector<double> row;
    for (Extractor& e : extractors) {
      // init is called before each burst's samples are fed, so the same extractor instance serves
      // every burst.
      e.extractor->init();
      // The component decides which interface is required; when the needed cast fails,
      // std::logic_error is thrown instead of leaving the column out.
      auto* one = dynamic_cast<IFeatureExtractor1D*>(e.extractor.get());
      auto* three = dynamic_cast<IFeatureExtractor3D*>(e.extractor.get());
      for (int s = 0; s < data->numSamples_; ++s) {
        const double x = sampleAt(data->x_, s), y = sampleAt(data->y_, s), z = sampleAt(data->z_, s);
        switch (e.component) {
          case BurstComponent_X:
          case BurstComponent_Y:
          case BurstComponent_Z:
          case BurstComponent_LOG2_XY:
          case BurstComponent_LOG2_XZ:
          case BurstComponent_LOG2_YZ: {
            if (!one) throw std::logic_error("unhandled burst component");
            double v;
            switch (e.component) {
              case BurstComponent_X: v = x; break;
              case BurstComponent_Y: v = y; break;
              case BurstComponent_Z: v = z; break;
              // Both axes are offset by 0.00001 and by the space-wide minimum of their axis before
              // the ratio is taken: x=2, minX=1, y=3, minY=1 gives log2(1.00001/2.00001), about
              // -1.
              case BurstComponent_LOG2_XY: v = std::log2(((x + 0.00001) - minX) / ((y + 0.00001) - minY)); break;
              case BurstComponent_LOG2_XZ: v = std::log2(((x + 0.00001) - minX) / ((z + 0.00001) - minZ)); break;
              default: v = std::log2(((y + 0.00001) - minY) / ((z + 0.00001) - minZ)); break;
            }
            one->add(v);
            break;
          }
          case BurstComponent_XYZ:
            if (!three) throw std::logic_error("unhandled burst component");
            three->add(x, y, z);
            break;
          default:
            throw std::logic_error("unhandled burst component");
        }
      }
      // After the last sample the extractor appends its values to the row, so the row's width is
      // the sum of the extractors' output counts.
      e.extractor->appendToFeatureVector(row);
    }
    matrix.push_back(std::move(row));
  }
  return matrix;
}

// Returns at once, leaving the output vectors untouched, when there are no rows or the first row
// has no columns. Every row needs at least as many columns as the first, since .at(c) throws
// otherwise.
void AccSegmentationCalculatorSomNative::normalizeFeatureColumnsInPlace(
    std::vector<std::vector<double>>& matrix, AccSegmentationParameters::FeatureNormalizationMethod method,
    std::vector<double>& means, std::vector<double>& medians, std::vector<double>& stdDevs,
    std::vector<double>& normalizedMins, std::vector<double>& normalizedMaxs) {
  if (matrix.empty() || matrix[0].empty()) return;
  const size_t columns = matrix[0].size();
  const size_t m = matrix.size();
  std::vector<double> meanV, medianV, stdV, minV, maxV;
  std::vector<double> sorted(m);
  for (size_t c = 0; c < columns; ++c) {
    for (size_t r = 0; r < m; ++r) sorted[r] = matrix[r].at(c);
    std::sort(sorted.begin(), sorted.end());
    // Median from the sorted copy: for m=4 and sorted values {1,2,3,10} it is (2+3)/2 = 2.5; for
    // odd m it is the middle element.
    const double median = m % 2 == 1 ? sorted[m / 2] : (sorted[m / 2] + sorted[m / 2 - 1]) * 0.5;
    double sum = 0;
    for (size_t r = 0; r < m; ++r) sum += matrix[r][c];
    const double mean = sum / double(m);
    double squares = 0;
    for (size_t r = 0; r < m; ++r) squares += (matrix[r][c] - mean) * (matrix[r][c] - mean);
    // Population standard deviation, dividing by m rather than m-1: the values {1,3} have mean 2
    // and sd 1.
    const double sd = std::sqrt(squares / double(m));
    if (sd == 0) std::cerr << "normalization warning: zero std dev for column " << c << std::endl;
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (size_t r = 0; r < m; ++r) {
      double& v = matrix[r][c];
      // ZSCORE gives (v-mean)/sd and MODIFIED_ZSCORE gives (v-median)/sd, while any other method
      // leaves v unchanged. A column with zero spread becomes all zeros under either z-score, and
      // lo/hi track the values after this step.
      if (method == AccSegmentationParameters::FeatureNormalizationMethod_ZSCORE)
        v = sd == 0 ? 0 : (v - mean) / sd;
      else if (method == AccSegmentationParameters::FeatureNormalizationMethod_MODIFIED_ZSCORE)
        v = sd == 0 ? 0 : (v - median) / sd;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    meanV.push_back(mean);
    medianV.push_back(median);
    stdV.push_back(sd);
    minV.push_back(lo);
    maxV.push_back(hi);
  }
  // The outputs are replaced only after all columns are done, with one entry per column; mean,
  // median and sd describe the raw values.
  means = std::move(meanV);
  medians = std::move(medianV);
  stdDevs = std::move(stdV);
  normalizedMins = std::move(minV);
  normalizedMaxs = std::move(maxV);
}

std::unique_ptr<BurstSpaceAnnotations> AccSegmentationCalculatorSomNative::annotate(
    const AccSegmentationParameters& p, const BurstSpace& space, const std::vector<int>& burstNos,
    const std::vector<std::vector<double>>& rows, MiniSOM& som, BackgroundProgress& progress) {
  const int w = p.modelWidth_, h = p.modelHeight_;
  // One label and one builder per node; labels are unique, so a builder per node is one per
  // label.
  std::vector<std::string> labels;
  // Labels are built i-major, so node (i,j) has index i*h+j, the same formula used for the winner
  // below: with w=2 and h=3, node (1,2) is index 5, labelled with the prefix followed by "1,2".
  for (int i = 0; i < w; ++i)
    for (int j = 0; j < h; ++j) {
      std::ostringstream os;
      os << p.level1AnnotationPrefix_ << i << "," << j;
      labels.push_back(os.str());
    }
  std::vector<BurstSpaceAnnotationsBuilder> builders(labels.size());
  // Granularity 2 makes each annotation span from the burst's start timestamp to its exclusive
  // end; any other value annotates the burst by its start timestamp alone.
  const bool timestampGranular = p.level1predictionGranularity == 2;
  int open = -1;  // the only node whose builder may hold an open run
  const size_t n = rows.size();
  for (size_t r = 0; r < n; ++r) {
    int wi, wj;
    som.winner(rows[r], wi, wj);
    const int b = burstNos.at(r);
    if (b < 0 || b >= space.getNumBursts()) throw std::logic_error("burst no out of range");
    // A winner outside the w by h grid maps to -1, which still closes the open run but adds
    // nothing.
    const int node = (wi >= 0 && wi < w && wj >= 0 && wj < h) ? wi * h + wj : -1;
    // Moving to a different node closes the previous node's pending run, so no run spans bursts
    // with different winners.
    if (open >= 0 && open != node) builders[open].finishPending();
    open = node;
    if (node >= 0) {
      // A gap in burst numbers, such as burst 4 followed by burst 6, also closes the run, so a run
      // covers only consecutive bursts.
      if (r >= 1 && b - burstNos[r - 1] >= 2) builders[node].finishPending();
      const BurstIndexEntry& e = space.entries_[b];
      const int64_t start = e.getStartTimestamp();
      const std::string& label = labels[node];
      if (timestampGranular)
        builders[node].add(BurstAnnotation(label, label, start, e.getEndTimestampEndExclusive(),
                                           BurstAnnotation::GRANULARITY_TIMESTAMP));
      else
        builders[node].add(BurstAnnotation(label, label, start, start, BurstAnnotation::GRANULARITY_BURST));
    }
    if (r % 10000 == 0) progress.backgroundProgressSetProgress(percent(r, n));
  }

  auto result = BurstSpaceAnnotations::createEmpty();
  std::cerr << "BurstSpaceAnnotations" << std::endl;
  // Each builder is flushed once more so that every node's last run is kept.
  for (auto& builder : builders) builder.finishPending();
  for (auto& builder : builders)
    for (BurstAnnotation& a : builder.annotations_) {
      // Annotations whose initial layer and category are both already set keep them and only log a
      // warning; all others get their current category and layer copied into the initial ones.
      if (!a.initialLayer.empty() && !a.initialCategory.empty()) {
        std::cerr << "Warning: attempt to change initial categories: " << a.initialCategory << " to " << a.category
                  << std::endl;
      } else {
        a.initialCategory = a.category;
        a.initialLayer = a.layer;
      }
      result->addAnnotation(a);
    }
  return result;
}

AccSegmentationCalculator2Output AccSegmentationCalculatorSomNative::calculate(
    const AccSegmentationCalculator2Input& input, BackgroundProgress& progress) {
  const AccSegmentationParameters& p = input.parameters;
  if (!input.accBurstSpace_) throw std::invalid_argument("No burst space to segment.");
  const BurstSpace& space = *input.accBurstSpace_;
  std::cerr << "AccSegmentationCalculatorSomNative::calculate: " << space.fileName_ << std::endl << p;
  // The selection must hold one flag per burst of the space; its set flags become the ascending
  // burst numbers by which all later steps index rows.
  if (int32_t(input.selectedBursts_.size()) != int32_t(space.getNumBursts()))
    throw std::logic_error("selectedBursts_.size() != accBurstSpace_.getNumBursts()");
  std::vector<int> burstNos;
  for (size_t i = 0; i < input.selectedBursts_.size(); ++i)
    if (input.selectedBursts_[i]) burstNos.push_back(int(i));
  // The map takes its input length from the first feature row: without rows or columns there
  // is nothing to build a map from.
  if (burstNos.empty()) throw std::invalid_argument("No bursts are selected for the segmentation.");
  if (p.modelWidth_ < 1 || p.modelHeight_ < 1) throw std::invalid_argument("The map needs at least one node.");

  progress.backgroundProgressSetText("Extracting features...");
  std::vector<std::string> names;
  std::vector<std::vector<double>> rows = extractFeatures(p, space, burstNos, progress, names);
  for (size_t c = 0; c < names.size(); ++c) std::cerr << "feature[" << c << "]: " << names[c] << std::endl;
  // This check catches feature choices that none of the space's axes support, since those produce
  // no columns.
  if (names.empty() || rows.empty() || rows[0].empty())
    throw std::invalid_argument("None of the selected features can be computed for this burst space.");

  progress.backgroundProgressSetText("Normalizing features...");
  std::vector<double> means, medians, stdDevs, mins, maxs;
  // Normalisation uses this data's own column statistics, before the map is either trained or
  // loaded.
  normalizeFeatureColumnsInPlace(rows, p.featureNormalizationMethod_, means, medians, stdDevs, mins, maxs);
  for (size_t c = 0; c < names.size() && c < means.size(); ++c)
    std::cerr << "feature[" << c << "]: " << names[c] << " - mean=" << means[c] << ", median=" << medians[c]
              << ", std=" << stdDevs[c] << ", normalized_min=" << mins[c] << ", normalized_max=" << maxs[c]
              << std::endl;

  // The map's input length is the width of the first row, which every row shares with the feature
  // names.
  MiniSOM som(p.modelWidth_, p.modelHeight_, int(rows[0].size()), 0.3, 0.5, MiniSOM::DecayFunction_ASYMPTOTIC,
              MiniSOM::NeighborhoodFunction_GAUSSIAN, MiniSOM::Topology_HEXAGONAL,
              MiniSOM::ActivationDistance_EUCLIDEAN, RandomSeed::fixed(6733));
  if (p.useTrainedModel_) {
    progress.backgroundProgressSetText("Load Training State from File...");
    QJsonObject root;
    QString error;
    const QString path = QString::fromStdString(p.useTrainedModelFile_);
    if (!JsonFile::readObject(path, root, &error))
      throw std::runtime_error(("The model file " + path + " could not be read: " + error).toStdString());
    // Only the "som-training-state" member of the file is handed to the map.
    som.fromJson(root.value("som-training-state").toObject());
  } else {
    // The iteration count is rows times level1Iterations, clamped to 2147483647: 1,000,000 rows at
    // 5000 iterations each gives 5e9, which is clamped to 2147483647.
    const double product = double(rows.size()) * p.level1Iterations;
    const int T = product >= 2147483647.0 ? 2147483647 : int(product);
    std::cerr << "training: " << rows.size() << " instances, " << T << " iterations" << std::endl;
    progress.backgroundProgressSetText("Train...");
    som.train(progress, rows, T, p.level1RandomizeTraining_, true);
  }

  // Saving also runs after a model was loaded. The file combines the parameters' constraints,
  // feature source, feature selection and meta information with the map's own state.
  if (p.saveModelAfterTraining_) {
    progress.backgroundProgressSetText("Save Training State to File...");
    QJsonObject root;
    TrainedModelUtils::modelConstraintsToJson(p, root);
    TrainedModelUtils::featureSourceToJson(p, root);
    TrainedModelUtils::featureSelectionToJson(p, root);
    TrainedModelUtils::modelMetaInformation(p, root);
    som.toJson(root);
    QString error;
    const QString path = QString::fromStdString(p.saveModelAfterTrainingFile_);
    if (!JsonFile::writeObject(path, root, &error))
      throw std::runtime_error(("The model file " + path + " could not be written: " + error).toStdString());
  }

  progress.backgroundProgressSetText("Extracting annotations...");
  progress.backgroundProgressSetProgress(0);
  std::unique_ptr<BurstSpaceAnnotations> annotations = annotate(p, space, burstNos, rows, som, progress);
  // A cancel during annotate is acted on only here, after labelling has finished, since annotate
  // itself never checks for it.
  if (progress.backgroundProgressCancelled()) throw BackgroundAbortedException();

  // The record keeps what this run used and learned: the feature switches, names, raw column
  // statistics and the map's dimensions and weights.
  auto model = std::make_unique<AccSegmentationCalculatorSomNativeModel>();
  model->modelWidth = p.modelWidth_;
  model->modelHeight = p.modelHeight_;
  model->useAxisDistributionX = p.useAxisDistributionX_;
  model->useAxisDistributionY = p.useAxisDistributionY_;
  model->useAxisDistributionZ = p.useAxisDistributionZ_;
  model->useODBA = p.useODBA_;
  model->useLog2RatioDistributionXY = p.useLog2RatioDistributionXY_;
  model->useLog2RatioDistributionXZ = p.useLog2RatioDistributionXZ_;
  model->useLog2RatioDistributionYZ = p.useLog2RatioDistributionYZ_;
  model->useXYZVectorNormDistribution = p.useXYZVectorNormDistribution_;
  model->useContinuity = p.useContinuity_;
  model->featureNames = names;
  model->normalizationMethod = p.featureNormalizationMethod_;
  model->numNormalizedColumns = int32_t(means.size());
  model->columnMeans = means;
  model->columnMedians = medians;
  model->columnStdDevs = stdDevs;
  model->mapWidth = som.width();
  model->mapHeight = som.height();
  model->mapInputLength = som.inputLength();
  model->mapWeights = som.flatWeights();

  AccSegmentationCalculator2Output out;
  out.model = std::move(model);
  out.annotations = std::move(annotations);
  return out;
}
