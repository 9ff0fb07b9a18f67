// The segmentation calculator's labelling, its whole run, the background job and the dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SegmentationTestSupport.h"
#include "annotation/AccSegmentationDialog.h"
#include "annotation/AnnotationCategories.h"
#include "annotation/BackgroundJobCalculateAccSegmentation.h"
#include "annotation/JsonFile.h"
#include "annotation/MiniSOM.h"
#include "annotation/TrainedModelUtils.h"
#include "app/AppState.h"

using segtest::TestProgress;

namespace {

// A 3 x 3 map over one feature whose node (i, j) sits at 10 * (3 i + j): a row of value
// 10 * k is won by node k.
MiniSOM forcedMap() {
  // Only the grid shape and feature count matter here. The loops below overwrite all nine
  // single-feature weights, so the seed and learning settings never decide a winner.
  MiniSOM som(3, 3, 1, 0.3, 0.5, MiniSOM::DecayFunction_ASYMPTOTIC, MiniSOM::NeighborhoodFunction_GAUSSIAN,
              MiniSOM::Topology_HEXAGONAL, MiniSOM::ActivationDistance_EUCLIDEAN, RandomSeed::fixed(6733));
  // Node (i, j) gets weight 10 * (3 i + j), for example (1, 1) gets 40 and (2, 2) gets 80. A row
  // of value 10 * k is at Euclidean distance zero from node k and farther from every other node.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) som.setWeight(i, j, 0, 10.0 * (3 * i + j));
  return som;
}

// One test scenario: the burst index of each row and the node that should win it, position by
// position in the two vectors.
struct Run {
  std::vector<int> bursts;
  std::vector<int> nodes;  // winner k = 3 i + j per row
};

// Feeds annotate a ten-burst acceleration space plus one feature row 10 * k per entry of
// run.nodes, so forcedMap makes node k win that row. It returns value copies of the annotations in
// the order annotate produced them.
std::vector<BurstAnnotation> label(const Run& run, int granularity = 0) {
  // annotate receives the feature rows directly, so the burst samples never choose a winner; the
  // space supplies the burst start times that the tests compare with startOf.
  auto space = segtest::makeLevels(10, [](int) { return 1.0; });
  AccSegmentationParameters p = AccSegmentationParameters::applicationDefaults();
  // 0 is what the tests here see as burst granularity; 2 gives timestamp granularity in the next
  // test.
  p.level1predictionGranularity = granularity;
  std::vector<std::vector<double>> rows;
  for (int k : run.nodes) rows.push_back({10.0 * k});
  MiniSOM som = forcedMap();
  TestProgress progress;
  auto set = AccSegmentationCalculatorSomNative::annotate(p, *space, run.bursts, rows, som, progress);
  std::vector<BurstAnnotation> out;
  // The annotations are copied out by value so the returned vector does not depend on set, which
  // is released on return.
  for (int i = 0; i < set->getNumAnnotations(); ++i) out.push_back(*set->getAnnotation(i));
  return out;
}

const int64_t T0 = 1000000;  // start of burst 0 in makeLevels; bursts are 10 s apart
// For example startOf(4) = 1000000 + 40000 = 1040000.
int64_t startOf(int burst) { return T0 + 10000 * burst; }

}  // namespace

