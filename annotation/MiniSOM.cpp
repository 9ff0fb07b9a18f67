/*
 * A Kohonen self-organising map with a gaussian neighbourhood and asymptotic decay. Weights live
 * in one flat vector, indexed [i][j][k] with k fastest. RandomState drives both the initial
 * weights and the training order, so a fixed seed reproduces a run. train checks its rows, builds
 * the step order, then runs winner (which fills activationMap_ with distances) and update for each
 * step. quantizationError also relies on winner leaving that distance map filled.
 */
#include "annotation/MiniSOM.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cfloat>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "app/BackgroundJob.h"

const RandomSeed RandomSeed::NONE{true, 0};

RandomState::RandomState(RandomSeed seed) {
  if (seed.nondeterministic) {
    std::random_device device("default");
    // A nondeterministic seed is a single 32-bit draw from the system device.
    generator_.seed(device());
  } else {
    generator_.seed(seed.seed);
  }
}

double RandomState::rand() { return double(generator_()) / 4294967295.0; }

std::vector<std::vector<std::vector<double>>> RandomState::rand(int a, int b, int c) {
  std::vector<std::vector<std::vector<double>>> out(a, std::vector<std::vector<double>>(b, std::vector<double>(c)));
  for (int i = 0; i < a; ++i)
    for (int j = 0; j < b; ++j)
      for (int k = 0; k < c; ++k) out[i][j][k] = rand();
  return out;
}

uint32_t RandomState::uniformBelow(uint32_t m) {
  // s is the bucket width. For m = 3, s = 1431655765 and limit = 4294967295, so only the top value
  // 4294967295 is rejected and g / s gives 0, 1 or 2 with equal weight.
  const uint32_t s = 4294967295u / m;
  const uint64_t limit = uint64_t(m) * s;
  uint32_t g;
  do {
    g = generator_();
  } while (g >= limit);
  return g / s;
}

void RandomState::shuffleInPlace(std::vector<int>& v) {
  // Walks upward, swapping each slot with one drawn from 0 .. i. Vectors of size 0 or 1 stay
  // unchanged and draw nothing.
  for (size_t i = 1; i < v.size(); ++i) {
    const uint32_t r = uniformBelow(uint32_t(i + 1));
    std::swap(v[i], v[r]);
  }
}

void MiniSOM::warn(const std::string& text) { std::cerr << "warn: " << text << std::endl; }

MiniSOM::MiniSOM(int width, int height, int inputLength, double sigma, double learningRate, DecayFunction decay,
                 NeighborhoodFunction neighborhood, Topology topology, ActivationDistance activation,
                 RandomSeed seed)
    : width_(width),
      height_(height),
      learningRate_(learningRate),
      sigma_(sigma),
      inputLength_(inputLength),
      random_(seed),
      topology_(topology) {
  if (width < 0 || height < 0 || inputLength < 0) throw MiniSOMExcpetion("negative map dimension");
  if (sigma >= double(width) || sigma >= double(height))
    std::cerr << "Warning: sigma is too high for the dimension of the map." << std::endl;

  // All draws come from one a x b x c call, so the generator's sequence fixes the weights for a
  // given seed.
  weights_.resize(size_t(width) * height * inputLength);
  auto initial = random_.rand(width, height, inputLength);
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < height; ++j) {
      std::vector<double>& w = initial[i][j];
      double sum = 0;
      for (double& v : w) {
        // Maps a draw from [0, 1] to [-1, 1], then the node's vector is divided by its Euclidean
        // norm.
        v = v * 2 - 1;
        sum += v * v;
      }
      const double norm = std::sqrt(sum);
      for (int k = 0; k < inputLength; ++k) weights_[index(i, j, k)] = w[k] / norm;
    }

  activationMap_.assign(size_t(width) * height, 0.0);
  columnGrid_.resize(size_t(width) * height);
  rowGrid_.resize(size_t(width) * height);
  for (int i = 0; i < width; ++i)
    for (int j = 0; j < height; ++j) {
      // Column coordinate is j and row coordinate is i, so node (i, j) sits at (j, i) on the
      // plane.
      columnGrid_[i * height + j] = j;
      rowGrid_[i * height + j] = i;
    }
  if (topology == Topology_HEXAGONAL) {
    // Counting down from the last row by two shifts every other row left by half a node. For width
    // 4, rows 3 and 1 are shifted.
    for (int i = width - 1; i >= 0; i -= 2)
      for (int j = 0; j < height; ++j) columnGrid_[i * height + j] -= 0.5;
    if (neighborhood == NeighborhoodFunction_TRIANGLE)
      warn("triangle neighborhood function does not take in account hexagonal topology");
  }
  if ((neighborhood == NeighborhoodFunction_BUBBLE || neighborhood == NeighborhoodFunction_TRIANGLE) &&
      (std::fmod(sigma, 1.0) != 0.0 || sigma < 1))
    warn("sigma should be an integer >=1 when triangle or bubble are used as neighborhood function");
  // Only these have an implementation; a map without them could neither train nor find winners.
  if (decay != DecayFunction_ASYMPTOTIC) throw MiniSOMExcpetion("unsupported decay function");
  if (neighborhood != NeighborhoodFunction_GAUSSIAN) throw MiniSOMExcpetion("unsupported neighborhood function");
  if (topology != Topology_SQUARE && topology != Topology_HEXAGONAL) throw MiniSOMExcpetion("unsupported topology");
  if (activation != ActivationDistance_EUCLIDEAN) throw MiniSOMExcpetion("unsupported activation distance");
}

