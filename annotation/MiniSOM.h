#pragma once
// The self-organising (Kohonen) map of the PendSom segmentation. Deterministic for a fixed
// seed: its initial weights and its training order come from its own MT19937 generator with
// our own uniform draw and shuffle, so equal rows, settings and seed give the same weights with
// every standard library.
#include <QJsonObject>

#include <cstdint>
#include <exception>
#include <random>
#include <string>
#include <vector>

class BackgroundProgress;

// A nondeterministic seed (from the system's random device) or a fixed one.
struct RandomSeed {
  bool nondeterministic = false;
  uint32_t seed = 0;
  static const RandomSeed NONE;  // nondeterministic
  static RandomSeed fixed(uint32_t value) { return RandomSeed{false, value}; }
};

class RandomState {
 public:
  explicit RandomState(RandomSeed seed);
  // One draw g as g / 4294967295.0: a value in [0, 1], 1 included.
  double rand();
  // a x b x c fresh draws, first index outermost.
  std::vector<std::vector<std::vector<double>>> rand(int a, int b, int c);
  // For i = 1 .. size-1 swaps v[i] with v[r], r drawn uniformly from 0 .. i by rejection.
  void shuffleInPlace(std::vector<int>& v);
  // Uniform in 0 .. m-1 by rejection sampling of the raw 32-bit draws; m >= 1.
  uint32_t uniformBelow(uint32_t m);

 private:
  std::mt19937 generator_;
};

class MiniSOMExcpetion : public std::exception {
 public:
  explicit MiniSOMExcpetion(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

class MiniSOM {
 public:
  enum DecayFunction : int32_t { DecayFunction_ASYMPTOTIC = 0 };
  enum NeighborhoodFunction : int32_t {
    NeighborhoodFunction_GAUSSIAN = 0,
    NeighborhoodFunction_BUBBLE = 2,
    NeighborhoodFunction_TRIANGLE = 3,
  };
  enum Topology : int32_t { Topology_SQUARE = 0, Topology_HEXAGONAL = 1 };
  enum ActivationDistance : int32_t { ActivationDistance_EUCLIDEAN = 0 };

  // Random initial weights, each node's vector scaled to norm 1. Options without an
  // implementation (bubble, triangle, other values) are refused with MiniSOMExcpetion after
  // the warnings the checks give.
  MiniSOM(int width, int height, int inputLength, double sigma, double learningRate, DecayFunction decay,
          NeighborhoodFunction neighborhood, Topology topology, ActivationDistance activation, RandomSeed seed);

  // numIterations steps over rows[t mod n] (shuffled with random order). Polls the cancel
  // flag before every step (BackgroundAbortedException); reports progress every 10000 steps.
  // MiniSOMExcpetion for numIterations < 1 and for a first row of another length.
  void train(BackgroundProgress& progress, const std::vector<std::vector<double>>& rows, int numIterations,
             bool randomOrder, bool verbose);
  // The best-matching node; the first of equal distances wins, NaN never; -1, -1 without nodes.
  void winner(const std::vector<double>& row, int& i, int& j);

  // Adds "som-training-state" to root.
  void toJson(QJsonObject& root) const;
  // Reads weights from a "som-training-state" object of the same size. std::logic_error
  // "unsupported format-version", "wrong width", "wrong height", "wrong input-length" before
  // any weight changes.
  void fromJson(const QJsonObject& state);

  int width() const { return width_; }
  int height() const { return height_; }
  int inputLength() const { return inputLength_; }
  double weight(int i, int j, int k) const { return weights_[index(i, j, k)]; }
  void setWeight(int i, int j, int k, double value) { weights_[index(i, j, k)] = value; }
  // width * height * input length values, [i][j][k] with k fastest.
  const std::vector<double>& flatWeights() const { return weights_; }
  // The column grid (hexagonal rows shifted by half a node) and the row grid, [i][j].
  double columnGrid(int i, int j) const { return columnGrid_[i * height_ + j]; }
  double rowGrid(int i, int j) const { return rowGrid_[i * height_ + j]; }
  // Mean distance of each row to its best-matching node's weights.
  double quantizationError(const std::vector<std::vector<double>>& rows);

  // value / (t / (maxIteration * 0.5) + 1)
  static double _asymptotic_decay(double value, int t, int maxIteration);
  // The gaussian neighbourhood of node (i0, j0) with spread s: width * height values, [i][j].
  std::vector<double> _gaussian(int i0, int j0, double s) const;
  // One training step towards row around node (i0, j0).
  void update(const std::vector<double>& row, int i0, int j0, int t, int maxIteration);

  // The indexes t mod n for t = 0 .. T - 1, shuffled by the generator when given.
  static std::vector<int> _build_iteration_indexes(int n, int T, RandomState* generator);

 private:
  size_t index(int i, int j, int k) const { return (size_t(i) * height_ + j) * inputLength_ + k; }
  void _activate(const std::vector<double>& row);
  static void warn(const std::string& text);

  int32_t width_;
  int32_t height_;
  double learningRate_;
  double sigma_;
  int32_t inputLength_;
  RandomState random_;
  std::vector<double> weights_;
  std::vector<double> activationMap_;
  Topology topology_;
  std::vector<double> columnGrid_;
  std::vector<double> rowGrid_;
  mutable std::vector<double> neighborhood_;  // scratch of update, reused every step
};