TEST(SegmentationLabelling, RunsOfWinnersBecomeAnnotations) {
  // Consecutive bursts on one node: one annotation from the first start to the last start.
  auto one = label({{4, 5, 6}, {2, 2, 2}});
  // Bursts 4, 5 and 6 are consecutive and all go to node 2 = (0, 2), so exactly one annotation
  // results, and all four of its name fields carry the label l1-0,2.
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].category, "l1-0,2");
  EXPECT_EQ(one[0].layer, "l1-0,2");
  EXPECT_EQ(one[0].initialCategory, "l1-0,2");
  EXPECT_EQ(one[0].initialLayer, "l1-0,2");
  EXPECT_EQ(one[0].granularity, BurstAnnotation::GRANULARITY_BURST);
  EXPECT_EQ(one[0].start, startOf(4));
  // With burst granularity the end is the start of the last burst in the run, startOf(6) =
  // 1060000, not the time that burst ends.
  EXPECT_EQ(one[0].end, startOf(6));

  // A gap in the burst numbers ends the run.
  auto gap = label({{4, 5, 7}, {8, 8, 8}});
  // Node 8 = (2, 2) wins all three rows, but burst 7 does not follow burst 5, so the runs are 4 to
  // 5 and 7 to 7.
  ASSERT_EQ(gap.size(), 2u);
  EXPECT_EQ(std::make_pair(gap[0].start, gap[0].end), std::make_pair(startOf(4), startOf(5)));
  EXPECT_EQ(std::make_pair(gap[1].start, gap[1].end), std::make_pair(startOf(7), startOf(7)));
  EXPECT_EQ(gap[0].category, "l1-2,2");

  // A, B, A: three annotations, the open run after the last row included; collected node by node.
  auto aba = label({{1, 2, 3}, {0, 4, 0}});
  // Node 0 wins bursts 1 and 3, and node 4 = (1, 1) wins burst 2. The output is grouped by node,
  // so both node-0 runs come before the node-4 run even though burst 2 lies between them in time.
  ASSERT_EQ(aba.size(), 3u);
  EXPECT_EQ(aba[0].category, "l1-0,0");
  EXPECT_EQ(aba[0].start, startOf(1));
  EXPECT_EQ(aba[1].category, "l1-0,0");
  EXPECT_EQ(aba[1].start, startOf(3));
  EXPECT_EQ(aba[2].category, "l1-1,1");
  EXPECT_EQ(aba[2].start, startOf(2));
}

TEST(SegmentationLabelling, TimestampGranularityAddsTheBurstLength) {
  // 50 samples at 25 Hz: two seconds.
  std::vector<float> v(50, 1.0f);
  // One burst starting at 5000 with 50 samples at 25 Hz lasts 50 / 25 = 2 s.
  auto space = segtest::makeSpace({BurstData(5000, 25.0, 50, v, v, v)});
  AccSegmentationParameters p = AccSegmentationParameters::applicationDefaults();
  p.level1predictionGranularity = 2;
  MiniSOM som = forcedMap();
  TestProgress progress;
  auto set = AccSegmentationCalculatorSomNative::annotate(p, *space, {0}, {{30.0}}, som, progress);
  ASSERT_EQ(set->getNumAnnotations(), 1);
  EXPECT_EQ(set->getAnnotation(0)->start, 5000);
  // With timestamp granularity the end is the start plus the burst length: 5000 + 2000 = 7000.
  EXPECT_EQ(set->getAnnotation(0)->end, 7000);
  EXPECT_EQ(set->getAnnotation(0)->granularity, BurstAnnotation::GRANULARITY_TIMESTAMP);
  // The row value 30 is won by node 3 = (1, 0).
  EXPECT_EQ(set->getAnnotation(0)->category, "l1-1,0");
}

TEST(SegmentationCalculator, RefusesWhatCannotBuildAMap) {
  // Levels cycle 0, 1, 2 across the ten bursts; the test only needs a valid space.
  auto space = segtest::makeLevels(10, [](int i) { return i % 3; });
  AccSegmentationCalculatorSomNative calc;
  AccSegmentationCalculator2Input input;
  input.parameters = AccSegmentationParameters::applicationDefaults();
  input.accBurstSpace_ = space.get();

  // Nine selection flags for ten bursts is a length mismatch. It is refused as a logic_error
  // before any progress text is written.
  input.selectedBursts_.assign(9, 1);
  TestProgress progress;
  EXPECT_THROW(calc.calculate(input, progress), std::logic_error);
  EXPECT_TRUE(progress.texts.empty());  // before any feature is extracted

  // The lengths now match but no burst is selected, which is refused as invalid_argument.
  input.selectedBursts_.assign(10, 0);
  EXPECT_THROW(calc.calculate(input, progress), std::invalid_argument);

  input.selectedBursts_.assign(10, 1);
  AccSegmentationParameters none = input.parameters;
  none.useODBA_ = none.useContinuity_ = false;
  // With these five switches off, the default parameters select no feature at all, which is also
  // invalid_argument.
  none.useLog2RatioDistributionXY_ = none.useLog2RatioDistributionXZ_ = none.useLog2RatioDistributionYZ_ = false;
  AccSegmentationCalculator2Input noFeature = input;
  noFeature.parameters = none;
  EXPECT_THROW(calc.calculate(noFeature, progress), std::invalid_argument);

  // With this small iteration setting the map refuses to train. Its own MiniSOMExcpetion reaches
  // the caller unchanged, message included.
  input.parameters.level1Iterations = 0.05;
  try {
    calc.calculate(input, progress);
    FAIL();
  } catch (const MiniSOMExcpetion& e) {
    EXPECT_STREQ(e.what(), "num_iteration must be > 1");
  }
}

