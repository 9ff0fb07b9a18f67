// Segmentation parameters and the trained-model file, burst features, and the self-organising map.
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "SegmentationTestSupport.h"
#include "annotation/AccSegmentationCalculatorSomNative.h"
#include "annotation/FeatureExtractors.h"
#include "annotation/MiniSOM.h"
#include "annotation/TrainedModelUtils.h"

using segtest::TestProgress;

namespace {

// Builds a complete model file by running all four section writers on one root. The tests feed
// this root back into updateFromJson, so a section left out here would surface there as a
// missing-section error.
QJsonObject writeAll(const AccSegmentationParameters& p) {
  QJsonObject root;
  TrainedModelUtils::modelConstraintsToJson(p, root);
  TrainedModelUtils::featureSourceToJson(p, root);
  TrainedModelUtils::featureSelectionToJson(p, root);
  TrainedModelUtils::modelMetaInformation(p, root);
  return root;
}

// If the text is not a JSON object, QJsonDocument::object() returns an empty object, so a mistyped
// expectation compares against {} instead of failing at parse time.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

// QJsonObject equality compares every key. A writer that adds or drops a key fails this test, and
// each section must carry format-version 1.
TEST(TrainedModelFile, ApplicationDefaultsWriteTheFourSections) {
  const QJsonObject root = writeAll(AccSegmentationParameters::applicationDefaults());
  EXPECT_EQ(root["model-constraints"].toObject(), parse(R"({"format-version":1,"width":3,"height":3})"));
  EXPECT_EQ(root["feature-source"].toObject(), parse(R"({"format-version":1,"burst-space-type":"ACC"})"));
  EXPECT_EQ(root["feature-selection"].toObject(),
            parse(R"({"format-version":1,"use-axis-distribution-x":false,"use-axis-distribution-y":false,
                      "use-axis-distribution-z":false,"use-odba":true,"use-log2-ratio-distribution-xy":true,
                      "use-log2-ratio-distribution-xz":true,"use-log2-ratio-distribution-yz":true,
                      "use-xyz-vector-norm-distribution":false,"use-continuity":true})"));
  EXPECT_EQ(root["meta-info"].toObject(), parse(R"({"format-version":1,"level1-annotation-prefix":"l1-"})"));
}

// The written parameters differ from the defaults in size, source, one axis flag and prefix. The
// read parameters start from type defaults with some settings changed. Those settings appear in no
// written section, so the test shows which fields updateFromJson overwrites and which it leaves
// alone.
TEST(TrainedModelFile, RoundTripSetsTheFileFieldsOnly) {
  AccSegmentationParameters written = AccSegmentationParameters::applicationDefaults();
  written.modelWidth_ = 5;
  written.modelHeight_ = 2;
  written.featureSourceType_ = BurstSpaceType_GYRO;
  written.useAxisDistributionY_ = true;
  written.level1AnnotationPrefix_ = "seg-";
  const QJsonObject root = writeAll(written);

  AccSegmentationParameters read;  // type defaults, with its own non-file settings
  // The file holds true for continuity, taken from the application defaults. Setting false here
  // shows the selection section overwrites it on read.
  read.useContinuity_ = false;
  read.useFftX_ = true;
  read.level1FftWindowSize_ = 32;
  read.featureNormalizationMethod_ = AccSegmentationParameters::FeatureNormalizationMethod_ZSCORE;
  TrainedModelUtils::updateFromJson(root, read);
  EXPECT_EQ(read.modelWidth_, 5);
  EXPECT_EQ(read.modelHeight_, 2);
  EXPECT_EQ(read.featureSourceType_, BurstSpaceType_GYRO);
  EXPECT_TRUE(read.useAxisDistributionY_);
  EXPECT_TRUE(read.useContinuity_);
  EXPECT_TRUE(read.useODBA_);
  EXPECT_FALSE(read.useAxisDistributionX_);
  EXPECT_EQ(read.level1AnnotationPrefix_, "seg-");
  // FFT flags, window size and normalisation method are absent from the file, so they keep the
  // values set before the read.
  EXPECT_TRUE(read.useFftX_);
  EXPECT_FALSE(read.useFftZ_);
  EXPECT_EQ(read.level1FftWindowSize_, 32);
  EXPECT_EQ(read.featureNormalizationMethod_, AccSegmentationParameters::FeatureNormalizationMethod_ZSCORE);
}

TEST(TrainedModelFile, EachSectionVersionHasItsOwnError) {
  const QJsonObject good = writeAll(AccSegmentationParameters::applicationDefaults());
  // Copies the good root, then replaces one section with the given JSON or, when json is null,
  // removes that section.
  auto with = [&good](const char* section, const char* json) {
    QJsonObject root = good;
    if (json) root[section] = parse(json);
    else root.remove(section);
    return root;
  };
  AccSegmentationParameters p;
  // A section without format-version fails the same way as a wrong version. An empty root fails
  // with the constraints error, so that section is checked before the others.
  EXPECT_THROW(TrainedModelUtils::updateFromJson(with("model-constraints", R"({"width":3})"), p), ModelConstraintsFailed);
  EXPECT_THROW(TrainedModelUtils::updateFromJson(with("model-constraints", R"({"format-version":2})"), p),
               ModelConstraintsFailed);
  EXPECT_THROW(TrainedModelUtils::updateFromJson(QJsonObject(), p), ModelConstraintsFailed);
  EXPECT_THROW(TrainedModelUtils::updateFromJson(with("feature-source", R"({"format-version":2})"), p),
               FeatureSourceFailed);
  // A bad meta-info version raises FeatureConfigurationFailed, the same type that
  // feature-selection errors use.
  EXPECT_THROW(TrainedModelUtils::updateFromJson(with("meta-info", R"({"format-version":0})"), p),
               FeatureConfigurationFailed);

  // A missing selection fails after the size was taken already.
  AccSegmentationParameters partly;
  EXPECT_THROW(TrainedModelUtils::updateFromJson(with("feature-selection", nullptr), partly),
               FeatureConfigurationFailed);
  // The width read before the failure stays in the parameters, so updateFromJson is not
  // all-or-nothing. A caller that must keep its old values on failure has to hold its own copy.
  EXPECT_EQ(partly.modelWidth_, 3);

  // The burst-space-type string is matched case-sensitively. Lowercase "acc" raises this plain
  // std::logic_error rather than FeatureSourceFailed.
  try {
    TrainedModelUtils::updateFromJson(with("feature-source", R"({"format-version":1,"burst-space-type":"acc"})"), p);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "no BurstSpaceType for string");
  }
  // File names are not always the enum suffix: "MAGNETIC_FIELD" maps to BurstSpaceType_MAG. The
  // same p is reused, so each read must overwrite the type from the previous pass.
  for (auto [name, type] : {std::pair{"GYRO", BurstSpaceType_GYRO}, std::pair{"ACTIVITY", BurstSpaceType_ACTIVITY},
                            std::pair{"MAGNETIC_FIELD", BurstSpaceType_MAG}}) {
    QJsonObject root = good;
    root["feature-source"] = QJsonObject{{"format-version", 1}, {"burst-space-type", name}};
    TrainedModelUtils::updateFromJson(root, p);
    EXPECT_EQ(p.featureSourceType_, type) << name;
  }

