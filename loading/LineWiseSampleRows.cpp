/*
 * Sends the sample values of each CSV row into per-grouping builders in `collections`: burst
 * builders, per-sample attribute builders and TechnoSmart event builders. The constructor copies
 * every field binding once into Fields. addRow then picks a branch from the file traits, reads the
 * values as views through Fields and converts them with GpsFixRules::stod. A grouping's builder is
 * created the first time that grouping is used. Depending on the maker, timestamps come from a
 * combined column, from separate date and time columns, from a millisecond epoch column, or from
 * the shared Vectronic lock.
 */
#include "loading/LineWiseSampleRows.h"

#include <ostream>
#include <stdexcept>

#include "loading/GpsFixReader.h"
#include "loading/LoaderMbstudy.h"
#include "model/Timestamp.h"
#include "model/vocabulary.h"
#include "tabular/StringSplitter.h"

using F = FieldDefinition;

namespace {

// try_emplace default-constructs the grouping's builder on its first use and otherwise returns the
// existing one untouched. The reference stays valid across later inserts because std::map nodes do
// not move.
template <typename B>
B& builderFor(std::map<std::string, B>& builders, const std::string& grouping) {
  return builders.try_emplace(grouping).first->second;
}

// Every numeric column goes through GpsFixRules::stod, so these samples are parsed under the same
// rules as the GPS fixes.
double number(std::string_view text) { return GpsFixRules::stod(text); }

}  // namespace

// ---------------------------------------------------------------------------------------

bool TechnoSmartEventBuilder::add(int64_t timestamp, double longitude, double latitude, double height, double speed,
                                  double sats, double hdop, std::ostream& log) {
  // Only the last appended event is compared, using exact double equality. The sequence A, A, B
  // gives two entries, while A, B, A gives three. A repeated row keeps the earlier row's
  // timestamp.
  if (!fixes.empty()) {
    const GpsData& last = *fixes.back();
    if (last.longitude == longitude && last.latitude == latitude && heights.back() == height &&
        speeds.back() == speed && satellites.back() == sats && hdops.back() == hdop)
      return false;
  }
  log << "TechnoSmartEventBuilder::add: new" << std::endl;
  // heights, speeds, satellites and hdops are pushed together with fixes, so all five vectors stay
  // the same length and share one index.
  auto fix = std::make_unique<GpsData>();
  fix->timestamp = timestamp;
  fix->longitude = longitude;
  fix->latitude = latitude;
  fixes.push_back(std::move(fix));
  heights.push_back(height);
  speeds.push_back(speed);
  satellites.push_back(sats);
  hdops.push_back(hdop);
  return true;
}

// ---------------------------------------------------------------------------------------

// The bindings the chain reads, with one scratch text per field so that several values of one
// row can be held as views at once.
struct LineWiseSampleRows::Fields {
  // Both arrays are indexed directly by Field_Id. Each field has its own scratch text, so three()
  // can hold three views at once without one read overwriting another.
  CsvField2 byId[F::kMaxFieldId + 1];
  std::string scratch[F::kMaxFieldId + 1];

  bool bound(F::Field_Id id) const { return byId[id].isBound(); }
  // The first non-empty text among the field's columns; "" when unbound or all empty.
  std::string_view value(F::Field_Id id, const StringSplitter& splitter, const std::string& line) {
    return byId[id].getView(splitter, line, scratch[id]);
  }
  // The text of the field's single column, empty or not; "" for an unbound field (a Vectronic
  // file may lack its time column). std::logic_error for a field bound to several columns.
  std::string raw(F::Field_Id id, const StringSplitter& splitter, const std::string& line) const {
    if (!byId[id].isBound()) return std::string();
    return splitter.get(line, byId[id].getOfs());
  }
  // All three values non-empty.
  bool three(F::Field_Id a, F::Field_Id b, F::Field_Id c, const StringSplitter& s, const std::string& line,
             std::string_view (&out)[3]) {
    out[0] = value(a, s, line);
    out[1] = value(b, s, line);
    out[2] = value(c, s, line);
    // out is filled even when false is returned; the caller just does not use it then.
    return !out[0].empty() && !out[1].empty() && !out[2].empty();
  }
};

LineWiseSampleRows::LineWiseSampleRows(const MbstudyFieldLookup& fields, VectronicTimestampLock& vectronicLock,
                                       std::ostream& log)
    : f_(std::make_unique<Fields>()), vectronicLock_(vectronicLock), log_(log), scratch3_(3), scratch4_(4) {
  // Ids start at 1, so entry 0 stays default-constructed.
  for (int id = 1; id <= F::kMaxFieldId; ++id) f_->byId[id] = fields(F::Field_Id(id));
}

