// Inputs the fuzz targets found harmful, kept as fixtures: each must now end in the loader's
// own answer (a thrown exception or a clean load), and what was loaded must be usable.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "model/BurstSpace.h"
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

// A sampling frequency of 1e-300 Hz put the second sample 1e303 ms after the first: the end
// time the study computes on opening was an out-of-range conversion. The row is refused.
TEST(FuzzFindings, AccelerationBurstWithTinyFrequencyIsRefused) {
  for (int impl : {0, 1}) {
    LoaderMbstudy loader;
    loader.csvReaderImpl = impl;
    LoaderProgressDefaultImpl progress;
    EXPECT_THROW(loader.loadMbStudy(studyParameters(), fixture("eobs-acc-frequency-1e-300.csv"), progress, "", ""),
                 std::invalid_argument);
    EXPECT_TRUE(loader.maps.acc_burst_spaces.empty());
  }
}