  // Without the optional sections source and prefix stay.
  AccSegmentationParameters keep;
  keep.featureSourceType_ = BurstSpaceType_ACTIVITY;
  keep.level1AnnotationPrefix_ = "mine-";
  // Only model-constraints and feature-selection remain in this root, and the read still succeeds
  // without the other two sections.
  QJsonObject bare = with("meta-info", nullptr);
  bare.remove("feature-source");
  TrainedModelUtils::updateFromJson(bare, keep);
  EXPECT_EQ(keep.featureSourceType_, BurstSpaceType_ACTIVITY);
  EXPECT_EQ(keep.level1AnnotationPrefix_, "mine-");

  // For enum values outside the known set, here 8 and -1, featureSourceToJson throws before
  // writing anything. The root stays empty instead of holding a half-written section.
  for (int bad : {8, -1}) {
    AccSegmentationParameters q;
    q.featureSourceType_ = static_cast<BurstSpaceType>(bad);
    QJsonObject root;
    EXPECT_THROW(TrainedModelUtils::featureSourceToJson(q, root), std::logic_error);
    EXPECT_TRUE(root.isEmpty());
  }
}

// The output is one header line followed by one tab-indented "name: value" line per printed field,
// 35 for the defaults. Booleans print as 0 or 1. Adding or removing a printed field shifts the
// count and the fixed positions checked below.
TEST(SegmentationParameters, StreamOutputListsEveryPrintedField) {
  std::ostringstream os;
  os << AccSegmentationParameters::applicationDefaults();
  std::vector<std::string> lines;
  std::istringstream is(os.str());
  for (std::string l; std::getline(is, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines[0], "AccSegmentationParameters: ");
  EXPECT_EQ(lines[1], "\trestrictToSelection_: 0");
  EXPECT_EQ(lines[8], "\tlevel1AnnotationPrefix_: l1-");
  EXPECT_EQ(lines[33], "\tlevel1Iterations: 1");
  EXPECT_EQ(lines[34], "\tlevel2Iterations: 1");
  EXPECT_EQ(lines[35], "\tlevel1predictionGranularity: 0");
}

// --- features ---

TEST(BurstFeatures, OrderStatisticsByPosition) {
  struct Case {
    std::vector<double> values;
    std::vector<double> expected;  // min, max, med, q25, q75
  } cases[] = {
      {{1, 2, 3, 4, 5}, {1, 5, 3, 2, 4}},
      {{4, 1, 3, 2}, {1, 4, 2.5, 2, 4}},
      {{7}, {7, 7, 7, 7, 7}},
  };
  // For the case 4, 1, 3, 2 sorted to 1, 2, 3, 4, the median averages the middle pair to 2.5. q25
  // and q75 take the second and fourth elements without interpolation. A single value yields
  // itself in all five places.
  for (const Case& c : cases) {
    CalculateMinMaxMedQ25Q75 e;
    // init comes before any add; the extractor accumulates across adds until the next init.
    e.init();
    for (double v : c.values) e.add(v);
    std::vector<double> row;
    e.appendToFeatureVector(row);
    EXPECT_EQ(row, c.expected);
  }
}

TEST(BurstFeatures, TruncatedSumsAndNorms) {
  // Feeds three parallel axis vectors sample by sample into a 3D extractor after init and returns
  // what it appends. The size of x sets the sample count.
  auto three = [](IFeatureExtractor3D& e, std::vector<double> x, std::vector<double> y, std::vector<double> z) {
    e.init();
    for (size_t s = 0; s < x.size(); ++s) e.add(x[s], y[s], z[s]);
    std::vector<double> row;
    e.appendToFeatureVector(row);
    return row;
  };
  CalculateContinuity continuity;
  // Continuity sums truncated absolute changes. Steps of 0.5 in x truncate to 0, giving 0. The
  // path 0, 2.7, 0 gives trunc(2.7) = 2 twice, giving 4.
  EXPECT_EQ(three(continuity, {0, 0.5, 1.0, 1.5}, {2, 2, 2, 2}, {3, 3, 3, 3}), std::vector<double>{0});
  EXPECT_EQ(three(continuity, {0, 2.7, 0}, {0, 0, 0}, {0, 0, 0}), std::vector<double>{4});
  CalculateODBA odba;
  // Mean x is 5, so both samples deviate by 5, summing to 10; constant y and z add 0. With no
  // samples the result is 0, not NaN.
  EXPECT_EQ(three(odba, {0, 10}, {1, 1}, {1, 1}), std::vector<double>{10});
  EXPECT_EQ(three(odba, {}, {}, {}), std::vector<double>{0});
  CalculateNorm norm;
  // Even with one sample the norm extractor appends all eight columns, so the column count does
  // not depend on burst length. Two of those columns come out NaN, so single-sample bursts carry
  // NaN features.
  std::vector<double> one = three(norm, {3}, {4}, {0});
  ASSERT_EQ(one.size(), 8u);
  EXPECT_EQ(one[0], 5);
  EXPECT_TRUE(std::isnan(one[1]));
  EXPECT_TRUE(std::isnan(one[2]));
  EXPECT_EQ(std::vector<double>(one.begin() + 3, one.end()), std::vector<double>(5, 5.0));
}

TEST(BurstFeatures, DefaultColumnsAndHandComputedRow) {
  // x 0 10 0 10, y 1 1 2 2, z 5 5 5 5: two bursts, the first is used by hand.
  auto space = segtest::makeSpace({segtest::burst(0, {0, 10, 0, 10}, {1, 1, 2, 2}, {5, 5, 5, 5}),
                                   segtest::burst(10000, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1})});
  AccSegmentationCalculatorSomNative calc;
  TestProgress progress;
  std::vector<std::string> names;
  const auto matrix =
      calc.extractFeatures(AccSegmentationParameters::applicationDefaults(), *space, {0, 1}, progress, names);
  const std::vector<std::string> expected = {
      "odba(XYZ)",    "min(LOG2_XY)", "max(LOG2_XY)", "med(LOG2_XY)", "q25(LOG2_XY)", "q75(LOG2_XY)",
      "min(LOG2_XZ)", "max(LOG2_XZ)", "med(LOG2_XZ)", "q25(LOG2_XZ)", "q75(LOG2_XZ)", "min(LOG2_YZ)",
      "max(LOG2_YZ)", "med(LOG2_YZ)", "q25(LOG2_YZ)", "q75(LOG2_YZ)", "continuity(XYZ)"};
  EXPECT_EQ(names, expected);
  ASSERT_EQ(matrix.size(), 2u);
  // 17 columns: one ODBA, five order statistics for each of the three log2 ratios, and continuity.
  ASSERT_EQ(matrix[0].size(), 17u);
  // ODBA: x mean 5 gives 5 per sample, y mean 1.5 gives trunc(0.5) = 0: 20.
  EXPECT_EQ(matrix[0][0], 20);
  // Continuity: x changes 10, 10, 10; y changes 0, 1 (trunc 1), 0: 31.
  EXPECT_EQ(matrix[0][16], 31);
  // Fold change X/Y at the sample x 10, y 1 against the space minima x 0, y 1.
  const double top = std::log2((10 + 0.00001 - 0) / (1 + 0.00001 - 1));
  EXPECT_DOUBLE_EQ(matrix[0][2], top);

  // Axis statistics and the norm add their columns; an empty list gives nothing at all.
  AccSegmentationParameters all = AccSegmentationParameters::applicationDefaults();
  all.useAxisDistributionX_ = all.useAxisDistributionY_ = all.useAxisDistributionZ_ = true;
  all.useXYZVectorNormDistribution_ = true;
  names.clear();
  // Enabling the three axis statistics and the norm gives 40 columns: 17, plus 3 × 5 axis
  // statistics, plus 8 norm columns.
  EXPECT_EQ(calc.extractFeatures(all, *space, {1}, progress, names)[0].size(), 40u);
  EXPECT_EQ(names[0], "min(X)");
  EXPECT_EQ(names[31], "avg(norm(XYZ))");
  names.clear();
  // An empty id list returns an empty matrix and adds no names.
  EXPECT_TRUE(calc.extractFeatures(all, *space, {}, progress, names).empty());
  EXPECT_TRUE(names.empty());
}

