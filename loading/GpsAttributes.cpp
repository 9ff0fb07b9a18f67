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

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Empty or not a number: (invalid, 0).
void addStandard(GpsEventsBuilder& b, const DoubleAttribute& a, int64_t t, std::string_view text) {
  double v = 0;
  if (!text.empty() && GpsFixRules::tryStod(text, v)) {
    b.add(a, t, true, v);
  } else {
    b.add(a, t, false, 0.);
  }
}

// Empty: (valid, 0); otherwise standard.
void addEmptyIsZero(GpsEventsBuilder& b, const DoubleAttribute& a, int64_t t, std::string_view text) {
  if (text.empty()) {
    b.add(a, t, true, 0.);
  } else {
    addStandard(b, a, t, text);
  }
}

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool U_VoltageHeaderInVolts(const std::string& name) {
  return name.find("[V]") != std::string::npos || name.find("(V)") != std::string::npos ||
         name.find("VOLTS") != std::string::npos;
}

bool U_DerivedSpeed(const std::vector<std::unique_ptr<GpsData>>& fixes, double& speed) {
  speed = 0.;
  if (fixes.size() < 2) return true;
  const GpsData& p = *fixes[fixes.size() - 2];
  const GpsData& c = *fixes[fixes.size() - 1];
  const double m = 1000.0 * U_LonLatCalculateDistanceKmFast(p.longitude, p.latitude, c.longitude, c.latitude);
  const int64_t dt = c.timestamp - p.timestamp;
  // Fixes of one instant (or out of row order) have no speed between them.
  if (dt <= 0) return false;
  const double v = m / (double(dt) / 1000.0);
  if (!std::isfinite(v) || !std::isfinite(m)) return false;
  if (v > 80.0 || m > 100000.0) return false;
  speed = v;
  return true;
}

GpsFixReader::AttributeReader::AttributeReader(const Fields& fields, bool awtFile) : f_(fields), awtFile_(awtFile) {}

void GpsFixReader::AttributeReader::addAttributes(GpsEventsBuilder& b,
                                                  const std::vector<std::unique_ptr<GpsData>>& fixes,
                                                  const StringSplitter& splitter, const std::string& line) {
  const int64_t t = fixes.back()->timestamp;
  auto val = [&](F::Field_Id id) { return f_[id].getView(splitter, line, scratch_); };
  auto bound = [&](F::Field_Id id) { return f_[id].isBound(); };

  if (bound(F::eobs_battery_voltage)) addBatteryVoltage(b, t, splitter, line);

  if (bound(F::used_time_to_get_fix)) {
    double v = 0;
    const std::string_view s = val(F::used_time_to_get_fix);
    if (s.empty() || !GpsFixRules::tryStod(s, v)) v = 0;
    b.add(vocabulary::timeToGetFix, t, true, v);
  }

  if (bound(F::eobs_temperature)) {
    std::string_view s = val(F::eobs_temperature);
    if (awtFile_) s = s.size() >= 2 ? s.substr(0, s.size() - 2) : std::string_view();
    addStandard(b, vocabulary::temperature, t, s);
  }

  addSpeed(b, t, fixes, splitter, line);

  if (bound(F::heading)) addStandard(b, vocabulary::headingDegree, t, val(F::heading));
  if (bound(F::satcount)) addStandard(b, vocabulary::satelliteCount, t, val(F::satcount));
  if (bound(F::hdop)) addStandard(b, vocabulary::hdop, t, val(F::hdop));
  if (bound(F::dop)) addStandard(b, vocabulary::dop, t, val(F::dop));
  if (bound(F::pressure)) addStandard(b, vocabulary::pressure, t, val(F::pressure));
  if (bound(F::accelerations_triplet)) addTriplet(b, t, splitter, line);

  if (bound(F::envdata_temperature)) {
    double v = 0;
    const std::string_view s = val(F::envdata_temperature);
    if (!s.empty() && GpsFixRules::tryStod(s, v)) {
      b.add(vocabulary::envdataTemperature, t, true, v - 273.15);
    } else {
      b.add(vocabulary::envdataTemperature, t, false, 0.);
    }
  }
  if (bound(F::external_temperature))
    addEmptyIsZero(b, vocabulary::temperature_external, t, val(F::external_temperature));
  if (bound(F::envdata_wind_u)) addStandard(b, vocabulary::envdataWindU, t, val(F::envdata_wind_u));
  if (bound(F::envdata_wind_v)) addStandard(b, vocabulary::envdataWindV, t, val(F::envdata_wind_v));
  if (bound(F::barometric_depth)) addEmptyIsZero(b, vocabulary::barometric_depth, t, val(F::barometric_depth));
  if (bound(F::barometric_height)) addEmptyIsZero(b, vocabulary::barometric_height, t, val(F::barometric_height));
  if (bound(F::light_level)) addEmptyIsZero(b, vocabulary::light_level, t, val(F::light_level));
}

