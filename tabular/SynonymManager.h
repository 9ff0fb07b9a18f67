#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tabular/CsvField.h"

class ICsvReader;

// A logical input field of the program and its category.
struct FieldDefinition {
  enum Field_Id : int32_t {
    unknown = 0,
    timestamp = 1,
    timestamp_acqPos = 2,
    timestamp_or = 3,
    timestamp_date_ts = 4,
    timestamp_time_ts = 5,
    timestamp_time_ms_epoch = 6,
    timestamp_date_akm = 7,
    timestamp_time_akm = 8,
    timestamp_date_vt = 9,
    timestamp_time_vt = 10,
    sensor_type = 11,
    sensor_type_id = 12,
    mortality_detection = 13,
    location_long = 14,
    location_lat = 15,
    location_utm_easting = 16,
    location_utm_northing = 17,
    location_utm_zone = 18,
    location_decimal_long = 19,
    location_decimal_lat = 20,
    eobs_type_of_fix = 21,
    eobs_status = 22,
    height_above_ellipsoid = 23,
    height_above_msl = 24,
    manually_marked_outlier = 25,
    import_marked_outlier = 26,
    algorithm_marked_outlier = 27,
    manually_marked_valid = 28,
    eobs_temperature = 29,
    external_temperature = 30,
    light_level = 31,
    eobs_battery_voltage = 32,
    used_time_to_get_fix = 33,
    satcount = 34,
    loc_quality = 35,
    hdop = 36,
    dop = 37,
    signal_strength = 38,
    ground_speed = 39,
    speed_over_ground = 40,
    speed_kmh = 41,
    heading = 42,
    individual_local_identifier = 43,
    individual_id = 44,
    tag_local_identifier = 45,
    tag_id = 46,
    awt_tag_id = 47,
    ecotone_tag_id = 48,
    tag_serial_number = 49,
    deployment_id = 50,
    acc_x = 51,
    acc_y = 52,
    acc_z = 53,
    activity_x = 54,
    activity_y = 55,
    activity_z = 56,
    ornitela_transmission_protocol = 57,
    mag_x = 58,
    mag_y = 59,
    mag_z = 60,
    mag_raw_x = 61,
    mag_raw_y = 62,
    mag_raw_z = 63,
    quat_raw_w = 64,
    quat_raw_x = 65,
    quat_raw_y = 66,
    quat_raw_z = 67,
    pressure = 68,
    barometric_depth = 69,
    barometric_height = 70,
    envdata_temperature = 71,
    envdata_wind_u = 72,
    envdata_wind_v = 73,
    envdata_ETOPO1_Elevation = 74,
    envdata_ASTER_ASTGTM3_Elevation = 75,
    envdata_ECMWF_uplift = 76,
    acceleration_axes = 77,
    acceleration_sampling_frequency_per_axis = 78,
    accelerations_raw = 79,
    accelerations_start_timestamp = 80,
    accelerations_triplet = 81,
    label = 82,
    ecg_sampling_frequency = 83,
    ecg_raw = 84,
    gyro_x = 85,
    gyro_y = 86,
    gyro_z = 87,
    magnetic_field_sampling_frequency_per_axis = 88,
    magnetic_field_raw = 89,
    quat_sampling_frequency_per_axis = 90,
    quat_raw = 91,
  };
  static constexpr int kMaxFieldId = 91;

  enum Field_Category : int32_t {
    Category_Unknown = 0,
    Category_SensorType = 1,
    Category_Timestamp = 2,
    Category_Location = 3,
    Category_Identification = 4,
    Category_VelocitySpeed = 5,
    Category_Altitude = 6,
    Category_Temperature = 7,
    Category_Light = 8,
    Category_Energy = 9,
    Category_Satellite = 10,
    Category_Outlier = 11,
    Category_Orientation = 12,
    Category_Acceleration = 13,
    Category_Magnetometer = 14,
    Category_Gyroscope = 15,
    Category_IMU = 16,
    Category_Activity = 17,
    Category_ECG = 18,
    Category_Pressure = 19,
    Category_EnvData = 20,
    Category_Annotation = 21,
    Category_Other = 22,
  };

  Field_Id id = unknown;
  Field_Category category = Category_Unknown;

  // The unified name of a field id ("location_long"); std::logic_error "unknown field id"
  // for any value outside 0..91.
  static std::string unifiedName(Field_Id id);
};

// Which header names input files use for each logical field, in binding order.
class SynonymManager {
 public:
  // Registers the accepted header names of a field, appended in order.
  void registerField(FieldDefinition::Field_Id id, const std::vector<std::string>& names);

  // Binds a field, by unified name, to the reader's header; an empty binding when the header
  // has none of its names. std::logic_error "no synonyms for name: ..." for an unknown name.
  CsvField2 createCsvField(ICsvReader& reader, const std::string& unifiedName) const;

  // Accepted header names of a unified name (empty when it has none).
  const std::vector<std::string>& getSynonyms(const std::string& unifiedName) const;
  // Unified names that accept a header name, ascending (empty when none).
  const std::set<std::string>& getUnifiedNames(const std::string& headerName) const;

  const std::map<std::string, std::vector<std::string>>& synonyms() const { return synonyms_; }
  const std::map<std::string, std::set<std::string>>& reverse() const { return reverse_; }

 private:
  std::map<std::string, std::vector<std::string>> synonyms_;
  std::map<std::string, std::set<std::string>> reverse_;
};

struct CSVFieldDefaults {
  // The program's synonym table; the caller owns it.
  static std::unique_ptr<SynonymManager> createDefaultSynonymManager();
};