TEST(BurstFeatures, MissingAxesDropTheirFeaturesAndCancelStops) {
  BurstData noZ = segtest::burst(0, {1, 2}, {3, 4}, {5, 6});
  // An axis position of -1 marks Z as absent for this burst. That one burst is enough to drop
  // every Z-dependent column for the whole matrix. Only the X and Y statistics and the XY ratio
  // remain: 10 + 5 = 15 names.
  noZ.axisPos_[2] = -1;
  auto space = segtest::makeSpace({noZ, segtest::burst(10000, {1, 2}, {3, 4}, {5, 6})});
  AccSegmentationParameters all = AccSegmentationParameters::applicationDefaults();
  all.useAxisDistributionX_ = all.useAxisDistributionY_ = all.useAxisDistributionZ_ = true;
  all.useXYZVectorNormDistribution_ = true;
  AccSegmentationCalculatorSomNative calc;
  TestProgress progress;
  std::vector<std::string> names;
  calc.extractFeatures(all, *space, {0, 1}, progress, names);
  ASSERT_EQ(names.size(), 15u);
  EXPECT_EQ(names[10], "min(LOG2_XY)");

  // A progress object built with 0 makes extraction stop with BackgroundAbortedException. An id
  // beyond the space's two bursts throws std::logic_error.
  TestProgress cancel(0);
  EXPECT_THROW(calc.extractFeatures(all, *space, {0, 1}, cancel, names), BackgroundAbortedException);
  EXPECT_THROW(calc.extractFeatures(all, *space, {2}, progress, names), std::logic_error);
}

