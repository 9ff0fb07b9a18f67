/*
 * Names each row's grouping from up to six identifier columns, decides its sensor type, and counts
 * rows by kind. GroupingNamer packs the row's identifiers into a length-prefixed key and looks it
 * up first in a 32-slot table of recent keys, then in a map of every name formed so far.
 * SensorTypeRules records once, in its constructor, which columns the header binds. determine then
 * applies one of three rule sets per row and updates the file's traits. countRow later counts the
 * row by its type text or, failing that, by the first trait set; traits persist across rows, so an
 * earlier row can decide how a later one is counted.
 */
#include "loading/GroupingsSensorTypes.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "loading/LoaderMbstudy.h"
#include "tabular/StringSplitter.h"

using F = FieldDefinition;

// msEpochTime, milsarGps, imu and utmAvailable are left out; in countRow, milsarGps only adds to a
// count under milsarAcc, milsarMag or milsarGyro.
bool MbstudyFileTraits::anyCountingTrait() const {
  return technoSmartAccLines || technoSmartMagnetometer || technoSmartEvents || ornitela || eventBasedOrnitela ||
         eventBasedOrnitelaZ || accessory || milsarAcc || milsarMag || milsarGyro || rawMagnetometer ||
         rawQuaternion || vectronicActivity;
}

// ---- grouping names

GroupingNamer::GroupingNamer(const MbstudyFieldLookup& fields) {
  // This order fixes v[0..5] in groupingName, which copies them onto the MovebankGrouping fields
  // by position; the two must change together.
  static const F::Field_Id ids[6] = {F::individual_local_identifier, F::individual_id, F::tag_local_identifier,
                                     F::tag_id, F::deployment_id, F::tag_serial_number};
  for (int k = 0; k < 6; ++k) {
    fields_[k] = fields(ids[k]);
    // With none bound, groupingName skips all work and returns the empty name_.
    anyBound_ = anyBound_ || fields_[k].isBound();
  }
}

const std::string& GroupingNamer::groupingName(const StringSplitter& splitter, const std::string& line) {
  if (!anyBound_) return name_;  // every row belongs to the grouping with the empty name
  std::string_view v[6];
  size_t size = 0;
  for (int k = 0; k < 6; ++k) {
    v[k] = fields_[k].getView(splitter, line, scratch_[k]);
    // Each identifier takes a 4-byte length plus its bytes; e.g. "A" and five empty cells give
    // 6*4+1 = 25 bytes.
    size += sizeof(uint32_t) + v[k].size();
  }
  // The length prefixes keep keys unambiguous: ("ab","c",…) and ("a","bc",…) share their bytes but
  // differ in lengths 2,1 against 1,2.
  key_.resize(size);
  char* p = &key_[0];
  for (int k = 0; k < 6; ++k) {
    const uint32_t n = static_cast<uint32_t>(v[k].size());
    std::memcpy(p, &n, sizeof n);
    // Empty views are not copied, so their data pointer is never passed to memcpy.
    if (n) std::memcpy(p + sizeof n, v[k].data(), n);
    p += sizeof n + n;
  }
  // Hashes 8-byte words, seeded with the key length; the last word is zero-padded when the key
  // length is not a multiple of 8.
  uint64_t h = key_.size();
  for (size_t i = 0; i < key_.size(); i += 8) {
    uint64_t w = 0;
    std::memcpy(&w, key_.data() + i, std::min<size_t>(8, key_.size() - i));
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  }
  // The top kRecentBits (5) bits pick one of 32 slots; a slot shared by two keys is simply
  // overwritten, and the key compare below rejects the other key.
  Recent& recent = recent_[h >> (64 - kRecentBits)];
  // name is null after a cache reset, so a pointer into the cleared map is never followed.
  if (recent.name && recent.key == key_) return *recent.name;
  auto it = names_.find(key_);
  if (it == names_.end()) {
    // The map is cleared whole at 4096 names; the recent pointers point into its nodes and must be
    // nulled with it.
    if (names_.size() >= kMaxCached) {
      names_.clear();
      for (Recent& r : recent_) r.name = nullptr;
    }
    MovebankGrouping grouping;
    grouping.individualLocalIdentifier.assign(v[0].data(), v[0].size());
    grouping.individualId.assign(v[1].data(), v[1].size());
    grouping.tagLocalIdentifier.assign(v[2].data(), v[2].size());
    grouping.tagId.assign(v[3].data(), v[3].size());
    grouping.deploymentId.assign(v[4].data(), v[4].size());
    grouping.tagSerialNumber.assign(v[5].data(), v[5].size());
    it = names_.emplace(key_, grouping.getGroupingName()).first;
  }
  // The pointer stays valid across rehashing, since unordered_map nodes do not move; only the
  // clear above invalidates it, which is why the returned reference lasts only until the next
  // call.
  recent.key = key_;
  recent.name = &it->second;
  return it->second;
}

// ---- sensor types

