#pragma once
// Reading the lines of a large study file on several threads: one thread reads the file in
// blocks cut at line ends and numbers their lines, worker threads run a line loop over each
// block, and the calling thread folds the blocks' results into its own loop in file order,
// making the progress and cancel calls the whole-file loop would make, line by line. A block
// whose lines were read under other conditions than the loop has at its start (a row changed
// a file trait, a value failed, ...) is not folded in: from its first line on, the calling
// thread reads the rest of the file itself, so every result and failure is the one reading
// the file in one pass gives.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "loading/MbstudyLineLoop.h"

class CsvReaderCommon;
class ILoaderProgress;

// Passes the loop's events on to the progress interface and the trace, as the loader always did.
class ProgressLineEvents : public MbstudyLineEvents {
 public:
  ProgressLineEvents(ILoaderProgress& progress, int64_t fileSize, std::ostream& log)
      : progress_(progress), fileSize_(fileSize), log_(log) {}
  bool cancelled() override;
  void rowMark(uint32_t rowCounter, int64_t filePos, uint32_t gpsRows, uint64_t samples, uint32_t accRows) override;
  void skipped(bool emptyType, uint32_t skippedBefore) override;
  // Only the progress text of rowMark.
  void progressText(int64_t filePos);
  // Only the trace of rowMark.
  void rowTrace(uint32_t rowCounter, uint32_t gpsRows, uint64_t samples, uint32_t accRows);

 private:
  ILoaderProgress& progress_;
  int64_t fileSize_;
  std::ostream& log_;
};

struct MbstudyChunkOptions {
  int threads = 1;                       // worker threads; below 2 the file is read in one pass
  int64_t chunkBytes = 1024 * 1024;  // bytes per block (rounded up to the next line end)
};

// Whether the header allows reading in blocks at all: rules whose state runs from row to row
// across the file (speed filter, Vectronic date lock, burst labels, raw magnetometer and
// quaternion rows) keep the file in one pass.
bool chunkedReadPossible(const MbstudyLineSetup& setup, const MbstudyLineLoop& loop);

// Reads all lines of `reader` (positioned at its first line) into `loop`. True when cancelled.
// The threads have ended when it returns or throws.
bool readLinesInChunks(MbstudyLineLoop& loop, CsvReaderCommon& reader, ILoaderProgress& progress,
                       const MbstudyChunkOptions& options);
