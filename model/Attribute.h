#pragma once
// Attribute descriptors: the names of per-event and per-burst values kept beside the raw
// samples. A descriptor is identified by its address, never by its texts; all of them are
// fixed objects of the catalogue in model/vocabulary.h.
#include <QColor>

#include <cstdint>
#include <string>
#include <vector>

class Attributes;

class Attribute {
 public:
  // Type tags; both integer kinds carry TYPE_INTEGER.
  static constexpr int32_t TYPE_INTEGER = 0;
  static constexpr int32_t TYPE_DOUBLE = 1;
  static constexpr int32_t TYPE_TIMESTAMP = 2;

  virtual ~Attribute();

  Attribute(const Attribute&) = delete;
  Attribute& operator=(const Attribute&) = delete;

  const int32_t type_;
  const std::string key_;          // e.g. "battery-voltage"; written as export column header
  const std::string displayName_;  // e.g. "Battery Voltage"; UTF-8
  const std::string unit_;         // e.g. "mV"; may be empty; UTF-8
  const QColor color_;

 protected:
  Attribute(int32_t type, const std::string& key, const std::string& displayName, const std::string& unit,
            const QColor& color);
};

// 32-bit integer values.
class IntegerAttribute : public Attribute {
 public:
  IntegerAttribute(Attributes& registry, const std::string& key, const std::string& displayName,
                   const std::string& unit, const QColor& color);
  ~IntegerAttribute() override;
};

// 64-bit integer values.
class Int64Attribute : public Attribute {
 public:
  Int64Attribute(Attributes& registry, const std::string& key, const std::string& displayName,
                 const std::string& unit, const QColor& color);
  ~Int64Attribute() override;
};

class DoubleAttribute : public Attribute {
 public:
  DoubleAttribute(Attributes& registry, const std::string& key, const std::string& displayName,
                  const std::string& unit, const QColor& color);
  ~DoubleAttribute() override;
};

// Milliseconds since 1970 UTC.
class TimestampAttribute : public Attribute {
 public:
  TimestampAttribute(Attributes& registry, const std::string& key, const std::string& displayName,
                     const std::string& unit, const QColor& color);
  ~TimestampAttribute() override;
};

// The registry: each descriptor appends itself to its kind's list when made, so the lists
// hold the descriptors in order of construction. The lists do not own the descriptors.
class Attributes {
 public:
  std::vector<const IntegerAttribute*> integerAttributes_;
  std::vector<const Int64Attribute*> int64Attributes_;
  std::vector<const DoubleAttribute*> doubleAttributes_;
  std::vector<const TimestampAttribute*> timestampAttributes_;
};
