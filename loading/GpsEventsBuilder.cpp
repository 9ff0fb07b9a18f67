/*
 * Implements the out-of-line parts of the attribute arrays and of the builder: time ordering by a
 * stable permutation, reading entries through that permutation, detaching arrays from the shared
 * row times, bulk copying, and the map lookup. An array that follows the builder's shared RowTimes
 * gets its permutation from RowTimes::orderOf, which caches the last one, so all arrays of the
 * same length share it. An array with timestamps of its own sorts itself. Once an order exists, a
 * further add or sort first calls detach to make that order physical. values, validFlags, at and
 * appendTo read through physical(k), so callers see the current order without data being moved.
 */
#include "loading/GpsEventsBuilder.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "model/HugePages.h"

namespace {

// The stable time order of n entries, null when they are in order already.
template <typename TimeAt>
std::shared_ptr<const std::vector<uint32_t>> stableTimeOrder(size_t n, TimeAt timeAt) {
  // The scan stops at the first entry earlier than its predecessor. Equal times count as in order,
  // so times 5,5,7 return null and allocate nothing.
  bool inOrder = true;
  for (size_t i = 1; i < n && inOrder; ++i) inOrder = !(timeAt(i) < timeAt(i - 1));
  if (inOrder) return nullptr;
  // Permutation indices are uint32_t, so a larger count could not be indexed.
  if (n > std::numeric_limits<uint32_t>::max()) throw std::length_error("too many attribute values");
  auto order = std::make_shared<std::vector<uint32_t>>(n);
  std::iota(order->begin(), order->end(), uint32_t(0));
  // stable_sort keeps entries with equal timestamps in add order: times 3,1,1 give the order
  // 1,2,0.
  std::stable_sort(order->begin(), order->end(), [&](uint32_t a, uint32_t b) { return timeAt(a) < timeAt(b); });
  return order;
}

}  // namespace

std::shared_ptr<const std::vector<uint32_t>> gpsevents_detail::RowTimes::orderOf(size_t n) {
  // The cache is keyed only by n. This holds because the row times only grow by appending, so the
  // first n times, and their order, never change for a given n.
  if (cached_ && cachedSize_ == n) return cachedOrder_;
  cachedOrder_ = stableTimeOrder(n, [this](size_t i) { return times[i]; });
  cachedSize_ = n;
  cached_ = true;
  return cachedOrder_;
}

// Written out rather than defaulted because the const member data must keep pointing at the new
// array, as its initializer binds it to this. The shared rows and the permutation are shared with
// the source, not rebuilt.
GpsEventsBuilder::AttributeArray::AttributeArray(const AttributeArray& o)
    : sorted(o.sorted),
      anyValid(o.anyValid),
      rows_(o.rows_),
      order_(o.order_),
      ownTimes_(o.ownTimes_),
      values_(o.values_),
      valid_(o.valid_) {}

// Assignment leaves data alone, since it already points at this array.
GpsEventsBuilder::AttributeArray& GpsEventsBuilder::AttributeArray::operator=(const AttributeArray& o) {
  if (this == &o) return *this;
  sorted = o.sorted;
  anyValid = o.anyValid;
  rows_ = o.rows_;
  order_ = o.order_;
  ownTimes_ = o.ownTimes_;
  values_ = o.values_;
  valid_ = o.valid_;
  return *this;
}

// k is a position in the current order, and physical maps it to storage. Timestamps come from the
// shared rows while the array is attached.
GpsEventsBuilder::AttributeArray::Data GpsEventsBuilder::AttributeArray::at(size_t k) const {
  const size_t p = physical(k);
  Data d;
  d.timestamp = rows_ ? rows_->times[p] : ownTimes_[p];
  d.valid = valid_[p];
  d.value = values_[p];
  return d;
}

// Rewrites each entry in its current order into fresh columns. Afterwards storage order equals
// current order, and with rows_ null any later add pushes its own timestamp.
void GpsEventsBuilder::AttributeArray::detach() {
  const size_t n = size();
  gpsevents_detail::BlockColumn<int64_t> times;
  gpsevents_detail::BlockColumn<double> values;
  gpsevents_detail::BlockColumn<uint8_t> valid;
  for (size_t k = 0; k < n; ++k) {
    const Data d = at(k);
    times.push_back(d.timestamp);
    valid.push_back(d.valid);
    values.push_back(d.value);
  }
  ownTimes_ = std::move(times);
  values_ = std::move(values);
  valid_ = std::move(valid);
  rows_.reset();
  order_.reset();
}