void GpsFixReader::AttributeReader::addBatteryVoltage(GpsEventsBuilder& b, int64_t t, const StringSplitter& splitter,
                                                      const std::string& line) {
  const CsvField2& field = f_[F::eobs_battery_voltage];
  if (!voltageFixed_) {
    // The unit in the header name of the first column that holds a voltage decides the
    // scale for the whole file.
    std::vector<std::pair<int32_t, size_t>> order;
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
    if (!name.empty()) {
      voltageFixed_ = true;
      voltageHeader_ = name;
      voltageScale_ = U_VoltageHeaderInVolts(name) ? 1000. : 1.;
    }
  }

  const std::string_view s = field.getView(splitter, line, scratch_);
  if (s.empty()) {
    b.add(vocabulary::batteryVoltage, t, false, 0.);
    return;
  }
  double v = 0;
  if (awtFile_) {
    if (s.size() >= 5 && endsWith(s, " Volt")) {
      if (GpsFixRules::tryStod(s.substr(0, s.size() - 5), v)) {
        b.add(vocabulary::batteryVoltage, t, true, v * 1000.);
      } else {
        b.add(vocabulary::batteryVoltage, t, false, 0.);
      }
    } else {
      b.add(vocabulary::batteryVoltage, t, true, 0.);
    }
    return;
  }
  if (!GpsFixRules::tryStod(s, v)) {
    b.add(vocabulary::batteryVoltage, t, false, 0.);
    return;
  }
  const double scale = f_[F::timestamp_acqPos].isBound() ? 1000. : voltageScale_;
  b.add(vocabulary::batteryVoltage, t, true, v * scale);
}

void GpsFixReader::AttributeReader::addSpeed(GpsEventsBuilder& b, int64_t t,
                                             const std::vector<std::unique_ptr<GpsData>>& fixes,
                                             const StringSplitter& splitter, const std::string& line) {
  auto val = [&](F::Field_Id id) { return f_[id].getView(splitter, line, scratch_); };
  double v = 0;
  if (f_[F::speed_over_ground].isBound()) {
    const std::string_view s = val(F::speed_over_ground);
    if (!s.empty() && GpsFixRules::tryStod(s, v)) {
      b.add(vocabulary::speedOverGround, t, true, v * 0.514);  // knots
    } else {
      b.add(vocabulary::speedOverGround, t, false, 0.);
    }
  } else if (f_[F::ground_speed].isBound() && !f_[F::speed_kmh].isBound()) {
    addStandard(b, vocabulary::speedOverGround, t, val(F::ground_speed));
  } else if (f_[F::speed_kmh].isBound()) {
    std::string_view s = val(F::speed_kmh);
    if (awtFile_) s = s.size() >= 4 ? s.substr(0, s.size() - 4) : std::string_view();
    if (!s.empty() && GpsFixRules::tryStod(s, v)) {
      b.add(vocabulary::speedOverGround, t, true, v / 3.6);
    } else {
      b.add(vocabulary::speedOverGround, t, false, 0.);
    }
  } else {
    const bool valid = U_DerivedSpeed(fixes, v);
    b.add(vocabulary::speedByLocation, t, valid, valid ? v : 0.);
  }
}

void GpsFixReader::AttributeReader::addTriplet(GpsEventsBuilder& b, int64_t t, const StringSplitter& splitter,
                                               const std::string& line) {
  const std::string text = f_[F::accelerations_triplet].get(splitter, line);
  const std::string inner = U_RangeString(text, 1, -1);
  std::vector<std::string_view> parts;
  std::string_view rest(inner);
  while (true) {
    const size_t comma = rest.find(',');
    parts.push_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // A triplet of fewer than three parts is read like one with a missing value. Blanks around a
  // part ("[1.0, 2.0, NA]") do not hide a missing-value mark.
  bool missing = parts.size() < 3;
  for (size_t k = 0; k < 3 && !missing; ++k) missing = GpsFixRules::is_missing_value(trimSpaces(parts[k]));
  if (missing) {
    b.add(vocabulary::accXEvent, t, false, 0.);
    b.add(vocabulary::accYEvent, t, false, 0.);
    b.add(vocabulary::accZEvent, t, false, 0.);
    return;
  }
  const double x = GpsFixRules::stod(parts[0]);
  const double y = GpsFixRules::stod(parts[1]);
  const double z = GpsFixRules::stod(parts[2]);
  b.add(vocabulary::accXEvent, t, true, x);
  b.add(vocabulary::accYEvent, t, true, y);
  b.add(vocabulary::accZEvent, t, true, z);
}
