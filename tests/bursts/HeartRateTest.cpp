// Heart-rate detection: synthetic ECG spike trains at human and animal rates, the ranking and
// period rules, the four columns of a burst space, validation files and the per-burst member.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "BurstCalcTestSupport.h"
#include "app/BackgroundJob.h"
#include "bursts/HeartRate.h"
#include "model/vocabulary.h"

using calctest::single;
using calctest::spikeTrain;

// Each case gives a requested rate, a sample rate in Hz and a length in seconds. Each case runs
// with five seeds. The result object is reused for all 40 runs, so each calculation must fully
// replace the previous outputs.
TEST(HeartRateTest, SpikeTrainsAtHumanAndAnimalRates) {
  struct Case {
    double bpm;
    double frequency;
    double seconds;
    } cases[] = {{60, 100, 30},  {60, 200, 30},  {65, 200, 30},   {300, 200, 20},
               {600, 200, 20}, {600, 250, 20}, {580, 200, 20}, {1000, 333, 20}};
  BurstCalculationHeartRateImpl calc;
  auto r = calc.createReusableResult();
  for (const Case& c : cases) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
      const calctest::SpikeTrain train = spikeTrain(c.bpm, c.frequency, c.seconds, 0.05, seed);
      calc.calculate(single(0, c.frequency, train.samples), r.get(), nullptr);
      // Within one beat per minute, and every beat marked once (a spike at the burst's very edge
      // may go unmarked).
      const double bpm = r->getDoubleScalar(&vocabulary::ecgBurstBpm);
      // The check compares against train.bpm, the rate the generated train actually has, rather
      // than the requested rate.
      EXPECT_NEAR(bpm, train.bpm, 1.0) << c.bpm << " bpm at " << c.frequency << " Hz, seed " << seed;
      // A beat-interval prsd below 0.35 is the regularity bound that, per the ranking test, a
      // period must stay under to be chosen.
      EXPECT_LT(r->getDoubleScalar(&vocabulary::ecgBurstPrsd), 0.35);
      double marks = 0;
      for (double b : r->getDoubleVector(&vocabulary::ecgSampleBeat)) marks += b;
      EXPECT_NEAR(marks, train.beats, 1) << c.bpm << " bpm at " << c.frequency << " Hz, seed " << seed;
      EXPECT_EQ(r->getDoubleVector(&vocabulary::ecgSampleInput).size(), train.samples.size());
    }
  }
}