LineWiseSampleRows::~LineWiseSampleRows() = default;

int64_t LineWiseSampleRows::technoSmartTimestamp(const StringSplitter& splitter, const std::string& line) {
  Fields& f = *f_;
  // The combined timestamp column takes precedence over the separate date and time pair. With
  // neither bound the result is 0: technoSmartAccLine treats that as a failure, but the
  // magnetometer branch stores 0 as the sample time.
  if (f.bound(F::timestamp)) return Timestamp::parseTimestampToMillisUTCStd(f.value(F::timestamp, splitter, line));
  if (f.bound(F::timestamp_date_ts) && f.bound(F::timestamp_time_ts))
    return Timestamp::parseTimestampToMillisUTCStd_ts(f.value(F::timestamp_date_ts, splitter, line),
                                                      f.value(F::timestamp_time_ts, splitter, line));
  return 0;
}

int64_t LineWiseSampleRows::plainTimestamp(const StringSplitter& splitter, const std::string& line) {
  Fields& f = *f_;
  // Returns 0 when unbound. The event-based, accessory, Milsar and IMU branches store that 0 as
  // the sample's time.
  if (f.bound(F::timestamp)) return Timestamp::parseTimestampToMillisUTCStd(f.value(F::timestamp, splitter, line));
  return 0;
}

