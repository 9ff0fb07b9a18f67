#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class DoubleAttribute;

// Collects per-event attribute values of one grouping while the rows of a file are read.
// Values are keyed by the attribute descriptor's address; each add() belongs to the fix (or
// sample) with the given timestamp. After the last row the arrays are sorted by time and
// handed to the grouping's event space, one value per event.
class GpsEventsBuilder {
 public:
  class AttributeArray {
   public:
    struct Data {
      int64_t timestamp = 0;
      uint8_t valid = 0;  // 0xFF when valid, 0 when not: passed on as validity flags
      double value = 0.;
    };

    // Sorts the entries by timestamp once. The sort is stable: entries that share a
    // timestamp keep the order in which they were added, as the event space keeps the fixes
    // of one timestamp in row order, so values never swap between such fixes.
    void ensureSorted();

    bool sorted = false;
    std::vector<Data> data;
    bool anyValid = false;

    // The values and the validity bytes, in the entries' current order.
    std::vector<double> values() const;
    std::vector<char> validFlags() const;
  };

  // Appends {timestamp, valid ? 0xFF : 0, value} to the attribute's array (made on first use).
  void add(const DoubleAttribute& attribute, int64_t timestamp, bool valid, double value);

  // Null when the attribute has no array yet.
  const AttributeArray* find(const DoubleAttribute& attribute) const;
  AttributeArray* find(const DoubleAttribute& attribute);

  bool empty() const { return arrays_.empty(); }
  std::map<const DoubleAttribute*, AttributeArray>& arrays() { return arrays_; }
  const std::map<const DoubleAttribute*, AttributeArray>& arrays() const { return arrays_; }

 private:
  std::map<const DoubleAttribute*, AttributeArray> arrays_;
};

// Builders of one load, by grouping name.
using GpsEventsBuilders = std::map<std::string, GpsEventsBuilder>;
