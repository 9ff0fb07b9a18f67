/*
 * Holds the table of unified field names and the header spellings accepted for each, and builds a
 * SynonymManager from them. kFieldNames turns a Field_Id into its unified name, and synonymRows
 * lists, per id, the header names that may carry that field. createDefaultSynonymManager registers
 * each row, filling a forward table from unified name to header names and a reverse table from
 * header name to unified names. createCsvField then offers a reader every accepted header of one
 * unified name in registration order.
 */
#include "tabular/SynonymManager.h"

#include <QtGlobal>
#include <iostream>
#include <stdexcept>

#include "tabular/CsvReader.h"

namespace {

using F = FieldDefinition;

// One id with the text used as its unified name; lookups go by array position, so a row's position
// must equal its id's integer value.
struct FieldRow {
  F::Field_Id id;
  const char* name;
};

// Indexed by Field_Id.
const FieldRow kFieldNames[] = {
    {F::unknown, "unknown"},
    {F::timestamp, "timestamp"},
    {F::timestamp_acqPos, "timestamp_acqPos"},
    {F::timestamp_or, "timestamp_or"},
    {F::timestamp_date_ts, "timestamp_date_ts"},
    {F::timestamp_time_ts, "timestamp_time_ts"},
    {F::timestamp_time_ms_epoch, "timestamp_time_ms_epoch"},
    {F::timestamp_date_akm, "timestamp_date_akm"},
    {F::timestamp_time_akm, "timestamp_time_akm"},
    {F::timestamp_date_vt, "timestamp_date_vt"},
    {F::timestamp_time_vt, "timestamp_time_vt"},
    {F::sensor_type, "sensor_type"},
    {F::sensor_type_id, "sensor_type_id"},
    {F::mortality_detection, "mortality_detection"},
    {F::location_long, "location_long"},
    {F::location_lat, "location_lat"},
    {F::location_utm_easting, "location_utm_easting"},
    {F::location_utm_northing, "location_utm_northing"},
    {F::location_utm_zone, "location_utm_zone"},
    {F::location_decimal_long, "location_decimal_long"},
    {F::location_decimal_lat, "location_decimal_lat"},
    {F::eobs_type_of_fix, "eobs_type_of_fix"},
    {F::eobs_status, "eobs_status"},
    {F::height_above_ellipsoid, "height_above_ellipsoid"},
    {F::height_above_msl, "height_above_msl"},
    {F::manually_marked_outlier, "manually_marked_outlier"},
    {F::import_marked_outlier, "import_marked_outlier"},
    {F::algorithm_marked_outlier, "algorithm_marked_outlier"},
    {F::manually_marked_valid, "manually_marked_valid"},
    {F::eobs_temperature, "eobs_temperature"},
    {F::external_temperature, "external_temperature"},
    {F::light_level, "light_level"},
    {F::eobs_battery_voltage, "eobs_battery_voltage"},
    {F::used_time_to_get_fix, "used_time_to_get_fix"},
    {F::satcount, "satcount"},
    {F::loc_quality, "loc_quality"},
    {F::hdop, "hdop"},
    {F::dop, "dop"},
    {F::signal_strength, "signal_strength"},
    {F::ground_speed, "ground_speed"},
    {F::speed_over_ground, "speed_over_ground"},
    {F::speed_kmh, "speed_kmh"},
    {F::heading, "heading"},
    {F::individual_local_identifier, "individual_local_identifier"},
    {F::individual_id, "individual_id"},
    {F::tag_local_identifier, "tag_local_identifier"},
    {F::tag_id, "tag_id"},
    {F::awt_tag_id, "awt_tag_id"},
    {F::ecotone_tag_id, "ecotone_tag_id"},
    {F::tag_serial_number, "tag_serial_number"},
    {F::deployment_id, "deployment_id"},
    {F::acc_x, "acc_x"},
    {F::acc_y, "acc_y"},
    {F::acc_z, "acc_z"},
    {F::activity_x, "activity_x"},
    {F::activity_y, "activity_y"},
    {F::activity_z, "activity_z"},
    {F::ornitela_transmission_protocol, "ornitela_transmission_protocol"},
    {F::mag_x, "mag_x"},
    {F::mag_y, "mag_y"},
    {F::mag_z, "mag_z"},
    {F::mag_raw_x, "mag_raw_x"},
    {F::mag_raw_y, "mag_raw_y"},
    {F::mag_raw_z, "mag_raw_z"},
    {F::quat_raw_w, "quat_raw_w"},
    {F::quat_raw_x, "quat_raw_x"},
    {F::quat_raw_y, "quat_raw_y"},
    {F::quat_raw_z, "quat_raw_z"},
    {F::pressure, "pressure"},
    {F::barometric_depth, "barometric_depth"},
    {F::barometric_height, "barometric_height"},
    {F::envdata_temperature, "envdata_temperature"},
    {F::envdata_wind_u, "envdata_wind_u"},
    {F::envdata_wind_v, "envdata_wind_v"},
    {F::envdata_ETOPO1_Elevation, "envdata_ETOPO1_Elevation"},
    {F::envdata_ASTER_ASTGTM3_Elevation, "envdata_ASTER_ASTGTM3_Elevation"},
    {F::envdata_ECMWF_uplift, "envdata_ECMWF_uplift"},
    {F::acceleration_axes, "acceleration_axes"},
    {F::acceleration_sampling_frequency_per_axis, "acceleration_sampling_frequency_per_axis"},
    {F::accelerations_raw, "accelerations_raw"},
    {F::accelerations_start_timestamp, "accelerations_start_timestamp"},
    {F::accelerations_triplet, "accelerations_triplet"},
    {F::label, "label"},
    {F::ecg_sampling_frequency, "ecg_sampling_frequency"},
    {F::ecg_raw, "ecg_raw"},
    {F::gyro_x, "gyro_x"},
    {F::gyro_y, "gyro_y"},
    {F::gyro_z, "gyro_z"},
    {F::magnetic_field_sampling_frequency_per_axis, "magnetic_field_sampling_frequency_per_axis"},
    {F::magnetic_field_raw, "magnetic_field_raw"},
    {F::quat_sampling_frequency_per_axis, "quat_sampling_frequency_per_axis"},
    {F::quat_raw, "quat_raw"},
};
// Only the row count is checked, not that each row's id matches its position, so rows must stay in
// enum order for unifiedName to return the right text.
static_assert(sizeof(kFieldNames) / sizeof(kFieldNames[0]) == F::kMaxFieldId + 1,
              "one unified name per field id");

// The degree sign as files bring it: one Latin-1 byte or the UTF-8 pair.
#define DEG_L1 "\xB0"
// Kept as separate literals joined by concatenation: escape sequences are resolved before adjacent
// literals join, so the C in "Temp [" DEG_L1 "C]" stays a letter instead of being read as a
// further hex digit of the escape.
#define DEG_U8 "\xC2\xB0"

// One field id with its accepted header spellings, registered in list order.
struct SynonymRow {
  F::Field_Id id;
  std::vector<std::string> names;
};

// Accepted header names per field, as the readers present headers (underscores turned into
// hyphens). Order is binding order: the earlier column with a value wins.
const std::vector<SynonymRow>& synonymRows() {
  // Function-local static built once on first call, with thread-safe initialisation as C++11
  // guarantees, and kept for the program's life. One spelling may sit under several ids, for
  // example "Acq. Time [UTC]" under timestamp and timestamp_acqPos, "Tag" under tag_id and
  // awt_tag_id, and "timestamp" under timestamp and accelerations_start_timestamp, so one column
  // can feed more than one field. Both degree encodings are listed.
  static const std::vector<SynonymRow> rows = {
      {F::timestamp, {"timestamp-of-fix", "timestamp", "Time Stamp", "Timestamp", "Loc. date",
                      "UTC-timestamp", "Acq. Time [UTC]", "Date & Time [GMT]"}},
      {F::timestamp_acqPos, {"Acq. Time [UTC]"}},
      {F::timestamp_or, {"UTC-datetime"}},
      {F::timestamp_date_ts, {"Date"}},
      {F::timestamp_time_ts, {"Time"}},
      {F::timestamp_time_ms_epoch, {"time-since-epoch"}},
      {F::timestamp_date_akm, {"date"}},
      {F::timestamp_time_akm, {"time"}},
      {F::timestamp_date_vt, {"UTC-Date"}},
      {F::timestamp_time_vt, {"UTC-Time"}},
      {F::sensor_type, {"sensor-type", "datatype", "FixType", "Csv line type", "sensor"}},
      {F::sensor_type_id, {"sensor-type-id", "sensor.type.id"}},
      {F::mortality_detection, {"animal-status", "alarm"}},
      {F::location_long, {"location-long", "longitude", "location-lon", "Longitude [" DEG_L1 "]",
                          "Longitude [deg]", "Longitude [" DEG_U8 "]", "Longitude", "lon",
                          "Longitude[deg]", "location.long"}},
      {F::location_lat, {"location-lat", "latitude", "Latitude", "Latitude [" DEG_L1 "]",
                         "Latitude [deg]", "Latitude [" DEG_U8 "]", "Latitude", "lat",
                         "Latitude[deg]", "location.lat"}},
      {F::location_utm_easting, {"UTMx", "UTM-x", "utm-easting"}},
      {F::location_utm_northing, {"UTMy", "UTM-y", "utm-northing"}},
      {F::location_utm_zone, {"UTMzone", "zone", "utm-zone"}},
      {F::location_decimal_long, {"Longitude decimal"}},
      {F::location_decimal_lat, {"Latitude decimal"}},
      {F::eobs_type_of_fix, {"eobs:type-of-fix", "eobs-type-of-fix", "type-of-fix"}},
      {F::eobs_status, {"eobs:status", "eobs-status", "status"}},
      {F::height_above_ellipsoid, {"height-above-ellipsoid", "Altitude-m", "Height [m]", "Altitude",
                                   "height", "Altitude[m]", "height.above.ellipsoid"}},
      {F::height_above_msl, {"height-above-msl", "height-msl", "MSL-altitude-m"}},
      {F::manually_marked_outlier, {"manually-marked-outlier", "manually.marked.outlier"}},
      {F::import_marked_outlier, {"import-marked-outlier"}},
      {F::algorithm_marked_outlier, {"algorithm-marked-outlier"}},
      {F::manually_marked_valid, {"manually-marked-valid"}},
      {F::eobs_temperature, {"eobs:temperature", "eobs-temperature", "temperature", "temperature-C",
                             "Temp. (?C)", "Temp [C]", "Temp [" DEG_L1 "C]", "Temp [" DEG_U8 "C]",
                             "Temperature", "TEMPERATURE", "Temperature sensor[C]",
                             "int-temperature-C", "Temp[" DEG_L1 "C]"}},
      {F::external_temperature, {"external-temperature", "external.temperature"}},
      {F::light_level, {"light-level", "gls:light-level"}},
      {F::eobs_battery_voltage, {"fix-battery-voltage", "eobs:battery-voltage",
                                 "eobs-battery-voltage", "battery-voltage", "tag-voltage",
                                 "U-bat-mV", "Battery (V)", "Battery Voltage (V)", "Main [V]",
                                 "Battery", "Raw Battery (V)", "BATTERY VOLTS", "Battery Voltage",
                                 "Main[V]", "Main [V]"}},
      {F::used_time_to_get_fix, {"eobs-used-time-to-get-fix", "used-time-to-get-fix"}},
      {F::satcount, {"gps:satellite-count", "gps-satellite-count", "satcount", "satellites", "Sats",
                     "Satellites"}},
      {F::loc_quality, {"Loc. quality", "argos-lc"}},
      {F::hdop, {"gps:hdop", "gps-hdop", "hdop", "Hdop", "hdop", "gps.hdop"}},
      {F::dop, {"gps:dop", "gps-dop", "dop", "DOP", "Vdop", "gps.dop"}},
      {F::signal_strength, {"signal-strength"}},
      {F::ground_speed, {"ground-speed"}},
      {F::speed_over_ground, {"speed-over-ground"}},
      {F::speed_kmh, {"speed-km-h", "Speed", "speed", "speed-km/h"}},
      {F::heading, {"heading", "heading-degree", "direction-deg"}},
      {F::individual_local_identifier, {"individual-local-identifier", "individual.local.identifier"}},
      {F::individual_id, {"individual-id", "individual.id"}},
      {F::tag_local_identifier, {"tag-local-identifier", "tag.local.identifier", "Device Name"}},
      {F::tag_id, {"tag-id", "Tag", "TagID", "Platform ID No.", "Device ID", "id", "Collar ID",
                   "collarid", "tag.id", "logger-id"}},
      {F::awt_tag_id, {"Tag"}},
      {F::ecotone_tag_id, {"logger-id"}},
      {F::tag_serial_number, {"tag-serial-number", "device-id", "TagID", "CollarID"}},
      {F::deployment_id, {"deployment-id", "deployment.id"}},
      {F::acc_x, {"X", "x", "accX", "acc-x", "acceleration-raw-x", "acceleration-x", "Acceleration X",
                  "ACC-X-g"}},
      {F::acc_y, {"Y", "y", "accY", "acc-y", "acceleration-raw-y", "acceleration-y", "Acceleration Y",
                  "ACC-Y-g"}},
      {F::acc_z, {"Z", "z", "accZ", "acc-z", "acceleration-raw-z", "acceleration-z", "Acceleration Z",
                  "ACC-Z-g"}},
      {F::activity_x, {"activity-x", "ActivityX"}},
      {F::activity_y, {"activity-y", "ActivityY"}},
      {F::activity_z, {"activity-z", "ActivityZ"}},
      {F::ornitela_transmission_protocol, {"ornitela-transmission-protocol",
                                           "orn:transmission-protocol"}},
      {F::mag_x, {"magX", "Magneto X", "mag-x", "magnetic-field-raw-x"}},
      {F::mag_y, {"magY", "Magneto Y", "mag-y", "magnetic-field-raw-y"}},
      {F::mag_z, {"magZ", "Magneto Z", "mag-z", "magnetic-field-raw-z"}},
      {F::mag_raw_x, {"magnetic-field-x-raw", "magnetic-field-raw-x"}},
      {F::mag_raw_y, {"magnetic-field-y-raw", "magnetic-field-raw-y"}},
      {F::mag_raw_z, {"magnetic-field-z-raw", "magnetic-field-raw-z"}},
      {F::quat_raw_w, {"quat-w-raw", "orientation-quaternion-raw-w"}},
      {F::quat_raw_x, {"quat-x-raw", "orientation-quaternion-raw-x"}},
      {F::quat_raw_y, {"quat-y-raw", "orientation-quaternion-raw-y"}},
      {F::quat_raw_z, {"quat-z-raw", "orientation-quaternion-raw-z"}},
      {F::pressure, {"Pressure", "bar:barometric-pressure", "barometric-pressure", "Pressure[mbar]"}},
      {F::barometric_depth, {"barometric-depth", "bar:barometric-depth"}},
      {F::barometric_height, {"barometric-height"}},
      {F::envdata_temperature, {"ECMWF Interim Full Daily SFC Temperature (2 m above Ground)"}},
      {F::envdata_wind_u, {"ECMWF Interim Full Daily SFC Wind (10 m above Ground U Component)"}},
      {F::envdata_wind_v, {"ECMWF Interim Full Daily SFC Wind (10 m above Ground V Component)"}},
      {F::envdata_ETOPO1_Elevation, {"ETOPO1 Elevation"}},
      {F::envdata_ASTER_ASTGTM3_Elevation, {"ASTER ASTGTM3 Elevation"}},
      {F::envdata_ECMWF_uplift, {"Movebank Thermal Uplift (from ECMWF)"}},
      {F::acceleration_axes, {"acceleration-axes", "eobs-acceleration-axes", "eobs:acceleration-axes"}},
      {F::acceleration_sampling_frequency_per_axis,
       {"acceleration-sampling-frequency-per-axis", "eobs-acceleration-sampling-frequency-per-axis",
        "eobs:acceleration-sampling-frequency-per-axis"}},
      {F::accelerations_raw, {"accelerations-raw", "eobs-accelerations-raw", "eobs:accelerations-raw"}},
      {F::accelerations_start_timestamp, {"start-timestamp", "eobs-start-timestamp",
                                          "eobs:start-timestamp", "timestamp"}},
      {F::accelerations_triplet, {"Accelerometer"}},
      {F::label, {"label"}},
      {F::ecg_sampling_frequency, {"ecg-sampling-frequency"}},
      {F::ecg_raw, {"ecg-raw"}},
      {F::gyro_x, {"Gyro X", "gyro-x"}},
      {F::gyro_y, {"Gyro Y", "gyro-y"}},
      {F::gyro_z, {"Gyro Z", "gyro-z"}},
      {F::magnetic_field_sampling_frequency_per_axis,
       {"magnetic-field-sampling-frequency-per-axis",
        "mag:magnetic-field-sampling-frequency-per-axis"}},
      {F::magnetic_field_raw, {"magnetic-fields-raw", "mag:magnetic-fields-raw"}},
      {F::quat_sampling_frequency_per_axis,
       {"quaternions-sampling-frequency", "orientation-quaternions-sampling-frequency",
        "orientation:quaternions-sampling-frequency"}},
      {F::quat_raw, {"quaternions-raw", "orientation-quaternions-raw", "orientation:quaternions-raw"}},
  };
  // Returned by reference; the vector outlives any caller.
  return rows;
}

#undef DEG_L1
#undef DEG_U8

}  // namespace