void LineWiseSampleRows::addRow(const StringSplitter& splitter, const std::string& line, const std::string& grouping,
                                const MbstudyFileTraits& traits, bool endRow, uint32_t rowCounter, int64_t lineNo) {
  Fields& f = *f_;
  LineWiseCollections& c = collections;
  // One view array is shared by both lambdas, so every three() call overwrites the values of the
  // one before.
  std::string_view v[3];
  // The row's x, y and z values go to the grouping's builder when all three are there.
  const auto addThree = [&](auto& builders, F::Field_Id x, F::Field_Id y, F::Field_Id z, int64_t t) {
    // Returns whether the sample was added, so the Vectronic branch attaches its temperature only
    // to a sample that exists.
    if (!f.three(x, y, z, splitter, line, v)) return false;
    builderFor(builders, grouping).add(t, number(v[0]), number(v[1]), number(v[2]));
    return true;
  };

  // This runs outside the else-if chain, so one row can yield both a TechnoSmart event and an
  // acceleration sample.
  if (traits.technoSmartEvents) technoSmartEvent(splitter, line, grouping);

  // Only the first matching branch of this chain runs, in this order. The TechnoSmart
  // magnetometer, Vectronic activity and IMU blocks below are independent and can all add from the
  // same row.
  if (traits.technoSmartAccLines) {
    technoSmartAccLine(splitter, line, grouping, traits.msEpochTime, rowCounter);
  } else if (traits.ornitela) {
    ornitela(splitter, line, grouping, rowCounter, lineNo);
  } else if (traits.eventBasedOrnitela) {
    const int64_t t = plainTimestamp(splitter, line);
    // An end row's sample closes the burst.
    const auto addEventBased = [&](auto& builders, F::Field_Id x, F::Field_Id y, F::Field_Id z) {
      if (!f.three(x, y, z, splitter, line, v)) return;
      Ornitela2023BurstBuilder& b = builderFor(builders, grouping);
      if (endRow)
        b.addFinalSample(t, number(v[0]), number(v[1]), number(v[2]));
      else
        b.add(t, number(v[0]), number(v[1]), number(v[2]));
    };
    addEventBased(c.eventBasedAcc, F::acc_x, F::acc_y, F::acc_z);
    addEventBased(c.eventBasedMag, F::mag_x, F::mag_y, F::mag_z);
  } else if (traits.accessory) {
    const int64_t t = plainTimestamp(splitter, line);
    addThree(c.ornitelaAcc, F::acc_x, F::acc_y, F::acc_z, t);
    // Accessory activity uses the same per-grouping builders as Vectronic activity, so it is cut
    // into chunks of 3 at the five-minute rate.
    addThree(c.activity, F::activity_x, F::activity_y, F::activity_z, t);
  } else if (traits.milsarAcc || traits.milsarMag || traits.milsarGyro) {
    // Unlike the raw branch below, Milsar rows without a timestamp column are still added with
    // time 0; the warning repeats on every row.
    if (!f.bound(F::timestamp)) log_ << "no timestamp found for burst" << std::endl;
    const int64_t t = plainTimestamp(splitter, line);
    if (traits.milsarAcc) addThree(c.milsarAcc, F::acc_x, F::acc_y, F::acc_z, t);
    if (traits.milsarMag) addThree(c.milsarMag, F::mag_x, F::mag_y, F::mag_z, t);
    if (traits.milsarGyro) addThree(c.milsarGyro, F::gyro_x, F::gyro_y, F::gyro_z, t);
  } else if (traits.rawMagnetometer || traits.rawQuaternion) {
    if (!f.bound(F::timestamp)) {
      log_ << "no timestamp for line-wise mag burst" << std::endl;
    } else {
      const int64_t t = plainTimestamp(splitter, line);
      if (traits.rawMagnetometer && f.three(F::mag_raw_x, F::mag_raw_y, F::mag_raw_z, splitter, line, v)) {
        // The reused scratch vectors hold exactly 3 or 4 values, so every row of a grouping has
        // the dimension that LineWiseDataBurstBuilder::add checks against.
        for (int k = 0; k < 3; ++k) scratch3_[size_t(k)] = number(v[k]);
        builderFor(c.rawMag, grouping).add(t, scratch3_);
      }
      if (traits.rawQuaternion && f.three(F::quat_raw_x, F::quat_raw_y, F::quat_raw_z, splitter, line, v)) {
        const std::string_view w = f.value(F::quat_raw_w, splitter, line);
        // Without w the row adds no quaternion, even when x, y and z are present.
        if (!w.empty()) {
          for (int k = 0; k < 3; ++k) scratch4_[size_t(k)] = number(v[k]);
          scratch4_[3] = number(w);
          builderFor(c.rawQuat, grouping).add(t, scratch4_);
        }
      }
    }
  }

  if (traits.technoSmartMagnetometer) {
    const int64_t t = technoSmartTimestamp(splitter, line);
    addThree(c.technoSmartMag, F::mag_x, F::mag_y, F::mag_z, t);
  }

  if (traits.vectronicActivity) {
    // raw returns "" for an unbound column, so a file without Vectronic time columns still reaches
    // the lock. The lock is shared with the GPS rows.
    const int64_t t =
        vectronicLock_.parse(f.raw(F::timestamp_date_vt, splitter, line), f.raw(F::timestamp_time_vt, splitter, line),
                             log_);
    if (addThree(c.activity, F::activity_x, F::activity_y, F::activity_z, t)) {
      // Sample-level values must stay one per sample, so they go with the sample only.
      if (f.bound(F::eobs_temperature)) {
        const std::string_view temp = f.value(F::eobs_temperature, splitter, line);
        GpsEventsBuilder& attributes = builderFor(c.activityAttributes, grouping);
        // A temperature entry is added for every kept sample. An empty cell becomes a not-present
        // entry, so the attribute count still matches the sample count.
        if (temp.empty())
          attributes.add(vocabulary::temperature, t, false, 0.);
        else
          attributes.add(vocabulary::temperature, t, true, number(temp));
      }
    }
  }

  if (traits.imu) {
    const int64_t t = plainTimestamp(splitter, line);
    addThree(c.imuAcc, F::acc_x, F::acc_y, F::acc_z, t);
    addThree(c.imuGyro, F::gyro_x, F::gyro_y, F::gyro_z, t);
    addThree(c.imuMag, F::mag_x, F::mag_y, F::mag_z, t);
  }
}

void LineWiseSampleRows::technoSmartEvent(const StringSplitter& splitter, const std::string& line,
                                          const std::string& grouping) {
  Fields& f = *f_;
  const int64_t t = technoSmartTimestamp(splitter, line);
  const std::string_view lon = f.value(F::location_long, splitter, line);
  const std::string_view lat = f.value(F::location_lat, splitter, line);
  const std::string_view height = f.value(F::height_above_ellipsoid, splitter, line);
  const std::string_view speed = f.value(F::ground_speed, splitter, line);
  const std::string_view hdop = f.value(F::hdop, splitter, line);
  const bool satsBound = f.bound(F::satcount);
  // Whether satcount is bound decides both this check and the -1 below.
  const std::string_view sats = satsBound ? f.value(F::satcount, splitter, line) : std::string_view();
  // The acceleration lines between two fixes leave the GPS columns empty: such a row carries
  // no position and is no event, rather than a malformed number that would end the load.
  if (lon.empty() || lat.empty() || height.empty() || speed.empty() || hdop.empty() || (satsBound && sats.empty()))
    return;
  const double longitude = number(lon);
  const double latitude = number(lat);
  const double h = number(height);
  const double s = number(speed);
  const double d = number(hdop);
  const double satellites = satsBound ? number(sats) : -1.;
  // An unbound satcount gives -1 and skips this check. Counts of 0, 1 or 2 are counted and
  // dropped; 3 or more are kept.
  if (satellites >= 0 && satellites < 3) {
    ++qualityCheckFailed_;
    return;
  }
  builderFor(collections.technoSmartEvents, grouping).add(t, longitude, latitude, h, s, satellites, d, log_);
}

