#pragma once
// Vectronic's legacy Motion Data Monitor folders: CSV day files that name their day in the
// first line and carry only the time of day in their data lines. The files are taken in day
// order and the burst being collected runs on from one day into the next; a line after
// midnight is moved to the next day.
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "tagimport/VectronicConverter.h"

class MDMProcessor : public VectronicConverter {
 public:
  MDMProcessor(std::string folder, std::string tag, std::string individual);
  ~MDMProcessor() override;

  ConversionOutcome process_all(QFileDevice& output, double tolerance, int minSamples, int maxSamples,
                                double minFrequency, std::string extension, ILoaderProgress* progress) override;
  std::string noInputReason() const override;

  static void collect_files_rec(const QString& folder, std::vector<std::string>& out, const QString& extension);
  // The day a file's first line names (ms since 1970 UTC at its start), -1 when none.
  static int64_t dayOfFile(const std::string& path);
  // Reads lines 1 and 2 of an open stream: the separator, the metadata and the column names.
  void read_header(std::istream& in, char entrySeparator);
  // `path` names the file in the refusal of a sample value.
  void process_file(const std::string& dayText, std::istream& in, BurstFormatter& formatter, BurstSegmenter& segmenter,
                    const std::string& axes, const std::string& path);

  std::map<std::string, std::string> metadata;
  std::vector<std::string> columns;
  char separator = ',';

 private:
  std::string folder_;
  TagMeta meta_;
};
