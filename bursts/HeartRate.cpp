/*
 * Finds heart beats in ECG bursts and stores them as per-burst and per-sample columns. energyInput
 * high-pass filters a burst's first component into a negated energy envelope, segmentsAtLevel cuts
 * it at 50 levels between its extremes, fromSegments turns each level's runs into interval
 * statistics, and HeartRatePeriodRanking keeps the best period per beat count and then picks one.
 * U_DetectHeartRateOfBurst ties these together for one burst and marks the chosen beats.
 * HeartRate::compute runs it over a whole space with one shared value range and, when a validation
 * file sits next to the ECG file, compares results with its reference rates; store then writes the
 * four columns, and the burst-calculation member runs the same detection on a single burst
 * normalised by its own range.
 */
#include "bursts/HeartRate.h"

#include <QDebug>
#include <QString>

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "app/BackgroundJob.h"
#include "loading/MbstudyNumbers.h"
#include "model/Attribute.h"
#include "model/BurstData.h"
#include "model/BurstSpace.h"
#include "model/vocabulary.h"
#include "tabular/StringSplitter.h"

namespace {
// Levels are spread evenly from vmin to vmax, both included: level k is vmin + k / 49 * (vmax -
// vmin).
constexpr int kLevels = 50;
// choose rejects any period whose prsd is not below this, NaN included, since the comparison is
// then false.
constexpr double kMaxPrsd = 0.35;
// The high-pass filter's gain at half the sampling frequency.
constexpr double kFilterGain = 42.84176684;
}  // namespace

// ---------------------------------------------------------------------------------------
// Periods and their ranking

HeartRatePeriod HeartRatePeriod::fromSegments(std::vector<HeartRateSegment> segments) {
  HeartRatePeriod p;
  p.segments = std::move(segments);
  const size_t m = p.segments.size();
  // Fewer than two segments give no interval, so even a single segment leaves beats at 0 and
  // choose never picks it.
  if (m < 2) return p;
  p.beats = static_cast<int32_t>(m);
  std::vector<double> d(m - 1);
  double sum = 0;
  for (size_t i = 0; i + 1 < m; ++i) {
    // Intervals run between segment midpoints: segments [0.1, 0.3] and [1.1, 1.3] have midpoints
    // 0.2 and 1.2, so d = 1.0 s.
    d[i] = (p.segments[i + 1].start + p.segments[i + 1].end) * 0.5 - (p.segments[i].start + p.segments[i].end) * 0.5;
    sum += d[i];
  }
  p.meanInterval = sum / static_cast<double>(m - 1);
  double squares = 0;
  // m segments give m - 1 intervals, so the sample variance divides by m - 2; the signed cast
  // keeps m = 2 at 0 rather than wrapping.
  for (double di : d) squares += (di - p.meanInterval) * (di - p.meanInterval);
  // Two beats give one interval and no spread to measure: 0 / 0, not a number.
  p.sdInterval = std::sqrt(squares / static_cast<double>(static_cast<int64_t>(m) - 2));
  // With a mean interval of 0.5 s and a deviation of 0.05 s, prsd is 0.1 and bpm is 120.
  p.prsd = p.sdInterval / p.meanInterval;
  p.bpm = 60.0 / p.meanInterval;
  return p;
}

void HeartRatePeriodRanking::add(const HeartRatePeriod& period) {
  auto it = entries.find(period.beats);
  if (it == entries.end()) {
    // The first level with a given beat count opens its entry with count 1; each later level with
    // that count raises count by one.
    entries.emplace(period.beats, Entry{1, period});
    return;
  }
  // Only a strictly more regular period replaces: ties and NaN keep the earlier level.
  if (it->second.period.prsd > period.prsd) it->second.period = period;
  ++it->second.count;
}

