/*
 * Converts a Motion Data Monitor folder. dayOfFile dates each file from its first line, and the
 * dated files are taken in day order. For each file, read_header takes the first two lines, then
 * process_file puts the file's day in front of each data line's time of day. One BurstSegmenter
 * with day wrapping runs over all files and is closed only after the last, so a burst can continue
 * into the next day's file.
 */
#include "tagimport/MDMProcessor.h"

#include <QDateTime>
#include <QFileDevice>
#include <QFileInfo>

#include <fstream>
#include <iostream>

#include "loading/ILoaderProgress.h"
#include "model/Timestamp.h"
#include "model/utils.h"
#include "tagimport/InventaProcessor.h"

MDMProcessor::MDMProcessor(std::string folder, std::string tag, std::string individual)
    : folder_(std::move(folder)), meta_{std::move(tag), std::move(individual)} {}

MDMProcessor::~MDMProcessor() = default;

std::string MDMProcessor::noInputReason() const {
  return "No Motion Data Monitor day file with a readable date was found.";
}

void MDMProcessor::collect_files_rec(const QString& folder, std::vector<std::string>& out, const QString& extension) {
  InventaProcessor::collect_files_rec(folder, out, extension);
}

int64_t MDMProcessor::dayOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "failed to extract timestamp from " << path << std::endl;
    return -1;
  }
  std::string line;
  std::getline(in, line);
  // Line one is split at commas whatever the file's separator. The day comes after the last colon
  // of the last entry: "Device: 1, Date: YYYY-MM-DD" gives "YYYY-MM-DD", which also works for a
  // semicolon line whose date entry comes last.
  const std::vector<std::string> entries = U_SplitString(U_StringTrim(line, VectronicText::WHITESPACE), ',');
  if (entries.empty()) return -1;
  const std::vector<std::string> parts = U_SplitString(entries.back(), ':');
  if (parts.empty()) return -1;
  const std::string text = U_StringTrim(parts.back(), VectronicText::WHITESPACE);
  const int64_t day = Timestamp::parseTimestampToMillisUTCFmt(text, "%Y-%m-%d");
  std::cerr << "header: " << text << "\nread: " << Timestamp::printMillisToTimestampUTCQt(day) << std::endl;
  if (day < 0) std::cerr << "failed to read header field: " << path << std::endl;
  return day;
}

void MDMProcessor::read_header(std::istream& in, char entrySeparator) {
  std::string line;
  std::getline(in, line);
  // When line one has neither a comma nor a semicolon, separator keeps the previous file's value,
  // which starts as a comma.
  if (line.find(',') != std::string::npos)
    separator = ',';
  else if (line.find(';') != std::string::npos)
    separator = ';';
  // metadata is never cleared, so entries from earlier files stay until a later file repeats their
  // key.
  for (const std::string& entry : U_SplitString(line, separator)) {
    const std::vector<std::string> parts = U_SplitString(entry, entrySeparator);
    if (parts.size() < 2) continue;
    metadata[U_StringTrim(parts[0], VectronicText::WHITESPACE)] = U_StringTrim(parts[1], VectronicText::WHITESPACE);
  }
  std::getline(in, line);
  // columns is only logged; process_file reads fixed positions regardless of these names.
  columns = U_SplitString(U_StringTrim(line, VectronicText::WHITESPACE), separator);
}

