/*
 * Turns the attribute columns of a GPS fix row into time-stamped values in the grouping's slots,
 * one value per bound attribute per row. Each slot maps to a vocabulary attribute.
 * AttributeReader::addAttributes runs after the row's fix has been appended and uses that fix's
 * timestamp for every value; small helpers choose between valid, invalid-zero and valid-zero by
 * attribute. Speed falls back to a speed derived from the last two fixes, and the battery voltage
 * scale is fixed by the first row that has a voltage, so one reader must serve one file in row
 * order.
 */
#include "loading/GpsAttributes.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cmath>

#include "model/utils.h"
#include "model/vocabulary.h"
#include "tabular/StringSplitter.h"

using F = FieldDefinition;

namespace {

using G = GpsFixReader::Grouping;

// Compares only the tail, so a suffix longer than the text never matches.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Empty or not a number: (invalid, 0).
void addStandard(G& g, G::Slot slot, int64_t t, std::string_view text) {
  double v = 0;
  if (!text.empty() && GpsFixRules::tryStod(text, v)) {
    g.add(slot, t, true, v);
  } else {
    g.add(slot, t, false, 0.);
  }
}

// Empty: (valid, 0); otherwise standard.
void addEmptyIsZero(G& g, G::Slot slot, int64_t t, std::string_view text) {
  if (text.empty()) {
    g.add(slot, t, true, 0.);
  } else {
    addStandard(g, slot, t, text);
  }
}

// Only spaces and tabs are trimmed.
std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// kNumSlots counts the slots and is not one itself, so asking for it throws.
const DoubleAttribute& GpsFixReader::Grouping::attribute(Slot slot) {
  switch (slot) {
    case Height: return vocabulary::height;
    case DerivedHeightAboveElevation: return vocabulary::derivedHeightAboveElevation;
    case EnvdataElevation: return vocabulary::envdataElevation;
    case BatteryVoltage: return vocabulary::batteryVoltage;
    case TimeToGetFix: return vocabulary::timeToGetFix;
    case Temperature: return vocabulary::temperature;
    case SpeedOverGround: return vocabulary::speedOverGround;
    case SpeedByLocation: return vocabulary::speedByLocation;
    case HeadingDegree: return vocabulary::headingDegree;
    case SatelliteCount: return vocabulary::satelliteCount;
    case Hdop: return vocabulary::hdop;
    case Dop: return vocabulary::dop;
    case Pressure: return vocabulary::pressure;
    case AccXEvent: return vocabulary::accXEvent;
    case AccYEvent: return vocabulary::accYEvent;
    case AccZEvent: return vocabulary::accZEvent;
    case EnvdataTemperature: return vocabulary::envdataTemperature;
    case ExternalTemperature: return vocabulary::temperature_external;
    case EnvdataWindU: return vocabulary::envdataWindU;
    case EnvdataWindV: return vocabulary::envdataWindV;
    case BarometricDepth: return vocabulary::barometric_depth;
    case BarometricHeight: return vocabulary::barometric_height;
    case LightLevel: return vocabulary::light_level;
    case kNumSlots: break;
  }
  throw std::logic_error("no attribute for this slot");
}

void U_PadToFixes(GpsEventsBuilder::AttributeArray& array, const std::vector<std::unique_ptr<GpsData>>& fixes,
                  size_t count) {
  // Appends invalid values at the timestamps of fixes not yet covered, up to count and never past
  // the fix list: 2 values, 5 fixes and count 4 add values for fixes 2 and 3.
  for (size_t k = array.size(); k < count && k < fixes.size(); ++k) array.add(fixes[k]->timestamp, false, 0.);
}

void GpsFixReader::Grouping::padToFixes(GpsEventsBuilder::AttributeArray& array, size_t count) const {
  U_PadToFixes(array, *fixes, count);
}

// Any of the three unit marks counts as volts; the match is case-sensitive.
bool U_VoltageHeaderInVolts(const std::string& name) {
  return name.find("[V]") != std::string::npos || name.find("(V)") != std::string::npos ||
         name.find("VOLTS") != std::string::npos;
}

bool U_DerivedSpeed(const std::vector<std::unique_ptr<GpsData>>& fixes, double& speed) {
  speed = 0.;
  // Fewer than two fixes give a valid speed of 0, not an invalid one.
  if (fixes.size() < 2) return true;
  return U_DerivedSpeedBetween(*fixes[fixes.size() - 2], *fixes[fixes.size() - 1], speed);
}

bool U_DerivedSpeedBetween(const GpsData& p, const GpsData& c, double& speed) {
  speed = 0.;
  // The distance is converted from kilometres to metres so the speed comes out in metres per
  // second.
  const double m = 1000.0 * U_LonLatCalculateDistanceKmFast(p.longitude, p.latitude, c.longitude, c.latitude);
  const int64_t dt = c.timestamp - p.timestamp;
  // Fixes of one instant (or out of row order) have no speed between them.
  if (dt <= 0) return false;
  const double v = m / (double(dt) / 1000.0);
  if (!std::isfinite(v) || !std::isfinite(m)) return false;
  // Implausible jumps are rejected: 500 m in 10 s gives 50 m/s and is kept, 1000 m in 10 s gives
  // 100 m/s and is invalid.
  if (v > 80.0 || m > 100000.0) return false;
  speed = v;
  return true;
}

GpsFixReader::AttributeReader::AttributeReader(const Fields& fields, bool awtFile) : f_(fields), awtFile_(awtFile) {}

void GpsFixReader::AttributeReader::addAttributes(Grouping& g, const StringSplitter& splitter,
                                                  const std::string& line) {
  // Requires at least one fix in the grouping; the values share the time of the latest one.
  const int64_t t = g.fixes->back()->timestamp;
  auto val = [&](F::Field_Id id) { return f_[id].getView(splitter, line, scratch_); };
  auto bound = [&](F::Field_Id id) { return f_[id].isBound(); };

  if (bound(F::eobs_battery_voltage)) addBatteryVoltage(g, t, splitter, line);

  if (bound(F::used_time_to_get_fix)) {
    double v = 0;
    const std::string_view s = val(F::used_time_to_get_fix);
    // Time to fix is always stored as valid; empty or unparsable text becomes 0.
    if (s.empty() || !GpsFixRules::tryStod(s, v)) v = 0;
    g.add(G::TimeToGetFix, t, true, v);
  }

  if (bound(F::eobs_temperature)) {
    std::string_view s = val(F::eobs_temperature);
    // In these files the last two characters of the cell are dropped before parsing; a shorter
    // cell becomes empty and so invalid.
    if (awtFile_) s = s.size() >= 2 ? s.substr(0, s.size() - 2) : std::string_view();
    addStandard(g, G::Temperature, t, s);
  }

  addSpeed(g, t, splitter, line);

  if (bound(F::heading)) addStandard(g, G::HeadingDegree, t, val(F::heading));
  if (bound(F::satcount)) addStandard(g, G::SatelliteCount, t, val(F::satcount));
  if (bound(F::hdop)) addStandard(g, G::Hdop, t, val(F::hdop));
  if (bound(F::dop)) addStandard(g, G::Dop, t, val(F::dop));
  if (bound(F::pressure)) addStandard(g, G::Pressure, t, val(F::pressure));
  if (bound(F::accelerations_triplet)) addTriplet(g, t, splitter, line);

  if (bound(F::envdata_temperature)) {
    double v = 0;
    const std::string_view s = val(F::envdata_temperature);
    if (!s.empty() && GpsFixRules::tryStod(s, v)) {
      // Kelvin to Celsius: 293.15 is stored as 20.
      g.add(G::EnvdataTemperature, t, true, v - 273.15);
    } else {
      g.add(G::EnvdataTemperature, t, false, 0.);
    }
  }
  // The attributes read this way store an empty cell as a valid 0 instead of an invalid value.
  if (bound(F::external_temperature)) addEmptyIsZero(g, G::ExternalTemperature, t, val(F::external_temperature));
  if (bound(F::envdata_wind_u)) addStandard(g, G::EnvdataWindU, t, val(F::envdata_wind_u));
  if (bound(F::envdata_wind_v)) addStandard(g, G::EnvdataWindV, t, val(F::envdata_wind_v));
  if (bound(F::barometric_depth)) addEmptyIsZero(g, G::BarometricDepth, t, val(F::barometric_depth));
  if (bound(F::barometric_height)) addEmptyIsZero(g, G::BarometricHeight, t, val(F::barometric_height));
  if (bound(F::light_level)) addEmptyIsZero(g, G::LightLevel, t, val(F::light_level));
}

void GpsFixReader::AttributeReader::addBatteryVoltage(Grouping& g, int64_t t, const StringSplitter& splitter,
                                                      const std::string& line) {
  const CsvField2& field = f_[F::eobs_battery_voltage];
  // The scale is decided once per reader, and stays undecided until some row has a voltage.
  if (!voltageFixed_) {
    // The unit in the header name of the first column that holds a voltage decides the
    // scale for the whole file.
    std::vector<std::pair<int32_t, size_t>> order;
    // Sorting by column index makes the leftmost non-empty column decide, whatever order the names
    // were bound in.
    for (size_t k = 0; k < field.columns().size(); ++k) order.emplace_back(field.columns()[k], k);
    std::sort(order.begin(), order.end());
    std::string name;
    for (const auto& [col, k] : order) {
      if (!splitter.getView(line, col, scratch_).empty()) {
        name = field.names()[k];
        break;
      }
    }
    qDebug().noquote() << "voltage synonym used: " + QString::fromStdString(name);
    // If no voltage column has text in this row, nothing is fixed and the next row tries again.
    if (!name.empty()) {
      voltageFixed_ = true;
      voltageHeader_ = name;
      // A volts header scales by 1000, so 3.7 under a header containing "[V]" is stored as 3700.
      voltageScale_ = U_VoltageHeaderInVolts(name) ? 1000. : 1.;
    }
  }

  const std::string_view s = field.getView(splitter, line, scratch_);
  if (s.empty()) {
    g.add(G::BatteryVoltage, t, false, 0.);
    return;
  }
  double v = 0;
  if (awtFile_) {
    // "3.6 Volt" is stored as 3600; an unparsable number before the suffix is invalid.
    if (s.size() >= 5 && endsWith(s, " Volt")) {
      if (GpsFixRules::tryStod(s.substr(0, s.size() - 5), v)) {
        g.add(G::BatteryVoltage, t, true, v * 1000.);
      } else {
        g.add(G::BatteryVoltage, t, false, 0.);
      }
    } else {
      // Text without the " Volt" suffix is stored as a valid 0.
      g.add(G::BatteryVoltage, t, true, 0.);
    }
    return;
  }
  if (!GpsFixRules::tryStod(s, v)) {
    g.add(G::BatteryVoltage, t, false, 0.);
    return;
  }
  // A bound acquisition timestamp column forces the factor 1000, overriding the header's unit.
  const double scale = f_[F::timestamp_acqPos].isBound() ? 1000. : voltageScale_;
  g.add(G::BatteryVoltage, t, true, v * scale);
}

void GpsFixReader::AttributeReader::addSpeed(Grouping& g, int64_t t, const StringSplitter& splitter,
                                             const std::string& line) {
  auto val = [&](F::Field_Id id) { return f_[id].getView(splitter, line, scratch_); };
  double v = 0;
  // Only one source is used, in this order: speed over ground, then ground speed unless a km/h
  // column exists, then km/h, then derived from positions.
  if (f_[F::speed_over_ground].isBound()) {
    const std::string_view s = val(F::speed_over_ground);
    if (!s.empty() && GpsFixRules::tryStod(s, v)) {
      // Knots to metres per second: 10 knots is stored as 5.14.
      g.add(G::SpeedOverGround, t, true, v * 0.514);  // knots
    } else {
      g.add(G::SpeedOverGround, t, false, 0.);
    }
  } else if (f_[F::ground_speed].isBound() && !f_[F::speed_kmh].isBound()) {
    addStandard(g, G::SpeedOverGround, t, val(F::ground_speed));
  } else if (f_[F::speed_kmh].isBound()) {
    std::string_view s = val(F::speed_kmh);
    // The last four characters are dropped first; 36 left over is stored as 10 m/s.
    if (awtFile_) s = s.size() >= 4 ? s.substr(0, s.size() - 4) : std::string_view();
    if (!s.empty() && GpsFixRules::tryStod(s, v)) {
      g.add(G::SpeedOverGround, t, true, v / 3.6);
    } else {
      g.add(G::SpeedOverGround, t, false, 0.);
    }
  } else {
    // A derived speed goes to its own slot, so it never mixes with a measured speed.
    const bool valid = U_DerivedSpeed(*g.fixes, v);
    g.add(G::SpeedByLocation, t, valid, valid ? v : 0.);
  }
}

void GpsFixReader::AttributeReader::addTriplet(Grouping& g, int64_t t, const StringSplitter& splitter,
                                               const std::string& line) {
  const std::string_view text = f_[F::accelerations_triplet].getView(splitter, line, scratch_);
  // The text between the brackets: without its first and last character.
  std::string_view rest = text.size() > 2 ? text.substr(1, text.size() - 2) : std::string_view();
  std::string_view parts[3];
  size_t numParts = 0;
  // Splits into at most three parts: "1,2,3,4" keeps 1, 2 and 3, and an empty rest gives one empty
  // part.
  while (true) {
    const size_t comma = rest.find(',');
    if (numParts < 3) parts[numParts] = rest.substr(0, comma);
    ++numParts;
    if (comma == std::string_view::npos || numParts >= 3) break;
    rest.remove_prefix(comma + 1);
  }
  // A triplet of fewer than three parts is read like one with a missing value. Blanks around a
  // part ("[1.0, 2.0, NA]") do not hide a missing-value mark.
  bool missing = numParts < 3;
  for (size_t k = 0; k < 3 && !missing; ++k) missing = GpsFixRules::is_missing_value(trimSpaces(parts[k]));
  if (missing) {
    g.add(G::AccXEvent, t, false, 0.);
    g.add(G::AccYEvent, t, false, 0.);
    g.add(G::AccZEvent, t, false, 0.);
    return;
  }
  // Parsing takes the parts as cut, without trimming.
  const double x = GpsFixRules::stod(parts[0]);
  const double y = GpsFixRules::stod(parts[1]);
  const double z = GpsFixRules::stod(parts[2]);
  g.add(G::AccXEvent, t, true, x);
  g.add(G::AccYEvent, t, true, y);
  g.add(G::AccZEvent, t, true, z);
}