TEST(SegmentationCalculator, SavesAndReappliesTheTrainedModel) {
  QTemporaryDir dir;
  // Thirty bursts in blocks of five at levels 0, 20 and 40, repeating. For example burst 12 gives
  // (12 / 5) % 3 * 20 = 2 * 20 = 40.
  auto space = segtest::makeLevels(30, [](int i) { return (i / 5) % 3 * 20.0; });
  AccSegmentationCalculatorSomNative calc;
  AccSegmentationCalculator2Input input;
  input.parameters = AccSegmentationParameters::applicationDefaults();
  input.parameters.saveModelAfterTraining_ = true;
  input.parameters.saveModelAfterTrainingFile_ = dir.filePath("model.json").toStdString();
  input.parameters.level1Iterations = 2.5;
  input.accBurstSpace_ = space.get();
  input.selectedBursts_.assign(30, 1);
  TestProgress progress;
  // This first run trains a map and, because saveModelAfterTraining_ is set, writes it to
  // model.json.
  AccSegmentationCalculator2Output first = calc.calculate(input, progress);
  ASSERT_GT(first.annotations->getNumAnnotations(), 0);
  for (int i = 0; i < first.annotations->getNumAnnotations(); ++i)
    EXPECT_EQ(first.annotations->getAnnotation(i)->category.rfind("l1-", 0), 0u);
  // The run's model must be the native SOM kind. Its names and feature lines both number 17 for
  // the default selection, and the first line describes ODBA.
  auto* model = dynamic_cast<AccSegmentationCalculatorSomNativeModel*>(first.model.get());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->featureNames.size(), 17u);
  EXPECT_EQ(model->featureLines().size(), 17u);
  EXPECT_EQ(model->featureLines()[0].rfind("odba(XYZ): mean=", 0), 0u);

  QJsonObject saved;
  ASSERT_TRUE(JsonFile::readObject(dir.filePath("model.json"), saved));
  // The saved file must contain each of these five top-level sections.
  for (const char* key : {"model-constraints", "feature-source", "feature-selection", "meta-info", "som-training-state"})
    EXPECT_TRUE(saved.contains(key)) << key;

  // Loading the file and saving again writes the same map; the predictions repeat.
  AccSegmentationCalculator2Input again = input;
  // The second run loads model.json instead of training and saves to copy.json. An identical
  // training state and identical categories show the map survived the round trip.
  again.parameters.useTrainedModel_ = true;
  again.parameters.useTrainedModelFile_ = dir.filePath("model.json").toStdString();
  again.parameters.saveModelAfterTrainingFile_ = dir.filePath("copy.json").toStdString();
  AccSegmentationCalculator2Output second = calc.calculate(again, progress);
  QJsonObject copy;
  ASSERT_TRUE(JsonFile::readObject(dir.filePath("copy.json"), copy));
  EXPECT_EQ(copy["som-training-state"], saved["som-training-state"]);
  ASSERT_EQ(second.annotations->getNumAnnotations(), first.annotations->getNumAnnotations());
  for (int i = 0; i < first.annotations->getNumAnnotations(); ++i)
    EXPECT_EQ(second.annotations->getAnnotation(i)->category, first.annotations->getAnnotation(i)->category);

  // A model file that cannot be written fails the run; a missing one to load as well.
  AccSegmentationCalculator2Input unwritable = input;
  // Saving into a folder that does not exist throws runtime_error. Loading missing.json through
  // again, which still has useTrainedModel_ on, throws the same.
  unwritable.parameters.saveModelAfterTrainingFile_ = dir.filePath("no/such/folder/m.json").toStdString();
  EXPECT_THROW(calc.calculate(unwritable, progress), std::runtime_error);
  again.parameters.useTrainedModelFile_ = dir.filePath("missing.json").toStdString();
  EXPECT_THROW(calc.calculate(again, progress), std::runtime_error);
}