void GpsEventsBuilder::AttributeArray::ensureSorted() {
  if (sorted) return;
  // An order from an earlier sort is made physical first, so the new one applies to storage.
  if (order_) detach();
  const size_t n = size();
  // Every attached array of one builder with the same size receives the same cached permutation.
  if (rows_) {
    order_ = rows_->orderOf(n);  // one permutation for every array that follows the rows
  } else {
    order_ = stableTimeOrder(n, [this](size_t i) { return ownTimes_[i]; });
  }
  sorted = true;
}

std::vector<double> GpsEventsBuilder::AttributeArray::values() const {
  const size_t n = size();
  std::vector<double> out(n);
  if (order_) {
    for (size_t k = 0; k < n; ++k) out[k] = values_[(*order_)[k]];
  } else {
    for (size_t k = 0; k < n; ++k) out[k] = values_[k];
  }
  return out;
}

std::vector<char> GpsEventsBuilder::AttributeArray::validFlags() const {
  const size_t n = size();
  std::vector<char> out(n);
  if (order_) {
    for (size_t k = 0; k < n; ++k) out[k] = char(valid_[(*order_)[k]]);
  } else {
    for (size_t k = 0; k < n; ++k) out[k] = char(valid_[k]);
  }
  return out;
}

void GpsEventsBuilder::AttributeArray::copyTo(std::vector<char>& validFlags, std::vector<double>& values) const {
  validFlags.clear();
  values.clear();
  reserveHuge(validFlags, size());
  reserveHuge(values, size());
  appendTo(validFlags, values);
}

void GpsEventsBuilder::AttributeArray::appendTo(std::vector<char>& validFlags, std::vector<double>& values) const {
  if (!order_) {  // as stored: block by block, each byte written once
    valid_.appendTo(validFlags);
    values_.appendTo(values);
    return;
  }
  // With a permutation the entries are gathered one by one, each through physical.
  const size_t n = size();
  for (size_t k = 0; k < n; ++k) {
    const size_t p = physical(k);
    validFlags.push_back(char(valid_[p]));
    values.push_back(values_[p]);
  }
}

void GpsEventsBuilder::AttributeArray::appendFrom(const AttributeArray& other, size_t from) {
  const size_t n = other.size();
  if (from >= n) return;
  if (!order_ && !other.order_) {
    // Whole columns at a time, when the timestamps follow the shared row times (or are own).
    const gpsevents_detail::BlockColumn<int64_t>& times = other.rows_ ? other.rows_->times : other.ownTimes_;
    bool follows = true;
    // The other array's timestamps are compared with the row times already recorded at the slots
    // this array will fill. Any mismatch sends the copy entry by entry, where add detaches.
    if (rows_) {
      const size_t at = values_.size();
      const size_t known = rows_->times.size();
      for (size_t k = from; k < n && at + (k - from) < known; ++k)
        if (rows_->times[at + (k - from)] != times[k]) {
          follows = false;
          break;
        }
      // Row times beyond those known are appended once. Example: at=10, known=12, from=0, n=5:
      // entries 0 and 1 are checked against rows 10 and 11, and times 2 to 4 are appended.
      if (follows && at + (n - from) > known) rows_->times.appendRange(times, from + (known - at), n);
    } else {
      ownTimes_.appendRange(times, from, n);
    }
    if (follows) {
      values_.appendRange(other.values_, from, n);
      valid_.appendRange(other.valid_, from, n);
      // The appended entries may break time order.
      sorted = false;
      // The scan runs only when anyValid can still change, and it stops at the first valid byte.
      if (other.anyValid && !anyValid)
        for (size_t k = from; k < n && !anyValid; ++k) anyValid = other.valid_[k] != 0;
      return;
    }
  }
  // This path is taken when either array has a permutation or the timestamps diverge from the
  // rows.
  for (size_t k = from; k < n; ++k) {
    const Data d = other.at(k);
    add(d.timestamp, d.valid != 0, d.value);
  }
}

void GpsEventsBuilder::AttributeArray::release() {
  ownTimes_.clear();
  values_.clear();
  valid_.clear();
  order_.reset();
}

GpsEventsBuilder::AttributeArray& GpsEventsBuilder::array(const DoubleAttribute& attribute) {
  const auto it = arrays_.find(&attribute);
  if (it != arrays_.end()) return it->second;
  if (!rows_) rows_ = std::make_shared<gpsevents_detail::RowTimes>();  // a moved-from builder
  // std::map nodes never move, so the returned reference survives later insertions.
  return arrays_.try_emplace(&attribute, rows_).first->second;
}

const GpsEventsBuilder::AttributeArray* GpsEventsBuilder::find(const DoubleAttribute& attribute) const {
  const auto it = arrays_.find(&attribute);
  return it == arrays_.end() ? nullptr : &it->second;
}

GpsEventsBuilder::AttributeArray* GpsEventsBuilder::find(const DoubleAttribute& attribute) {
  const auto it = arrays_.find(&attribute);
  return it == arrays_.end() ? nullptr : &it->second;
}
