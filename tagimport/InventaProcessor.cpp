/*
 * Finds the Inventa CSV files below a folder, reads each file's separator, collar, sensor range,
 * column positions and first time from its first three lines, and converts the files in order of
 * that first time. process_all writes the header and gets the ordered files from sorted_records,
 * which uses collect_files_rec and then read_specs. It hands each file to process_file, which
 * feeds the shared BurstSegmenter line by line and closes the open burst at the end of that file.
 * The segmenter's last time carries into the next file, so a later file's samples that lie before
 * it are dropped as overlaps.
 */
#include "tagimport/InventaProcessor.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <fstream>
#include <iostream>
#include <stdexcept>

#include "loading/ILoaderProgress.h"
#include "model/Timestamp.h"
#include "model/utils.h"

namespace {

// The first of comma, semicolon and tab found in the line wins, in that order, so a line holding
// both a comma and a semicolon is split at commas; a line with none of them falls back to comma.
char guessSeparator(const std::string& line) {
  if (line.find(',') != std::string::npos) return ',';
  if (line.find(';') != std::string::npos) return ';';
  if (line.find('\t') != std::string::npos) return '\t';
  return ',';
}

}  // namespace

InventaProcessor::InventaProcessor(std::string folder, std::string collarKey, std::string sensorRangeKey)
    : folder_(std::move(folder)), collarKey_(std::move(collarKey)), sensorRangeKey_(std::move(sensorRangeKey)) {}

InventaProcessor::~InventaProcessor() = default;

std::string InventaProcessor::noInputReason() const {
  return "No records found.\nIf the folder is a Motion Data Monitor export, please check MDM.";
}

void InventaProcessor::collect_files_rec(const QString& folder, std::vector<std::string>& out,
                                         const QString& extension) {
  // Without DirsFirst, folders and files share one name order, and a folder is searched as soon as
  // its name comes up. The suffix test is case-sensitive, so ".csv" does not match "A.CSV".
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& e : entries) {
    if (e.isDir())
      collect_files_rec(e.filePath(), out, extension);
    else if (e.fileName().endsWith(extension, Qt::CaseSensitive))
      out.push_back(e.filePath().toStdString());
  }
}

int64_t InventaProcessor::iso_timestamp_to_millis(std::string_view text) {
  const size_t z = text.find('Z');
  // Everything from the first Z on is cut off before parsing, so "...T10:00:00.125Z" is parsed
  // without its Z.
  if (z != std::string_view::npos) text = text.substr(0, z);
  return Timestamp::parseTimestampToMillisUTCStd(VectronicText::trimmed(text));
}

FileSpecs InventaProcessor::read_specs(const std::string& path, const std::string& collarKey,
                                       const std::string& rangeKey) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::logic_error("cannot read from file: " + path);
  std::string line1, line2, line3;
  std::getline(in, line1);
  std::getline(in, line2);
  std::getline(in, line3);
  FileSpecs specs;
  specs.path = path;
  specs.separator = guessSeparator(line1);
  // Line one holds "key: value" entries; keys are compared whole after trimming, and when a key
  // repeats, the last entry wins. Only the text between the first and second colon becomes the
  // value.
  for (const std::string& entry : U_SplitString(line1, specs.separator)) {
    const std::vector<std::string> parts = U_SplitString(entry, ':');
    // An entry without ":" has no value: left out.
    if (parts.size() < 2) continue;
    const std::string key = U_StringTrim(parts[0], VectronicText::WHITESPACE);
    const std::string value = U_StringTrim(parts[1], VectronicText::WHITESPACE);
    if (key == collarKey) specs.collar = value;
    if (key == rangeKey) specs.sensor_range = value;
  }
  const std::vector<std::string> columns = U_SplitString(line2, specs.separator);
  // Column roles come from substrings of the names in line two. A later matching column overrides
  // an earlier one, and a role with no match keeps its FileSpecs default (ISO 0, X 1, Y 2, Z 3).
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string& c = columns[i];
    if (c.find("ISO") != std::string::npos)
      specs.iso_column = static_cast<int>(i);
    else if (c.find("ACC X") != std::string::npos)
      specs.x_column = static_cast<int>(i);
    else if (c.find("ACC Y") != std::string::npos)
      specs.y_column = static_cast<int>(i);
    else if (c.find("ACC Z") != std::string::npos)
      specs.z_column = static_cast<int>(i);
  }
  const std::vector<std::string> first = U_SplitString(line3, specs.separator);
  // Line three is the first data line; when it is too short for the ISO column, first_timestamp
  // stays -1 and sorted_records drops the file.
  if (specs.iso_column < static_cast<int>(first.size()))
    specs.first_timestamp = iso_timestamp_to_millis(first[static_cast<size_t>(specs.iso_column)]);
  return specs;
}

