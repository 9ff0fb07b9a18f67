/*
 * Holds one track's fixes in time order and the auxiliary value columns attached to them.
 * SortedFixes does the costly part (dropping null entries, sorting, and scanning the bounding box
 * and time range) before any space exists; the constructor then moves its vectors in. The six
 * parallel slot vectors are grown and shrunk together by the add and remove methods. Each change
 * raises auxVersion_ and tells the modification stack which attribute changed.
 */
#include "model/EventSpace.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "model/Attribute.h"
#include "model/EventSpaceModificationStack.h"
#include "model/HugePages.h"

EventSpace::SortedFixes::SortedFixes(std::vector<std::unique_ptr<GpsData>>& input)
    : minLongitude(std::numeric_limits<double>::max()),
      minLatitude(std::numeric_limits<double>::max()),
      maxLongitude(-std::numeric_limits<double>::max()),
      maxLatitude(-std::numeric_limits<double>::max()),
      firstTimestamp(std::numeric_limits<int64_t>::max()),
      lastTimestamp(std::numeric_limits<int64_t>::min()) {
  reserveHuge(events, input.size());
  for (auto& e : input) {
    // Null entries are skipped, so the space can hold fewer fixes than the input had. Each
    // moved-from slot in the caller's vector is left null.
    if (e) events.push_back(std::move(e));
  }
  // Stable, so fixes sharing a timestamp keep the order of the input file. Fixes mostly come in
  // time order already; the sort's buffer then costs a study's worth of fresh memory for nothing.
  const auto earlier = [](const std::unique_ptr<GpsData>& a, const std::unique_ptr<GpsData>& b) {
    return a->timestamp < b->timestamp;
  };
  if (!std::is_sorted(events.begin(), events.end(), earlier)) std::stable_sort(events.begin(), events.end(), earlier);
  reserveHuge(eventPtrs, events.size());
  reserveHuge(timestamps, events.size());
  for (const auto& e : events) {
    timestamps.push_back(e->timestamp);
    eventPtrs.push_back(e.get());
    // With no fixes the loop never runs, so firstTimestamp stays INT64_MAX and lastTimestamp stays
    // INT64_MIN.
    firstTimestamp = std::min(firstTimestamp, e->timestamp);
    lastTimestamp = std::max(lastTimestamp, e->timestamp);
    // Comparisons with NaN are false, so a NaN coordinate leaves the box as it is.
    if (e->longitude < minLongitude) minLongitude = e->longitude;
    if (e->longitude > maxLongitude) maxLongitude = e->longitude;
    if (e->latitude < minLatitude) minLatitude = e->latitude;
    if (e->latitude > maxLatitude) maxLatitude = e->latitude;
  }
}

EventSpace::EventSpace(std::vector<std::unique_ptr<GpsData>>& events, const std::string& groupingName,
                       const std::string& fileName)
    : EventSpace(SortedFixes(events), groupingName, fileName) {}

EventSpace::EventSpace(SortedFixes&& fixes, const std::string& groupingName, const std::string& fileName)
    : identity_(U_CreateIdentity()),
      groupingName_(groupingName),
      fileName_(fileName),
      events_(std::move(fixes.events)),
      eventPtrs_(std::move(fixes.eventPtrs)),
      timestamps_(std::move(fixes.timestamps)),
      minLongitude_(fixes.minLongitude),
      minLatitude_(fixes.minLatitude),
      maxLongitude_(fixes.maxLongitude),
      maxLatitude_(fixes.maxLatitude),
      firstTimestamp_(fixes.firstTimestamp),
      lastTimestamp_(fixes.lastTimestamp) {
  modificationStack_ = std::make_unique<EventSpaceModificationStack>(this);
  std::cerr << "EventSpace::EventSpace" << std::endl;
}

EventSpace::~EventSpace() {
  std::cerr << "EventSpace::~EventSpace" << std::endl;
  // Destroys the stack, which was handed this space's address, while every other member of the
  // space is still alive.
  modificationStack_.reset();
}

int EventSpace::findEventNoByTime(int64_t t) const {
  // Worked example for timestamps {10, 20, 20, 30}. A t of 20 finds index 1, an exact match, so
  // the first of the equal fixes is returned. A t of 25 finds index 3, not a match, so 2 is
  // returned. A t of 5 gives -1, and a t of 40 gives 3.
  const auto it = std::lower_bound(timestamps_.begin(), timestamps_.end(), t);
  const int idx = int(it - timestamps_.begin());
  if (it != timestamps_.end() && *it == t) return idx;
  return idx - 1;
}

