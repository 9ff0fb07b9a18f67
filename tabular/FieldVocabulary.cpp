/*
 * Holds a fixed table from unified field names to a field id and category, with a throwing lookup,
 * a non-throwing membership test and display names for categories. The table is a static const
 * std::map built during static initialization and only read afterwards. Its iteration order is
 * therefore alphabetical by key, not the order of the listing. lookup and contains both search it
 * by exact, case-sensitive key. categoryDisplayName does not use the table: it indexes a list of
 * names by the category's integer value.
 */
#include "tabular/FieldVocabulary.h"

#include <iostream>

// Derives from std::logic_error, so a handler for std::logic_error or std::exception also catches
// it; what() returns the text passed in.
FieldVocabularyException::FieldVocabularyException(const std::string& what) : std::logic_error(what) {}
FieldVocabularyException::~FieldVocabularyException() = default;

namespace {
using F = FieldDefinition;

// Builds one table entry, setting only id and category; every other member of FieldDefinition
// stays as its default construction leaves it.
FieldDefinition def(F::Field_Id id, F::Field_Category category) {
  FieldDefinition d;
  d.id = id;
  d.category = category;
  return d;
}
}  // namespace

// Id 0 is listed as "undefined" here although FieldDefinition::unifiedName calls it "unknown";
// both names stay, since the widget shows the field list through unifiedName.
const std::map<std::string, FieldDefinition> FieldVocabulary::field_by_unified_name_ = {
    {"undefined", def(F::unknown, F::Category_Unknown)},
    {"sensor_type", def(F::sensor_type, F::Category_SensorType)},
    {"eobs_type_of_fix", def(F::eobs_type_of_fix, F::Category_SensorType)},
    {"timestamp", def(F::timestamp, F::Category_Timestamp)},
    {"timestamp_acqPos", def(F::timestamp_acqPos, F::Category_Timestamp)},
    {"timestamp_or", def(F::timestamp_or, F::Category_Timestamp)},
    {"timestamp_date_ts", def(F::timestamp_date_ts, F::Category_Timestamp)},
    {"timestamp_time_ts", def(F::timestamp_time_ts, F::Category_Timestamp)},
    {"timestamp_time_ms_epoch", def(F::timestamp_time_ms_epoch, F::Category_Timestamp)},
    {"timestamp_date_akm", def(F::timestamp_date_akm, F::Category_Timestamp)},
    {"timestamp_time_akm", def(F::timestamp_time_akm, F::Category_Timestamp)},
    {"timestamp_date_vt", def(F::timestamp_date_vt, F::Category_Timestamp)},
    {"timestamp_time_vt", def(F::timestamp_time_vt, F::Category_Timestamp)},
    {"location_long", def(F::location_long, F::Category_Location)},
    {"location_lat", def(F::location_lat, F::Category_Location)},
    {"location_utm_easting", def(F::location_utm_easting, F::Category_Location)},
    {"location_utm_northing", def(F::location_utm_northing, F::Category_Location)},
    {"location_utm_zone", def(F::location_utm_zone, F::Category_Location)},
    {"location_decimal_long", def(F::location_decimal_long, F::Category_Location)},
    {"location_decimal_lat", def(F::location_decimal_lat, F::Category_Location)},
    {"sensor_type_id", def(F::sensor_type_id, F::Category_Identification)},
    {"individual_local_identifier", def(F::individual_local_identifier, F::Category_Identification)},
    {"individual_id", def(F::individual_id, F::Category_Identification)},
    {"tag_local_identifier", def(F::tag_local_identifier, F::Category_Identification)},
    {"tag_id", def(F::tag_id, F::Category_Identification)},
    {"awt_tag_id", def(F::awt_tag_id, F::Category_Identification)},
    {"ecotone_tag_id", def(F::ecotone_tag_id, F::Category_Identification)},
    {"tag_serial_number", def(F::tag_serial_number, F::Category_Identification)},
    {"deployment_id", def(F::deployment_id, F::Category_Identification)},
    {"ground_speed", def(F::ground_speed, F::Category_VelocitySpeed)},
    {"speed_over_ground", def(F::speed_over_ground, F::Category_VelocitySpeed)},
    {"speed_kmh", def(F::speed_kmh, F::Category_VelocitySpeed)},
    {"height_above_ellipsoid", def(F::height_above_ellipsoid, F::Category_Altitude)},
    {"height_above_msl", def(F::height_above_msl, F::Category_Altitude)},
    {"barometric_depth", def(F::barometric_depth, F::Category_Altitude)},
    {"barometric_height", def(F::barometric_height, F::Category_Altitude)},
    {"eobs_temperature", def(F::eobs_temperature, F::Category_Temperature)},
    {"external_temperature", def(F::external_temperature, F::Category_Temperature)},
    {"envdata_temperature", def(F::envdata_temperature, F::Category_Temperature)},
    {"light_level", def(F::light_level, F::Category_Light)},
    {"eobs_battery_voltage", def(F::eobs_battery_voltage, F::Category_Energy)},
    {"used_time_to_get_fix", def(F::used_time_to_get_fix, F::Category_Satellite)},
    {"satcount", def(F::satcount, F::Category_Satellite)},
    {"loc_quality", def(F::loc_quality, F::Category_Satellite)},
    {"hdop", def(F::hdop, F::Category_Satellite)},
    {"dop", def(F::dop, F::Category_Satellite)},
    {"signal_strength", def(F::signal_strength, F::Category_Satellite)},
    {"manually_marked_outlier", def(F::manually_marked_outlier, F::Category_Outlier)},
    {"import_marked_outlier", def(F::import_marked_outlier, F::Category_Outlier)},
    {"algorithm_marked_outlier", def(F::algorithm_marked_outlier, F::Category_Outlier)},
    {"manually_marked_valid", def(F::manually_marked_valid, F::Category_Outlier)},
    {"heading", def(F::heading, F::Category_Orientation)},
    {"quat_sampling_frequency_per_axis", def(F::quat_sampling_frequency_per_axis, F::Category_Orientation)},
    {"quat_raw", def(F::quat_raw, F::Category_Orientation)},
    {"acc_x", def(F::acc_x, F::Category_Acceleration)},
    {"acc_y", def(F::acc_y, F::Category_Acceleration)},
    {"acc_z", def(F::acc_z, F::Category_Acceleration)},
    {"acceleration_axes", def(F::acceleration_axes, F::Category_Acceleration)},
    {"acceleration_sampling_frequency_per_axis",
     def(F::acceleration_sampling_frequency_per_axis, F::Category_Acceleration)},
    {"accelerations_raw", def(F::accelerations_raw, F::Category_Acceleration)},
    {"accelerations_start_timestamp", def(F::accelerations_start_timestamp, F::Category_Acceleration)},
    {"accelerations_triplet", def(F::accelerations_triplet, F::Category_Acceleration)},
    {"mag_x", def(F::mag_x, F::Category_Magnetometer)},
    {"mag_y", def(F::mag_y, F::Category_Magnetometer)},
    {"mag_z", def(F::mag_z, F::Category_Magnetometer)},
    {"mag_raw_x", def(F::mag_raw_x, F::Category_Magnetometer)},
    {"mag_raw_y", def(F::mag_raw_y, F::Category_Magnetometer)},
    {"mag_raw_z", def(F::mag_raw_z, F::Category_Magnetometer)},
    {"magnetic_field_sampling_frequency_per_axis",
     def(F::magnetic_field_sampling_frequency_per_axis, F::Category_Magnetometer)},
    {"magnetic_field_raw", def(F::magnetic_field_raw, F::Category_Magnetometer)},
    {"gyro_x", def(F::gyro_x, F::Category_Gyroscope)},
    {"gyro_y", def(F::gyro_y, F::Category_Gyroscope)},
    {"gyro_z", def(F::gyro_z, F::Category_Gyroscope)},
    {"quat_raw_w", def(F::quat_raw_w, F::Category_IMU)},
    {"quat_raw_x", def(F::quat_raw_x, F::Category_IMU)},
    {"quat_raw_y", def(F::quat_raw_y, F::Category_IMU)},
    {"quat_raw_z", def(F::quat_raw_z, F::Category_IMU)},
    {"mortality_detection", def(F::mortality_detection, F::Category_Activity)},
    {"activity_x", def(F::activity_x, F::Category_Activity)},
    {"activity_y", def(F::activity_y, F::Category_Activity)},
    {"activity_z", def(F::activity_z, F::Category_Activity)},
    {"ecg_sampling_frequency", def(F::ecg_sampling_frequency, F::Category_ECG)},
    {"ecg_raw", def(F::ecg_raw, F::Category_ECG)},
    {"pressure", def(F::pressure, F::Category_Pressure)},
    {"envdata_wind_u", def(F::envdata_wind_u, F::Category_EnvData)},
    {"envdata_wind_v", def(F::envdata_wind_v, F::Category_EnvData)},
    {"envdata_ETOPO1_Elevation", def(F::envdata_ETOPO1_Elevation, F::Category_EnvData)},
    {"envdata_ASTER_ASTGTM3_Elevation", def(F::envdata_ASTER_ASTGTM3_Elevation, F::Category_EnvData)},
    {"envdata_ECMWF_uplift", def(F::envdata_ECMWF_uplift, F::Category_EnvData)},
    {"label", def(F::label, F::Category_Annotation)},
    {"eobs_status", def(F::eobs_status, F::Category_Other)},
    {"ornitela_transmission_protocol", def(F::ornitela_transmission_protocol, F::Category_Other)},
};