// --- the job ---

namespace {

// Records each callback the job makes on its host so tests can count them; allAnnotationSets hands
// back whatever sets holds.
class FakeHost : public ISegmentationJobHost {
 public:
  std::vector<IBurstSpaceAnnotations*> sets;
  std::vector<std::string> failures;
  int mapsApplied = 0;
  int refreshed = 0;
  std::vector<IBurstSpaceAnnotations*> allAnnotationSets() override { return sets; }
  void apply_stored_annotation_map() override { ++mapsApplied; }
  void segmentationResultAdded() override { ++refreshed; }
  void segmentationFailed(const std::string& message) override { failures.push_back(message); }
};

class SegmentationJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // The category registry is global, so it is reset before each test and again in TearDown.
    AnnotationCategories::resetForTesting();
    // The acceleration space has twenty bursts whose level switches between 0 and 30 every four
    // bursts. The activity space has five bursts starting at 2,000,000, so results from it can be
    // told apart by time.
    acc = segtest::makeLevels(20, [](int i) { return (i / 4) % 2 * 30.0; });
    activity = segtest::makeLevels(5, [](int i) { return i; }, 2000000, BurstSpaceType_ACTIVITY);
    target = BurstSpaceAnnotations::createEmpty();
    other = BurstSpaceAnnotations::createEmpty();
    // target holds one earlier l1- prediction and one hand-made annotation labelled xl1-0,0, which
    // only contains l1- and does not start with it.
    target->addAnnotation(BurstAnnotation("l1-0,0", "l1-0,0", 1, 1, BurstAnnotation::GRANULARITY_BURST));
    target->addAnnotation(BurstAnnotation("mine", "xl1-0,0", 2, 2, BurstAnnotation::GRANULARITY_BURST));
    other->addAnnotation(BurstAnnotation("obs", "resting", 5, 9, BurstAnnotation::GRANULARITY_TIMESTAMP));
    // Each existing category is registered up front so the tests can check it is still there after
    // the job refills the registry.
    for (auto* s : {target.get(), other.get()})
      for (int i = 0; i < s->getNumAnnotations(); ++i)
        AnnotationCategories::findOrCreateCategoryName(s->getAnnotation(i)->getCategory());
    // The host reports both sets, other first, as the job's view of every annotation set.
    host.sets = {other.get(), target.get()};
    parameters = AccSegmentationParameters::applicationDefaults();
    // A 2 x 1 map keeps training small.
    parameters.modelWidth_ = 2;
    parameters.modelHeight_ = 1;
  }
  void TearDown() override { AnnotationCategories::resetForTesting(); }

  // The job input points at the fixture's spaces and at target, under grouping name g; the job
  // stores its model under that same name in gang.trainedModels.
  CalculateAccSegmentationInput2 input() {
    CalculateAccSegmentationInput2 in;
    in.gang = &gang;
    in.groupingName = "g";
    in.accBurstSpace = acc.get();
    in.activityBurstSpace = activity.get();
    in.annotations = target.get();
    return in;
  }
  std::vector<std::string> categories(IBurstSpaceAnnotations& set) {
    std::vector<std::string> out;
    for (int i = 0; i < set.getNumAnnotations(); ++i) out.push_back(set.getAnnotation(i)->category);
    return out;
  }

  std::unique_ptr<BurstSpace> acc, activity;
  std::unique_ptr<BurstSpaceAnnotations> target, other;
  AppStateGang gang;
  FakeHost host;
  AccSegmentationParameters parameters;
};

}  // namespace