std::map<int64_t, FileSpecs> InventaProcessor::sorted_records(const std::string& extension) {
  std::vector<std::string> files;
  collect_files_rec(QString::fromStdString(folder_), files, QString::fromStdString(extension));
  std::cerr << files.size() << " csv files" << std::endl;
  std::map<int64_t, FileSpecs> records;
  for (const std::string& path : files) {
    FileSpecs specs;
    try {
      specs = read_specs(path, collarKey_, sensorRangeKey_);
    } catch (const std::logic_error& e) {
      std::cerr << "warning: " << e.what() << std::endl;
      continue;
    }
    // A first time of -1 or 0 leaves the file out. emplace never replaces an entry, so a file
    // whose first time equals that of an earlier file is not converted at all.
    if (specs.first_timestamp < 1) continue;
    records.emplace(specs.first_timestamp, std::move(specs));
  }
  return records;
}

void InventaProcessor::process_file(const FileSpecs& specs, BurstFormatter& formatter, BurstSegmenter& segmenter,
                                    const std::string& axes) {
  std::cerr << "processing file " << specs.path << std::endl;
  std::ifstream in(specs.path, std::ios::binary);
  if (!in) return;
  // The collar value fills both the tag and the individual column.
  const TagMeta meta{specs.collar, specs.collar};
  const int highest = std::max({specs.iso_column, specs.x_column, specs.y_column, specs.z_column});
  segmenter.resetCounters();
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  std::vector<std::string_view> fields;
  long long lineNo = 2;
  while (std::getline(in, line)) {
    ++lineNo;
    const std::string_view text = VectronicText::trimmed(line);
    U_SplitStringViews(text, specs.separator, fields);
    if (static_cast<int>(fields.size()) <= highest) {
      if (!text.empty()) segmenter.countSkippedLine();
      continue;
    }
    const std::string_view timeText = fields[static_cast<size_t>(specs.iso_column)];
    const int64_t t = iso_timestamp_to_millis(timeText);
    if (t == -1) {
      segmenter.countSkippedLine();
      continue;
    }
    const auto sample = [&](int column, const char* axis) {
      // A non-finite or out-of-range value throws std::invalid_argument, which nothing here
      // catches; it ends process_file and process_all.
      return VectronicText::parseSampleValue(fields[static_cast<size_t>(column)], specs.path, lineNo, axis);
    };
    segmenter.addSample(t, sample(specs.x_column, "X"), sample(specs.y_column, "Y"), sample(specs.z_column, "Z"),
                        timeText, text, formatter, meta, axes);
  }
  // The burst still open at the end of the file is judged like any other.
  if (segmenter.hasOpenBurst()) segmenter.closeBurst(formatter, meta, axes);
  std::cerr << segmenter.counterLine() << std::endl;
}

ConversionOutcome InventaProcessor::process_all(QFileDevice& output, double tolerance, int minSamples, int maxSamples,
                                                double minFrequency, std::string extension,
                                                ILoaderProgress* progress) {
  BurstFormatter formatter(&output);
  // The header is written before any file is looked at, so even a NoInput run has written it.
  formatter.acc_header();
  const std::map<int64_t, FileSpecs> records = sorted_records(extension);
  if (records.empty()) {
    if (progress) progress->loaderProgressSetText(noInputReason());
    return ConversionOutcome::NoInput;
  }
  if (progress) progress->loaderProgressSetProgress(0);
  BurstSegmenter segmenter({tolerance, minSamples, maxSamples, minFrequency}, false);
  const size_t n = records.size();
  size_t k = 0;
  for (const auto& [first, specs] : records) {
    if (progress) {
      progress->loaderProgressSetText("Processing Inventa entry: " + specs.path);
      if (progress->loaderProgressCancelled()) {
        progress->loaderProgressSetText("Cleanup");
        return ConversionOutcome::Cancelled;
      }
    }
    // An unreadable file does not count towards k, so progress then ends below 100: with 4 files
    // and one skipped, the last value is 75.
    if (!QFileInfo(QString::fromStdString(specs.path)).isReadable()) continue;
    if (progress) progress->loaderProgressSetText("Processing: " + specs.path);
    process_file(specs, formatter, segmenter, "XYZ");
    ++k;
    if (progress) progress->loaderProgressSetProgress(static_cast<int>(k * 100 / n));
  }
  return ConversionOutcome::Completed;
}
