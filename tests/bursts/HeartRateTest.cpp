// Heart-rate detection: synthetic ECG spike trains at human and animal rates, the ranking and
// period rules, the four columns of a burst space, validation files and the per-burst member.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "BurstCalcTestSupport.h"
#include "bursts/HeartRate.h"
#include "model/vocabulary.h"

using calctest::single;
using calctest::spikeTrain;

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
      EXPECT_NEAR(bpm, train.bpm, 1.0) << c.bpm << " bpm at " << c.frequency << " Hz, seed " << seed;
      EXPECT_LT(r->getDoubleScalar(&vocabulary::ecgBurstPrsd), 0.35);
      double marks = 0;
      for (double b : r->getDoubleVector(&vocabulary::ecgSampleBeat)) marks += b;
      EXPECT_NEAR(marks, train.beats, 1) << c.bpm << " bpm at " << c.frequency << " Hz, seed " << seed;
      EXPECT_EQ(r->getDoubleVector(&vocabulary::ecgSampleInput).size(), train.samples.size());
    }
  }
}
