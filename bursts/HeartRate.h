#pragma once
// Heart-beat detection in ECG bursts. Each burst is high-pass filtered, turned into an energy
// envelope and cut at 50 levels; every level yields a candidate beat sequence, and a ranking
// over the beat counts picks the most regular candidate that many levels support. Per burst
// this gives a heart rate (bpm) and the relative standard deviation of the beat intervals
// (prsd); per sample the detection input and the beat marks.
//
// Nothing caps the rate: animals' hearts beat 600 times a minute and more, and any rate the
// sampling frequency resolves is found.
//
//   HeartRate().calculate(space);                    // GUI thread: compute and store
//
//   HeartRateColumns c = HeartRate::compute(*space, &progress);   // a job thread
//   HeartRate::store(*space, c);                                  // back on the GUI thread
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "bursts/BurstCalculation.h"

class BackgroundProgress;
class BurstSpace;

// A run of consecutive samples whose energy reaches a level: one beat. Seconds from the
// burst's first sample.
struct HeartRateSegment {
  double start = 0;
  double end = 0;
};

// One candidate beat sequence of one burst. With fewer than 2 segments every number is 0.
struct HeartRatePeriod {
  std::vector<HeartRateSegment> segments;
  int32_t beats = 0;
  double meanInterval = 0;  // mean distance of consecutive segment midpoints, s
  double sdInterval = 0;    // sample standard deviation of those distances (NaN for 2 beats)
  double prsd = 0;          // sdInterval / meanInterval
  double bpm = 0;           // 60 / meanInterval

  static HeartRatePeriod fromSegments(std::vector<HeartRateSegment> segments);
};

// Per beat count: how many levels produced it and, of those, the most regular period (the
// earliest level wins ties).
class HeartRatePeriodRanking {
 public:
  struct Entry {
    int32_t count = 0;
    HeartRatePeriod period;
  };
  void add(const HeartRatePeriod& period);
  // The entry of smallest prsd / (beats * count) with more than 2 beats and prsd below 0.35
  // (the smaller beat count on equal scores); null when none qualifies. Each entry visited is
  // traced to `trace`.
  const HeartRatePeriod* choose(std::ostream& trace) const;

  std::map<int32_t, Entry> entries;
};

// The reference rates of a validation file: comma-separated lines without header of
// burst number, reference bpm, a real, an integer and a text. Numbers are read in the "C"
// form whatever the locale. The first line of a burst number wins.
class HeartRateQuality {
 public:
  struct Entry {
    int32_t burstNo = 0;
    double bpm = 0;
    double extraReal = 0;
    int32_t extraInt = 0;
    std::string extraText;
  };
  // Throws std::runtime_error when the file cannot be read, std::logic_error for a line of
  // another field count, std::invalid_argument / std::out_of_range "stoi" / "stod" for a
  // field that is no number; each with the line number.
  explicit HeartRateQuality(const std::string& path);

  std::map<int32_t, Entry> entries;
};

// Counts of a comparison of detected with reference rates.
struct HeartRateQualityReport {
  int32_t noBpm = 0;
  int32_t noBpmGood = 0;
  int32_t noBpmNeutral = 0;
  int32_t bpmBad = 0;
  int32_t within3 = 0;
  int32_t within10 = 0;
  int32_t within30 = 0;
  int32_t testCount = 0;

  // Counts one burst and traces it to standard error. The error is relative to the detected
  // rate: |reference - detected| * 100 / detected.
  void add(HeartRateQuality::Entry entry, HeartRatePeriod period);
  // The summary over a space of `burstCount` bursts.
  void printSummary(std::ostream& out, int burstCount) const;
};

// What detection found in one burst.
struct HeartRateBurstResult {
  bool chosen = false;
  HeartRatePeriod period;     // the chosen one; empty when none was chosen
  double bpm = 0;             // 0 when none was chosen
  double prsd = 0;
  std::vector<double> input;  // -energy per sample
  std::vector<double> beats;  // 1 at the middle sample of each chosen beat
};

// Detection of one burst of `n` first-component samples at `frequency` Hz, normalised by the
// value range [lo, hi]. `position` names the burst in the trace lines.
HeartRateBurstResult U_DetectHeartRateOfBurst(const float* samples, size_t n, double lo, double hi, double frequency,
                                              int position, std::ostream& trace);

// The four columns of a run over one burst space, not yet stored.
struct HeartRateColumns {
  std::vector<double> sampleInput;
  std::vector<double> sampleBeat;
  std::vector<double> burstBpm;
  std::vector<double> burstPrsd;
  // The validation file that was found but could not be read (validation was left off);
  // empty otherwise.
  std::string validationWarning;
  HeartRateQualityReport report;
};

class HeartRate {
 public:
  // Detects the beats of every burst and replaces the space's four heart-rate columns.
  // Throws what compute and store throw.
  void calculate(BurstSpace* space);

  // Detects the beats of every burst without changing the space; safe on a job thread
  // while the GUI thread paints (only the provider is read, and it serialises its reads).
  // With a progress it reports 0..100 and throws BackgroundAbortedException once the user
  // cancelled. Throws std::logic_error "illegal comp: 0" for a space with bursts but no
  // component; provider errors pass through.
  static HeartRateColumns compute(const BurstSpace& space, BackgroundProgress* progress = nullptr);
  // Replaces the four columns. Every size is checked before any column is touched, so a
  // failure (std::invalid_argument "auxiliary sample data has wrong size" or "auxiliary
  // data has wrong size") leaves the space as it was.
  static void store(BurstSpace& space, const HeartRateColumns& columns);
  // The validation file of an ECG file: "<path without .txt>-heartrate-peaks-quality.csv";
  // empty for a path that does not end in ".txt".
  static std::string validationPath(const std::string& ecgPath);
};

// ---------------------------------------------------------------------------------------
// The detection of one burst as a member of the burst calculations.

class BurstCalculationResultHeartRateImpl : public BurstCalculationResultBase {
 public:
  BurstCalculationResultHeartRateImpl();
  ~BurstCalculationResultHeartRateImpl() override;
  double getDoubleScalar(const Attribute* attribute) const override;
  const std::vector<double>& getDoubleVector(const Attribute* attribute) const override;

  double bpm = 0;
  double prsd = 0;
  std::vector<double> input;
  std::vector<double> beats;
};

class BurstCalculationHeartRateImpl : public BurstCalculation {
 public:
  ~BurstCalculationHeartRateImpl() override;
  std::unique_ptr<BurstCalculationResult> createReusableResult() override;
  // The burst's own value range normalises it; parameters are ignored. Throws
  // "incompatible result type".
  void calculate(const BurstData& burst, BurstCalculationResult* result,
                 BurstCalculationInputParameters* parameters) override;
};