std::string FieldDefinition::unifiedName(Field_Id id) {
  // The id's integer value indexes kFieldNames directly after a range check against kMaxFieldId,
  // and a value outside it becomes std::logic_error.
  const int v = static_cast<int>(id);
  if (v < 0 || v > kMaxFieldId) throw std::logic_error("unknown field id");
  return kFieldNames[v].name;
}

void SynonymManager::registerField(FieldDefinition::Field_Id id,
                                   const std::vector<std::string>& names) {
  // An out-of-range id throws here, before anything is stored.
  const std::string unified = FieldDefinition::unifiedName(id);
  // operator[] creates the entry even when names is empty, and a second call for the same id
  // appends to the existing list instead of replacing it.
  std::vector<std::string>& list = synonyms_[unified];
  // Duplicates stay in the list in order, while each reverse set holds a unified name once:
  // "Latitude", listed twice under location_lat, gives two list entries and one reverse link.
  for (const std::string& n : names) {
    list.push_back(n);
    reverse_[n].insert(unified);
  }
}

CsvField2 SynonymManager::createCsvField(ICsvReader& reader, const std::string& unifiedName) const {
  const auto it = synonyms_.find(unifiedName);
  // An unknown unified name is printed to standard error and then thrown as std::logic_error.
  if (it == synonyms_.end()) {
    std::cerr << "undefined synonym: " << unifiedName << std::endl;
    throw std::logic_error("no synonyms for name: " + unifiedName);
  }
  // An entry created by registerField with an empty list throws the same error without the printed
  // line.
  if (it->second.empty()) throw std::logic_error("no synonyms for name: " + unifiedName);
  CsvField2 field;
  // Every spelling is passed to field.add with the reader in registration order, duplicates
  // included.
  for (const std::string& name : it->second) field.add(reader, name);
  return field;
}

const std::vector<std::string>& SynonymManager::getSynonyms(const std::string& unifiedName) const {
  // A shared empty vector lets an unknown name still return a reference; callers cannot tell an
  // unknown name from one registered with no spellings.
  static const std::vector<std::string> none;
  const auto it = synonyms_.find(unifiedName);
  return it == synonyms_.end() ? none : it->second;
}

const std::set<std::string>& SynonymManager::getUnifiedNames(const std::string& headerName) const {
  // A header no row lists yields the shared empty set; header "Tag" yields {"awt_tag_id",
  // "tag_id"}, ordered alphabetically by std::set.
  static const std::set<std::string> none;
  const auto it = reverse_.find(headerName);
  return it == reverse_.end() ? none : it->second;
}

std::unique_ptr<SynonymManager> CSVFieldDefaults::createDefaultSynonymManager() {
  // Trace line through Qt's debug output, written once per manager built.
  qDebug("CSVFieldDefaults::createDefaultSynonymManager");
  auto manager = std::make_unique<SynonymManager>();
  // Rows are registered in table order, which fixes the order createCsvField offers spellings in;
  // the caller owns the returned manager.
  for (const SynonymRow& row : synonymRows()) manager->registerField(row.id, row.names);
  return manager;
}
