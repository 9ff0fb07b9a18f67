#pragma once
// Vectronic Inventa CSV exports: one collar per file, files split by day, month, year or
// spreadsheet limits and spread over sub-folders. The files are ordered by their first record
// and their samples cut into bursts (BurstSegmenter).
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tagimport/VectronicConverter.h"

struct FileSpecs {
  std::string path;
  int64_t first_timestamp = -1;
  std::string sensor_range;
  std::string collar;
  int iso_column = 0;
  int x_column = 1;
  int y_column = 2;
  int z_column = 3;
  char separator = ',';
};

class InventaProcessor : public VectronicConverter {
 public:
  InventaProcessor(std::string folder, std::string collarKey, std::string sensorRangeKey);
  ~InventaProcessor() override;

  ConversionOutcome process_all(QFileDevice& output, double tolerance, int minSamples, int maxSamples,
                                double minFrequency, std::string extension, ILoaderProgress* progress) override;
  std::string noInputReason() const override;

  // Every usable file below the folder by the time of its first record; of two files with
  // the same first time, the one found first in the walk.
  std::map<int64_t, FileSpecs> sorted_records(const std::string& extension);

  // Appends the UTF-8 paths of the files below folder whose names end with extension, in name
  // order (case ignored), depth first. Links are not followed.
  static void collect_files_rec(const QString& folder, std::vector<std::string>& out, const QString& extension);
  // Throws std::logic_error "cannot read from file: <path>".
  static FileSpecs read_specs(const std::string& path, const std::string& collarKey, const std::string& rangeKey);
  // The time before the first "Z" read as a date and time; -1 when unreadable.
  static int64_t iso_timestamp_to_millis(std::string_view text);

  // Converts one file; the open burst at its end is closed by the rules.
  void process_file(const FileSpecs& specs, BurstFormatter& formatter, BurstSegmenter& segmenter,
                    const std::string& axes);

 private:
  std::string folder_;
  std::string collarKey_;
  std::string sensorRangeKey_;
};
