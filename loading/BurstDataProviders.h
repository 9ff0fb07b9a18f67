#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/IBurstDataProvider.h"
#include "tabular/CsvField.h"

class ICsvReader;
class StringSplitter;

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

  // Number of bursts read from the file so far (each is read at most once).
  size_t numCachedBursts() const;

 protected:
  CsvBurstDataProviderBase(std::shared_ptr<ICsvReader> reader, std::shared_ptr<std::mutex> readerMutex,
                           const char* name);
  // Parses the current line of the reader; implemented by each sensor's provider.
  virtual std::unique_ptr<BurstData> parseCurrent(const std::string& line,
                                                  const StringSplitter& splitter) const = 0;

 private:
  std::shared_ptr<ICsvReader> reader_;
  std::shared_ptr<std::mutex> mutex_;
  const char* name_;
  bool shifted_ = false;
  std::map<int, std::unique_ptr<BurstData>> cache_;
};

// e-obs acceleration burst rows: axes text, frequency per axis and the interleaved samples.
class BurstDataProviderAcc : public CsvBurstDataProviderBase {
 public:
  struct Fields {
    CsvField2 acceleration_axes;
    CsvField2 acceleration_sampling_frequency_per_axis;
    CsvField2 accelerations_raw;
    CsvField2 accelerations_start_timestamp;
    CsvField2 timestamp;
  };
  // readerMutex: the lock shared by every provider of the same reader; null makes one.
  BurstDataProviderAcc(std::shared_ptr<ICsvReader> reader, Fields fields,
                       std::shared_ptr<std::mutex> readerMutex = nullptr);
  ~BurstDataProviderAcc() override;

  // The burst of one already split row; null when the axes text names none of X, Y, Z.
  // Throws std::invalid_argument "stod" (frequency), std::logic_error "no number" or
  // "not enough samples" (sample cell).
  static std::unique_ptr<const BurstData> parse_burst_data(const std::string& line, const StringSplitter& splitter,
                                                           const Fields& fields);

 protected:
  std::unique_ptr<BurstData> parseCurrent(const std::string& line, const StringSplitter& splitter) const override;

 private:
  Fields fields_;
};

// e-obs ECG burst rows: one component.
class BurstDataProviderEcg : public CsvBurstDataProviderBase {
 public:
  struct Fields {
    CsvField2 ecg_sampling_frequency;
    CsvField2 ecg_raw;
    CsvField2 accelerations_start_timestamp;
  };
  BurstDataProviderEcg(std::shared_ptr<ICsvReader> reader, Fields fields,
                       std::shared_ptr<std::mutex> readerMutex = nullptr);
  ~BurstDataProviderEcg() override;

  // Never null; an empty sample cell gives a burst of 0 samples.
  static std::unique_ptr<const BurstData> parse_burst_data(const std::string& line, const StringSplitter& splitter,
                                                           const Fields& fields);

 protected:
  std::unique_ptr<BurstData> parseCurrent(const std::string& line, const StringSplitter& splitter) const override;

 private:
  Fields fields_;
};

// e-obs magnetometer burst rows: X, Y, Z in turn, scaled from -512..512 onto 0..4096.
class BurstDataProviderMagnetic : public CsvBurstDataProviderBase {
 public:
  struct Fields {
    CsvField2 magnetic_field_sampling_frequency_per_axis;
    CsvField2 magnetic_field_raw;
    CsvField2 accelerations_start_timestamp;
  };
  BurstDataProviderMagnetic(std::shared_ptr<ICsvReader> reader, Fields fields,
                            std::shared_ptr<std::mutex> readerMutex = nullptr);
  ~BurstDataProviderMagnetic() override;

  // Null when the frequency or the sample cell is empty.
  static std::unique_ptr<const BurstData> parse_burst_data(const std::string& line, const StringSplitter& splitter,
                                                           const Fields& fields);

 protected:
  std::unique_ptr<BurstData> parseCurrent(const std::string& line, const StringSplitter& splitter) const override;

 private:
  Fields fields_;
};

// e-obs orientation rows: groups of w, x, y, z; w scaled by 1/32768, the vector part
// normalised so that the quaternion has unit length.
class BurstDataProviderQuat : public CsvBurstDataProviderBase {
 public:
  struct Fields {
    CsvField2 quat_sampling_frequency_per_axis;
    CsvField2 quat_raw;
    CsvField2 accelerations_start_timestamp;
  };
  BurstDataProviderQuat(std::shared_ptr<ICsvReader> reader, Fields fields,
                        std::shared_ptr<std::mutex> readerMutex = nullptr);
  ~BurstDataProviderQuat() override;

  // Null when the frequency or the sample cell is empty.
  static std::unique_ptr<const BurstData> parse_burst_data(const std::string& line, const StringSplitter& splitter,
                                                           const Fields& fields);

 protected:
  std::unique_ptr<BurstData> parseCurrent(const std::string& line, const StringSplitter& splitter) const override;

 private:
  Fields fields_;
};
