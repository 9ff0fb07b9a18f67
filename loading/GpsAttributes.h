#pragma once
// Internal to the GPS row road: the field bindings it copies and the reader of the
// per-fix attribute values (battery voltage, temperatures, speeds, dilution, pressure,
// environmental values, acceleration triplet).
#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "loading/GpsFixReader.h"

struct GpsFixReader::Fields {
  std::array<CsvField2, FieldDefinition::kMaxFieldId + 1> byId;
  const CsvField2& operator[](FieldDefinition::Field_Id id) const { return byId[size_t(id)]; }
};

// The containers of one grouping, with the attribute arrays of this road resolved on first use
// rather than looked up for every value.
struct GpsFixReader::Grouping {
  enum Slot {
    Height,
    DerivedHeightAboveElevation,
    EnvdataElevation,
    BatteryVoltage,
    TimeToGetFix,
    Temperature,
    SpeedOverGround,
    SpeedByLocation,
    HeadingDegree,
    SatelliteCount,
    Hdop,
    Dop,
    Pressure,
    AccXEvent,
    AccYEvent,
    AccZEvent,
    EnvdataTemperature,
    ExternalTemperature,
    EnvdataWindU,
    EnvdataWindV,
    BarometricDepth,
    BarometricHeight,
    LightLevel,
    kNumSlots
  };
  static const DoubleAttribute& attribute(Slot slot);
  void padToFixes(GpsEventsBuilder::AttributeArray& array, size_t count) const;

  std::vector<std::unique_ptr<GpsData>>* fixes = nullptr;
  GpsEventsBuilder* builder = nullptr;
  GpsEventsBuilder::AttributeArray* arrays[kNumSlots] = {};

  void add(Slot slot, int64_t timestamp, bool valid, double value) {
    GpsEventsBuilder::AttributeArray*& a = arrays[slot];
    if (!a) a = &builder->array(attribute(slot));
    // Entry k of every column belongs to fix k: fixes whose rows had no such column (radio-
    // transmitter rows among GPS rows) get invalid entries first.
    if (fixes && a->size() + 1 < fixes->size()) padToFixes(*a, fixes->size() - 1);
    a->add(timestamp, valid, value);
  }
};

class GpsFixReader::AttributeReader {
 public:
  AttributeReader(const Fields& fields, bool awtFile);

  // Adds the attribute values of one accepted fix, the last one of the grouping's fixes, in
  // table order; each only when its source field is bound. Throws std::invalid_argument for
  // an acceleration-triplet part that is not a number.
  void addAttributes(Grouping& g, const StringSplitter& splitter, const std::string& line);

  // The header name whose unit fixed the voltage scale ("" until a row held a voltage).
  const std::string& voltageHeader() const { return voltageHeader_; }
  bool voltageFixed() const { return voltageFixed_; }
  // Whether the file-wide voltage unit another reader chose agrees with this one's.
  bool voltageChoiceAgrees(const AttributeReader& other) const {
    return !voltageFixed_ || !other.voltageFixed_ || voltageHeader_ == other.voltageHeader_;
  }
  // Takes over the other reader's voltage unit when this one has not chosen yet.
  void adoptVoltageChoice(const AttributeReader& other) {
    if (voltageFixed_ || !other.voltageFixed_) return;
    voltageFixed_ = true;
    voltageHeader_ = other.voltageHeader_;
    voltageScale_ = other.voltageScale_;
  }
  double voltageScale() const { return voltageScale_; }

 private:
  void addBatteryVoltage(Grouping& g, int64_t t, const StringSplitter& splitter, const std::string& line);
  void addSpeed(Grouping& g, int64_t t, const StringSplitter& splitter, const std::string& line);
  void addTriplet(Grouping& g, int64_t t, const StringSplitter& splitter, const std::string& line);

  const Fields& f_;
  bool awtFile_;
  bool voltageFixed_ = false;
  std::string voltageHeader_;
  double voltageScale_ = 1.;
  std::string scratch_;
};

// Appends an invalid entry for each of `fixes` from the array's size up to `count`, at that
// fix's timestamp.
void U_PadToFixes(GpsEventsBuilder::AttributeArray& array, const std::vector<std::unique_ptr<GpsData>>& fixes,
                  size_t count);

// Whether a voltage column's header name says it holds volts ("[V]", "(V)" or "VOLTS").
bool U_VoltageHeaderInVolts(const std::string& headerName);
// Speed derived from the last two fixes of a list, in m/s: 0 (valid) when the list holds one
// fix; false (invalid, speed 0) for an interval of zero or less, a step of more than 100 km, a
// speed above 80 m/s or no finite result.
bool U_DerivedSpeed(const std::vector<std::unique_ptr<GpsData>>& fixes, double& speed);
// The same for the fix `current` that follows `previous`.
bool U_DerivedSpeedBetween(const GpsData& previous, const GpsData& current, double& speed);