TEST(BurstFeatures, ColumnNormalisation) {
  // Column 0 has mean 4 and median 2.5. Deviations from the mean, -3, -2, -1 and 6, square-sum to
  // 50, and 50 / 4 = 12.5, so the spread divides by n, not n − 1. The modified z-score subtracts
  // the median and divides by that spread. mins and maxs are taken after normalisation.
  std::vector<std::vector<double>> m = {{1, 4}, {2, 4}, {3, 4}, {10, 4}};
  std::vector<double> means, medians, sds, mins, maxs;
  AccSegmentationCalculatorSomNative::normalizeFeatureColumnsInPlace(
      m, AccSegmentationParameters::FeatureNormalizationMethod_MODIFIED_ZSCORE, means, medians, sds, mins, maxs);
  EXPECT_EQ(means, (std::vector<double>{4, 4}));
  EXPECT_EQ(medians, (std::vector<double>{2.5, 4}));
  EXPECT_DOUBLE_EQ(sds[0], std::sqrt(12.5));
  EXPECT_EQ(sds[1], 0);
  EXPECT_DOUBLE_EQ(m[0][0], (1 - 2.5) / std::sqrt(12.5));
  EXPECT_DOUBLE_EQ(maxs[0], (10 - 2.5) / std::sqrt(12.5));
  // Column 1 is constant with spread 0. Every entry becomes 0 instead of being divided by zero.
  for (auto& row : m) EXPECT_EQ(row[1], 0);  // zero spread becomes 0

  // Mean 2 and spread 1 map the values 1 and 3 to -1 and 1.
  std::vector<std::vector<double>> z = {{1}, {3}};
  AccSegmentationCalculatorSomNative::normalizeFeatureColumnsInPlace(
      z, AccSegmentationParameters::FeatureNormalizationMethod_ZSCORE, means, medians, sds, mins, maxs);
  EXPECT_EQ(z, (std::vector<std::vector<double>>{{-1}, {1}}));

  // NONE leaves values untouched but still fills the statistics vectors. Each call overwrites them
  // with one entry per column.
  std::vector<std::vector<double>> none = {{7}, {7}};
  AccSegmentationCalculatorSomNative::normalizeFeatureColumnsInPlace(
      none, AccSegmentationParameters::FeatureNormalizationMethod_NONE, means, medians, sds, mins, maxs);
  EXPECT_EQ(none, (std::vector<std::vector<double>>{{7}, {7}}));
  EXPECT_EQ(means, std::vector<double>{7});
  EXPECT_EQ(mins, std::vector<double>{7});
}

