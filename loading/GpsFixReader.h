#pragma once
// The road of GPS and radio-transmitter rows of a Movebank-style CSV file: which rows become
// fixes (outlier, quality and speed filters), their time and position, and the heights and
// other attribute values that go with each fix.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loading/GpsEventsBuilder.h"
#include "model/GpsData.h"
#include "tabular/CsvField.h"
#include "tabular/SynonymManager.h"

class StringSplitter;

// Fix lists of one load, by grouping name, in row order.
using GpsFixLists = std::map<std::string, std::vector<std::unique_ptr<GpsData>>>;

// The loading parameters this road uses (copied from LoaderMbstudyParameters).
struct GpsFilterOptions {
  bool filterOutliersByAnnotation = true;  // Movebank outlier marks and Argos location class
  bool filterOutliersByTypeStatus = true;  // e-obs type of fix and status
  bool filterOutliersBySpeed = false;
  double maxVelocityMs = 70.;  // metres per second
};

// The date format of Vectronic date/time column pairs, found by the first row that one of the
// three formats reads and kept for the rest of the file. GPS rows and Vectronic activity rows
// of one file share one lock.
class VectronicTimestampLock {
 public:
  enum class Format { unknown, MDY, YMD, m3l_y2d_12h };

  // Reads the date and time raw texts. While unknown, tries MDY, YMD and m3l_y2d_12h in this
  // order and locks the first that gives a time above 0; when none does, writes
  // "unknown Vectronic timestamp date/time:<date>/<time>" to `log` and returns 0. Once locked,
  // only that format's reader is used and its result returned unchanged.
  int64_t parse(const std::string& date, const std::string& time, std::ostream& log);

  Format format() const { return format_; }

 private:
  Format format_ = Format::unknown;
};

// The speed filter of one grouping: a fix is unreachable when it lies farther from the last
// valid fix than 1.2 times the threshold speed allows in the time between them.
class SpeedFilter {
 public:
  explicit SpeedFilter(double thresholdMs) : threshold(thresholdMs) {}

  // Tests a fix against the last valid one; a passing fix becomes the new reference, a
  // rejected one is counted. A comparison that is undefined (NaN) lets the fix pass.
  bool accept(int64_t timestamp, double longitude, double latitude);
  // Makes the fix the reference, unless the reference already has this timestamp.
  void mark_valid(int64_t timestamp, double longitude, double latitude);

  double threshold;
  std::unique_ptr<GpsData> lastValid;
  int rejected = 0;
};

// The row predicates of the filters.
namespace GpsFixRules {
// False when either text is empty; otherwise true unless type is "3" and status is "A".
bool is_eobs_outlier(std::string_view typeOfFix, std::string_view status);
// False when `manuallyMarkedValid` reads as true; otherwise true when any mark reads as true.
bool is_movebank_outlier(std::string_view manuallyMarkedValid, std::string_view manuallyMarkedOutlier,
                         std::string_view importMarkedOutlier, std::string_view algorithmMarkedOutlier);
// 0 for the Argos location classes "0", "1", "Z" and "B", 1 for any other text (empty included).
int argos_quality_threshold(std::string_view locationClass);
// ASCII lower case of the text is one of "1", "true", "t", "yes", "y".
bool parse_bool(std::string_view text);
// One of "NA", "na", "NULL", "", "-", "(-)" exactly.
bool is_missing_value(std::string_view text);
// Milliseconds above 0.
inline bool isValidTimestamp(int64_t millis) { return millis > 0; }

// std::stod of the text, read in the "C" locale whatever the process locale: leading
// white space is skipped and the longest number prefix is read. std::invalid_argument
// "stod" when there is none, std::out_of_range "stod" when it overflows.
double stod(std::string_view text);
// As std::stoi / std::stoll (base 10), locale-independent; "stoi" / "stoll" on failure.
int stoi(std::string_view text);
int64_t stoll(std::string_view text);
// Whether stod would accept the text.
bool tryStod(std::string_view text, double& value);
// A position a map can place: both numbers finite, the longitude within -180..180 and the
// latitude within -90..90. "inf", "nan", "1e308" or a UTM position far outside its zone read
// as numbers, but a track holding one lands off the map and poisons every distance.
inline bool isOnTheWorld(double longitude, double latitude) {
  return longitude >= -180.0 && longitude <= 180.0 && latitude >= -90.0 && latitude <= 90.0;
}
}  // namespace GpsFixRules

// Reads the GPS and radio-transmitter rows of one file. Made once per file after the header
// is bound; lives for that file's line loop.
class GpsFixReader {
 public:
  // The binding of a field id (the loader's 91 bindings); called only in the constructor,
  // which copies what it needs.
  using FieldLookup = std::function<const CsvField2&(FieldDefinition::Field_Id)>;

  enum class Outcome {
    Fix,               // a fix was appended with its heights and attributes
    RejectedQuality,   // outlier, type/status, satellite count or Argos class: counted
    RejectedSpeed,     // counted by the grouping's speed filter
    NoPosition,        // empty or "NA" / "NaN" coordinates: dropped and counted
    InvalidTimestamp,  // unreadable time: dropped and counted
  };

  // `utmAvailable` is the header trait: the position comes from the UTM columns.
  // `log` receives the warnings and traces of this road (standard error in the loader).
  GpsFixReader(const GpsFilterOptions& options, const FieldLookup& fields, bool utmAvailable,
               std::ostream& log);
  ~GpsFixReader();
  GpsFixReader(const GpsFixReader&) = delete;
  GpsFixReader& operator=(const GpsFixReader&) = delete;

