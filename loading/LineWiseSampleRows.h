#pragma once
// The one-sample-per-row data of Movebank-style CSV files from other tag makers (TechnoSmart,
// Ornitela, Milsar, Vectronic activity, IMU loggers without a tag, raw magnetometer and
// quaternion columns): after its sensor-type branch every row passes through a chain that
// collects these samples per grouping into burst builders, per-sample attributes and the
// positions of TechnoSmart events. After the last row the study assembly turns them into
// burst and event spaces.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loading/GpsEventsBuilder.h"
#include "loading/GroupingsSensorTypes.h"
#include "loading/LineWiseBurstBuilders.h"
#include "model/GpsData.h"

class StringSplitter;
class VectronicTimestampLock;

// The GPS positions of TechnoSmart rows with their height, speed, satellite count and hdop,
// one entry per position change.
class TechnoSmartEventBuilder {
 public:
  // Appends the event unless it repeats the last one exactly (position and all four values).
  // Returns whether it was appended.
  bool add(int64_t timestamp, double longitude, double latitude, double height, double speed, double satellites,
           double hdop, std::ostream& log);

  std::vector<std::unique_ptr<GpsData>> fixes;
  std::vector<double> heights;
  std::vector<double> speeds;
  std::vector<double> satellites;
  std::vector<double> hdops;
};

// Everything the chain collects in one file, keyed by grouping name.
struct LineWiseCollections {
  template <typename B>
  using ByGrouping = std::map<std::string, B>;

  ByGrouping<TechnoSmartEventBuilder> technoSmartEvents;
  ByGrouping<TechnoSmartBurstBuilder> technoSmartAcc;
  ByGrouping<TechnoSmartBurstBuilder> technoSmartMag;
  ByGrouping<OrnitelaBurstBuilder> ornitelaAcc;
  ByGrouping<Ornitela2023BurstBuilder> eventBasedAcc;
  ByGrouping<Ornitela2023BurstBuilder> eventBasedMag;
  ByGrouping<MilsarBurstBuilder> milsarAcc;
  ByGrouping<MilsarBurstBuilder> milsarMag;
  ByGrouping<MilsarBurstBuilder> milsarGyro;
  ByGrouping<LineWiseDataBurstBuilder> rawMag;
  ByGrouping<LineWiseDataBurstBuilder> rawQuat;
  ByGrouping<VectronicACTBurstBuilder> activity;
  ByGrouping<NotATagBurstBuilder> imuAcc;
  ByGrouping<NotATagBurstBuilder> imuGyro;
  ByGrouping<NotATagBurstBuilder> imuMag;
  // Per-sample attributes of TechnoSmart acceleration lines and of Vectronic activity rows.
  GpsEventsBuilders lineAccAttributes;
  GpsEventsBuilders activityAttributes;
};

// The row chain of one file. Made after the header is bound; lives for the file's line loop.
class LineWiseSampleRows {
 public:
  // `vectronicLock` is the file's Vectronic date lock, shared with the GPS rows. Warnings and
  // traces go to `log`.
  LineWiseSampleRows(const MbstudyFieldLookup& fields, VectronicTimestampLock& vectronicLock, std::ostream& log);
  ~LineWiseSampleRows();
  LineWiseSampleRows(const LineWiseSampleRows&) = delete;
  LineWiseSampleRows& operator=(const LineWiseSampleRows&) = delete;

  // One row, after its sensor-type branch. `endRow` is the event-based Ornitela end-row flag of
  // this row; `rowCounter` is quoted in warnings, `lineNo` in the Ornitela trace.
  // Throws std::invalid_argument for a value that is not a number where a number is read, and
  // std::logic_error for a raw read of a field bound to several columns.
  void addRow(const StringSplitter& splitter, const std::string& line, const std::string& grouping,
              const MbstudyFileTraits& traits, bool endRow, uint32_t rowCounter, int64_t lineNo);

  // TechnoSmart event rows dropped for fewer than 3 satellites (the file's quality count).
  int qualityCheckFailed() const { return qualityCheckFailed_; }

  LineWiseCollections collections;

 private:
  struct Fields;

  void technoSmartEvent(const StringSplitter& splitter, const std::string& line, const std::string& grouping);
  void technoSmartAccLine(const StringSplitter& splitter, const std::string& line, const std::string& grouping,
                          bool msEpoch, uint32_t rowCounter);
  void ornitela(const StringSplitter& splitter, const std::string& line, const std::string& grouping,
                uint32_t rowCounter, int64_t lineNo);
  int64_t technoSmartTimestamp(const StringSplitter& splitter, const std::string& line);
  int64_t plainTimestamp(const StringSplitter& splitter, const std::string& line);

  std::unique_ptr<Fields> f_;
  VectronicTimestampLock& vectronicLock_;
  std::ostream& log_;
  int qualityCheckFailed_ = 0;
  // Scratch values of one raw magnetometer or quaternion row.
  std::vector<double> scratch3_;
  std::vector<double> scratch4_;
};
