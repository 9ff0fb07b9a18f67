#pragma once
// The line loop of a Movebank-style CSV study file, as an object that holds everything the
// rows leave behind. The loader runs one over the whole file, or one per chunk of lines on its
// worker threads and then folds the chunks into the first in file order.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "loading/EobsBurstRows.h"
#include "loading/GpsEventsBuilder.h"
#include "loading/GpsFixReader.h"
#include "loading/GroupingsSensorTypes.h"
#include "loading/LineWiseSampleRows.h"

class ICsvReader;
class StringSplitter;

// Which columns held a value in the rows of each sensor type: one bit per header column, so a
// row costs one pass over its field positions and no string work.
class ColumnRecord {
 public:
  explicit ColumnRecord(size_t numColumns) : words_((numColumns + 63) / 64), numColumns_(numColumns) {}

  void add(const std::string& sensorType, const StringSplitter& splitter);
  // The columns another record saw are seen by this one too.
  void absorb(const ColumnRecord& other);
  std::map<std::string, std::vector<std::string>> names(const ICsvReader& reader) const;

 private:
  size_t words_;
  size_t numColumns_;
  std::map<std::string, std::vector<uint64_t>> bits_;
  std::vector<uint64_t>* current_ = nullptr;
  std::string currentType_;
  std::vector<uint32_t> unseen_;  // columns the current type's rows left empty so far
};

// What the line loop tells the world besides its collections: cancellation, the progress
// mark every 10000 rows and the limited trace of skipped rows. The whole-file loop passes them
// straight on; a chunk's loop records them for the moment its chunk is folded in.
class MbstudyLineEvents {
 public:
  virtual ~MbstudyLineEvents();
  // Asked once per line, before the line is handled.
  virtual bool cancelled() = 0;
  // A row whose counter is a multiple of 10000 ended; counts as far as this loop knows them.
  virtual void rowMark(uint32_t rowCounter, int64_t filePos, uint32_t gpsRows, uint64_t samples,
                       uint32_t accRows) = 0;
  // A skipped row (empty or "sigfox-geolocation" sensor type); `skippedBefore` counts the
  // earlier ones this loop skipped.
  virtual void skipped(bool emptyType, uint32_t skippedBefore) = 0;
  // Called after each handled row with the file traits: false stops the loop (a chunk stops
  // once a row changed what the chunk was read under).
  virtual bool traitsStillHold(const MbstudyFileTraits&, bool endRow) { (void)endRow; return true; }
};

// The per-file settings every loop of one file shares (read only while loops run).
struct MbstudyLineSetup {
  MbstudyFieldLookup lookup;
  GpsFilterOptions gpsOptions;
  MbstudyFileTraits traits;  // as the header left them
  std::string defaultSensorType;
  std::string onlySensorType;
  size_t numColumns = 0;
};

class MbstudyLineLoop {
 public:
  MbstudyLineLoop(const MbstudyLineSetup& setup, std::ostream& log);
  MbstudyLineLoop(const MbstudyLineLoop&) = delete;
  MbstudyLineLoop& operator=(const MbstudyLineLoop&) = delete;

  // Handles the reader's lines until it has no more or `events` cancels. True when cancelled.
  // Exceptions of the row steps pass through.
  bool run(ICsvReader& reader, MbstudyLineEvents& events);

  // Folds a loop that read the lines right after this one's into this one, as if this loop
  // had read them itself. Call only when `canAbsorb` said yes. `chunk` is left empty.
  void absorb(MbstudyLineLoop& chunk);
  // Whether absorbing gives exactly what reading on would have given: the chunk was read
  // under the traits this loop still has, its attribute columns line up with its fixes, and
  // the file-wide choices both made agree.
  bool canAbsorb(const MbstudyLineLoop& chunk) const;
  // Whether every grouping's attribute columns hold one entry per fix (no padding pending).
  bool columnsMatchFixes() const;

  const MbstudyLineSetup& setup;
  std::ostream& log;
  MbstudyFileTraits traits;
  bool endRow = false;
  MbstudyRowCounters counters;
  int64_t lineNo = 0;
  uint32_t rowCounter = 0;
  int64_t linesAbsorbed = 0;  // lines that came in through absorb

  EobsBurstRows eobs;
  GpsFixReader gps;
  LineWiseSampleRows lineWise;
  GroupingNamer namer;
  SensorTypeRules rules;
  ColumnRecord columns;

  // What the rows leave for the assembly.
  GpsFixLists fixes;
  GpsEventsBuilders fixAttributes;
  EobsBurstCollections bursts;

  // The attribute columns of absorbed loops, kept as they are (copying them once more would
  // cost as much as reading them); the assembly joins them. Rows this loop reads itself go
  // to fixAttributes, after flattenAbsorbed().
  struct AbsorbedColumns {
    GpsEventsBuilders builders;                // by grouping
    std::map<std::string, size_t> fixCounts;  // the block's fixes of each grouping
    // The speed of a grouping's first fix in the block, which needs the fix before it.
    std::map<std::string, std::pair<bool, double>> firstSpeed;
  };
  std::vector<AbsorbedColumns> absorbed;
  // Moves the absorbed columns into fixAttributes, entry by entry, as reading the rows one by
  // one would have filled them.
  void flattenAbsorbed();

 private:
  std::string sensorType_;
};

// Whether two sets of file traits are the same.
bool sameTraits(const MbstudyFileTraits& a, const MbstudyFileTraits& b);