TEST_F(SegmentationJob, MergesPredictionsStoresTheModelAndKeepsOtherCategories) {
  const QColor restingColour = AnnotationCategories::getColorByCategoryName({"obs", "resting"});
  AnnotationCategories::setColorByCategoryName({"mine", "xl1-0,0"}, QColor("#123456"));
  // run computes the result. onFinished(false), false because the run was not cancelled, then
  // merges it into target, stores the model and notifies the host exactly once each.
  BackgroundJobCalculateAccSegmentation job(&host, parameters, input(), {});
  TestProgress progress;
  job.run(progress);
  job.onFinished(false);
  EXPECT_TRUE(host.failures.empty());
  EXPECT_EQ(host.mapsApplied, 1);
  EXPECT_EQ(host.refreshed, 1);
  ASSERT_EQ(gang.trainedModels.count("g"), 1u);

  // The earlier l1- prediction is gone, xl1-0,0 stays, the new ones follow.
  const auto cats = categories(*target);
  ASSERT_GE(cats.size(), 2u);
  // The earlier l1-0,0 annotation is removed because the default parameters clear existing
  // predictions. xl1-0,0 is kept and comes first, followed only by new l1- predictions.
  EXPECT_EQ(cats[0], "xl1-0,0");
  for (size_t i = 1; i < cats.size(); ++i) EXPECT_EQ(cats[i].rfind("l1-", 0), 0u);
  // Target ends up holding exactly the kept annotation plus every annotation of the job's result
  // set.
  EXPECT_EQ(target->getNumAnnotations(), 1 + job.resultAnnotations()->getNumAnnotations());
  // The other study's category and both kept colours survive the registry's refill.
  EXPECT_GE(AnnotationCategories::findCategoryName({"obs", "resting"}), 0);
  EXPECT_EQ(AnnotationCategories::getColorByCategoryName({"obs", "resting"}), restingColour);
  EXPECT_EQ(AnnotationCategories::getColorByCategoryName({"mine", "xl1-0,0"}), QColor("#123456"));
  for (size_t i = 1; i < cats.size(); ++i)
    EXPECT_GE(AnnotationCategories::findCategoryName({cats[i], cats[i]}), 0);
}

TEST_F(SegmentationJob, CancelledOrFailedRunsChangeNothing) {
  // A model already stored under g must still be the very same object after every cancelled or
  // failed run.
  gang.trainedModels["g"] = OwningPtr<IAccSegmentationCalculator2Model>(
      std::make_unique<AccSegmentationCalculatorSomNativeModel>());
  IAccSegmentationCalculator2Model* stored = gang.trainedModels["g"].get();
  const auto before = categories(*target);
  // An unchanged version count shows nothing was written to target, not merely that its contents
  // look the same.
  const uint64_t version = target->getVersionCount();

  // cancelAt is the poll from which TestProgress reports cancel, with -1 meaning never. reported
  // says whether the host must receive exactly one failure message.
  struct Case {
    const char* what;
    std::function<void(AccSegmentationParameters&)> setup;
    long cancelAt;
    bool reported;
  } cases[] = {
      {"cancel during extraction", [](AccSegmentationParameters&) {}, 0, false},
      {"cancel during training", [](AccSegmentationParameters&) {}, 25, false},
      {"no such source", [](AccSegmentationParameters& p) { p.featureSourceType_ = BurstSpaceType_ECG; }, -1, true},
      {"unwritable model file",
       [](AccSegmentationParameters& p) {
         p.saveModelAfterTraining_ = true;
         p.saveModelAfterTrainingFile_ = "/nonexistent-folder/m.json";
       },
       -1, true},
      {"no feature",
       [](AccSegmentationParameters& p) {
         p.useODBA_ = p.useContinuity_ = p.useLog2RatioDistributionXY_ = false;
         p.useLog2RatioDistributionXZ_ = p.useLog2RatioDistributionYZ_ = false;
       },
       -1, true},
  };
  for (const Case& c : cases) {
    host.failures.clear();
    AccSegmentationParameters p = parameters;
    c.setup(p);
    BackgroundJobCalculateAccSegmentation job(&host, p, input(), {});
    TestProgress progress(c.cancelAt);
    job.run(progress);
    // onFinished is told about cancellation exactly in the two cancel cases. These end silently,
    // while the three error cases each report one failure.
    job.onFinished(c.cancelAt >= 0);
    EXPECT_EQ(host.failures.size(), c.reported ? 1u : 0u) << c.what;
    EXPECT_EQ(categories(*target), before) << c.what;
    EXPECT_EQ(target->getVersionCount(), version) << c.what;
    EXPECT_EQ(gang.trainedModels["g"].get(), stored) << c.what;
    EXPECT_EQ(host.refreshed, 0) << c.what;
  }
}