// --- self-organising map ---

namespace {

// Everything but size, topology and sigma is fixed, including the seed. Two calls with the same
// arguments therefore start from identical weights.
MiniSOM makeSom(int w, int h, int n, MiniSOM::Topology topology = MiniSOM::Topology_HEXAGONAL, double sigma = 0.3) {
  return MiniSOM(w, h, n, sigma, 0.5, MiniSOM::DecayFunction_ASYMPTOTIC, MiniSOM::NeighborhoodFunction_GAUSSIAN,
                 topology, MiniSOM::ActivationDistance_EUCLIDEAN, RandomSeed::fixed(6733));
}

std::vector<std::vector<double>> someRows() {
  std::vector<std::vector<double>> rows;
  // 40 deterministic rows of three features; the third cycles through 0, 0.2, 0.4, 0.6, 0.8.
  for (int r = 0; r < 40; ++r) rows.push_back({std::sin(r * 0.7), std::cos(r * 1.3), double(r % 5) / 5});
  return rows;
}

}  // namespace

TEST(MiniSOMTest, GeneratorFollowsTheStandardMersenneTwister) {
  RandomState state(RandomSeed::fixed(5489));
  // The 1st output of MT19937 with its default seed 5489 is 3499211612.
  EXPECT_DOUBLE_EQ(state.rand(), 3499211612.0 / 4294967295.0);
  // The uniform draw stays in range and the shuffle is a permutation, the same for a seed.
  RandomState a(RandomSeed::fixed(1)), b(RandomSeed::fixed(1));
  std::vector<int> va(50), vb(50);
  for (int i = 0; i < 50; ++i) va[i] = vb[i] = i;
  // Two generators with the same seed must shuffle identically, and the result must be a
  // permutation of 0..49.
  a.shuffleInPlace(va);
  b.shuffleInPlace(vb);
  EXPECT_EQ(va, vb);
  std::vector<int> sorted = va;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(sorted[i], i);
  // The bound 1 forces 0 every time. Bounds near 2^32 check that the draw never reaches m.
  for (uint32_t m : {1u, 2u, 3u, 7u, 4000000000u})
    for (int k = 0; k < 100; ++k) EXPECT_LT(a.uniformBelow(m), m);
}