// The search is linear and compares descriptor addresses. Two distinct descriptor objects with
// equal names therefore occupy separate slots.
int EventSpace::findAuxiliaryIndex(const Attribute* attribute) const {
  for (size_t k = 0; k < auxAttributes_.size(); ++k) {
    if (static_cast<const Attribute*>(auxAttributes_[k]) == attribute) return int(k);
  }
  return -1;
}

const QColor& EventSpace::getAuxiliaryAttributeColor(int) const {
  static const QColor invalid;
  return invalid;
}

void EventSpace::addAuxiliaryData(const DoubleAttribute& attribute, const std::vector<char>& valid,
                                  const std::vector<double>& values) {
  if (findAuxiliaryIndex(&attribute) >= 0) throw std::invalid_argument("auxiliary data with name already exists");
  if (valid.size() != events_.size() || values.size() != events_.size())
    throw std::invalid_argument("auxiliary data has wrong size");
  // The checks run before the copies are made, so a call that will be rejected copies nothing.
  // After the checks it delegates to the overload that takes over its arguments.
  addAuxiliaryData(attribute, std::vector<char>(valid), std::vector<double>(values));
}

void EventSpace::addAuxiliaryData(const DoubleAttribute& attribute, std::vector<char>&& valid,
                                  std::vector<double>&& values) {
  if (findAuxiliaryIndex(&attribute) >= 0) throw std::invalid_argument("auxiliary data with name already exists");
  if (valid.size() != events_.size() || values.size() != events_.size())
    throw std::invalid_argument("auxiliary data has wrong size");

  // Only valid entries count toward the extremes. When no entry is valid, or every valid value is
  // NaN, the minimum stays DBL_MAX and the maximum stays -DBL_MAX.
  double mn = std::numeric_limits<double>::max();
  double mx = -std::numeric_limits<double>::max();
  for (size_t i = 0; i < values.size(); ++i) {
    // Any nonzero byte marks a fix as valid.
    if (valid[i] == 0) continue;
    const double v = values[i];
    if (v < mn) mn = v;  // false for NaN
    if (v > mx) mx = v;
  }
  // All six slot vectors are pushed together, so that index k refers to the same slot in each of
  // them.
  auxAttributes_.push_back(&attribute);
  auxValid_.push_back(std::move(valid));
  auxValues_.push_back(std::move(values));
  auxMin_.push_back(mn);
  auxMax_.push_back(mx);
  // Every new slot starts with these same default properties.
  auxProperties_.push_back({{"OP_CUT_OFF_LINE", "OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE"}});
  auxiliaryDataChanged();
  // Layers that colour by this attribute must see the new column on the next read; the
  // others, and the map's projected track with them, stay as they are.
  if (modificationStack_) modificationStack_->auxiliaryColumnChanged(&attribute);
}

void EventSpace::addOrReplaceAuxiliaryData(const DoubleAttribute& attribute, const std::vector<double>& values) {
  // Checked first: a wrong-size replacement must not cost the user the existing column.
  if (values.size() != events_.size()) throw std::invalid_argument("auxiliary data has wrong size");
  removeAuxiliaryData(attribute);
  // char(255) is nonzero, so every fix of the replacement column counts as valid.
  addAuxiliaryData(attribute, std::vector<char>(values.size(), char(255)), values);
}

void EventSpace::removeAuxiliaryData(const DoubleAttribute& attribute) {
  const int k = findAuxiliaryIndex(&attribute);
  // When the attribute has no slot, nothing changes: the version is not raised and the stack is
  // not told.
  if (k < 0) return;
  auxAttributes_.erase(auxAttributes_.begin() + k);
  auxValid_.erase(auxValid_.begin() + k);
  auxValues_.erase(auxValues_.begin() + k);
  auxMin_.erase(auxMin_.begin() + k);
  auxMax_.erase(auxMax_.begin() + k);
  auxProperties_.erase(auxProperties_.begin() + k);
  auxiliaryDataChanged();
  // The same for a column taken away.
  if (modificationStack_) modificationStack_->auxiliaryColumnChanged(&attribute);
}

// Raises the version that readers compare against to tell whether their cached slot indices are
// still current.
void EventSpace::auxiliaryDataChanged() { ++auxVersion_; }