SensorTypeRules::SensorTypeRules(const MbstudyFieldLookup& fields) {
  // Index 0 is never bound and stays false; has() reads this table, so header binding is checked
  // once, not per row.
  for (int id = 1; id <= F::kMaxFieldId; ++id) bound_[id] = fields(static_cast<F::Field_Id>(id)).isBound();
  sensorType_ = fields(F::sensor_type);
  sensorTypeId_ = fields(F::sensor_type_id);
  accX_ = fields(F::acc_x);
  locationLong_ = fields(F::location_long);
  locationLat_ = fields(F::location_lat);
}

SensorTypeRules::Decision SensorTypeRules::determine(const StringSplitter& splitter, const std::string& line,
                                                     const std::string& defaultSensorType, std::string& sensorType,
                                                     MbstudyFileTraits& traits, bool& endRow, std::ostream& log) {
  bool noFix = false;
  // The sensor_type column wins even for an empty cell: byText then matches nothing, sensorType
  // stays empty, and countRow skips the row unless a trait is set.
  if (has(F::sensor_type)) {
    const std::string_view text = sensorType_.getView(splitter, line, scratch_);
    // byText relies on sensorType holding the raw cell text and leaves it that way for texts it
    // does not map.
    sensorType.assign(text.data(), text.size());
    byText(text, splitter, line, sensorType, traits, endRow, noFix);
  } else if (has(F::sensor_type_id)) {
    sensorType = defaultSensorType;
    std::string idScratch;
    byId(sensorTypeId_.getView(splitter, line, idScratch), splitter, line, sensorType, traits, log);
  } else {
    sensorType = defaultSensorType;
    byColumns(splitter, line, sensorType, traits);
  }
  // These two traits depend only on the header, so each row sets them whichever path ran.
  if (has(F::mag_raw_x) && has(F::mag_raw_y) && has(F::mag_raw_z)) traits.rawMagnetometer = true;
  if (has(F::quat_raw_w) && has(F::quat_raw_x) && has(F::quat_raw_y) && has(F::quat_raw_z))
    traits.rawQuaternion = true;
  return noFix ? Decision::NoFix : Decision::Row;
}

void SensorTypeRules::byText(std::string_view text, const StringSplitter&, const std::string&,
                             std::string& sensorType, MbstudyFileTraits& traits, bool& endRow, bool& noFix) {
  // All these spellings are normalised to "gps".
  if (text == "GPS" || text == "GPSS" || text == "GPSF" || text == "GPS-3D" || text == "val. GPS-3D" ||
      text == "argos-doppler-shift") {
    sensorType = "gps";
    return;
  }
  // sensorType keeps "No Fix"; the caller ends the row on Decision::NoFix.
  if (text == "No Fix") {
    noFix = true;
    return;
  }
  // In a file binding ornitela_transmission_protocol, every text not matched above ends here, so
  // the marker test below is never reached.
  if (text == "SENSORS" || has(F::ornitela_transmission_protocol)) {
    traits.ornitela = true;
    return;
  }
  // typeForValue returns 0 for the start marker, 1 for the end marker, 2 for the sample marker and
  // 3 for any other text.
  const int marker = markers_.typeForValue(sensorType);  // sensorType holds the row's text here
  if (marker != 3) {
    traits.eventBasedOrnitela = true;
    // Only the end marker sets endRow; start and sample rows reset it to false.
    endRow = marker == 1;
    if (has(F::acc_x) && has(F::acc_y) && has(F::acc_z)) traits.eventBasedOrnitelaZ = true;
    return;
  }
  if (text == "acceleration" && has(F::accelerations_start_timestamp) && has(F::acc_x)) {
    traits.ornitela = true;
    return;
  }
  if (text == "accessory-measurements") {
    traits.accessory = true;
    return;
  }
  if (text == "20000000000111111T") {
    // Each Milsar trait follows the header columns, not the row's values.
    if (has(F::acc_x)) traits.milsarAcc = true;
    if (has(F::mag_x)) traits.milsarMag = true;
    if (has(F::gyro_x)) traits.milsarGyro = true;
    return;
  }
  if (text == "1T") {
    sensorType = "gps";
    traits.milsarGps = true;
    return;
  }
  // sensorType stays "imu", which countRow lets pass uncounted when no trait is set.
  if (text == "imu") traits.imu = true;
}

void SensorTypeRules::byId(std::string_view id, const StringSplitter& splitter, const std::string& line,
                           std::string& sensorType, MbstudyFileTraits& traits, std::ostream& log) {
  // Ids are compared as text, so both the numeric and the named form match.
  if (id == "653" || id == "gps") {
    sensorType = "gps";
    if (has(F::ornitela_transmission_protocol)) traits.ornitela = true;
    std::string s1, s2;
    const bool accValue = has(F::acc_x) && !accX_.getView(splitter, line, s1).empty();
    const bool noLat = !has(F::location_lat) || locationLat_.getView(splitter, line, s2).empty();
    // A GPS row with an acceleration value but no latitude (column absent or cell empty) is an
    // acceleration line: e.g. acc_x "0.12", location_lat "" clears the type, so countRow counts it
    // through technoSmartAccLines.
    if (accValue && noLat) {
      sensorType.clear();
      traits.technoSmartAccLines = true;
    }
  } else if (id == "82798") {
    sensorType = "gps";
  } else if (id == "2365683" || id == "acceleration") {
    // Without acceleration_axes the type is cleared so the traits set below do the counting.
    if (has(F::acceleration_axes))
      sensorType = "acceleration";
    else
      sensorType.clear();
    if (has(F::acc_x)) traits.technoSmartAccLines = true;
    if (has(F::mag_x)) traits.technoSmartMagnetometer = true;
  } else if (id == "77740402" || id == "magnetometer") {
    sensorType = "magnetometer";
  } else if (id == "819073350" || id == "orientation") {
    sensorType = "orientation";
  } else if (id == "7842954" || id == "accessory-measurements") {
    sensorType = "accessory-measurements";
    traits.accessory = true;
  } else if (id == "673" || id == "radio-transmitter") {
    sensorType = "radio-transmitter";
  } else {
    // sensorType keeps defaultSensorType.
    log << "no mapping to sensor type via sensor-type column" << std::endl;
  }
}