double MiniSOM::_asymptotic_decay(double value, int t, int maxIteration) {
  // At t = 0 this gives value. At t = maxIteration / 2 it gives value / 2, and at the last step
  // about value / 3.
  return value / (double(t) / (double(maxIteration) * 0.5) + 1);
}

std::vector<double> MiniSOM::_gaussian(int i0, int j0, double s) const {
  if (width_ == 0) throw MiniSOMExcpetion("matrix with zero cols");
  std::vector<double> g(size_t(width_) * height_);
  // d is 2 s squared, so each factor is exp(-delta^2 / (2 s^2)). For s = 1, a node one column away
  // gets exp(-0.5), about 0.61.
  const double d = (s + s) * s;
  const double reciprocal = 1 / d;
  const double c0 = columnGrid_[i0 * height_ + j0];
  const double r0 = rowGrid_[i0 * height_ + j0];
  for (size_t n = 0; n < g.size(); ++n) {
    const double dc = columnGrid_[n] - c0;
    const double dr = rowGrid_[n] - r0;
    const double a = std::exp((-(dc * dc)) * reciprocal);
    const double b = std::exp((-(dr * dr)) * reciprocal);
    // Column and row distances enter as a product of two gaussians, which equals one gaussian of
    // the squared plane distance.
    g[n] = a * b;
  }
  return g;
}

void MiniSOM::_activate(const std::vector<double>& row) {
  const size_t nodes = size_t(width_) * height_;
  const double* w = weights_.data();
  const double* x = row.data();
  // w advances by inputLength_ per node, matching the k-fastest layout. Only the first
  // inputLength_ values of row are read.
  for (size_t n = 0; n < nodes; ++n, w += inputLength_) {
    double sum = 0;
    for (int k = 0; k < inputLength_; ++k) {
      const double diff = x[k] - w[k];
      sum += diff * diff;
    }
    activationMap_[n] = std::sqrt(sum);
  }
}

void MiniSOM::winner(const std::vector<double>& row, int& i, int& j) {
  // The length check guards _activate, which reads inputLength_ values from the row.
  if (int(row.size()) < inputLength_) throw MiniSOMExcpetion("row shorter than the input length");
  _activate(row);
  i = -1;
  j = -1;
  double best = DBL_MAX;
  for (int a = 0; a < width_; ++a)
    for (int b = 0; b < height_; ++b) {
      const double d = activationMap_[a * height_ + b];
      // Strict < keeps the first of equal distances, and a NaN distance never compares less.
      if (d < best) {
        best = d;
        i = a;
        j = b;
      }
    }
  // Every distance NaN: the first node, as a scan that starts there would keep it.
  if (i < 0 && width_ > 0 && height_ > 0) {
    i = 0;
    j = 0;
  }
}

void MiniSOM::update(const std::vector<double>& row, int i0, int j0, int t, int maxIteration) {
  const double eta = _asymptotic_decay(learningRate_, t, maxIteration);
  const double s = _asymptotic_decay(sigma_, t, maxIteration);
  neighborhood_ = _gaussian(i0, j0, s);
  // Folding the decayed learning rate into the neighbourhood gives one factor per node.
  for (double& v : neighborhood_) v *= eta;
  const size_t nodes = size_t(width_) * height_;
  double* w = weights_.data();
  const double* x = row.data();
  for (size_t n = 0; n < nodes; ++n, w += inputLength_) {
    const double g = neighborhood_[n];
    // Moves each weight the fraction g toward the row. With g = 0.5, x = 1 and w = 0, the new
    // weight is 0.5.
    for (int k = 0; k < inputLength_; ++k) w[k] = (x[k] - w[k]) * g + w[k];
  }
}

