#pragma once
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/IBurstDataProvider.h"
#include "tabular/CsvField.h"

class ICsvReader;
class StringSplitter;
struct PrefetchChunk;
struct PrefetchQueue;

// A burst that was indexed while loading but can no longer be read back from its file (the
// file vanished, was truncated or changed). Views and calculations catch it at their boundary
// and show the message; it never ends the process.
class BurstReadException : public std::runtime_error {
 public:
  explicit BurstReadException(const std::string& what);
  ~BurstReadException() override;
};

// Common part of the providers that re-read e-obs burst rows from a Movebank-style CSV file.
// During loading only index entries with the row's file position are kept; a burst's samples
// are parsed again when first asked for and cached for the provider's life.
//
// The providers of one file share the reader that loaded it (and with it the open file and
// its position), so they also share one mutex: reads may come from a job thread while the
// GUI thread paints.
class CsvBurstDataProviderBase : public IBurstDataProvider {
 public:
  ~CsvBurstDataProviderBase() override;
  const BurstData* getBurstData(const BurstIndexEntry& entry) override;

  // Follows burst spaces that move their bursts in time: a burst is stamped with the start
  // time of the index entry that asks for it.
  void shiftTimestamps(int64_t deltaMs) override;

  // Reads the rows of the bursts not cached yet in file order, one pass through the file,
  // and parses them side by side on worker threads; the file and the cache are touched only
  // by the calling thread, under the providers' mutex. A row that fails is left out: asked
  // for later, it fails with the same message as without the read-ahead.
  void prefetchBurstData(const std::vector<const BurstIndexEntry*>& entries) override;

  // Number of bursts read from the file so far (each is read at most once).
  size_t numCachedBursts() const;

 protected:
  CsvBurstDataProviderBase(std::shared_ptr<ICsvReader> reader, std::shared_ptr<std::mutex> readerMutex,
                           const char* name);
  // Parses the current line of the reader; implemented by each sensor's provider.
  virtual std::unique_ptr<BurstData> parseCurrent(const std::string& line,
                                                  const StringSplitter& splitter) const = 0;

 private:
  // The burst of a row read for `entry`, checked against the entry and stamped with its
  // start time. Throws BurstReadException naming the burst and what went wrong.
  std::unique_ptr<BurstData> parseChecked(const BurstIndexEntry& entry, const std::string& line,
                                          const StringSplitter& splitter, bool shifted) const;
  std::string describe(const BurstIndexEntry& entry) const;
  // The two ways of reading rows ahead (sorted by file position) for the parsing threads:
  // raw blocks of the file, cut into lines by them, where the reader can; else line by line.
  // The first returns how many rows it dealt with.
  size_t readAheadInBlocks(const std::vector<const BurstIndexEntry*>& todo, std::deque<PrefetchChunk>& chunks,
                           PrefetchQueue& queue);
  void readAheadByLines(const std::vector<const BurstIndexEntry*>& todo, size_t next,
                        std::deque<PrefetchChunk>& chunks, PrefetchQueue& queue);
  // Parses the rows of the chunks the queue hands out until it is closed and empty.
  void parseRowsAhead(PrefetchQueue& queue, const StringSplitter& prototype, bool shifted, bool severalColumns,
                      int64_t maxLineLength) const;

  std::shared_ptr<ICsvReader> reader_;
  std::shared_ptr<std::mutex> mutex_;
  const char* name_;
  bool shifted_ = false;
  std::map<int, std::unique_ptr<BurstData>> cache_;
};

// A provider of one sensor's rows: the cells it reads (FieldsT) and the function that turns
// a row into a burst (Parse, which returns null for a row that holds no burst).
template <class FieldsT,
          std::unique_ptr<BurstData> (*Parse)(const std::string&, const StringSplitter&, const FieldsT&)>
class CsvBurstDataProviderOf : public CsvBurstDataProviderBase {
 public:
  using Fields = FieldsT;

  // The burst of one already split row, as the provider reads it back later.
  static std::unique_ptr<const BurstData> parse_burst_data(const std::string& line, const StringSplitter& splitter,
                                                           const Fields& fields) {
    return Parse(line, splitter, fields);
  }