TEST_F(SegmentationJob, SourceChoiceAndSelection) {
  // With ACTIVITY as the feature source the bursts come from the activity space, so the first
  // result starts no earlier than its first burst at 2,000,000.
  parameters.featureSourceType_ = BurstSpaceType_ACTIVITY;
  parameters.level1ClearExistingAnnotations_ = false;
  BackgroundJobCalculateAccSegmentation job(&host, parameters, input(), {});
  TestProgress progress;
  job.run(progress);
  ASSERT_NE(job.resultAnnotations(), nullptr);
  // The activity bursts start at 2,000,000.
  EXPECT_GE(job.resultAnnotations()->getAnnotation(0)->start, 2000000);

  // Restricted to a selection of acceleration bursts 2 to 5 (the ranges copied at build time).
  parameters.featureSourceType_ = BurstSpaceType_ACC;
  parameters.restrictToSelection_ = true;
  // The selected range goes to the constructor, which holds its own copy. With
  // restrictToSelection_ on, every result lies within startOf(2) = 1020000 and startOf(5) =
  // 1050000.
  BackgroundJobCalculateAccSegmentation restricted(&host, parameters, input(), {{startOf(2), startOf(5)}});
  restricted.run(progress);
  ASSERT_NE(restricted.resultAnnotations(), nullptr);
  for (int i = 0; i < restricted.resultAnnotations()->getNumAnnotations(); ++i) {
    EXPECT_GE(restricted.resultAnnotations()->getAnnotation(i)->start, startOf(2));
    EXPECT_LE(restricted.resultAnnotations()->getAnnotation(i)->end, startOf(5));
  }
  // Only the restricted job is merged. With clearing off, the old l1-0,0 annotation stays in first
  // place.
  restricted.onFinished(false);
  // Without the clear flag the earlier prediction stays.
  EXPECT_EQ(categories(*target)[0], "l1-0,0");
}

// --- the dialog ---

class SegmentationDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Warnings and the file chooser are routed into the fixture. warnings collects each warning's
    // title and the chooser returns chosen, so the load button can be driven without opening any
    // window.
    dialog.setWarner([this](QWidget*, const QString& title, const QString&) { warnings.push_back(title); });
    dialog.setFileChooser([this](QWidget*, const QString&, const QString&, const QString&) { return chosen; });
  }
  QPushButton* ok() { return child<QDialogButtonBox>("buttonBox")->button(QDialogButtonBox::Ok); }
  template <class T>
  T* child(const char* name) {
    // A missing child widget fails the current test but still returns null, so the caller's next
    // call on it will crash.
    T* w = dialog.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  AccSegmentationParameters withSources(std::set<BurstSpaceType> sources, BurstSpaceType type) {
    AccSegmentationParameters p = AccSegmentationParameters::applicationDefaults();
    p.availableFeatureSources_ = std::move(sources);
    p.featureSourceType_ = type;
    return p;
  }
  // Writes a model file built with TrainedModelUtils, using the given width, X-axis distribution
  // switched on and prefix m-. A hand-made feature-source section names the given burst-space
  // type.
  void writeModel(const QString& path, const char* type, int width) {
    AccSegmentationParameters p = AccSegmentationParameters::applicationDefaults();
    QJsonObject root;
    p.modelWidth_ = width;
    p.useAxisDistributionX_ = true;
    p.level1AnnotationPrefix_ = "m-";
    TrainedModelUtils::modelConstraintsToJson(p, root);
    TrainedModelUtils::featureSelectionToJson(p, root);
    TrainedModelUtils::modelMetaInformation(p, root);
    root["feature-source"] = QJsonObject{{"format-version", 1}, {"burst-space-type", type}};
    ASSERT_TRUE(JsonFile::writeObject(path, root));
  }

  AccSegmentationDialog dialog;
  std::vector<QString> warnings;
  QString chosen;
};

