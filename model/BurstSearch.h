#pragma once
// The look-ups shared by burst spaces and virtual burst spaces over their sorted per-burst
// vectors (first sample numbers, start times).
#include <algorithm>
#include <cstdint>
#include <vector>

namespace burst_search {

// Times: the first element equal to the key, else the last one below it; -1 below the first
// element, the last element beyond the end.
inline int firstEqualOrLastBelow(const std::vector<int64_t>& v, int64_t key) {
  const auto it = std::lower_bound(v.begin(), v.end(), key);
  if (it == v.end()) return static_cast<int>(v.size()) - 1;
  const auto p = static_cast<int>(it - v.begin());
  return key < *it ? p - 1 : p;
}

// Sample numbers: the last element at or below the key. A burst without samples shares its
// first number with the next burst, and must not take that burst's first sample.
inline int lastAtOrBelow(const std::vector<int64_t>& v, int64_t key) {
  return static_cast<int>(std::upper_bound(v.begin(), v.end(), key) - v.begin()) - 1;
}

}  // namespace burst_search