 protected:
  CsvBurstDataProviderOf(std::shared_ptr<ICsvReader> reader, Fields fields, std::shared_ptr<std::mutex> readerMutex,
                         const char* name)
      : CsvBurstDataProviderBase(std::move(reader), std::move(readerMutex), name), fields_(std::move(fields)) {}

  std::unique_ptr<BurstData> parseCurrent(const std::string& line, const StringSplitter& splitter) const override {
    return Parse(line, splitter, fields_);
  }

 private:
  Fields fields_;
};

// The cells of each sensor's e-obs burst rows.
struct EobsAccFields {
  CsvField2 acceleration_axes;
  CsvField2 acceleration_sampling_frequency_per_axis;
  CsvField2 accelerations_raw;
  CsvField2 accelerations_start_timestamp;
  CsvField2 timestamp;
};
struct EobsEcgFields {
  CsvField2 ecg_sampling_frequency;
  CsvField2 ecg_raw;
  CsvField2 accelerations_start_timestamp;
};
struct EobsMagneticFields {
  CsvField2 magnetic_field_sampling_frequency_per_axis;
  CsvField2 magnetic_field_raw;
  CsvField2 accelerations_start_timestamp;
};
struct EobsQuatFields {
  CsvField2 quat_sampling_frequency_per_axis;
  CsvField2 quat_raw;
  CsvField2 accelerations_start_timestamp;
};

// The row parsers of the providers below.
namespace eobsburst {
std::unique_ptr<BurstData> parseAcc(const std::string& line, const StringSplitter& splitter, const EobsAccFields& f);
std::unique_ptr<BurstData> parseEcg(const std::string& line, const StringSplitter& splitter, const EobsEcgFields& f);
std::unique_ptr<BurstData> parseMag(const std::string& line, const StringSplitter& splitter,
                                    const EobsMagneticFields& f);
std::unique_ptr<BurstData> parseQuat(const std::string& line, const StringSplitter& splitter, const EobsQuatFields& f);
}  // namespace eobsburst

// e-obs acceleration burst rows: axes text, frequency per axis and the interleaved samples.
// parse_burst_data: null when the axes text names none of X, Y, Z. Throws
// std::invalid_argument "stod" (frequency), std::logic_error "no number" or "not enough
// samples" (sample cell).
class BurstDataProviderAcc : public CsvBurstDataProviderOf<EobsAccFields, &eobsburst::parseAcc> {
 public:
  // readerMutex: the lock shared by every provider of the same reader; null makes one.
  BurstDataProviderAcc(std::shared_ptr<ICsvReader> reader, Fields fields,
                       std::shared_ptr<std::mutex> readerMutex = nullptr);
  ~BurstDataProviderAcc() override;
};

// e-obs ECG burst rows: one component. parse_burst_data is never null; an empty sample cell
// gives a burst of 0 samples.
class BurstDataProviderEcg : public CsvBurstDataProviderOf<EobsEcgFields, &eobsburst::parseEcg> {
 public:
  BurstDataProviderEcg(std::shared_ptr<ICsvReader> reader, Fields fields,
                       std::shared_ptr<std::mutex> readerMutex = nullptr);
  ~BurstDataProviderEcg() override;
};

// e-obs magnetometer burst rows: X, Y, Z in turn, scaled from -512..512 onto 0..4096.
// parse_burst_data: null when the frequency or the sample cell is empty.
class BurstDataProviderMagnetic : public CsvBurstDataProviderOf<EobsMagneticFields, &eobsburst::parseMag> {
 public:
  BurstDataProviderMagnetic(std::shared_ptr<ICsvReader> reader, Fields fields,
                            std::shared_ptr<std::mutex> readerMutex = nullptr);
  ~BurstDataProviderMagnetic() override;
};

// e-obs orientation rows: groups of w, x, y, z; w scaled by 1/32768, the vector part
// normalised so that the quaternion has unit length. parse_burst_data: null when the
// frequency or the sample cell is empty.
class BurstDataProviderQuat : public CsvBurstDataProviderOf<EobsQuatFields, &eobsburst::parseQuat> {
 public:
  BurstDataProviderQuat(std::shared_ptr<ICsvReader> reader, Fields fields,
                        std::shared_ptr<std::mutex> readerMutex = nullptr);
  ~BurstDataProviderQuat() override;
};