TEST_F(SegmentationDialog, NodeCountAndButtonGating) {
  dialog.updateGui(withSources({BurstSpaceType_ACC}, BurstSpaceType_ACC));
  // The default 3 x 3 map has 9 nodes. Width 8 gives 24, so the height stays 3.
  EXPECT_EQ(child<QLabel>("label_TotelNodes")->text(), "9");
  child<QSpinBox>("spinBox_ModelDimensionsWidth")->setValue(8);
  EXPECT_EQ(child<QLabel>("label_TotelNodes")->text(), "24");
  EXPECT_FALSE(child<QWidget>("tab_2")->isEnabled());

  // With clearing on, an empty prefix disables the whole button box. Typing a prefix, or turning
  // clearing off, enables it again.
  child<QCheckBox>("checkBox_L1ClearExistingAnnotations")->setChecked(true);
  child<QLineEdit>("lineEdit_L1AnnotationPrefix")->clear();
  EXPECT_FALSE(child<QDialogButtonBox>("buttonBox")->isEnabled());
  child<QLineEdit>("lineEdit_L1AnnotationPrefix")->setText("a");
  EXPECT_TRUE(child<QDialogButtonBox>("buttonBox")->isEnabled());
  child<QLineEdit>("lineEdit_L1AnnotationPrefix")->clear();
  child<QCheckBox>("checkBox_L1ClearExistingAnnotations")->setChecked(false);
  EXPECT_TRUE(child<QDialogButtonBox>("buttonBox")->isEnabled());
  EXPECT_TRUE(ok()->isEnabled());

  // No feature source selected: OK stays off.
  dialog.updateGui(withSources({BurstSpaceType_ACC}, BurstSpaceType_ACTIVITY));
  // A chosen type that is not among the offered sources leaves the combo box with no selection,
  // and OK is then off. An empty source set turns OK off as well.
  EXPECT_EQ(child<QComboBox>("comboBox_FeatureSource")->currentIndex(), -1);
  EXPECT_FALSE(ok()->isEnabled());
  dialog.updateGui(withSources({}, BurstSpaceType_ACC));
  EXPECT_FALSE(ok()->isEnabled());
}

