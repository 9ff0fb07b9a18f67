#pragma once
// Order statistics, mean and population deviation of a list of values, recomputed on demand.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

template <class T>
struct VectorStatistics {
  int32_t count = 0;
  bool dirty = false;
  std::vector<T> values;  // sorted ascending by update
  T min = 0, max = 0;
  T mean = 0;
  T quantile05 = 0, quantile25 = 0;
  T median = 0;
  T quantile75 = 0, quantile95 = 0;
  T stdDev = 0;

  void add(T value) {
    values.push_back(value);
    dirty = true;
  }

  // Everything 0 without values or changes; otherwise from the sorted values.
  void update() {
    min = max = mean = quantile05 = quantile25 = median = quantile75 = quantile95 = stdDev = 0;
    if (values.empty() || !dirty) return;
    const size_t n = values.size();
    count = int32_t(n);
    // NaN last: a plain < on NaN is no ordering, and the sort may then run off the range.
    std::sort(values.begin(), values.end(), [](T a, T b) { return std::isnan(b) ? !std::isnan(a) : a < b; });
    min = values.front();
    max = values.back();
    auto at = [this, n](double share) { return values[std::min(n - 1, size_t(share * double(n)))]; };
    quantile05 = at(0.05);
    quantile25 = at(0.25);
    median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    quantile75 = at(0.75);
    quantile95 = at(0.95);
    T sum = 0;
    for (T v : values) sum += v;
    mean = sum / T(n);
    T squares = 0;
    for (T v : values) squares += (v - mean) * (v - mean);
    stdDev = std::sqrt(squares / T(n));
    dirty = false;
  }
};
