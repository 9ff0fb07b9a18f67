// Inputs the fuzz targets found harmful, kept as fixtures: each must now end in the loader's
// own answer (a thrown exception or a clean load), and what was loaded must be usable.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "model/BurstSpace.h"
#include "model/VirtualBurstSpace.h"
#include "tabular/SynonymManager.h"

namespace {

std::string fixture(const std::string& name) { return std::string(PENDROVA_TEST_DATA_DIR) + "/loading/fuzz/" + name; }

LoaderMbstudyParameters studyParameters() {
  static std::unique_ptr<SynonymManager> synonyms = CSVFieldDefaults::createDefaultSynonymManager();
  LoaderMbstudyParameters p;
  p.synonymManager_ = synonyms.get();
  return p;
}

}  // namespace

// Frequencies that make no sample times, each row refused: 1e-300 Hz put the second sample
// 1e303 ms after the first (the end time the study computes on opening was an out-of-range
// conversion); an infinite one later made the time-to-sample look-up convert NaN.
TEST(FuzzFindings, AccelerationBurstWithTinyOrInfiniteFrequencyIsRefused) {
  for (const char* file : {"eobs-acc-frequency-1e-300.csv", "eobs-acc-frequency-inf.csv"}) {
    for (int impl : {0, 1}) {
      LoaderMbstudy loader;
      loader.csvReaderImpl = impl;
      LoaderProgressDefaultImpl progress;
      EXPECT_THROW(loader.loadMbStudy(studyParameters(), fixture(file), progress, "", ""), std::invalid_argument)
          << file;
      EXPECT_TRUE(loader.maps.acc_burst_spaces.empty());
    }
  }
}

// No samples at 1e-300 Hz: the burst is kept, and it ends where it starts (the last sample's
// offset was -1e303 ms, an out-of-range conversion that emptied the sensor's time range).
TEST(FuzzFindings, AccelerationBurstWithoutSamplesAtTinyFrequencyEndsAtItsStart) {
  LoaderMbstudy loader;
  LoaderProgressDefaultImpl progress;
  loader.loadMbStudy(studyParameters(), fixture("eobs-acc-no-samples-frequency-1e-300.csv"), progress, "", "");
  ASSERT_EQ(loader.maps.acc_burst_spaces.size(), 1u);
  BurstSpace& space = *loader.maps.acc_burst_spaces.begin()->second;
  ASSERT_EQ(space.getNumBursts(), 1);
  const BurstIndexEntry& e = space.entries_[0];
  EXPECT_EQ(e.getStartTimestamp(), 1577836800000);
  EXPECT_EQ(e.getEndTimestamp(), e.getStartTimestamp());
  EXPECT_EQ(e.getEndTimestampEndExclusive(), e.getStartTimestamp());
  VirtualBurstSpace line;
  line.add(&space, nullptr, "A");
  line.rebuild();
  EXPECT_EQ(line.findSamplNoByTimestamp(e.getStartTimestamp()), -1);
}

// Axes named but no sample in the row: the parser offset a null sample pointer by the axis rank.
// The row holds a burst of no samples, as before.
TEST(FuzzFindings, AccelerationRowWithAxesButNoSamplesLoads) {
  LoaderMbstudy loader;
  LoaderProgressDefaultImpl progress;
  loader.loadMbStudy(studyParameters(), fixture("eobs-acc-axes-without-samples.csv"), progress, "", "");
  ASSERT_EQ(loader.maps.acc_burst_spaces.size(), 1u);
  const BurstSpace& space = *loader.maps.acc_burst_spaces.begin()->second;
  ASSERT_EQ(space.getNumBursts(), 1);
  EXPECT_EQ(space.getBurstData(0)->numSamples_, 0);
}
