/*
 * Turns the rows of a file into fixes and per-fix attribute values. It supplies number parsing
 * with the std::sto* rules, row predicates for outlier annotations, a Vectronic timestamp format
 * that locks on its first success, and a per-grouping speed filter. readGpsRow runs the quality
 * checks, then reads the timestamp and the position, then applies the speed filter. Only a row
 * that passes all of these appends its fix, heights and attributes, so a rejected row adds
 * nothing. A grouping name resolves, through a small cache of recent name addresses, to the fix
 * list and events builder of the current load. absorb merges the rejection counters and the
 * voltage unit of another reader.
 */
#include "loading/GpsFixReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "loading/GeoidEgm96.h"
#include "loading/GpsAttributes.h"
#include "loading/Utm.h"
#include "model/Timestamp.h"
#include "model/utils.h"
#include "model/vocabulary.h"
#include "tabular/StringSplitter.h"

using F = FieldDefinition;

// ---------------------------------------------------------------------------------------
// Number conversions with the rules of std::stod / std::stoi / std::stoll in the "C" locale.

namespace {

// This is the character set isspace accepts in the "C" locale.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view skipSpace(std::string_view s) {
  while (!s.empty() && isCSpace(s.front())) s.remove_prefix(1);
  return s;
}

// Plain decimals ("44.1234567", "-3", ".5") of at most 15 digits and no exponent, read
// exactly as std::from_chars reads them: the digits as an integer below 2^53 and the power of
// ten up to 10^15 are both exact doubles, and one IEEE division rounds their quotient
// correctly. False (nothing read) for any other text.
bool parsePlainDecimal(std::string_view s, double& out) {
  // Indexed by the count of fraction digits, which the check below keeps at 15 or fewer.
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = s.data();
  const char* const end = p + s.size();
  uint64_t mantissa = 0;
  int digits = 0;
  // The unsigned subtraction turns every character below '0' into a large value, so one comparison
  // tests for a digit.
  while (p < end && unsigned(*p - '0') <= 9) {
    mantissa = mantissa * 10 + unsigned(*p - '0');
    ++digits;
    ++p;
  }
  int fraction = 0;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && unsigned(*p - '0') <= 9) {
      mantissa = mantissa * 10 + unsigned(*p - '0');
      ++fraction;
      ++p;
    }
  }
  // At most 15 digits keeps the mantissa below 10^15 < 2^53, so double(mantissa) is exact.
  // Example: "44.1234567" gives mantissa 441234567 with fraction 7, and the result is 441234567 /
  // 1e7.
  if (digits + fraction == 0 || digits + fraction > 15) return false;
  // Other trailing text is ignored, as std::stod ignores it, so "1.5abc" reads 1.5. A lone "."
  // reads nothing here and falls to from_chars, which rejects it.
  if (p < end && (*p == 'e' || *p == 'E')) return false;
  out = double(mantissa) / kPow10[fraction];
  return true;
}

// 0: ok, 1: no number, 2: out of range.
int parseDouble(std::string_view text, double& out) {
  std::string_view s = skipSpace(text);
  bool negative = false;
  // The sign is taken here because from_chars accepts no '+'. A second sign, as in "+-5", is then
  // no number.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-') return 1;
  double v = 0;
  // from_chars in hex format accepts no "0x" prefix, so the prefix is skipped before the call.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    const auto r = std::from_chars(s.data() + 2, s.data() + s.size(), v, std::chars_format::hex);
    if (r.ec == std::errc::invalid_argument) {
      v = 0;  // "0x" without hex digits reads as 0
    } else if (r.ec == std::errc::result_out_of_range) {
      return 2;
    }
  } else if (!parsePlainDecimal(s, v)) {
    // Exponents, more than 15 digits, and texts such as "inf" or "nan" go through from_chars.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return 1;
    if (r.ec == std::errc::result_out_of_range) return 2;
  }
  out = negative ? -v : v;
  return 0;
}