void LineWiseSampleRows::technoSmartAccLine(const StringSplitter& splitter, const std::string& line,
                                            const std::string& grouping, bool msEpoch, uint32_t rowCounter) {
  Fields& f = *f_;
  int64_t t = 0;
  // Conversion errors are caught here, so a bad epoch text becomes 0 and the row is skipped with a
  // warning. The number() calls further down are not caught.
  if (msEpoch) {
    const std::string text = f.raw(F::timestamp_time_ms_epoch, splitter, line);
    try {
      t = GpsFixRules::stoll(text);
    } catch (const std::invalid_argument& e) {
      log_ << "Invalid argument: " << e.what() << std::endl;
      t = 0;
    } catch (const std::out_of_range& e) {
      log_ << "Out of range: " << e.what() << std::endl;
      t = 0;
    }
  } else {
    t = technoSmartTimestamp(splitter, line);
  }
  // This also covers the 0 that technoSmartTimestamp returns when no timestamp column is bound.
  if (t <= 0) {
    log_ << "Warning: failed to read timestamp in line: " << rowCounter << std::endl;
    return;
  }
  std::string_view v[3];
  if (!f.three(F::acc_x, F::acc_y, F::acc_z, splitter, line, v)) return;
  builderFor(collections.technoSmartAcc, grouping).add(t, number(v[0]), number(v[1]), number(v[2]));

  const bool pressure = f.bound(F::pressure);
  const bool temperature = f.bound(F::eobs_temperature);
  const bool voltage = f.bound(F::eobs_battery_voltage);
  // The attribute builder is created only when at least one of these columns is bound, so other
  // files get no lineAccAttributes entry for the grouping.
  if (!pressure && !temperature && !voltage) return;
  GpsEventsBuilder& attributes = builderFor(collections.lineAccAttributes, grouping);
  auto addValue = [&](F::Field_Id id, const DoubleAttribute& attribute) {
    const std::string_view text = f.value(id, splitter, line);
    if (text.empty())
      attributes.add(attribute, t, false, -1.);
    else
      attributes.add(attribute, t, true, number(text));
  };
  if (pressure) addValue(F::pressure, vocabulary::pressure);
  if (temperature) addValue(F::eobs_temperature, vocabulary::temperature);
  if (voltage) addValue(F::eobs_battery_voltage, vocabulary::batteryVoltage);
}

void LineWiseSampleRows::ornitela(const StringSplitter& splitter, const std::string& line,
                                  const std::string& grouping, uint32_t rowCounter, int64_t lineNo) {
  Fields& f = *f_;
  int64_t t = 0;
  // The Ornitela-specific timestamp column takes precedence over the generic one. With neither
  // bound, t stays 0 and the row is skipped with a warning.
  if (f.bound(F::timestamp_or))
    t = Timestamp::parseTimestampToMillisUTCStd(f.value(F::timestamp_or, splitter, line));
  else if (f.bound(F::timestamp))
    t = Timestamp::parseTimestampToMillisUTCStd(f.value(F::timestamp, splitter, line));
  if (t <= 0) {
    log_ << "Warning: skipping sample due to timestamp error in line " << rowCounter << std::endl;
    return;
  }
  const std::string_view x = f.value(F::acc_x, splitter, line);
  const std::string_view y = f.value(F::acc_y, splitter, line);
  const std::string_view z = f.value(F::acc_z, splitter, line);
  // Missing values are recognised with LoaderMbstudy's rule rather than by empty text alone.
  if (LoaderMbstudy::is_missing_value(x) || LoaderMbstudy::is_missing_value(y) || LoaderMbstudy::is_missing_value(z))
    return;
  // One write per row: the trace is long on large files.
  std::string trace = std::to_string(lineNo);
  trace += ':';
  trace.append(x.data(), x.size()).append(", ").append(y.data(), y.size()).append(", ").append(z.data(), z.size());
  trace += '\n';
  log_ << trace;
  builderFor(collections.ornitelaAcc, grouping).add(t, number(x), number(y), number(z));
}