// Beat times are segment midpoints. Intervals 1 and 1.5 give a mean of 1.25 and bpm = 60 / 1.25 =
// 48. The SD divides by n − 1: (0.0625 + 0.0625) / 1 = 0.125.
TEST(HeartRateTest, PeriodsAndRanking) {
  // Midpoints 1, 2, 3.5: intervals 1 and 1.5.
  const HeartRatePeriod p = HeartRatePeriod::fromSegments({{0.5, 1.5}, {2, 2}, {3, 4}});
  EXPECT_EQ(p.beats, 3);
  EXPECT_DOUBLE_EQ(p.meanInterval, 1.25);
  EXPECT_DOUBLE_EQ(p.sdInterval, std::sqrt(0.125));
  EXPECT_DOUBLE_EQ(p.bpm, 48);
  // A single segment gives no interval, hence 0 beats. Two segments give one interval, and with n
  // − 1 = 0 the SD is NaN.
  EXPECT_EQ(HeartRatePeriod::fromSegments({{0, 1}}).beats, 0);
  EXPECT_TRUE(std::isnan(HeartRatePeriod::fromSegments({{0, 0}, {1, 1}}).sdInterval));

  auto regular = [](int beats, double interval) {
    std::vector<HeartRateSegment> s;
    for (int i = 0; i < beats; ++i) s.push_back({i * interval, i * interval});
    return HeartRatePeriod::fromSegments(s);
  };
  std::ostringstream trace;
  // Two candidates of score 0: the one with fewer beats (but at least 3) wins; 2 beats never do.
  HeartRatePeriodRanking ranking;
  // The 2-beat candidate is never eligible. The 6-beat and 4-beat ones are both perfectly regular,
  // so the smaller eligible beat count, 4, is chosen.
  ranking.add(regular(2, 0.5));
  ranking.add(regular(6, 0.5));
  ranking.add(regular(4, 1.0));
  ASSERT_NE(ranking.choose(trace), nullptr);
  // A second choose() call returns the same period, so choosing does not consume the ranking.
  EXPECT_EQ(ranking.choose(trace)->beats, 4);
  // An irregular period (prsd >= 0.35) is never chosen; a single run counts as 0 beats.
  HeartRatePeriodRanking irregular;
  // Intervals 1, 0.2 and 1.8 make this period too irregular to be chosen. The single-run period is
  // kept, under key 0.
  irregular.add(HeartRatePeriod::fromSegments({{0, 0}, {1, 1}, {1.2, 1.2}, {3, 3}}));
  irregular.add(HeartRatePeriod::fromSegments({{0, 5}}));
  EXPECT_EQ(irregular.choose(trace), nullptr);
  EXPECT_EQ(irregular.entries.count(0), 1u);
  // Counting: a more regular later level replaces the stored period, an equal one does not.
  HeartRatePeriodRanking counted;
  HeartRatePeriod a = HeartRatePeriod::fromSegments({{0, 0}, {1, 1}, {2.1, 2.1}});
  HeartRatePeriod b = HeartRatePeriod::fromSegments({{0, 0}, {1, 1}, {2, 2}});
  counted.add(a);
  counted.add(b);
  counted.add(HeartRatePeriod::fromSegments({{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(counted.entries.at(3).count, 3);
  EXPECT_EQ(counted.entries.at(3).period.prsd, 0.0);
}

namespace {
// A space of ECG bursts: spike trains, one empty burst and one flat burst.
std::unique_ptr<BurstSpace> ecgSpace(const std::string& file) {
  // Bursts at 0, 1, 2 and 3 min at 200 Hz: a 300 bpm train, an empty burst, 400 flat samples and a
  // 600 bpm train. The file name decides where a validation file is looked for.
  std::vector<BurstData> bursts;
  bursts.push_back(single(0, 200, spikeTrain(300, 200, 10, 0.05, 1).samples));
  bursts.push_back(single(60000, 200, {}));
  bursts.push_back(single(120000, 200, std::vector<float>(400, 0.5f)));
  bursts.push_back(single(180000, 200, spikeTrain(600, 200, 10, 0.05, 2).samples));
  return calctest::space(std::move(bursts), BurstSpaceType_ECG, file);
}

// Counting occurrences reveals a column that a second run registered twice.
int countOf(const std::vector<const DoubleAttribute*>& list, const DoubleAttribute* a) {
  return int(std::count(list.begin(), list.end(), a));
}

// Truncates the file and writes the text. A failed ASSERT here returns only from this helper.
void writeFile(const QString& path, const QByteArray& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}
}  // namespace

// Running twice must replace the four columns, not append to them. Bursts with no samples or no
// detectable beats store 0 bpm.
TEST(HeartRateTest, SpaceGetsFourColumnsReplacedOnEveryRun) {
  auto space = ecgSpace("/data/tag.csv");
  HeartRate hr;
  hr.calculate(space.get());
  hr.calculate(space.get());
  for (const DoubleAttribute* a : {&vocabulary::ecgSampleInput, &vocabulary::ecgSampleBeat})
    EXPECT_EQ(countOf(space->sampleAuxAttributes_, a), 1);
  for (const DoubleAttribute* a : {&vocabulary::ecgBurstBpm, &vocabulary::ecgBurstPrsd})
    EXPECT_EQ(countOf(space->burstAuxAttributes_, a), 1);

  const std::vector<double>& bpm = space->burstAuxData_[size_t(space->findAuxiliaryBurstDataIndex(&vocabulary::ecgBurstBpm))];
  ASSERT_EQ(bpm.size(), 4u);
  EXPECT_NEAR(bpm[0], 300, 1.5);
  EXPECT_EQ(bpm[1], 0.0);  // no samples
  EXPECT_EQ(bpm[2], 0.0);  // nothing to detect
  EXPECT_NEAR(bpm[3], 600, 3);
  const int beatCol = space->findAuxiliarySampleDataIndex(&vocabulary::ecgSampleBeat);
  EXPECT_EQ(space->sampleAuxData_[size_t(beatCol)].size(), size_t(space->totalNumSamples_));
}

// store() checks the size of every column before it replaces any. A wrong final column therefore
// leaves the sample input from the first run untouched, and leaves only the two burst columns
// already stored.
TEST(HeartRateTest, StoreChecksEveryColumnBeforeReplacingAny) {
  auto space = ecgSpace("/data/tag.csv");
  HeartRate().calculate(space.get());
  const std::vector<double> before =
      space->sampleAuxData_[size_t(space->findAuxiliarySampleDataIndex(&vocabulary::ecgSampleInput))];

  HeartRateColumns c = HeartRate::compute(*space);
  c.burstPrsd.pop_back();  // the last column to be stored is wrong
  std::fill(c.sampleInput.begin(), c.sampleInput.end(), 7.0);
  try {
    HeartRate::store(*space, c);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "auxiliary data has wrong size");
  }
  EXPECT_EQ(space->sampleAuxData_[size_t(space->findAuxiliarySampleDataIndex(&vocabulary::ecgSampleInput))], before);
  EXPECT_EQ(space->burstAuxAttributes_.size(), 2u);

  c = HeartRate::compute(*space);
  c.sampleBeat.push_back(0);
  EXPECT_THROW(HeartRate::store(*space, c), std::invalid_argument);
  EXPECT_EQ(space->sampleAuxAttributes_.size(), 2u);
}

// The quality file sits next to a ".txt" ECG file, named after the file's stem. A ".csv" input
// gets no validation path at all.
TEST(HeartRateTest, ValidationFileIsReadOrSwitchedOffWithAWarning) {
  QTemporaryDir dir;
  const std::string ecg = dir.filePath("tag7.txt").toStdString();
  EXPECT_EQ(HeartRate::validationPath(ecg), dir.filePath("tag7-heartrate-peaks-quality.csv").toStdString());
  EXPECT_EQ(HeartRate::validationPath("/data/tag7.csv"), "");
  const QString quality = dir.filePath("tag7-heartrate-peaks-quality.csv");

  // No file: no validation, no warning.
  auto space = ecgSpace(ecg);
  HeartRateColumns c = HeartRate::compute(*space);
  EXPECT_EQ(c.report.testCount, 0);
  EXPECT_TRUE(c.validationWarning.empty());

  // Burst 0 (300 bpm) against 320 (err about 7 %), burst 3 (600 bpm) against 0 (bad); burst 5 is
  // not in the space, burst 0 repeats (the first line wins). Bursts 1 and 2 detect nothing and
  // are not validated.
  writeFile(quality, "0,320,1.5,2,good\n0,100,1.5,2,ignored\n3,0,0.5,1,\"x, y\"\n5,80,0,0,z\n1,70,0,0,z\n");
  c = HeartRate::compute(*space);
  EXPECT_TRUE(c.validationWarning.empty());
  EXPECT_EQ(c.report.testCount, 2);
  EXPECT_EQ(c.report.bpmBad, 1);
  EXPECT_EQ(c.report.within3, 0);
  EXPECT_EQ(c.report.within10, 1);

  // A malformed file: the rates are computed all the same, validation is off with a warning.
  writeFile(quality, "0,309,1.5,2,good\n1,abc,0,0,z\n");
  c = HeartRate::compute(*space);
  EXPECT_EQ(c.report.testCount, 0);
  EXPECT_NE(c.validationWarning.find("tag7-heartrate-peaks-quality.csv"), std::string::npos);
  EXPECT_NE(c.validationWarning.find("stod in line 2"), std::string::npos);
  EXPECT_NEAR(c.burstBpm[0], 300, 1.5);
  // A line with too few fields also switches validation off with a warning.
  writeFile(quality, "0,309,1.5\n");
  EXPECT_FALSE(HeartRate::compute(*space).validationWarning.empty());
}

// Bands are cumulative: an exact match also counts within 10 % and 30 %. A reference of 0 with no
// detection is good; a reference rate with no detection is neutral. A detection against a
// reference of 0 is bad.
TEST(HeartRateTest, QualityReportCases) {
  HeartRateQualityReport r;
  auto period = [](double bpm) {
    HeartRatePeriod p;
    p.bpm = bpm;
    return p;
  };
  auto ref = [](double bpm) {
    HeartRateQuality::Entry e;
    e.bpm = bpm;
    return e;
  };
  r.add(ref(0), period(0));
  r.add(ref(70), period(0));
  r.add(ref(0), period(75));
  r.add(ref(78), period(75));  // err = 3 * 100 / 75 = 4
  r.add(ref(75), period(75));
  EXPECT_EQ(r.noBpm, 2);
  EXPECT_EQ(r.noBpmGood, 1);
  EXPECT_EQ(r.noBpmNeutral, 1);
  EXPECT_EQ(r.bpmBad, 1);
  EXPECT_EQ(r.within3, 1);
  EXPECT_EQ(r.within10, 2);
  EXPECT_EQ(r.within30, 2);
  EXPECT_EQ(r.testCount, 5);
  std::ostringstream out;
  // The second argument is the total burst count, so 5 tested out of 10 prints 50 % coverage.
  r.printSummary(out, 10);
  EXPECT_NE(out.str().find("testCount: 5, totalCount: 10 => test coverage: 50%"), std::string::npos);
}

// Exercises the per-burst calculation's outputs and its failure paths.
TEST(HeartRateTest, PerBurstMemberAndFailures) {
  BurstCalculationHeartRateImpl calc;
  auto r = calc.createReusableResult();
  EXPECT_EQ(r->getScalarOutputAttributes(),
            (std::vector<const Attribute*>{&vocabulary::ecgBurstBpm, &vocabulary::ecgBurstPrsd}));
  EXPECT_EQ(r->getVectorOutputAttributes(),
            (std::vector<const Attribute*>{&vocabulary::ecgSampleInput, &vocabulary::ecgSampleBeat}));
  calc.calculate(single(0, 200, {}), r.get(), nullptr);
  EXPECT_EQ(r->getDoubleScalar(&vocabulary::ecgBurstBpm), 0.0);
  EXPECT_TRUE(r->getDoubleVector(&vocabulary::ecgSampleBeat).empty());

  BurstCalculationODBAImpl odba;
  auto other = odba.createReusableResult();
  // A result object created by another calculation is rejected, as is a request for an attribute
  // the result does not hold, including a scalar asked for as a vector.
  EXPECT_THROW(calc.calculate(single(0, 200, {1, 2}), other.get(), nullptr), std::invalid_argument);
  EXPECT_THROW(r->getDoubleScalar(&vocabulary::accOdba), std::invalid_argument);
  EXPECT_THROW(r->getDoubleVector(&vocabulary::ecgBurstBpm), std::invalid_argument);

  // A space with bursts but no component.
  std::vector<BurstData> bursts{single(0, 200, {1, 2, 3})};
  auto space = calctest::space(bursts, BurstSpaceType_ECG);
  // With zero components the run fails with a logic_error before it stores any sample column.
  space->components_ = 0;
  try {
    HeartRate().calculate(space.get());
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "illegal comp: 0");
  }
  EXPECT_TRUE(space->sampleAuxAttributes_.empty());
}

// Four bursts give one progress step each, after a leading 0. The cancelling variant reports
// cancellation once the first value has arrived.
TEST(HeartRateTest, ComputeReportsProgressAndStopsWhenCancelled) {
  struct Progress : BackgroundProgress {
    bool cancelAfterFirst = false;
    std::vector<int> values;
    bool backgroundProgressCancelled() override { return cancelAfterFirst && !values.empty(); }
    void backgroundProgressSetProgress(int v) override { values.push_back(v); }
    void backgroundProgressSetText(const std::string&) override {}
  } progress;
  auto space = ecgSpace("/data/tag.csv");
  HeartRate::compute(*space, &progress);
  EXPECT_EQ(progress.values, (std::vector<int>{0, 25, 50, 75, 100}));

  progress.values.clear();
  progress.cancelAfterFirst = true;
  EXPECT_THROW(HeartRate::compute(*space, &progress), BackgroundAbortedException);
  // compute() only returns columns and never stores them, so neither call leaves a sample column
  // on the space.
  EXPECT_TRUE(space->sampleAuxAttributes_.empty());
}
