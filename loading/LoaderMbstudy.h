#pragma once
// The loader state of one study load request and the reader of Movebank-style CSV study files.
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loading/mbstudy.h"

class ICsvReader;
class ILoaderProgress;
class LoaderMbstudyParameters;

// A row whose sensor type is none of the known ones while no file trait explains it. Carries no
// text: the type and the line have gone to standard error; the load request makes a warning.
class LoaderUnknownSensorType : public std::exception {
 public:
  LoaderUnknownSensorType() = default;
  ~LoaderUnknownSensorType() override;
  const char* what() const noexcept override;
};

// Filled by one load operation per input file on the request's worker thread, then moved into
// an mbstudy. A file that fails or is cancelled adds nothing: its spaces are assembled apart
// and only stored once the whole file has been read and assembled; spaces of earlier files
// stay (the request discards the whole loader on any failure).
class LoaderMbstudy {
 public:
  LoaderMbstudy();
  ~LoaderMbstudy();
  LoaderMbstudy(const LoaderMbstudy&) = delete;
  LoaderMbstudy& operator=(const LoaderMbstudy&) = delete;

  // Which CSV reader createCsvReader makes: 0 CsvReader, 1 CsvReaderStdCFileStream.
  int csvReaderImpl = 0;
  // Threads that read the lines of a large study file: 0 as many as the process has cores,
  // 1 one pass on the calling thread. The result is the same either way.
  int readerThreads = 0;
  // Bytes of the blocks of lines the threads take one at a time.
  int64_t chunkBytes = 1024 * 1024;
  // Every space and annotation set read so far, keyed by grouping name.
  StudyMaps maps;

  // "NA", "na", "NULL", "", "-", "(-)".
  static const std::vector<std::string> MISSING_VALUES;
  // "1", "true", "t", "yes", "y".
  static const std::vector<std::string> TRUE_VALUES;
  // Exactly one of MISSING_VALUES (case and blanks count).
  static bool is_missing_value(std::string_view text);
  // The ASCII lower case of the text is one of TRUE_VALUES.
  static bool parse_bool(std::string_view text);
  // Above 0: a failed parse (-1) and the epoch itself are invalid.
  static bool isValidTimestamp(int64_t millis) { return millis > 0; }

  // Opens the file and reads its header. std::invalid_argument "unknown csv reader
  // implementation" for another csvReaderImpl; the reader's LoaderFileAccessException and
  // LoaderWrongHeaderException pass through.
  std::shared_ptr<ICsvReader> createCsvReader(const std::string& fileName);

  // Reads one Movebank-style CSV study file and adds its spaces to the maps.
  // defaultSensorType: the type of rows no column decides; onlySensorType: when not empty,
  // rows of other types are kept out of the sensor branches.
  // Throws LoaderCancelledException (nothing of the file kept), LoaderUnknownSensorType,
  // std::logic_error for duplicate groupings, and std::exception for malformed values.
  void loadMbStudy(const LoaderMbstudyParameters& parameters, const std::string& fileName,
                   ILoaderProgress& progress, std::string defaultSensorType, std::string onlySensorType);

  // What the last loadMbStudy call counted (also traced as its summary).
  struct Summary {
    uint32_t gpsRows = 0;  // GPS and radio-transmitter rows
    uint32_t argosRows = 0;
    uint32_t accRows = 0;
    uint64_t totalSamples = 0;  // samples of all e-obs burst rows
    uint32_t ecgRows = 0;
    uint32_t magRows = 0;
    uint32_t quatRows = 0;
    uint32_t restrictedRows = 0;
    uint32_t skippedRows = 0;
    int qualityCheckFailed = 0;
    int invalidTimestampRows = 0;  // GPS and radio rows dropped for a time that cannot be read
    int noPositionRows = 0;        // GPS and radio rows dropped for a missing coordinate
    int speedFilteredRows = 0;     // fixes the speed filter refused
    // Header warnings ("'timestamp' not found", twin column names, ...), in file order.
    std::vector<std::string> headerWarnings;
    uint32_t rows = 0;   // rows handled
    int64_t lines = 0;   // lines read after the header
    int64_t linesInBlocks = 0;  // of them, lines read in blocks on the reader threads
    // For each sensor type, the header names of the columns that held a value in its rows.
    std::map<std::string, std::vector<std::string>> columnsBySensorType;
  };
  const Summary& lastSummary() const { return summary_; }
  // What the last GPX or OpenCollar JSON file held: its track points and waypoints (GPS and
  // sensor entries), and of them those left out for a position that is not a number or not on
  // the world.
  struct PositionFileCounts {
    int64_t points = 0;
    int64_t noPosition = 0;
  };
  PositionFileCounts lastPositionFile;
  // The file's line number at which the last loadMbStudy call failed (header line 1); -1 when
  // it did not fail in a line or the number is not known.
  int64_t failedLine() const { return failedLine_; }

 private:
  Summary summary_;
  int64_t failedLine_ = -1;
};
