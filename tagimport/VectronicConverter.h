#pragma once
// Converting Vectronic motion data into one burst CSV file: the converter interface, the burst
// being collected, the writer of the burst rows and the segmentation rules that cut a stream
// of samples into bursts of evenly spaced samples. Numbers are written in the bytes the "C"
// locale gives, whatever the process locale is; nothing here changes it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class ILoaderProgress;
class QIODevice;

// A burst being collected: its samples as "x y z" texts joined by blanks.
struct Burst {
  std::string samples;
  int count = 0;
  int64_t start = -1;
  double frequency = -1.0;
};

struct TagMeta {
  std::string tag;
  std::string individual;
};

// Writes the burst CSV file into a device it does not own. Rows are handed to the device as
// they are made (the device buffers); a refused write throws std::runtime_error.
class BurstFormatter {
 public:
  explicit BurstFormatter(QIODevice* device) : device_(device) {}
  void acc_header();
  void burst_data(const Burst& burst, const TagMeta& meta, const std::string& axes);

 private:
  void write(const std::string& bytes);
  QIODevice* device_;
  std::string row_;
};

// Limits of one conversion.
struct BurstLimits {
  double tolerance = 0.05;
  int minSamples = 24;
  int maxSamples = 24;
  double minFrequency = 8.0;
};

// The segmentation rules applied to one sample after another. The last time and interval
// carry over between files; counters are per file (resetCounters).
class BurstSegmenter {
 public:
  BurstSegmenter(const BurstLimits& limits, bool wrapDays) : limits_(limits), wrapDays_(wrapDays) {}

  // One sample at t (ms); timeText and line only go into the log.
  void addSample(int64_t t, double x, double y, double z, std::string_view timeText, std::string_view line,
                 BurstFormatter& out, const TagMeta& meta, const std::string& axes);
  // Closes the burst being collected as the rules close it: written, or counted as discarded.
  void closeBurst(BurstFormatter& out, const TagMeta& meta, const std::string& axes);
  // A line that could not be read (too few fields, an unreadable time).
  void countSkippedLine() { ++skippedLines; }
  void resetCounters();
  // "<bursts> bursts, overlapping samples: ..., bursts discarded by len: ..., by frq: ..."
  std::string counterLine() const;
  bool hasOpenBurst() const { return burst_.count > 0; }

  int64_t lastTime = -1;
  int64_t lastInterval = -1;
  int64_t bursts = 0;
  int64_t overlaps = 0;
  int64_t duplicates = 0;
  int64_t discardedByLength = 0;
  int64_t discardedByFrequency = 0;
  int64_t skippedLines = 0;
  int64_t written = 0;  // over the whole conversion

 private:
  BurstLimits limits_;
  bool wrapDays_;
  Burst burst_;
};

// How a conversion ended.
enum class ConversionOutcome { Completed, Cancelled, NoInput };

class QFileDevice;

class VectronicConverter {
 public:
  virtual ~VectronicConverter();
  // Writes the whole burst file into output. On Cancelled or NoInput the caller discards it.
  virtual ConversionOutcome process_all(QFileDevice& output, double tolerance, int minSamples, int maxSamples,
                                        double minFrequency, std::string extension, ILoaderProgress* progress) = 0;
  // What went wrong, for a run that found no usable input.
  virtual std::string noInputReason() const = 0;
};

namespace VectronicText {
// The notation of printf's %g with 6 significant digits, in the "C" locale's bytes.
void appendNumber(std::string& out, double value);
std::string number(double value);
// A decimal number with "." or "," as decimal mark; 0 for a text that is no number.
double parseNumber(std::string_view text);
// A sample value as parseNumber reads it, where a value that reads as NaN, an infinity or beyond
// the double range ("1e999") is refused with std::invalid_argument naming the file, line and axis:
// it would be written into the burst file as "nan" or "inf", or turned into 0.
double parseSampleValue(std::string_view text, const std::string& file, long long line, const char* axis);
// Tab, line feed, vertical tab, form feed, carriage return and blank.
extern const std::string WHITESPACE;
std::string_view trimmed(std::string_view text);
}  // namespace VectronicText
