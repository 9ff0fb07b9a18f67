#include "loading/GpsEventsBuilder.h"

#include <algorithm>

void GpsEventsBuilder::AttributeArray::ensureSorted() {
  if (sorted) return;
  std::stable_sort(data.begin(), data.end(), [](const Data& a, const Data& b) { return a.timestamp < b.timestamp; });
  sorted = true;
}

std::vector<double> GpsEventsBuilder::AttributeArray::values() const {
  std::vector<double> out;
  out.reserve(data.size());
  for (const Data& d : data) out.push_back(d.value);
  return out;
}

std::vector<char> GpsEventsBuilder::AttributeArray::validFlags() const {
  std::vector<char> out;
  out.reserve(data.size());
  for (const Data& d : data) out.push_back(char(d.valid));
  return out;
}

void GpsEventsBuilder::add(const DoubleAttribute& attribute, int64_t timestamp, bool valid, double value) {
  AttributeArray& a = arrays_[&attribute];
  a.data.push_back({timestamp, uint8_t(valid ? 0xFF : 0), value});
  a.sorted = false;
  if (valid) a.anyValid = true;
}

const GpsEventsBuilder::AttributeArray* GpsEventsBuilder::find(const DoubleAttribute& attribute) const {
  const auto it = arrays_.find(&attribute);
  return it == arrays_.end() ? nullptr : &it->second;
}

GpsEventsBuilder::AttributeArray* GpsEventsBuilder::find(const DoubleAttribute& attribute) {
  const auto it = arrays_.find(&attribute);
  return it == arrays_.end() ? nullptr : &it->second;
}
