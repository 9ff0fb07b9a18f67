/*
 * Implements the number text helpers, the burst row writer and the segmentation rules. addSample
 * checks each sample's time against the last one, and it cuts a burst when the spacing changes or
 * the maximum count is reached. closeBurst then decides whether the finished burst is written
 * through BurstFormatter or counted as discarded.
 */
#include "tagimport/VectronicConverter.h"

#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "model/Timestamp.h"
#include "model/utils.h"

VectronicConverter::~VectronicConverter() = default;

namespace VectronicText {

const std::string WHITESPACE = "\t\n\v\f\r ";

void appendNumber(std::string& out, double value) {
  char buf[64];
  // With general format and precision 6, 31.25 is written as "31.25" and 1234567 as "1.23457e+06".
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  out.append(buf, r.ptr);
}

std::string number(double value) {
  std::string s;
  appendNumber(s, value);
  return s;
}

double parseNumber(std::string_view text) {
  text = trimmed(text);
  // from_chars takes no leading plus, so one is removed, and commas become dots, so "1,5" reads as
  // 1.5. Empty text, text of 64 or more characters and text that starts no number all give 0;
  // anything after the leading number is ignored.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  char buf[64];
  if (text.empty() || text.size() >= sizeof buf) return 0.0;
  for (size_t i = 0; i < text.size(); ++i) buf[i] = text[i] == ',' ? '.' : text[i];
  double value = 0.0;
  const auto r = std::from_chars(buf, buf + text.size(), value);
  return r.ec == std::errc() ? value : 0.0;
}

double parseSampleValue(std::string_view text, const std::string& file, long long line, const char* axis) {
  std::string_view t = trimmed(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  char buf[64];
  if (!t.empty() && t.size() < sizeof buf) {
    for (size_t i = 0; i < t.size(); ++i) buf[i] = t[i] == ',' ? '.' : t[i];
    double value = 0.0;
    const auto r = std::from_chars(buf, buf + t.size(), value);
    // from_chars reads "nan" and "inf" as values, and it reports "1e999" as out of range without
    // setting value. Empty text, text of 64 or more characters and text that starts no number go
    // on to parseNumber and become 0.
    if (r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && !std::isfinite(value)))
      throw std::invalid_argument(file + " line " + std::to_string(line) + ": " + axis + " value '" + std::string(t) +
                                  "' is not a finite number");
  }
  return parseNumber(text);
}

std::string_view trimmed(std::string_view text) { return U_StringTrimView(text, WHITESPACE); }

}  // namespace VectronicText

void BurstFormatter::write(const std::string& bytes) {
  const qint64 n = device_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  if (n != static_cast<qint64>(bytes.size()))
    throw std::runtime_error("cannot write the result file: " + device_->errorString().toStdString());
}

void BurstFormatter::acc_header() {
  write("tag-local-identifier,individual-local-identifier,timestamp,acceleration-axes,"
        "acceleration-sampling-frequency-per-axis,accelerations-raw\n");
}

void BurstFormatter::burst_data(const Burst& burst, const TagMeta& meta, const std::string& axes) {
  row_.clear();
  row_ += meta.tag;
  row_ += ',';
  row_ += meta.individual;
  row_ += ',';
  row_ += Timestamp::printMillisToTimestampUTCQt(burst.start);
  row_ += ',';
  row_ += axes;
  row_ += ',';
  VectronicText::appendNumber(row_, burst.frequency);
  row_ += ',';
  row_ += burst.samples;
  row_ += '\n';
  write(row_);
}

void BurstSegmenter::resetCounters() {
  bursts = overlaps = duplicates = discardedByLength = discardedByFrequency = skippedLines = 0;
}

std::string BurstSegmenter::counterLine() const {
  return std::to_string(bursts) + " bursts, overlapping samples: " + std::to_string(overlaps) +
         ", bursts discarded by len: " + std::to_string(discardedByLength) +
         ", by frq: " + std::to_string(discardedByFrequency) + ", duplicate samples: " + std::to_string(duplicates) +
         ", unreadable lines: " + std::to_string(skippedLines);
}

void BurstSegmenter::closeBurst(BurstFormatter& out, const TagMeta& meta, const std::string& axes) {
  // Whole-millisecond times make 32 Hz bursts start at 31.25 Hz: the frequency limit allows
  // the same tolerance as the intervals do.
  if (burst_.frequency < 0 || burst_.frequency < limits_.minFrequency * (1.0 - limits_.tolerance)) {
    ++discardedByFrequency;
  } else if (burst_.count < limits_.minSamples) {
    ++discardedByLength;
  } else {
    out.burst_data(burst_, meta, axes);
    ++written;
  }
  // bursts counts every closed burst, written or not. lastInterval is reset so the next burst's
  // first interval is not compared with this burst's; lastTime is kept for the order checks.
  burst_.samples.clear();
  burst_.count = 0;
  burst_.start = -1;
  burst_.frequency = -1.0;
  ++bursts;
  lastInterval = -1;
}

void BurstSegmenter::addSample(int64_t t, double x, double y, double z, std::string_view timeText,
                               std::string_view line, BurstFormatter& out, const TagMeta& meta,
                               const std::string& axes) {
  bool newBurst = false;
  if (lastTime > 0) {
    // The thresholds are 23 hours and one day in ms. A last time of 23:59:59.990 and a t of
    // 00:00:00.010 on the same day differ by 86399980 ms, so t moves a day on and lies 20 ms after
    // the last time.
    if (wrapDays_ && lastTime - t > 82800000) {
      std::cerr << "treating timestamp " << timeText << " as next day" << std::endl;
      t += 86400000;
    }
    if (t < lastTime) {
      std::cerr << "discarded timestamp " << timeText << " before " << Timestamp::printMillisToTimestampUTCQt(lastTime)
                << " in burst " << bursts << " - line: " << line << std::endl;
      ++overlaps;
      return;
    }
    // A repeated time would give an interval of 0 and a burst of infinite frequency.
    if (t == lastTime) {
      ++duplicates;
      return;
    }
    // The interval to a sample of a burst that was closed already (the previous file's last
    // sample) says nothing about the burst this sample starts.
    if (burst_.count > 0) {
      const int64_t d = t - lastTime;
      // The frequency comes from the first interval only: 40 ms gives 25 Hz.
      if (burst_.frequency < 0) burst_.frequency = 1000.0 / static_cast<double>(d);
      if (lastInterval >= 1) {
        const double lo = static_cast<double>(std::min(lastInterval, d));
        const double hi = static_cast<double>(std::max(lastInterval, d));
        // Intervals of 40 and 42 ms give 1 - 40/42 ≈ 0.048, within a tolerance of 0.05, so the
        // burst goes on; 40 and 1000 ms cut it.
        newBurst = 1.0 - lo / hi > limits_.tolerance;
      }
      lastInterval = d;
    }
  }
  // The sample that triggered the cut starts the new burst. closeBurst runs after lastInterval was
  // set to the gap, so it erases the gap. With maxSamples 24, the 25th sample starts a new burst.
  if (newBurst || burst_.count >= limits_.maxSamples) closeBurst(out, meta, axes);
  if (burst_.start < 0) burst_.start = t;
  if (burst_.count > 0) burst_.samples += ' ';
  VectronicText::appendNumber(burst_.samples, x);
  burst_.samples += ' ';
  VectronicText::appendNumber(burst_.samples, y);
  burst_.samples += ' ';
  VectronicText::appendNumber(burst_.samples, z);
  ++burst_.count;
  lastTime = t;
}