template <typename T>
int parseInteger(std::string_view text, T& out) {
  std::string_view s = skipSpace(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // A sign followed by a space or a second sign is no number, as with std::stoi.
  if (s.empty() || s.front() < '0' || s.front() > '9') return 1;
  // Read the magnitude unsigned so that the lowest value of T stays readable.
  unsigned long long mag = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), mag, 10);
  if (r.ec == std::errc::result_out_of_range) return 2;
  using U = std::make_unsigned_t<T>;
  // A negative value may reach one more than the maximum: for int the limit is 2147483648.
  const unsigned long long limit =
      negative ? static_cast<unsigned long long>(U(std::numeric_limits<T>::max()) + 1u)
               : static_cast<unsigned long long>(std::numeric_limits<T>::max());
  if (mag > limit) return 2;
  // Subtracting one before negating avoids overflow at the lowest value: "-2147483648" gives
  // -(2147483647) - 1.
  out = negative ? T(-static_cast<long long>(mag - 1) - 1) : T(mag);
  return 0;
}

}  // namespace

// Throws as std::stod does: invalid_argument when there is no number, out_of_range on overflow.
double GpsFixRules::stod(std::string_view text) {
  double v = 0;
  const int rc = parseDouble(text, v);
  if (rc == 1) throw std::invalid_argument("stod");
  if (rc == 2) throw std::out_of_range("stod");
  return v;
}

// The output is left untouched when reading fails.
bool GpsFixRules::tryStod(std::string_view text, double& value) {
  double v = 0;
  if (parseDouble(text, v) != 0) return false;
  value = v;
  return true;
}

int GpsFixRules::stoi(std::string_view text) {
  int v = 0;
  const int rc = parseInteger(text, v);
  if (rc == 1) throw std::invalid_argument("stoi");
  if (rc == 2) throw std::out_of_range("stoi");
  return v;
}

int64_t GpsFixRules::stoll(std::string_view text) {
  long long v = 0;
  const int rc = parseInteger(text, v);
  if (rc == 1) throw std::invalid_argument("stoll");
  if (rc == 2) throw std::out_of_range("stoll");
  return v;
}

// ---------------------------------------------------------------------------------------
// Row predicates.