  // A row of sensor type "gps". `rowCounter` is quoted in warnings; `decimalLocation` is the
  // file trait set once a Milsar GPS record was seen. Appends to the grouping's fix list and
  // attribute builder only when a fix results (no map entry is made otherwise). The reader
  // keeps pointers to the entries it made: `fixes` and `attributes` must be the same maps on
  // every call and keep their entries while the reader lives.
  // Throws std::invalid_argument for coordinates, UTM parts or satellite counts that are not
  // numbers, and std::logic_error for a raw read of a field bound to several columns.
  Outcome readGpsRow(const StringSplitter& splitter, const std::string& line, uint32_t rowCounter,
                     const std::string& groupingName, bool decimalLocation, GpsFixLists& fixes,
                     GpsEventsBuilders& attributes);

  // A row of sensor type "radio-transmitter": position and time without filters, heights only.
  // A row with a missing coordinate is dropped (NoPosition); other coordinates that are not
  // numbers throw std::invalid_argument.
  Outcome readRadioTransmitterRow(const StringSplitter& splitter, const std::string& line, uint32_t rowCounter,
                                  const std::string& groupingName, GpsFixLists& fixes,
                                  GpsEventsBuilders& attributes);

  // The height attributes of one fix: height (ellipsoid, else msl plus geoid undulation),
  // ground elevation and height above it.
  void add_height_sensors(GpsEventsBuilders& attributes, const std::string& groupingName, int64_t timestamp,
                          double latitude, double longitude, const StringSplitter& splitter,
                          const std::string& line);

  // Rows dropped by the quality filters ("count_quality_check_failed: ").
  int countQualityCheckFailed() const { return qualityCheckFailed_; }
  // Rows dropped for a time that could not be read ("count_invalid_timestamp: ").
  int countInvalidTimestamp() const { return invalidTimestamp_; }
  // Rows dropped for a missing coordinate (empty, "NA", "NaN", ...).
  int countNoPosition() const { return noPosition_; }
  const std::map<std::string, std::unique_ptr<SpeedFilter>>& speedFilters() const { return speedFilters_; }
  // Lines "count_outliers_speed-<grouping>:<rejected>", one per speed filter.
  void writeSpeedFilterSummary(std::ostream& out) const;

  // The Vectronic date lock of this file, shared with the Vectronic activity rows.
  VectronicTimestampLock& vectronicLock() { return vectronicLock_; }
  const VectronicTimestampLock& vectronicLock() const { return vectronicLock_; }

  // For folding the reader of the lines that follow this one's into this one: counts add up
  // and a voltage unit the other chose is taken over when this one has none yet.
  void absorb(const GpsFixReader& other);
  bool voltageChoiceAgrees(const GpsFixReader& other) const;

  bool isAwtFile() const { return awtFile_; }
  bool isArgosFile() const { return argosFile_; }

  // Internal to the road (GpsAttributes.h): a grouping's containers and attribute arrays.
  struct Grouping;

 private:
  struct Fields;
  class AttributeReader;

  // The grouping's containers (made when missing), resolved once per grouping.
  Grouping& grouping(const std::string& name, GpsFixLists& fixes, GpsEventsBuilders& attributes);
  void addHeights(Grouping& g, int64_t timestamp, double latitude, double longitude, const StringSplitter& splitter,
                  const std::string& line);
  void appendFix(Grouping& g, int64_t timestamp, double longitude, double latitude);

  int64_t readGpsTimestamp(const StringSplitter& splitter, const std::string& line, uint32_t rowCounter);
  bool readGpsPosition(const StringSplitter& splitter, const std::string& line, bool decimalLocation,
                       double& longitude, double& latitude);
  void readUtmPosition(const StringSplitter& splitter, const std::string& line, double& longitude,
                       double& latitude);
  std::string_view value(const CsvField2& field, const StringSplitter& splitter, const std::string& line,
                         std::string& scratch) const;
  std::string raw(const CsvField2& field, const StringSplitter& splitter, const std::string& line) const;

  GpsFilterOptions options_;
  std::unique_ptr<Fields> f_;
  std::unique_ptr<AttributeReader> attributes_;
  bool utmAvailable_;
  bool awtFile_;
  bool argosFile_;
  std::ostream& log_;
  VectronicTimestampLock vectronicLock_;
  std::map<std::string, std::unique_ptr<SpeedFilter>> speedFilters_;
  std::map<std::string, std::unique_ptr<Grouping>> groupings_;
  const GpsFixLists* groupingFixes_ = nullptr;
  const GpsEventsBuilders* groupingAttributes_ = nullptr;
  // The groupings of the latest rows, by the address of the name the caller passed (the
  // namer hands out the same string for every row of a grouping); a hit is checked against
  // the grouping's own key, so an address that came to hold another name only misses.
  struct RecentGrouping {
    const std::string* name = nullptr;
    const std::string* key = nullptr;  // in groupings_
    Grouping* grouping = nullptr;
  };
  static constexpr size_t kRecent = 16;
  RecentGrouping recent_[kRecent];
  size_t nextRecent_ = 0;
  std::string scratch_[4];  // for field texts read side by side
  int qualityCheckFailed_ = 0;
  int invalidTimestamp_ = 0;
  int noPosition_ = 0;
};
