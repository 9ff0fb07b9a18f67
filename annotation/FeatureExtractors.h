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

// Mean, sample variance (n - 1) and standard deviation.
class CalculateAvgVarSdev : public IFeatureExtractor1D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void init() override { values_.clear(); }
  void add(double v) override { values_.push_back(v); }
  void appendToFeatureVector(std::vector<double>& row) override;

 private:
  std::vector<double> values_;
};

// Minimum, maximum, median, lower and upper quartile (by position, no interpolation). A burst
// without samples gives five zeros.
class CalculateMinMaxMedQ25Q75 : public IFeatureExtractor1D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void init() override { values_.clear(); }
  void add(double v) override { values_.push_back(v); }
  void appendToFeatureVector(std::vector<double>& row) override;

 private:
  std::vector<double> values_;
};

// Sum over samples of |x - mean x| + |y - mean y| + |z - mean z|, each difference truncated
// toward zero to a whole number first.
class CalculateODBA : public IFeatureExtractor3D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void init() override;
  void add(double x, double y, double z) override;
  void appendToFeatureVector(std::vector<double>& row) override;

 private:
  std::vector<double> x_, y_, z_;
};

// Sum of the truncated absolute sample-to-sample changes of x, y and z.
class CalculateContinuity : public IFeatureExtractor3D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void init() override;
  void add(double x, double y, double z) override;
  void appendToFeatureVector(std::vector<double>& row) override;

 private:
  std::vector<double> x_, y_, z_;
};

// Statistics of the sample vector norms: mean, variance, deviation, min, max, median, quartiles.
class CalculateNorm : public IFeatureExtractor3D {
 public:
  void appendToDescriptionVector(const std::string& component, std::vector<std::string>& names) override;
  void init() override;
  void add(double x, double y, double z) override;
  void appendToFeatureVector(std::vector<double>& row) override;

 private:
  std::vector<double> x_, y_, z_;
  CalculateAvgVarSdev avg_;
  CalculateMinMaxMedQ25Q75 order_;
};