void MDMProcessor::process_file(const std::string& dayText, std::istream& in, BurstFormatter& formatter,
                                BurstSegmenter& segmenter, const std::string& axes, const std::string& path) {
  segmenter.resetCounters();
  std::string line;
  std::string timeText;
  std::vector<std::string_view> fields;
  long long lineNo = 2;  // after the two header lines
  while (std::getline(in, line)) {
    ++lineNo;
    const std::string_view text = VectronicText::trimmed(line);
    U_SplitStringViews(text, separator, fields);
    // The positions are fixed: 0 is the time of day, 1 the milliseconds, and 2 to 4 are X, Y and
    // Z.
    if (fields.size() < 5) {
      if (!text.empty()) segmenter.countSkippedLine();
      continue;
    }
    std::string_view millis = VectronicText::trimmed(fields[1]);
    timeText.assign(dayText);
    timeText += ' ';
    timeText += VectronicText::trimmed(fields[0]);
    timeText += '.';
    // The milliseconds are padded on the left to three digits: time "10:00:01" with millis "5"
    // gives "YYYY-MM-DD 10:00:01.005"; four or more digits are appended unchanged.
    for (size_t pad = millis.size(); pad < 3; ++pad) timeText += '0';
    timeText += millis;
    const int64_t t = Timestamp::parseTimestampToMillisUTCStd(timeText);
    if (t == -1) {
      segmenter.countSkippedLine();
      continue;
    }
    segmenter.addSample(t, VectronicText::parseSampleValue(fields[2], path, lineNo, "X"),
                        VectronicText::parseSampleValue(fields[3], path, lineNo, "Y"),
                        VectronicText::parseSampleValue(fields[4], path, lineNo, "Z"), timeText, text, formatter,
                        meta_, axes);
  }
  // No burst is closed at the end of a file: the open one continues with the next day's samples
  // and is counted in the file whose samples close it.
  std::cerr << segmenter.counterLine() << std::endl;
}

ConversionOutcome MDMProcessor::process_all(QFileDevice& output, double tolerance, int minSamples, int maxSamples,
                                            double minFrequency, std::string extension, ILoaderProgress* progress) {
  BurstFormatter formatter(&output);
  formatter.acc_header();
  std::vector<std::string> files;
  collect_files_rec(QString::fromStdString(folder_), files, QString::fromStdString(extension));
  std::cerr << files.size() << " csv files" << std::endl;
  std::map<int64_t, std::string> days;
  for (const std::string& path : files) {
    const int64_t day = dayOfFile(path);
    // Only days above zero are kept. Of two files naming the same day, emplace keeps the one found
    // first in the walk, and the other is not converted.
    if (day > 0) days.emplace(day, path);
  }
  if (days.empty()) {
    if (progress) progress->loaderProgressSetText(noInputReason());
    return ConversionOutcome::NoInput;
  }
  if (progress) {
    progress->loaderProgressSetProgress(0);
    progress->loaderProgressSetText("Processing: ");
  }
  const std::string axes = "XYZ";
  BurstSegmenter segmenter({tolerance, minSamples, maxSamples, minFrequency}, true);
  const size_t n = days.size();
  size_t k = 0;
  for (const auto& [day, path] : days) {
    if (progress && progress->loaderProgressCancelled()) {
      progress->loaderProgressSetText("Cleanup");
      return ConversionOutcome::Cancelled;
    }
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened does not count towards k, so progress then stops short of 100.
    if (!in) continue;
    read_header(in, ':');
    std::cerr << "Columns: " << path << "\n";
    for (size_t i = 0; i < columns.size(); ++i) std::cerr << i << ":" << columns[i] << "\n";
    std::cerr << "Meta: \n";
    for (const auto& [key, value] : metadata) std::cerr << "\t" << key << ":" << value << "\n";
    std::cerr << Timestamp::printMillisToTimestampUTCQt(day) << std::endl;
    // The day is turned back into text in UTC, which matches the UTC start of day that dayOfFile
    // returns.
    const std::string dayText =
        QDateTime::fromMSecsSinceEpoch(day, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    if (progress) progress->loaderProgressSetText("Processing: " + QFileInfo(QString::fromStdString(path)).fileName().toStdString());
    std::cerr << "processing file " << path << std::endl;
    process_file(dayText, in, formatter, segmenter, axes, path);
    ++k;
    if (progress) progress->loaderProgressSetProgress(static_cast<int>(k * 100 / n));
  }
  // The burst that runs on at the end of the last day is judged like any other.
  if (segmenter.hasOpenBurst()) segmenter.closeBurst(formatter, meta_, axes);
  return ConversionOutcome::Completed;
}