TEST(MiniSOMTest, SameSeedSameWeightsAndUnitInitialVectors) {
  MiniSOM a = makeSom(4, 3, 3), b = makeSom(4, 3, 3);
  EXPECT_EQ(a.flatWeights(), b.flatWeights());
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      // Initial weight vectors are normalised to unit length before any training.
      for (int k = 0; k < 3; ++k) sum += a.weight(i, j, k) * a.weight(i, j, k);
      EXPECT_NEAR(sum, 1.0, 1e-12);
    }
  TestProgress progress;
  a.train(progress, someRows(), 100, true, false);
  b.train(progress, someRows(), 100, true, false);
  EXPECT_EQ(a.flatWeights(), b.flatWeights());
  MiniSOM inOrder = makeSom(4, 3, 3);
  // The fourth train argument switches between shuffled and in-order sampling. From the same
  // start, the two orders end at different weights.
  inOrder.train(progress, someRows(), 100, false, false);
  EXPECT_NE(a.flatWeights(), inOrder.flatWeights());
}

TEST(MiniSOMTest, GridsDecayAndGaussian) {
  MiniSOM hex = makeSom(3, 3, 1);
  const double expected3[3][3] = {{-0.5, 0.5, 1.5}, {0, 1, 2}, {-0.5, 0.5, 1.5}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // On the hexagonal grid the row coordinate is i, and every other i shifts its column
      // coordinate by -0.5. The shift is counted from the last i: for width 3 it falls on i = 2
      // and 0, for width 4 on i = 3 and 1.
      EXPECT_EQ(hex.columnGrid(i, j), expected3[i][j]);
      EXPECT_EQ(hex.rowGrid(i, j), i);
    }
  MiniSOM hex4 = makeSom(4, 3, 1);
  EXPECT_EQ(hex4.columnGrid(3, 0), -0.5);
  EXPECT_EQ(hex4.columnGrid(2, 0), 0);
  EXPECT_EQ(hex4.columnGrid(1, 0), -0.5);
  EXPECT_EQ(hex4.columnGrid(0, 0), 0);

  EXPECT_EQ(MiniSOM::_asymptotic_decay(0.5, 0, 100), 0.5);
  // The value is divided by 1 + t / (T / 2), so t = 50 of 100 gives 0.5 / 2 = 0.25.
  EXPECT_EQ(MiniSOM::_asymptotic_decay(0.5, 50, 100), 0.25);

  MiniSOM square = makeSom(3, 3, 1, MiniSOM::Topology_SQUARE);
  // The result is flattened as i * height + j. With 2σ² = 0.18, each unit neighbour of the centre
  // gets exp(-1 / 0.18).
  const std::vector<double> g = square._gaussian(1, 1, 0.3);
  EXPECT_EQ(g[1 * 3 + 1], 1.0);
  EXPECT_DOUBLE_EQ(g[0 * 3 + 1], std::exp(-1 / 0.18));
  EXPECT_DOUBLE_EQ(g[2 * 3 + 1], std::exp(-1 / 0.18));
}

TEST(MiniSOMTest, WinnersOfHandSetWeightsAndZeroQuantisationError) {
  MiniSOM som = makeSom(2, 2, 2, MiniSOM::Topology_SQUARE);
  // The four weight vectors sit at the corners of a 0..10 square, so each row's winner is its
  // nearest corner.
  const double w[2][2][2] = {{{0, 0}, {0, 10}}, {{10, 0}, {10, 10}}};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) som.setWeight(i, j, k, w[i][j][k]);
  struct Case {
    std::vector<double> row;
    int i, j;
  } cases[] = {{{1, 1}, 0, 0}, {{1, 9}, 0, 1}, {{9, 2}, 1, 0}, {{8, 8}, 1, 1},
               {{5, 0}, 0, 0} /* tie between (0,0) and (1,0): the smaller row wins */,
               {{5, 5}, 0, 0} /* four-way tie */};
  for (const Case& c : cases) {
    int i, j;
    som.winner(c.row, i, j);
    EXPECT_EQ(std::make_pair(i, j), std::make_pair(c.i, c.j)) << c.row[0] << "," << c.row[1];
  }
  // Every row equals some weight exactly, so the error is 0; repeated rows are fine.
  EXPECT_EQ(som.quantizationError({{0, 0}, {10, 10}, {0, 10}, {10, 0}, {0, 0}}), 0.0);
  EXPECT_GT(som.quantizationError({{1, 1}}), 0.0);
}