bool GpsFixRules::parse_bool(std::string_view text) {
  // Four characters is the longest true text, "true", and it also bounds buf.
  if (text.empty() || text.size() > 4) return false;  // longer than every true text
  char buf[4];
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    buf[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  const std::string_view lower(buf, text.size());
  // Only ASCII letters are lowered, so "TRUE", "Yes" and "Y" are true, while "on" and "2" are
  // false.
  return lower == "1" || lower == "true" || lower == "t" || lower == "yes" || lower == "y";
}

bool GpsFixRules::is_missing_value(std::string_view text) {
  // The comparison is exact: "Na" or "null" count as values, not as missing.
  return text == "NA" || text == "na" || text == "NULL" || text.empty() || text == "-" || text == "(-)";
}

bool GpsFixRules::is_eobs_outlier(std::string_view typeOfFix, std::string_view status) {
  // A missing type or status means no outlier. Otherwise every pair except type "3" with status
  // "A" is an outlier.
  if (typeOfFix.empty() || status.empty()) return false;
  return !(typeOfFix == "3" && status == "A");
}

bool GpsFixRules::is_movebank_outlier(std::string_view manuallyMarkedValid, std::string_view manuallyMarkedOutlier,
                                      std::string_view importMarkedOutlier, std::string_view algorithmMarkedOutlier) {
  // A manual valid mark overrides every outlier mark.
  if (parse_bool(manuallyMarkedValid)) return false;
  return parse_bool(manuallyMarkedOutlier) || parse_bool(importMarkedOutlier) || parse_bool(algorithmMarkedOutlier);
}

int GpsFixRules::argos_quality_threshold(std::string_view c) {
  // Codes "0", "1", "Z" and "B" give 0, which readGpsRow rejects. Every other code, including an
  // empty cell, gives 1.
  if (c == "0" || c == "1" || c == "Z" || c == "B") return 0;
  return 1;
}

// ---------------------------------------------------------------------------------------

int64_t VectronicTimestampLock::parse(const std::string& date, const std::string& time, std::ostream& log) {
  // Once a format is known, every later row is read with it alone.
  switch (format_) {
    case Format::MDY:
      return Timestamp::parseTimestampToMillisUTCQt_vt_MDY(date, time);
    case Format::YMD:
      return Timestamp::parseTimestampToMillisUTCQt_vt_YMD(date, time);
    case Format::m3l_y2d_12h:
      return Timestamp::parseTimestampToMillisUTCQt_vt_m3l_y2d_12h(date, time);
    case Format::unknown:
      break;
  }
  // Detection tries MDY, then YMD, then the third format, and the first positive result locks that
  // format. A result at or before the epoch counts as failure.
  int64_t t = Timestamp::parseTimestampToMillisUTCQt_vt_MDY(date, time);
  if (t > 0) {
    format_ = Format::MDY;
    return t;
  }
  t = Timestamp::parseTimestampToMillisUTCQt_vt_YMD(date, time);
  if (t > 0) {
    format_ = Format::YMD;
    return t;
  }
  t = Timestamp::parseTimestampToMillisUTCQt_vt_m3l_y2d_12h(date, time);
  if (t > 0) {
    format_ = Format::m3l_y2d_12h;
    return t;
  }
  // The format stays unknown, so the next row tries all three again.
  log << "unknown Vectronic timestamp date/time:" << date << "/" << time << std::endl;
  return 0;
}

// ---------------------------------------------------------------------------------------

void SpeedFilter::mark_valid(int64_t timestamp, double longitude, double latitude) {
  // A fix at the same time as the last valid one does not replace it, so distances keep being
  // measured from the first fix of that time.
  if (lastValid && lastValid->timestamp == timestamp) return;
  auto fix = std::make_unique<GpsData>();
  fix->timestamp = timestamp;
  fix->longitude = longitude;
  fix->latitude = latitude;
  lastValid = std::move(fix);
}

bool SpeedFilter::accept(int64_t timestamp, double longitude, double latitude) {
  if (lastValid) {
    // Distance in metres against time in seconds, with 20% slack on the threshold in m/s. Example:
    // threshold 10 m/s over 60 s rejects a step above 720 m. A zero interval rejects any nonzero
    // step.
    const double d =
        1000.0 * U_LonLatCalculateDistanceKmFast(lastValid->longitude, lastValid->latitude, longitude, latitude);
    const double s = double(timestamp - lastValid->timestamp) / 1000.0;
    // NaN makes the comparison false: an undefined distance or time lets the fix pass.
    if (d > s * 1.2 * threshold) {
      // A rejected fix leaves lastValid as it is, so the next fix is compared with the last
      // accepted one.
      ++rejected;
      return false;
    }
  }
  mark_valid(timestamp, longitude, latitude);
  return true;
}

// ---------------------------------------------------------------------------------------

GpsFixReader::GpsFixReader(const GpsFilterOptions& options, const FieldLookup& fields, bool utmAvailable,
                           std::ostream& log)
    : options_(options), f_(std::make_unique<Fields>()), utmAvailable_(utmAvailable), log_(log) {
  // Id 0 stays default-constructed. Each other id is bound through the caller's lookup.
  for (int id = 1; id <= F::kMaxFieldId; ++id) f_->byId[size_t(id)] = fields(F::Field_Id(id));
  awtFile_ = (*f_)[F::awt_tag_id].isBound();
  argosFile_ = (*f_)[F::loc_quality].isBound();
  // The reader keeps a reference to *f_, and the unique_ptr keeps that object at a fixed address
  // for the reader's lifetime.
  attributes_ = std::make_unique<AttributeReader>(*f_, awtFile_);
}

GpsFixReader::~GpsFixReader() = default;

std::string_view GpsFixReader::value(const CsvField2& field, const StringSplitter& splitter, const std::string& line,
                                     std::string& scratch) const {
  return field.getView(splitter, line, scratch);
}

std::string GpsFixReader::raw(const CsvField2& field, const StringSplitter& splitter, const std::string& line) const {
  // Returns an owned copy of the cell, for the timestamp parsers that take std::string.
  return splitter.get(line, field.getOfs());
}

void GpsFixReader::absorb(const GpsFixReader& other) {
  qualityCheckFailed_ += other.qualityCheckFailed_;
  invalidTimestamp_ += other.invalidTimestamp_;
  noPosition_ += other.noPosition_;
  // The voltage unit is taken over only when this reader has not fixed one yet.
  attributes_->adoptVoltageChoice(*other.attributes_);
}

bool GpsFixReader::voltageChoiceAgrees(const GpsFixReader& other) const {
  return attributes_->voltageChoiceAgrees(*other.attributes_);
}

void GpsFixReader::writeSpeedFilterSummary(std::ostream& out) const {
  // Writes one line per grouping that ever had a speed filter, in name order.
  for (const auto& [grouping, filter] : speedFilters_) {
    out << "count_outliers_speed-" << grouping << ":" << filter->rejected << std::endl;
  }
}

GpsFixReader::Grouping& GpsFixReader::grouping(const std::string& name, GpsFixLists& fixes,
                                               GpsEventsBuilders& attributes) {
  // Cached groupings point into the previous containers, so new fix lists or builders drop all of
  // them.
  if (groupingFixes_ != &fixes || groupingAttributes_ != &attributes) {
    groupings_.clear();
    for (RecentGrouping& r : recent_) r = RecentGrouping();
    groupingFixes_ = &fixes;
    groupingAttributes_ = &attributes;
  }
  // Rows of a few groupings usually come in runs or interleaved.
  RecentGrouping* slot = nullptr;
  // The recent entries are matched by the address of the caller's name string, a pointer
  // comparison per row.
  for (RecentGrouping& r : recent_)
    if (r.name == &name) {
      // The same string object may hold another name by now, so the content is checked before the
      // entry is trusted.
      if (*r.key == name) return *r.grouping;
      slot = &r;  // the address holds another name now
      break;
    }
  auto it = groupings_.find(name);
  if (it == groupings_.end()) {
    auto g = std::make_unique<Grouping>();
    // fixes and attributes are std::map, so these references stay valid when other groupings are
    // inserted later.
    g->fixes = &fixes[name];
    g->builder = &attributes[name];
    it = groupings_.emplace(name, std::move(g)).first;
  }
  // A matched but stale entry is reused. Otherwise entries are replaced in turn, round robin over
  // kRecent.
  RecentGrouping& r = slot ? *slot : recent_[nextRecent_++ % kRecent];
  r.name = &name;
  // key points at the map's own key, which stays put while groupings_ holds the entry.
  r.key = &it->first;
  r.grouping = it->second.get();
  return *r.grouping;
}

void GpsFixReader::appendFix(Grouping& g, int64_t timestamp, double longitude, double latitude) {
  auto fix = std::make_unique<GpsData>();
  fix->timestamp = timestamp;
  fix->longitude = longitude;
  fix->latitude = latitude;
  g.fixes->push_back(std::move(fix));
}

int64_t GpsFixReader::readGpsTimestamp(const StringSplitter& splitter, const std::string& line, uint32_t rowCounter) {
  const Fields& f = *f_;
  // A single timestamp column wins over the Vectronic pair, then the timestamp_or column, then the
  // akm pair.
  if (f[F::timestamp].isBound()) {
    const std::string_view s = value(f[F::timestamp], splitter, line, scratch_[0]);
    int64_t t;
    if (awtFile_) {
      // An awt timestamp must end in " UTC". Without that suffix it is read as 0.
      if (s.size() >= 4 && s.compare(s.size() - 4, 4, " UTC") == 0) {
        t = Timestamp::parseTimestampToMillisUTCStd(s.substr(0, s.size() - 4));
      } else {
        t = 0;
      }
    } else if (argosFile_) {
      t = Timestamp::parseTimestampToMillisUTC_argos_mdY(s);
    } else {
      t = Timestamp::parseTimestampToMillisUTCStd(s);
    }
    // Only a warning is written here, and the value is still returned. readGpsRow decides whether
    // to drop the row.
    if (!GpsFixRules::isValidTimestamp(t)) {
      log_ << "Warning: invalid timestamp encountered in line: " << rowCounter << std::endl;
    }
    return t;
  }
  if (f[F::timestamp_date_vt].isBound() && f[F::timestamp_time_vt].isBound()) {
    return vectronicLock_.parse(raw(f[F::timestamp_date_vt], splitter, line),
                                raw(f[F::timestamp_time_vt], splitter, line), log_);
  }
  if (f[F::timestamp_or].isBound()) {
    return Timestamp::parseTimestampToMillisUTCStd(raw(f[F::timestamp_or], splitter, line));
  }
  if (f[F::timestamp_date_akm].isBound() && f[F::timestamp_time_akm].isBound()) {
    return Timestamp::parseTimestampToMillisUTCQt_y2d_24h_DMY(raw(f[F::timestamp_date_akm], splitter, line),
                                                              raw(f[F::timestamp_time_akm], splitter, line));
  }
  log_ << "no timestamp available" << std::endl;
  return 0;
}

void GpsFixReader::readUtmPosition(const StringSplitter& splitter, const std::string& line, double& longitude,
                                   double& latitude) {
  const Fields& f = *f_;
  // The zone is copied into a string before easting is read, because all three cells share
  // scratch_[0] and a view into it would change. Empty easting or northing text throws
  // std::invalid_argument from stod.
  const ZoneUTM zone = ZoneUTM::as_utm_zone(std::string(value(f[F::location_utm_zone], splitter, line, scratch_[0])),
                                            true, log_);
  const double easting = GpsFixRules::stod(value(f[F::location_utm_easting], splitter, line, scratch_[0]));
  const double northing = GpsFixRules::stod(value(f[F::location_utm_northing], splitter, line, scratch_[0]));
  ProjectionUTM::projectToLonLat(zone.zone, zone.north, easting, northing, longitude, latitude);
}

namespace {

// R, pandas and spreadsheets write a missing coordinate as "NA", "NaN" or "NULL": like an
// empty cell, the row has no position (a NaN coordinate would poison every distance).
bool isMissingCoordinate(std::string_view text) {
  if (text.empty()) return true;
  const char c = text[0];
  // A leading digit, or a minus followed by anything but '-' or ')', is taken as a number at once
  // without further checks.
  if ((c >= '0' && c <= '9') || (c == '-' && text.size() > 1 && text[1] != '-' && text[1] != ')')) return false;
  if (GpsFixRules::is_missing_value(text)) return true;
  // "nan" in any mix of cases, as "NaN" or "NAN" are written by different tools.
  return text.size() == 3 && (text[0] == 'N' || text[0] == 'n') && (text[1] == 'a' || text[1] == 'A') &&
         (text[2] == 'N' || text[2] == 'n');
}

}  // namespace

bool GpsFixReader::readGpsPosition(const StringSplitter& splitter, const std::string& line, bool decimalLocation,
                                   double& longitude, double& latitude) {
  const Fields& f = *f_;
  // Longitude and latitude use separate scratch buffers, so both views stay valid together.
  const std::string_view lonText =
      value(decimalLocation ? f[F::location_decimal_long] : f[F::location_long], splitter, line, scratch_[2]);
  const std::string_view latText =
      value(decimalLocation ? f[F::location_decimal_lat] : f[F::location_lat], splitter, line, scratch_[3]);
  if (awtFile_) {
    // Coordinates carry one trailing character (the hemisphere letter).
    if (!utmAvailable_ && (lonText.empty() || latText.empty())) return false;
    // The last character is cut off, and the letter itself is not read. A text of one character or
    // none becomes empty, and stod throws on it.
    longitude = GpsFixRules::stod(lonText.size() >= 2 ? lonText.substr(0, lonText.size() - 1) : std::string_view());
    latitude = GpsFixRules::stod(latText.size() >= 2 ? latText.substr(0, latText.size() - 1) : std::string_view());
    return true;
  }
  // With UTM columns present, a non-awt row always takes its position from them, never from the
  // longitude and latitude cells.
  if (utmAvailable_) {
    readUtmPosition(splitter, line, longitude, latitude);
    return true;
  }
  // A missing coordinate gives NoPosition. Any other unreadable text throws from stod.
  if (isMissingCoordinate(lonText) || isMissingCoordinate(latText)) return false;
  longitude = GpsFixRules::stod(lonText);
  latitude = GpsFixRules::stod(latText);
  return true;
}

GpsFixReader::Outcome GpsFixReader::readGpsRow(const StringSplitter& splitter, const std::string& line,
                                               uint32_t rowCounter, const std::string& groupingName,
                                               bool decimalLocation, GpsFixLists& fixes,
                                               GpsEventsBuilders& attributes) {
  const Fields& f = *f_;
  // Each argument of one call gets its own scratch index, 0 to 3, because all the views must be
  // alive together.
  auto val = [&](F::Field_Id id, int k) { return value(f[id], splitter, line, scratch_[k]); };

  bool outlier = false;
  int quality = 1;
  // With the annotation filter off, outlier and quality keep their passing defaults.
  if (options_.filterOutliersByAnnotation) {
    outlier = GpsFixRules::is_movebank_outlier(val(F::manually_marked_valid, 0), val(F::manually_marked_outlier, 1),
                                               val(F::import_marked_outlier, 2), val(F::algorithm_marked_outlier, 3));
    quality = GpsFixRules::argos_quality_threshold(val(F::loc_quality, 0));
  }
  bool reject = options_.filterOutliersByTypeStatus &&
                GpsFixRules::is_eobs_outlier(val(F::eobs_type_of_fix, 0), val(F::eobs_status, 1));
  if (!reject && f[F::satcount].isBound()) {
    const std::string_view satcount = val(F::satcount, 0);
    // A count of 2 or fewer rejects the row. A count that is not a number throws from stoi.
    if (!satcount.empty() && GpsFixRules::stoi(satcount) <= 2) reject = true;
  }
  if (!reject && outlier) reject = true;
  if (!reject && options_.filterOutliersByAnnotation && quality == 0) reject = true;
  // All quality rejections share one counter and happen before the timestamp is read.
  if (reject) {
    ++qualityCheckFailed_;
    return Outcome::RejectedQuality;
  }

  const int64_t timestamp = readGpsTimestamp(splitter, line, rowCounter);
  // A fix without a readable time would sit at 1970 and distort the track, its time range
  // and every speed: it is dropped and counted instead.
  if (!GpsFixRules::isValidTimestamp(timestamp)) {
    ++invalidTimestamp_;
    return Outcome::InvalidTimestamp;
  }

  double longitude = 0;
  double latitude = 0;
  if (!readGpsPosition(splitter, line, decimalLocation, longitude, latitude) ||
      !GpsFixRules::isOnTheWorld(longitude, latitude)) {
    ++noPosition_;
    return Outcome::NoPosition;
  }

  // Each grouping name has its own filter, created on first use. A speed rejection counts only in
  // that filter's rejected count.
  if (options_.filterOutliersBySpeed) {
    auto& filter = speedFilters_[groupingName];
    if (!filter) filter = std::make_unique<SpeedFilter>(options_.maxVelocityMs);
    if (!filter->accept(timestamp, longitude, latitude)) return Outcome::RejectedSpeed;
  }

  // The grouping is resolved only for an accepted row, so rejected rows create no fix list or
  // builder entry.
  Grouping& g = grouping(groupingName, fixes, attributes);
  appendFix(g, timestamp, longitude, latitude);
  // Heights and then the other attributes are added for the fix just appended, so Grouping::add
  // pads each column up to that fix.
  addHeights(g, timestamp, latitude, longitude, splitter, line);
  attributes_->addAttributes(g, splitter, line);
  return Outcome::Fix;
}

GpsFixReader::Outcome GpsFixReader::readRadioTransmitterRow(const StringSplitter& splitter, const std::string& line,
                                                            uint32_t rowCounter, const std::string& groupingName,
                                                            GpsFixLists& fixes, GpsEventsBuilders& attributes) {
  const Fields& f = *f_;
  double longitude = 0;
  double latitude = 0;
  // Position is read before the timestamp on this road, and no quality or speed filters apply.
  if (utmAvailable_) {
    readUtmPosition(splitter, line, longitude, latitude);
  } else {
    // A row without coordinates is dropped as on the GPS road, rather than failing the load.
    const std::string_view lonText = value(f[F::location_long], splitter, line, scratch_[2]);
    const std::string_view latText = value(f[F::location_lat], splitter, line, scratch_[3]);
    if (isMissingCoordinate(lonText) || isMissingCoordinate(latText)) {
      ++noPosition_;
      return Outcome::NoPosition;
    }
    longitude = GpsFixRules::stod(lonText);
    latitude = GpsFixRules::stod(latText);
  }
  if (!GpsFixRules::isOnTheWorld(longitude, latitude)) {
    ++noPosition_;
    return Outcome::NoPosition;
  }
  int64_t timestamp = 0;
  if (f[F::timestamp].isBound()) {
    // Only the single timestamp column is read here. Without it the timestamp stays 0.
    timestamp = Timestamp::parseTimestampToMillisUTCStd(value(f[F::timestamp], splitter, line, scratch_[0]));
  }
  if (!GpsFixRules::isValidTimestamp(timestamp)) {
    log_ << "Warning: invalid timestamp encountered in line: " << rowCounter << std::endl;
    ++invalidTimestamp_;
    return Outcome::InvalidTimestamp;
  }
  Grouping& g = grouping(groupingName, fixes, attributes);
  appendFix(g, timestamp, longitude, latitude);
  // No other attributes are added, so Grouping::add later pads invalid entries for this fix when a
  // GPS row fills those columns.
  addHeights(g, timestamp, latitude, longitude, splitter, line);
  return Outcome::Fix;
}

void GpsFixReader::add_height_sensors(GpsEventsBuilders& attributes, const std::string& groupingName,
                                      int64_t timestamp, double latitude, double longitude,
                                      const StringSplitter& splitter, const std::string& line) {
  // This grouping has no fix list, so add does no padding. Its resolved arrays are dropped at
  // return, so each call looks them up again.
  Grouping g;
  g.builder = &attributes[groupingName];
  addHeights(g, timestamp, latitude, longitude, splitter, line);
}

void GpsFixReader::addHeights(Grouping& g, int64_t timestamp, double latitude, double longitude,
                              const StringSplitter& splitter, const std::string& line) {
  const Fields& f = *f_;
  // An unbound, empty or unreadable cell counts as absent rather than throwing.
  auto number = [&](F::Field_Id id, double& v) {
    if (!f[id].isBound()) return false;
    const std::string_view s = value(f[id], splitter, line, scratch_[0]);
    return !s.empty() && GpsFixRules::tryStod(s, v);
  };

  // ASTER elevation is preferred over ETOPO1 when both are bound.
  const CsvField2* source = nullptr;
  if (f[F::envdata_ASTER_ASTGTM3_Elevation].isBound()) {
    source = &f[F::envdata_ASTER_ASTGTM3_Elevation];
  } else if (f[F::envdata_ETOPO1_Elevation].isBound()) {
    source = &f[F::envdata_ETOPO1_Elevation];
  }

  double msl = 0;
  double ellipsoid = 0;
  const bool hasMsl = number(F::height_above_msl, msl);
  const bool hasEllipsoid = number(F::height_above_ellipsoid, ellipsoid);
  bool heightValid = false;
  double height = 0;
  // The ellipsoid height wins. A sea-level height alone is raised by the geoid offset: msl 100
  // with offset 40 gives 140.
  if (hasEllipsoid) {
    height = ellipsoid;
    heightValid = true;
    // The sea-level height only feeds the height above ground; the geoid is still asked for a
    // latitude out of range, so its warning is written as before.
    if (!hasMsl && (source || !(latitude >= -90.0 && latitude <= 90.0)))
      msl = ellipsoid - EGM96Calc::instance().getEllipsoidOffset(longitude, latitude, log_);
  } else if (hasMsl) {
    height = msl + EGM96Calc::instance().getEllipsoidOffset(longitude, latitude, log_);
    heightValid = true;
  }
  // Every fix gets a height entry, invalid with value 0 when neither height column is readable.
  g.add(Grouping::Height, timestamp, heightValid, heightValid ? height : 0.);

  // Without an elevation source, no elevation entry is added, but the derived column still gets an
  // invalid entry.
  if (!source) {
    g.add(Grouping::DerivedHeightAboveElevation, timestamp, false, 0.);
    return;
  }
  double elevation = 0;
  const std::string_view s = value(*source, splitter, line, scratch_[0]);
  const bool elevationValid = !s.empty() && GpsFixRules::tryStod(s, elevation);
  if (!elevationValid) elevation = 0;
  g.add(Grouping::EnvdataElevation, timestamp, elevationValid, elevation);
  // The derived value needs an ellipsoid height. It uses the given sea-level height if present,
  // else the computed one: msl 120 over elevation 100 gives 20.
  const bool derivedValid = hasEllipsoid && elevationValid;
  g.add(Grouping::DerivedHeightAboveElevation, timestamp, derivedValid, derivedValid ? msl - elevation : 0.);
}
