#pragma once
// Per-burst statistics that make up the feature rows of the segmentation. A caller makes one
// extractor per feature, names its columns once, then per burst calls init, add per sample and
// appendToFeatureVector.
#include <string>
#include <vector>

// What an extractor is fed per sample.
enum BurstComponent : int32_t {
  BurstComponent_X = 0,
  BurstComponent_Y = 1,
  BurstComponent_Z = 2,
  BurstComponent_LOG2_XY = 3,
  BurstComponent_LOG2_XZ = 4,
  BurstComponent_LOG2_YZ = 5,
  BurstComponent_XYZ = 6,
};

class IFeatureExtractor {
 public:
  virtual ~IFeatureExtractor();
  virtual void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) = 0;
  virtual void init() = 0;
  virtual void appendToFeatureVector(std::vector<double>& row) = 0;
};

class IFeatureExtractor1D : public IFeatureExtractor {
 public:
  virtual void add(double v) = 0;
};

class IFeatureExtractor3D : public IFeatureExtractor {
 public:
  virtual void add(double x, double y, double z) = 0;
};

// A one-value extractor that keeps the burst's values until it appends its statistics.
class BufferedFeatureExtractor1D : public IFeatureExtractor1D {
 public:
  void init() override { values_.clear(); }
  void add(double v) override { values_.push_back(v); }

 protected:
  std::vector<double> values_;
};

// A three-axis extractor that keeps the burst's samples until it appends its values.
class BufferedFeatureExtractor3D : public IFeatureExtractor3D {
 public:
  void init() override;
  void add(double x, double y, double z) override;

 protected:
  std::vector<double> x_, y_, z_;
};

// Mean, sample variance (n - 1) and standard deviation.
class CalculateAvgVarSdev : public BufferedFeatureExtractor1D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void appendToFeatureVector(std::vector<double>& row) override;
};

// Minimum, maximum, median, lower and upper quartile (by position, no interpolation). A burst
// without samples gives five zeros.
class CalculateMinMaxMedQ25Q75 : public BufferedFeatureExtractor1D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void appendToFeatureVector(std::vector<double>& row) override;
};

// Sum over samples of |x - mean x| + |y - mean y| + |z - mean z|, each difference truncated
// toward zero to a whole number first.
class CalculateODBA : public BufferedFeatureExtractor3D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void appendToFeatureVector(std::vector<double>& row) override;
};

// Sum of the truncated absolute sample-to-sample changes of x, y and z.
class CalculateContinuity : public BufferedFeatureExtractor3D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void appendToFeatureVector(std::vector<double>& row) override;
};

// Statistics of the sample vector norms: mean, variance, deviation, min, max, median, quartiles.
class CalculateNorm : public BufferedFeatureExtractor3D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void appendToFeatureVector(std::vector<double>& row) override;

 private:
  CalculateAvgVarSdev avg_;
  CalculateMinMaxMedQ25Q75 order_;
};
