#pragma once
// Whose record a row of a Movebank-style CSV study is (its grouping name) and what kind of
// record it is (its sensor type), plus the file traits by which the line-wise formats of other
// tag makers are recognised, and the counting of rows by kind.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>

#include "loading/LineWiseBurstBuilders.h"
#include "loading/MovebankGrouping.h"
#include "tabular/CsvField.h"
#include "tabular/SynonymManager.h"

class StringSplitter;

// Traits of one file. Reset per file; once a row sets one it stays set for the later rows of
// the file unless a rule clears it.
struct MbstudyFileTraits {
  bool technoSmartEvents = false;
  bool technoSmartAccLines = false;
  bool technoSmartMagnetometer = false;
  bool msEpochTime = false;
  bool ornitela = false;
  bool eventBasedOrnitela = false;
  bool eventBasedOrnitelaZ = false;
  bool accessory = false;
  bool milsarAcc = false;
  bool milsarMag = false;
  bool milsarGyro = false;
  bool milsarGps = false;  // GPS rows read the decimal position columns
  bool rawMagnetometer = false;
  bool rawQuaternion = false;
  bool vectronicActivity = false;
  bool imu = false;
  bool utmAvailable = false;  // header trait: positions come from the UTM columns

  // Whether any trait of the counting table is set (an unknown sensor type then no longer
  // fails the load).
  bool anyCountingTrait() const;
};

// Row counts of one file; only reported, except the skipped count (limits a trace).
struct MbstudyRowCounters {
  uint32_t gps = 0;  // GPS and radio-transmitter rows
  uint32_t argos = 0;
  uint32_t acc = 0;
  uint32_t mag = 0;
  uint32_t quat = 0;
  uint32_t ecg = 0;
  uint32_t restricted = 0;  // kept out by the only-sensor-type filter
  uint32_t skipped = 0;
};

using MbstudyFieldLookup = std::function<const CsvField2&(FieldDefinition::Field_Id)>;

// Forms the grouping name of each row. A study has few animals, so each name is formed once
// per set of identifiers and found again by them; consecutive rows of one animal cost a compare.
class GroupingNamer {
 public:
  explicit GroupingNamer(const MbstudyFieldLookup& fields);
  // The reference stays valid until the next call.
  const std::string& groupingName(const StringSplitter& splitter, const std::string& line);

 private:
  // Names kept at most; a file of more identifier sets starts the cache afresh.
  static constexpr size_t kMaxCached = 4096;

  CsvField2 fields_[6];
  bool anyBound_ = false;
  std::string scratch_[6];
  // The six identifiers of a row, each preceded by its length: equal keys, equal identifiers.
  std::string key_;
  // The names of recent keys, by a hash of the key (animals of one file usually take turns):
  // one comparison instead of a look-up in names_. Emptied whenever names_ is.
  struct Recent {
    std::string key;
    const std::string* name = nullptr;
  };
  static constexpr size_t kRecentBits = 5;
  Recent recent_[size_t(1) << kRecentBits];
  std::unordered_map<std::string, std::string> names_;
  std::string name_;  // the empty name of a file without identifier columns
};

// The sensor-type rules of one file: by the "sensor_type" text, else by the "sensor_type_id"
// number, else by the columns the file has.
class SensorTypeRules {
 public:
  explicit SensorTypeRules(const MbstudyFieldLookup& fields);

  enum class Decision { Row, NoFix };
  // Sets `sensorType` for the row and updates the traits and the end-row flag of event-based
  // Ornitela rows. NoFix: the row ends here. Warnings go to `log`.
  Decision determine(const StringSplitter& splitter, const std::string& line, const std::string& defaultSensorType,
                     std::string& sensorType, MbstudyFileTraits& traits, bool& endRow, std::ostream& log);

  enum class Count { Counted, Skip, Unknown };
  // Counts the row by its sensor type, or by the first set trait for other types. Skip: an
  // empty type or "sigfox-geolocation" without traits; Unknown: any other type without traits.
  static Count countRow(const std::string& sensorType, const MbstudyFileTraits& traits,
                        MbstudyRowCounters& counters);

 private:
  void byText(std::string_view text, const StringSplitter& splitter, const std::string& line,
              std::string& sensorType, MbstudyFileTraits& traits, bool& endRow, bool& noFix);
  void byId(std::string_view id, const StringSplitter& splitter, const std::string& line, std::string& sensorType,
            MbstudyFileTraits& traits, std::ostream& log);
  void byColumns(const StringSplitter& splitter, const std::string& line, std::string& sensorType,
                 MbstudyFileTraits& traits);

  // The marker rows of the event-based Ornitela layout.
  EventBasedBurstDefinition markers_{"SEN_ALL_20Hz_START", "SEN_ALL_20Hz_END", "SEN_ALL_20Hz"};
  CsvField2 sensorType_, sensorTypeId_, accX_, locationLong_, locationLat_;
  std::string scratch_;
  // Which fields the header binds, by id.
  bool bound_[FieldDefinition::kMaxFieldId + 1] = {};
  bool has(FieldDefinition::Field_Id id) const { return bound_[id]; }
};
