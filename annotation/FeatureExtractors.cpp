/*
 * Computes per-burst feature values for the IFeatureExtractor subclasses. The buffered base
 * classes collect one-axis values or three-axis samples between init and appendToFeatureVector.
 * Each subclass derives its numbers from that buffer and names them in appendToDescriptionVector
 * in the same order. CalculateNorm feeds each sample's vector norm into two one-axis extractors
 * that it owns.
 */
#include "annotation/FeatureExtractors.h"

#include <algorithm>
#include <cmath>

IFeatureExtractor::~IFeatureExtractor() = default;

namespace {

// A difference truncated toward zero to a whole number, then its magnitude.
double truncatedMagnitude(double d) { return std::fabs(std::trunc(d)); }

// An empty vector gives 0/0, which is NaN. CalculateODBA checks for emptiness before calling this.
double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / double(v.size());
}

}  // namespace

void BufferedFeatureExtractor3D::init() {
  x_.clear();
  y_.clear();
  z_.clear();
}

void BufferedFeatureExtractor3D::add(double x, double y, double z) {
  x_.push_back(x);
  y_.push_back(y);
  z_.push_back(z);
}

void CalculateAvgVarSdev::appendToDescriptionVector(const std::string& c, std::vector<std::string>& names) {
  names.push_back("avg(" + c + ")");
  names.push_back("var(" + c + ")");
  names.push_back("std(" + c + ")");
}

void CalculateAvgVarSdev::appendToFeatureVector(std::vector<double>& row) {
  const double m = mean(values_);
  double sum = 0;
  for (double v : values_) sum += (v - m) * (v - m);
  // The variance divides by n - 1. For the values 1, 2, 3, the mean is 2, the squared deviations
  // sum to 2, and the variance and standard deviation are both 1.
  const double variance = sum * (1.0 / (double(values_.size()) - 1.0));
  row.push_back(m);
  row.push_back(variance);
  row.push_back(std::sqrt(variance));
}

void CalculateMinMaxMedQ25Q75::appendToDescriptionVector(const std::string& c, std::vector<std::string>& names) {
  for (const char* s : {"min(", "max(", "med(", "q25(", "q75("}) names.push_back(s + c + ")");
}

void CalculateMinMaxMedQ25Q75::appendToFeatureVector(std::vector<double>& row) {
  const size_t n = values_.size();
  if (n == 0) {
    row.insert(row.end(), 5, 0.0);
    return;
  }
  // The buffer is sorted in place, so the order of the added values is lost after this call.
  std::sort(values_.begin(), values_.end());
  row.push_back(values_[0]);
  row.push_back(values_[n - 1]);
  // For the values 1, 2, 3, 4, the median is (3 + 2) / 2 = 2.5, q25 reads index 1 (value 2) and
  // q75 reads index 3 (value 4).
  row.push_back(n % 2 == 1 ? values_[n / 2] : (values_[n / 2] + values_[n / 2 - 1]) * 0.5);
  row.push_back(values_[size_t(0.25 * double(n))]);
  row.push_back(values_[size_t(double(n) * 0.75)]);
}

void CalculateODBA::appendToDescriptionVector(const std::string& c, std::vector<std::string>& names) {
  names.push_back("odba(" + c + ")");
}
void CalculateODBA::appendToFeatureVector(std::vector<double>& row) {
  double sum = 0;
  if (!x_.empty()) {
    const double mx = mean(x_), my = mean(y_), mz = mean(z_);
    for (size_t s = 0; s < x_.size(); ++s) {
      // For x values 0 and 3, the mean is 1.5 and the differences ±1.5 truncate to ±1, so x
      // contributes 2.
      sum += truncatedMagnitude(x_[s] - mx);
      sum += truncatedMagnitude(y_[s] - my);
      sum += truncatedMagnitude(z_[s] - mz);
    }
  }
  row.push_back(sum);
}

void CalculateContinuity::appendToDescriptionVector(const std::string& c, std::vector<std::string>& names) {
  names.push_back("continuity(" + c + ")");
}
void CalculateContinuity::appendToFeatureVector(std::vector<double>& row) {
  double sum = 0;
  // Writing s + 1 < size avoids unsigned underflow. Zero or one sample gives a sum of 0.
  for (size_t s = 0; s + 1 < x_.size(); ++s) {
    sum += truncatedMagnitude(x_[s + 1] - x_[s]);
    sum += truncatedMagnitude(y_[s + 1] - y_[s]);
    sum += truncatedMagnitude(z_[s + 1] - z_[s]);
  }
  row.push_back(sum);
}

void CalculateNorm::appendToDescriptionVector(const std::string& c, std::vector<std::string>& names) {
  const std::string t = "norm(" + c + ")";
  // The eight names match the three values from avg_ followed by the five from order_.
  for (const char* s : {"avg(", "var(", "std(", "min(", "max(", "med(", "q25(", "q75("}) names.push_back(s + t + ")");
}
void CalculateNorm::appendToFeatureVector(std::vector<double>& row) {
  // Both helpers are cleared for each burst, so norms from an earlier burst never mix in.
  avg_.init();
  order_.init();
  for (size_t s = 0; s < x_.size(); ++s) {
    const double norm = std::sqrt((x_[s] * x_[s] + y_[s] * y_[s]) + z_[s] * z_[s]);
    avg_.add(norm);
    order_.add(norm);
  }
  avg_.appendToFeatureVector(row);
  order_.appendToFeatureVector(row);
}