std::vector<int> MiniSOM::_build_iteration_indexes(int n, int T, RandomState* generator) {
  std::vector<int> indexes(size_t(std::max(T, 0)));
  // For n = 3 and T = 5 this gives 0, 1, 2, 0, 1 before shuffling. With n of 0 or less, every
  // index is 0. A negative T gives an empty list.
  for (int t = 0; t < T; ++t) indexes[t] = n > 0 ? t % n : 0;
  if (generator) generator->shuffleInPlace(indexes);
  return indexes;
}

void MiniSOM::train(BackgroundProgress& progress, const std::vector<std::vector<double>>& rows, int numIterations,
                    bool randomOrder, bool verbose) {
  if (numIterations < 1) throw MiniSOMExcpetion("num_iteration must be > 1");
  // The first row's length is checked before emptiness and before the other rows, so its message
  // reports that row's size.
  if (!rows.empty() && int(rows[0].size()) != inputLength_)
    throw MiniSOMExcpetion("Received " + std::to_string(rows[0].size()) + " features, expected " +
                           std::to_string(inputLength_) + ".");
  if (rows.empty()) throw MiniSOMExcpetion("no rows to train on");
  for (const auto& r : rows)
    if (int(r.size()) != inputLength_) throw MiniSOMExcpetion("rows of different lengths");
  const std::vector<int> indexes =
      _build_iteration_indexes(int(rows.size()), numIterations, randomOrder ? &random_ : nullptr);
  progress.backgroundProgressSetProgress(0);
  for (int t = 0; t < numIterations; ++t) {
    // Cancellation is polled before each step, so an abort leaves the weights as of the last
    // finished update.
    if (progress.backgroundProgressCancelled()) throw BackgroundAbortedException();
    // Reports at t = 0, 10000, 20000 and so on. For 25000 steps that is 0, 40 and 80 percent.
    if (t % 10000 == 0) progress.backgroundProgressSetProgress(int(100.0 * double(float(t)) / double(float(numIterations))));
    const std::vector<double>& row = rows[indexes[t]];
    int i0, j0;
    winner(row, i0, j0);
    update(row, i0, j0, t, numIterations);
  }
}

double MiniSOM::quantizationError(const std::vector<std::vector<double>>& rows) {
  if (rows.empty()) return 0;
  double sum = 0;
  for (const auto& row : rows) {
    int i, j;
    winner(row, i, j);
    // Reads the distance that winner just wrote for this row.
    sum += activationMap_[i * height_ + j];
  }
  return sum / double(rows.size());
}

void MiniSOM::toJson(QJsonObject& root) const {
  QJsonObject state;
  state.insert("format-version", 1);
  state.insert("width", width_);
  state.insert("height", height_);
  state.insert("input-length", inputLength_);
  QJsonArray outer;
  for (int i = 0; i < width_; ++i) {
    QJsonArray middle;
    for (int j = 0; j < height_; ++j) {
      QJsonArray inner;
      // Nested arrays [i][j][k], the same order fromJson reads back.
      for (int k = 0; k < inputLength_; ++k) inner.append(weight(i, j, k));
      middle.append(inner);
    }
    outer.append(middle);
  }
  state.insert("weights", outer);
  root.insert("som-training-state", state);
}

void MiniSOM::fromJson(const QJsonObject& state) {
  std::cerr << "som-training-state:" << std::endl;
  const int formatVersion = state.value("format-version").toInt(0);
  std::cerr << "formatVersion: " << formatVersion << std::endl;
  if (formatVersion != 1) throw std::logic_error("unsupported format-version");
  if (state.value("width").toInt(0) != width_) throw std::logic_error("wrong width");
  if (state.value("height").toInt(0) != height_) throw std::logic_error("wrong height");
  if (state.value("input-length").toInt(0) != inputLength_) throw std::logic_error("wrong input-length");
  // Missing arrays or entries read as empty or 0, so a short weights array sets the rest to 0
  // rather than failing.
  const QJsonArray outer = state.value("weights").toArray();
  for (int i = 0; i < width_; ++i) {
    const QJsonArray middle = outer.at(i).toArray();
    for (int j = 0; j < height_; ++j) {
      const QJsonArray inner = middle.at(j).toArray();
      for (int k = 0; k < inputLength_; ++k) setWeight(i, j, k, inner.at(k).toDouble(0));
    }
  }
}