TEST_F(SegmentationDialog, FeatureSourceItemsAndReadBack) {
  // Items follow the order of the set, each with its own label, and GYRO is preselected at index
  // 1.
  dialog.updateGui(withSources({BurstSpaceType_ACC, BurstSpaceType_GYRO}, BurstSpaceType_GYRO));
  ASSERT_EQ(child<QComboBox>("comboBox_FeatureSource")->count(), 2);
  EXPECT_EQ(child<QComboBox>("comboBox_FeatureSource")->itemText(0), "Acceleration [ACC]");
  EXPECT_EQ(child<QComboBox>("comboBox_FeatureSource")->itemText(1), "Gyroscope [GYRO]");
  EXPECT_EQ(child<QComboBox>("comboBox_FeatureSource")->currentIndex(), 1);
  AccSegmentationParameters back;
  // updateParameters writes back the source, the offered set and the dialog's other fields. The
  // FFT window of 16, seed 6733 and modified z-score normalisation all come from the defaults
  // shown in the dialog.
  dialog.updateParameters(back);
  EXPECT_EQ(back.featureSourceType_, BurstSpaceType_GYRO);
  EXPECT_EQ(back.availableFeatureSources_, (std::set<BurstSpaceType>{BurstSpaceType_ACC, BurstSpaceType_GYRO}));
  EXPECT_EQ(back.level1FftWindowSize_, 16);
  EXPECT_EQ(back.level1RandomSeed_, 6733);
  EXPECT_EQ(back.featureNormalizationMethod_, AccSegmentationParameters::FeatureNormalizationMethod_MODIFIED_ZSCORE);

  dialog.updateGui(withSources({BurstSpaceType_ACC}, BurstSpaceType_ACTIVITY));
  dialog.updateParameters(back);
  EXPECT_EQ(back.featureSourceType_, BurstSpaceType_ACTIVITY);
  dialog.updateGui(withSources({BurstSpaceType_GYRO}, BurstSpaceType_ACTIVITY));
  dialog.updateParameters(back);
  EXPECT_EQ(back.featureSourceType_, BurstSpaceType_ACC);
  dialog.updateGui(withSources({BurstSpaceType_ACTIVITY}, BurstSpaceType_ACTIVITY));
  // ACTIVITY alone is offered as the single item "Activity [ACT]".
  EXPECT_EQ(child<QComboBox>("comboBox_FeatureSource")->count(), 1);
  EXPECT_EQ(child<QComboBox>("comboBox_FeatureSource")->itemText(0), "Activity [ACT]");
}

TEST_F(SegmentationDialog, LoadingATrainedModel) {
  QTemporaryDir dir;
  dialog.updateGui(withSources({BurstSpaceType_ACC}, BurstSpaceType_ACC));
  writeModel(dir.filePath("gyro.json"), "GYRO", 3);
  writeModel(dir.filePath("acc.json"), "ACC", 10);
  QFile bad(dir.filePath("bad.json"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not json");
  bad.close();

  // The chosen path lacks .json and the dialog appends it, so bad.json is read. Its text is not
  // JSON, so extracting the constraints warns, and OK stays on.
  chosen = dir.filePath("bad");  // ".json" is appended
  dialog.on_pushButton_LoadTrainedModel_clicked();
  EXPECT_EQ(warnings, std::vector<QString>{"Failed to extract model constraints"});
  EXPECT_TRUE(ok()->isEnabled());
  chosen = dir.filePath("missing.JSON");
  dialog.on_pushButton_LoadTrainedModel_clicked();
  // A file that does not exist warns with the load-failure title.
  EXPECT_EQ(warnings.back(), "Failed to load file");

  chosen = dir.filePath("gyro.json");
  dialog.on_pushButton_LoadTrainedModel_clicked();
  // A GYRO model when only ACC is offered has no matching source, so the dialog warns and turns OK
  // off.
  EXPECT_EQ(warnings.back(), "No Feature Source");
  EXPECT_FALSE(ok()->isEnabled());

  chosen = dir.filePath("acc.json");
  // An ACC model loads. The map size and the save option are locked to the model, while the prefix
  // stays editable.
  dialog.on_pushButton_LoadTrainedModel_clicked();
  EXPECT_TRUE(ok()->isEnabled());
  EXPECT_FALSE(child<QSpinBox>("spinBox_ModelDimensionsWidth")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>("checkBox_SaveModelAfterTraining")->isEnabled());
  EXPECT_TRUE(child<QLineEdit>("lineEdit_L1AnnotationPrefix")->isEnabled());
  AccSegmentationParameters back;
  dialog.updateParameters(back);
  EXPECT_TRUE(back.useTrainedModel_);
  EXPECT_EQ(back.useTrainedModelFile_, dir.filePath("acc.json").toStdString());
  EXPECT_FALSE(back.saveModelAfterTraining_);
  // The model asked for width 10, but the spin box maximum is 8, so 8 is read back.
  EXPECT_EQ(back.modelWidth_, 8);  // the spin box's limit
  EXPECT_TRUE(back.useAxisDistributionX_);
  EXPECT_EQ(back.level1AnnotationPrefix_, "m-");
  EXPECT_EQ(back.level1FftWindowSize_, 16);
}