const HeartRatePeriod* HeartRatePeriodRanking::choose(std::ostream& trace) const {
  const HeartRatePeriod* best = nullptr;
  double bestScore = std::numeric_limits<double>::max();
  for (const auto& [beatCount, e] : entries) {
    // Lower is better: prsd 0.1 with 10 beats seen at 5 levels scores 0.1 / 50 = 0.002, so counts
    // that many levels agree on, and more beats, are favoured.
    const double score = e.period.prsd / (static_cast<double>(e.period.beats) * e.count);
    trace << "beatCount: " << beatCount << ", count: " << e.count << ", best: prsd:" << e.period.prsd
          << ", bpm: " << e.period.bpm << ", score:" << score << "\n";
    // The map runs by ascending beat count and the test is strict, so on equal scores the smaller
    // count stays; beatCount > 2 also drops the two-beat periods, whose prsd is NaN.
    if (beatCount > 2 && score < bestScore && e.period.prsd < kMaxPrsd) {
      bestScore = score;
      // Points into entries, so it is valid only while this ranking lives; the caller copies the
      // period before the ranking goes away.
      best = &e.period;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------
// Validation

HeartRateQuality::HeartRateQuality(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can not open '" + path + "'");
  // Each line is split into five comma-separated fields.
  StringSplitter splitter(5, ',', true, true, true);
  std::string line;
  int64_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Drops the carriage return of CRLF lines so the last field parses.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    try {
      splitter.update(line);
      // Scratch storage that getView may use for a field's text.
      std::string scratch;
      Entry e;
      e.burstNo = mbnum::stoi(splitter.getView(line, 0, scratch));
      e.bpm = mbnum::stod(splitter.getView(line, 1, scratch));
      e.extraReal = mbnum::stod(splitter.getView(line, 2, scratch));
      e.extraInt = mbnum::stoi(splitter.getView(line, 3, scratch));
      e.extraText = splitter.get(line, 4);
      std::cerr << "burstNo: " << e.burstNo << ", bpm: " << e.bpm << std::endl;
      entries.emplace(e.burstNo, e);  // a repeated burst number keeps its first line
    } catch (const std::invalid_argument& ex) {
      // invalid_argument and out_of_range derive from logic_error, so they must be caught first,
      // or they would be rethrown with the line number as plain logic_error.
      throw std::invalid_argument(std::string(ex.what()) + " in line " + std::to_string(lineNo));
    } catch (const std::out_of_range& ex) {
      throw std::out_of_range(std::string(ex.what()) + " in line " + std::to_string(lineNo));
    } catch (const std::logic_error& ex) {
      throw std::logic_error(std::string(ex.what()) + " in line " + std::to_string(lineNo));
    }
  }
  // getline stops both at end of file and on a failure; only bad() marks a real read error.
  if (in.bad()) throw std::runtime_error("read error in '" + path + "'");
}

void HeartRateQualityReport::add(HeartRateQuality::Entry entry, HeartRatePeriod period) {
  const double hra = period.bpm;
  const double hrq = entry.bpm;
  std::ostringstream line;
  line << entry.burstNo;
  // hra is the detected rate and hrq the reference; a zero on either side is sorted into the
  // no-beat or false-beat counts instead of getting an error.
  if (hra == 0 && hrq == 0) {
    line << ", hra=" << hra << " => no bpm detected! good";
    ++noBpm;
    ++noBpmGood;
  } else if (hra == 0 && hrq > 0) {
    line << ", hra=" << hra << " => no bpm detected! neutral, should be: " << hrq;
    ++noBpm;
    ++noBpmNeutral;
  } else if (hrq == 0 && hra > 0) {
    line << ", hra=" << hra << " => bpm detected! bad, should be 0.";
    ++bpmBad;
  } else {
    // With hrq 66 and hra 60, err = 6 * 100 / 60 = 10: counted within 10 and within 30 but not
    // within 3, as the bands nest.
    const double err = std::fabs(hrq - hra) * 100.0 / hra;
    line << ", hrq=" << hrq << ", hra=" << hra << ", error=" << err;
    if (err <= 3) ++within3;
    if (err <= 10) ++within10;
    if (err <= 30) ++within30;
  }
  ++testCount;
  std::cerr << line.str() << std::endl;
}

void HeartRateQualityReport::printSummary(std::ostream& out, int burstCount) const {
  // Held as a double so the percentages below divide in floating point, not as integers.
  const double t = testCount;
  out << "divergence between refernce and detected bursts:\n"
      << "testCount: " << testCount << ", totalCount: " << burstCount
      << " => test coverage: " << t * 100.0 / burstCount << "%\n"
      << "no bpm detected      : " << noBpm * 100.0 / t << "% (e.g. bad data, detection failed)\n"
      << "bpm divergence < 3%  : " << within3 * 100.0 / t << "%\n"
      << "bpm divergence < 10% : " << within10 * 100.0 / t << "%\n"
      << "bpm divergence < 30% : " << within30 * 100.0 / t << "%" << std::endl;
}

// ---------------------------------------------------------------------------------------
// Detection of one burst

namespace {

// High-pass filter, energy envelope and its negation; returns the input vector and its
// extremes (taken in double).
void energyInput(const float* s, size_t n, double lo, double hi, std::vector<double>& input, double& vmin,
                 double& vmax) {
  input.resize(n);
  vmin = std::numeric_limits<double>::max();
  vmax = -std::numeric_limits<double>::max();
  // Filter and energy state start at zero for every burst, so no burst carries over into the next.
  double u1 = 0, u2 = 0, u3 = 0, u4 = 0;
  double y1 = 0, y2 = 0, y3 = 0, y4 = 0;
  double e = 0;
  for (size_t i = 0; i < n; ++i) {
    // Maps [lo, hi] onto [-0.5, 0.5], then divides by the filter's gain at half the sampling
    // frequency, which brings the gain there to 1.
    const double u = ((static_cast<double>(s[i]) - lo) / (hi - lo) - 0.5) / kFilterGain;
    // A fourth-order recursion whose input taps 1, -4, 6, -4, 1 form (1 - z^-1)^4, a fourfold zero
    // at z = 1, so a constant offset is removed.
    const double y = u - 4 * u1 + 6 * u2 - 4 * u3 + u4 - 1.3958971822 * y1 - 1.1081930581 * y2 -
                     0.4008448873 * y3 - 0.062016335 * y4;
    // The delay lines shift only after y is computed, because y needs the previous values.
    u4 = u3, u3 = u2, u2 = u1, u1 = u;
    y4 = y3, y3 = y2, y2 = y1, y1 = y;
    // A leaky sum: a steady y * y of 1 settles at 1 / (1 - 0.9) = 10.
    e = 0.9 * e + y * y;
    // Negated, so a sample counts as active at a level when v <= level, that is when its energy
    // reaches -level.
    const double v = -e;
    vmin = std::min(vmin, v);
    vmax = std::max(vmax, v);
    // The extremes come from the unrounded values, the stored input from the rounded ones.
    input[i] = static_cast<double>(static_cast<float>(v));  // held in single precision
  }
}

// The runs of samples at or above one level, in seconds from the burst's start.
std::vector<HeartRateSegment> segmentsAtLevel(const std::vector<double>& input, double level, double frequency) {
  std::vector<HeartRateSegment> segments;
  const double step = 1.0 / frequency;
  // Time comes from adding the step once per sample, so it can drift slightly from index /
  // frequency.
  double tau = 0;
  bool open = false;
  HeartRateSegment current;
  double lastActive = 0;
  for (double v : input) {
    const bool active = level >= v;  // false against NaN
    if (active) {
      if (!open) {
        current.start = tau;
        open = true;
      }
      lastActive = tau;
    } else if (open) {
      // A segment ends at its last active sample: at 100 Hz, active samples 3 to 5 give start 0.03
      // and end 0.05, and a single active sample gives start == end.
      current.end = lastActive;
      segments.push_back(current);
      open = false;
    }
    tau += step;
  }
  // A run that reaches the burst's last sample is closed here.
  if (open) {
    current.end = lastActive;
    segments.push_back(current);
  }
  return segments;
}

}  // namespace

HeartRateBurstResult U_DetectHeartRateOfBurst(const float* samples, size_t n, double lo, double hi, double frequency,
                                              int position, std::ostream& trace) {
  HeartRateBurstResult r;
  double vmin = 0, vmax = 0;
  energyInput(samples, n, lo, hi, r.input, vmin, vmax);

  HeartRatePeriodRanking ranking;
  for (int k = 0; k < kLevels; ++k) {
    // At k = 0 only samples at vmin are active; at k = 49 every sample is, which gives one segment
    // and no beat count.
    const double level = static_cast<double>(k) / (kLevels - 1) * (vmax - vmin) + vmin;
    ranking.add(HeartRatePeriod::fromSegments(segmentsAtLevel(r.input, level, frequency)));
  }

  // The beat column has one entry per sample even when no period is chosen.
  r.beats.assign(n, 0.0);
  if (const HeartRatePeriod* chosen = ranking.choose(trace)) {
    r.chosen = true;
    // Copied because the ranking, which owns the chosen period, ends with this function.
    r.period = *chosen;
    r.bpm = chosen->bpm;
    r.prsd = chosen->prsd;
    trace << position << ", best: beats: " << chosen->beats << ", bpm: " << chosen->bpm << ", prsd: " << chosen->prsd
          << "\n";
    for (const HeartRateSegment& s : chosen->segments) {
      // The midpoint in samples: start 0.03 and end 0.05 at 100 Hz give 4.0, truncated to index 4.
      const double mid = (s.start + s.end) * 0.5 * frequency;
      // The accumulated sample time may round a hair past the last sample.
      const int64_t idx = std::min<int64_t>(static_cast<int64_t>(mid), static_cast<int64_t>(n) - 1);
      // With n = 0 the clamp gives -1, so no index is written.
      if (idx >= 0) r.beats[size_t(idx)] = 1.0;
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// A whole burst space

std::string HeartRate::validationPath(const std::string& ecgPath) {
  static const std::string ext = ".txt";
  // For "rec.txt" the result is "rec-heartrate-peaks-quality.csv"; any other ending gives an empty
  // path.
  if (ecgPath.size() < ext.size() || ecgPath.compare(ecgPath.size() - ext.size(), ext.size(), ext) != 0) return {};
  return ecgPath.substr(0, ecgPath.size() - ext.size()) + "-heartrate-peaks-quality.csv";
}

namespace {
// The validation data of the space's file; null when there is none. A file that exists but
// cannot be read leaves validation off and says why in `warning`: the detection itself does
// not depend on it.
std::unique_ptr<HeartRateQuality> readValidation(const std::string& ecgPath, std::string& warning) {
  const std::string path = HeartRate::validationPath(ecgPath);
  if (path.empty()) return nullptr;
  std::cerr << "path: " << path << std::endl;
  // A missing file only turns validation off, without a warning.
  if (!std::ifstream(path).is_open()) return nullptr;
  std::cerr << "file exists!" << std::endl;
  try {
    return std::make_unique<HeartRateQuality>(path);
  } catch (const std::exception& e) {
    warning = "The heart-rate validation file \"" + path + "\" could not be read (" + e.what() +
              "); the heart rate was computed without validation.";
    qWarning().noquote() << QString::fromStdString(warning);
    return nullptr;
  }
}
}  // namespace

HeartRateColumns HeartRate::compute(const BurstSpace& space, BackgroundProgress* progress) {
  std::cerr << "found bsEcgPrimary. do calculate Heart Rate now" << std::endl;
  HeartRateColumns c;
  const int numBursts = space.getNumBursts();
  double lo = 0, hi = 0;
  // The value range of component 0 over the whole space normalises every burst alike; with no
  // bursts it stays 0 and 0.
  if (numBursts > 0) {
    lo = space.getMin(0);
    hi = space.getMax(0);
  }
  std::unique_ptr<HeartRateQuality> quality = readValidation(space.fileName_, c.validationWarning);

  // Reserved for the space's total sample count, which store later checks the concatenated columns
  // against.
  c.sampleInput.reserve(size_t(std::max<int64_t>(0, space.totalNumSamples_)));
  c.sampleBeat.reserve(c.sampleInput.capacity());
  c.burstBpm.reserve(size_t(numBursts));
  c.burstPrsd.reserve(size_t(numBursts));
  int percent = -1;
  for (int j = 0; j < numBursts; ++j) {
    if (progress) {
      if (progress->backgroundProgressCancelled()) throw BackgroundAbortedException();
      // Burst 3 of 7 gives 300 / 7 = 42 percent.
      const int now = static_cast<int>(int64_t(j) * 100 / numBursts);
      if (now != percent) progress->backgroundProgressSetProgress(percent = now);  // once per step, not per burst
    }
    const BurstIndexEntry& entry = space.entries_[size_t(j)];
    const BurstData* burst = space.getBurstData(j);
    const size_t n = U_CheckedSampleCount(*burst, 1);
    // One write per burst: the ranking traces dozens of lines for each.
    std::ostringstream trace;
    HeartRateBurstResult r = U_DetectHeartRateOfBurst(burst->x_.data(), n, lo, hi, entry.frequency_, j, trace);
    std::cerr << trace.str() << std::flush;
    if (r.chosen && quality) {
      // Reference lines are matched by the burst's index in the space, counting from 0.
      auto it = quality->entries.find(j);
      if (it != quality->entries.end()) c.report.add(it->second, r.period);
    }
    c.burstBpm.push_back(r.bpm);
    c.burstPrsd.push_back(r.prsd);
    // Bursts are appended in index order, so sample k of the columns lines up with global sample k
    // of the space.
    c.sampleBeat.insert(c.sampleBeat.end(), r.beats.begin(), r.beats.end());
    c.sampleInput.insert(c.sampleInput.end(), r.input.begin(), r.input.end());
  }
  // Reports completion once the loop finishes.
  if (progress) progress->backgroundProgressSetProgress(100);
  std::cerr << "beatVec size: " << c.sampleBeat.size() << std::endl;
  c.report.printSummary(std::cerr, numBursts);
  return c;
}

void HeartRate::store(BurstSpace& space, const HeartRateColumns& c) {
  const auto samples = static_cast<size_t>(std::max<int64_t>(0, space.totalNumSamples_));
  const auto bursts = static_cast<size_t>(space.getNumBursts());
  // Both size checks run before any column is removed, so a throw leaves the space unchanged.
  if (c.sampleInput.size() != samples || c.sampleBeat.size() != samples)
    throw std::invalid_argument("auxiliary sample data has wrong size");
  if (c.burstBpm.size() != bursts || c.burstPrsd.size() != bursts)
    throw std::invalid_argument("auxiliary data has wrong size");
  space.removeAuxiliarySampleData(vocabulary::ecgSampleInput);
  space.addAuxiliarySampleData(vocabulary::ecgSampleInput, c.sampleInput);
  space.removeAuxiliarySampleData(vocabulary::ecgSampleBeat);
  space.addAuxiliarySampleData(vocabulary::ecgSampleBeat, c.sampleBeat);
  space.removeAuxiliaryBurstData(vocabulary::ecgBurstBpm);
  space.addAuxiliaryBurstData(vocabulary::ecgBurstBpm, c.burstBpm);
  space.removeAuxiliaryBurstData(vocabulary::ecgBurstPrsd);
  space.addAuxiliaryBurstData(vocabulary::ecgBurstPrsd, c.burstPrsd);
}

// Computes without progress or cancellation, then stores.
void HeartRate::calculate(BurstSpace* space) { store(*space, compute(*space)); }

// ---------------------------------------------------------------------------------------
// Burst-calculation member

BurstCalculationResultHeartRateImpl::BurstCalculationResultHeartRateImpl()
    : BurstCalculationResultBase({&vocabulary::ecgBurstBpm, &vocabulary::ecgBurstPrsd},
                                 {&vocabulary::ecgSampleInput, &vocabulary::ecgSampleBeat}) {}
BurstCalculationResultHeartRateImpl::~BurstCalculationResultHeartRateImpl() = default;

double BurstCalculationResultHeartRateImpl::getDoubleScalar(const Attribute* a) const {
  // Attributes are matched by address against the vocabulary objects named in the constructor.
  if (a == &vocabulary::ecgBurstBpm) return bpm;
  if (a == &vocabulary::ecgBurstPrsd) return prsd;
  throw std::invalid_argument("unknown attribute");
}

const std::vector<double>& BurstCalculationResultHeartRateImpl::getDoubleVector(const Attribute* a) const {
  if (a == &vocabulary::ecgSampleInput) return input;
  if (a == &vocabulary::ecgSampleBeat) return beats;
  throw std::invalid_argument("unknown attribute");
}

BurstCalculationHeartRateImpl::~BurstCalculationHeartRateImpl() = default;

std::unique_ptr<BurstCalculationResult> BurstCalculationHeartRateImpl::createReusableResult() {
  return std::make_unique<BurstCalculationResultHeartRateImpl>();
}

void BurstCalculationHeartRateImpl::calculate(const BurstData& burst, BurstCalculationResult* result,
                                              BurstCalculationInputParameters*) {
  // Only a result of this class, as createReusableResult makes, is accepted.
  auto* r = dynamic_cast<BurstCalculationResultHeartRateImpl*>(result);
  if (!r) throw std::invalid_argument("incompatible result type");
  const size_t n = U_CheckedSampleCount(burst, 1);
  // Unlike compute, each burst is normalised by its own minimum and maximum.
  float lo = std::numeric_limits<float>::max();
  float hi = -std::numeric_limits<float>::max();
  for (size_t i = 0; i < n; ++i) {
    lo = std::min(lo, burst.x_[i]);
    hi = std::max(hi, burst.x_[i]);
  }
  std::ostringstream trace;
  HeartRateBurstResult d = U_DetectHeartRateOfBurst(burst.x_.data(), n, lo, hi, burst.frequency_, 0, trace);
  std::cerr << trace.str() << std::flush;
  r->bpm = d.bpm;
  r->prsd = d.prsd;
  // Moved, so the result object takes the detection's vectors without copying them.
  r->input = std::move(d.input);
  r->beats = std::move(d.beats);
}
