#pragma once
// e-obs burst rows of a Movebank-style CSV study (one burst of samples in one cell):
// acceleration, ECG, magnetic field and quaternion rows become index entries that remember the
// row's file position; acceleration labels become annotations; accessory rows become the
// "_ams" track of their grouping.
#include <cstdint>
#include <ios>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "annotation/BurstSpaceAnnotations.h"
#include "loading/BurstDataProviders.h"
#include "loading/GpsEventsBuilder.h"
#include "loading/GpsFixReader.h"
#include "loading/GroupingsSensorTypes.h"
#include "model/BurstIndexEntry.h"

class StringSplitter;

// What the e-obs and accessory rows of one file leave for the assembly, by grouping name.
struct EobsBurstCollections {
  std::map<std::string, std::vector<BurstIndexEntry>> acc;
  std::map<std::string, std::vector<BurstIndexEntry>> ecg;
  std::map<std::string, std::vector<BurstIndexEntry>> mag;
  std::map<std::string, std::vector<BurstIndexEntry>> quat;
  GpsEventsBuilders ecgAttributes;  // the temperature of each ECG burst
  std::map<std::string, BurstSpaceAnnotationsBuilder> annotations;
};

class EobsBurstRows {
 public:
  enum class Kind { Acc, Ecg, Mag, Quat };

  explicit EobsBurstRows(const MbstudyFieldLookup& fields);

  // The column sets of the row parsers; copied into the providers after the line loop.
  const BurstDataProviderAcc::Fields& accFields() const { return acc_; }
  const BurstDataProviderEcg::Fields& ecgFields() const { return ecg_; }
  const BurstDataProviderMagnetic::Fields& magFields() const { return mag_; }
  const BurstDataProviderQuat::Fields& quatFields() const { return quat_; }

  // Acceleration rows are only read when the axes, frequency and raw-data columns exist.
  bool accColumnsPresent() const { return accColumnsPresent_; }

  // Parses one burst row and keeps its index entry (samples are dropped and read again on
  // demand). Acceleration rows also carry their label, ECG rows their temperature.
  // The parsers' exceptions end the load.
  void addBurstRow(Kind kind, std::streampos filePos, const StringSplitter& splitter, const std::string& line,
                   const std::string& groupingName, EobsBurstCollections& out, std::ostream& log);

  // An accessory row: a fix at 0/0 with depth, external temperature and light level for the
  // grouping's "_ams" track. Without a timestamp column or text it adds nothing.
  void addAccessoryRow(const StringSplitter& splitter, const std::string& line, const std::string& groupingName,
                       GpsFixLists& fixes, GpsEventsBuilders& attributes);

  // Burst number of the next entry (shared by the four kinds, from 0 per file).
  uint32_t burstNo() const { return burstNo_; }
  // Samples of all e-obs bursts of the file.
  uint64_t totalSamples() const { return totalSamples_; }
  // Counts the bursts and samples of another reader's rows (that follow this one's) as own.
  void absorb(const EobsBurstRows& other) {
    burstNo_ += other.burstNo_;
    totalSamples_ += other.totalSamples_;
  }

 private:
  void addLabel(const BurstData& burst, const StringSplitter& splitter, const std::string& line,
                const std::string& groupingName, EobsBurstCollections& out, std::ostream& log);

  BurstDataProviderAcc::Fields acc_;
  BurstDataProviderEcg::Fields ecg_;
  BurstDataProviderMagnetic::Fields mag_;
  BurstDataProviderQuat::Fields quat_;
  CsvField2 label_;
  CsvField2 temperature_;
  CsvField2 timestamp_;
  CsvField2 depth_, externalTemperature_, lightLevel_;
  bool accColumnsPresent_ = false;
  uint32_t burstNo_ = 0;
  uint64_t totalSamples_ = 0;
};