// Returns a copy of the stored definition for an exact key match. For example, "timestamp" gives
// the timestamp id with Category_Timestamp, while "Timestamp" or "timestamp " is not found and
// throws.
FieldDefinition FieldVocabulary::lookup(const std::string& unifiedName) {
  const auto it = field_by_unified_name_.find(unifiedName);
  if (it == field_by_unified_name_.end()) {
    // For an unknown name "foo" the text reads "'foo' not defined in vocabulary"; the same text is
    // logged and becomes what() of the exception.
    const std::string text = "'" + unifiedName + "' not defined in vocabulary";
    // Logged before the throw, so the missing name reaches stderr even when a caller catches the
    // exception and carries on.
    std::cerr << text << std::endl;
    throw FieldVocabularyException(text);
  }
  // A copy, so a caller that changes the result leaves the shared table untouched.
  return it->second;
}

// Runs the same exact-key search as lookup but neither logs nor throws. Callers can use it to test
// a name first and avoid the exception path for names they expect may be missing.
bool FieldVocabulary::contains(const std::string& unifiedName) {
  return field_by_unified_name_.find(unifiedName) != field_by_unified_name_.end();
}

std::string FieldVocabulary::categoryDisplayName(FieldDefinition::Field_Category category) {
  // The 23 names by position; a category's integer value selects the entry, so value 2 gives
  // "Timestamp" and value 22 gives "Other".
  static const char* const kNames[] = {
      "Unknown",      "Sensor Type", "Timestamp",    "Location", "Identification", "Velocity/Speed",
      "Altitude",     "Temperature", "Light",        "Energy",   "Satellite",      "Outlier",
      "Orientation",  "Acceleration", "Magentometer", "Gyroscope", "IMU",          "Activity",
      "ECG",          "Pressure",    "ENV Data",     "Annotation", "Other"};
  const int c = static_cast<int>(category);
  // A value below 0 or at 23 and above gives an empty string rather than reading past the array.
  if (c < 0 || c >= static_cast<int>(sizeof(kNames) / sizeof(kNames[0]))) return {};
  // The C string is copied into the returned std::string.
  return kNames[c];
}