void SensorTypeRules::byColumns(const StringSplitter& splitter, const std::string& line, std::string& sensorType,
                                MbstudyFileTraits& traits) {
  const bool lon = has(F::location_long), lat = has(F::location_lat);
  if (lon && lat) {
    if (has(F::timestamp_date_ts) && has(F::timestamp_time_ts) && has(F::acc_x)) {
      traits.technoSmartEvents = true;
      traits.technoSmartAccLines = true;
      return;
    }
    // Decided per row by the longitude cell; both traits are overwritten each time, so countRow
    // sees this row's decision, not an earlier row's.
    if (has(F::timestamp) && has(F::acc_x)) {
      std::string s;
      if (LoaderMbstudy::is_missing_value(locationLong_.getView(splitter, line, s))) {
        traits.technoSmartAccLines = true;
        traits.technoSmartEvents = false;
      } else {
        sensorType = "gps";
        traits.technoSmartAccLines = false;
      }
      traits.technoSmartMagnetometer = false;
      return;
    }
  } else if (!lon && !lat) {
    if (has(F::timestamp_date_ts) && has(F::timestamp_time_ts) && has(F::acc_x) && has(F::mag_x)) {
      traits.technoSmartMagnetometer = true;
      traits.technoSmartAccLines = true;
      return;
    }
  }
  // Reached when only one position column is bound, or when the tests above fail.
  if (has(F::timestamp_date_vt) && has(F::activity_x) && has(F::activity_y) && has(F::activity_z)) {
    traits.vectronicActivity = true;
  } else if (has(F::timestamp_time_ms_epoch)) {
    traits.msEpochTime = true;
    traits.technoSmartAccLines = true;
  } else if (has(F::awt_tag_id) || (has(F::timestamp_date_akm) && has(F::timestamp_time_akm)) ||
             has(F::loc_quality) || has(F::timestamp_acqPos)) {
    sensorType = "gps";
  }
}

SensorTypeRules::Count SensorTypeRules::countRow(const std::string& t, const MbstudyFileTraits& tr,
                                                 MbstudyRowCounters& c) {
  // Named types are checked before any trait, so a "gps" row counts as gps even in a file with
  // traits set.
  if (t == "gps" || t == "radio-transmitter") {
    ++c.gps;
  } else if (t == "argos-doppler-shift") {
    ++c.argos;
  } else if (t == "acceleration") {
    ++c.acc;
  } else if (t == "magnetometer") {
    ++c.mag;
  } else if (t == "orientation") {
    ++c.quat;
  } else if (t == "ecg") {
    ++c.ecg;
  } else if (t == "accessory-measurements") {
    // counted nowhere
  } else if (tr.technoSmartAccLines) {
    ++c.acc;
    if (tr.technoSmartMagnetometer) ++c.mag;
    if (tr.technoSmartEvents) ++c.gps;
  } else if (tr.technoSmartMagnetometer) {
    ++c.mag;
    if (tr.technoSmartEvents) ++c.gps;
  } else if (tr.technoSmartEvents) {
    ++c.gps;
  } else if (tr.ornitela) {
    ++c.acc;
  } else if (tr.eventBasedOrnitela) {
    ++c.acc;
    if (tr.eventBasedOrnitelaZ) ++c.mag;
  } else if (tr.eventBasedOrnitelaZ) {
    ++c.mag;
  } else if (tr.accessory) {
    ++c.acc;
  } else if (tr.milsarAcc) {
    ++c.acc;
    if (tr.milsarMag) ++c.mag;
    if (tr.milsarGps) ++c.gps;
  } else if (tr.milsarMag) {
    ++c.mag;
    if (tr.milsarGps) ++c.gps;
  } else if (tr.milsarGyro) {
    if (tr.milsarGps) ++c.gps;
  } else if (tr.rawMagnetometer || tr.rawQuaternion) {
    ++c.mag;
  } else if (tr.vectronicActivity) {
    ++c.acc;
  } else if (t == "imu") {
    // goes on uncounted
  } else if (t.empty() || t == "sigfox-geolocation") {
    return Count::Skip;
  } else {
    return Count::Unknown;
  }
  return Count::Counted;
}