TEST(MiniSOMTest, TrainingChecksAndOrder) {
  MiniSOM som = makeSom(2, 2, 3);
  TestProgress progress;
  try {
    // A count of 0 is rejected with this message; a count of 1 is accepted further down.
    som.train(progress, someRows(), 0, false, false);
    FAIL();
  } catch (const MiniSOMExcpetion& e) {
    EXPECT_STREQ(e.what(), "num_iteration must be > 1");
  }
  try {
    // A row of length 2 against 3 expected features is rejected before any weight changes.
    som.train(progress, {{1, 2}}, 1, false, false);
    FAIL();
  } catch (const MiniSOMExcpetion& e) {
    EXPECT_STREQ(e.what(), "Received 2 features, expected 3.");
  }
  // Without a random state the indexes cycle through the data length until the iteration count is
  // reached.
  EXPECT_EQ(MiniSOM::_build_iteration_indexes(3, 7, nullptr), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  const auto before = som.flatWeights();
  som.train(progress, someRows(), 1, false, false);
  EXPECT_NE(som.flatWeights(), before);
  TestProgress cancel(0);
  const auto kept = som.flatWeights();
  // A cancelled training run throws and leaves the weights as they were before the call.
  EXPECT_THROW(som.train(cancel, someRows(), 5, false, false), BackgroundAbortedException);
  EXPECT_EQ(som.flatWeights(), kept);
}

TEST(MiniSOMTest, TrainingStateJson) {
  MiniSOM a = makeSom(3, 2, 4);
  TestProgress progress;
  std::vector<std::vector<double>> rows = {{1, 2, 3, 4}, {-1, 0, 2, 5}, {0.5, 0.25, 0, 1}};
  a.train(progress, rows, 9, true, false);
  QJsonObject root;
  a.toJson(root);
  const QJsonObject state = root["som-training-state"].toObject();
  EXPECT_EQ(state["width"].toInt(), 3);
  // weights is written as an array with one entry per width index, here 3.
  EXPECT_EQ(state["weights"].toArray().size(), 3);
  // Through text, as the model file carries it.
  const QJsonObject reread = QJsonDocument::fromJson(QJsonDocument(root).toJson()).object();
  MiniSOM b(3, 2, 4, 0.3, 0.5, MiniSOM::DecayFunction_ASYMPTOTIC, MiniSOM::NeighborhoodFunction_GAUSSIAN,
            MiniSOM::Topology_HEXAGONAL, MiniSOM::ActivationDistance_EUCLIDEAN, RandomSeed::fixed(1));
  b.fromJson(reread["som-training-state"].toObject());
  EXPECT_EQ(b.flatWeights(), a.flatWeights());

  // Checks both the exact message and that a rejected state leaves the weights untouched.
  auto expectError = [&b](QJsonObject s, const char* message) {
    const auto kept = b.flatWeights();
    try {
      b.fromJson(s);
      ADD_FAILURE() << message;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(b.flatWeights(), kept);
  };
  QJsonObject v2 = state;
  v2["format-version"] = 2;
  expectError(v2, "unsupported format-version");
  expectError(QJsonObject(), "unsupported format-version");
  QJsonObject wide = state;
  // Both width and height are wrong here, but the width error is reported, so width is checked
  // before height.
  wide["width"] = 4;
  wide["height"] = 9;
  expectError(wide, "wrong width");
  QJsonObject tall = state;
  tall["height"] = 3;
  expectError(tall, "wrong height");
  QJsonObject longer = state;
  longer["input-length"] = 5;
  expectError(longer, "wrong input-length");
  QJsonObject noWeights = state;
  noWeights.remove("weights");
  b.fromJson(noWeights);
  // A missing weights array is not an error: all 3 × 2 × 4 weights become zero.
  EXPECT_EQ(b.flatWeights(), std::vector<double>(3 * 2 * 4, 0.0));
}
