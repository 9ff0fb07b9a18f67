// The application state: gang lookup and lifetime, destruction order of what a gang and an
// overlay entry own, collectAnnotations, and the file-path table.
#include "app/AppState.h"
#include "model/log.h"
#include "map/ILayerRef.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// Stand-ins for the later subsystems' types that a gang owns; each records its destruction.
namespace {
// Points at the running test's trace only between SetUp and TearDown, so destructors that run
// outside a test record nothing.
std::vector<std::string>* g_trace = nullptr;
void traced(const char* what) {
  if (g_trace)
    g_trace->push_back(what);
}
}  // namespace

struct LoadProjectContext {
  ~LoadProjectContext() { traced("context"); }
};
class ReferenceData {
 public:
  ~ReferenceData() { traced("reference"); }
};
// annotations and accSpaces map a grouping key to the addresses that TestStudyAccess returns for
// it.
class mbstudy {
 public:
  ~mbstudy() { traced("study"); }
  // grouping key -> annotation set / acceleration burst space (opaque tokens)
  std::map<std::string, IBurstSpaceAnnotations*> annotations;
  std::map<std::string, BurstSpace*> accSpaces;
};
class PendrovaCloudStudy {
 public:
  ~PendrovaCloudStudy() { traced("cloud"); }
};
class GuiGrouping {
 public:
  explicit GuiGrouping(std::string n) : name(std::move(n)) {}
  std::string name;
};
class GuiStudy {
 public:
  ~GuiStudy() { traced("guiStudy"); }
  std::vector<std::unique_ptr<GuiGrouping>> groupings;
};
class MapTrackDataSource {
 public:
  virtual ~MapTrackDataSource() { traced("trackDataSource"); }
};
// The destructor is virtual, so deleting a model through this type still records "model".
class IAccSegmentationCalculator2Model {
 public:
  virtual ~IAccSegmentationCalculator2Model() { traced("model"); }
};
class GuiLayer {
 public:
  ~GuiLayer() { traced("guiLayer"); }
};
class LayerStateGeometryFile {
 public:
  ~LayerStateGeometryFile() { traced("layerState"); }
};
struct GeometryBuilderGeometryFile {
  ~GeometryBuilderGeometryFile() { traced("geometryFile"); }
};

namespace {

// Each layer ref records its own name when destroyed, so the trace can tell several refs apart.
class TracingLayerRef : public ILayerRef {
 public:
  explicit TracingLayerRef(const char* name) : name_(name) {}
  ~TracingLayerRef() override { traced(name_); }

 private:
  const char* name_;
};

// Answers AppState's study questions from the simple types above. Rows come in vector order, and a
// grouping's key is its name. Lookups of keys that are not in the maps return null.
class TestStudyAccess : public IAppStateStudyAccess {
 public:
  std::vector<GuiGrouping*> groupingRows(GuiStudy& study) override {
    std::vector<GuiGrouping*> rows;
    for (auto& g : study.groupings)
      rows.push_back(g.get());
    return rows;
  }
  std::string groupingKey(GuiGrouping& grouping) override { return grouping.name; }
  IBurstSpaceAnnotations* burstSpaceAnnotations(mbstudy& study, const std::string& key) override {
    auto it = study.annotations.find(key);
    return it == study.annotations.end() ? nullptr : it->second;
  }
  BurstSpace* accBurstSpace(mbstudy& study, const std::string& key) override {
    auto it = study.accSpaces.find(key);
    return it == study.accSpaces.end() ? nullptr : it->second;
  }
};

// Distinct addresses that stand for annotation sets and burst spaces; never dereferenced.
char g_tokens[8];
// Indices 0 to 3 give annotation-set addresses and 4 to 7 give burst-space addresses, so the two
// kinds never share an address. Tests only compare these pointers.
IBurstSpaceAnnotations* annotationsToken(int i) { return reinterpret_cast<IBurstSpaceAnnotations*>(&g_tokens[i]); }
BurstSpace* burstSpaceToken(int i) { return reinterpret_cast<BurstSpace*>(&g_tokens[4 + i]); }

class AppStateTest : public ::testing::Test {
 protected:
  // Only this test's destructions are recorded; TearDown stops the recording.
  void SetUp() override { g_trace = &trace; }
  void TearDown() override { g_trace = nullptr; }

  // A study with the given grouping rows, in row order.
  static void fillStudy(AppStateGang& gang, const std::vector<std::string>& groupings) {
    // The gang takes ownership of both the study and its row list, replacing any earlier ones.
    auto study = std::make_unique<mbstudy>();
    auto row = std::make_unique<GuiStudy>();
    for (const auto& g : groupings)
      row->groupings.push_back(std::make_unique<GuiGrouping>(g));
    gang.study = std::move(study);
    gang.guiStudy = std::move(row);
  }

  std::vector<std::string> trace;
  const std::string restUrl = "https://www.movebank.org/movebank/service/direct-read";
};

TEST_F(AppStateTest, StartsEmptyAndBindsItsArguments) {
  AppState state(QDir("/tmp/pendrova-tiles"), restUrl);
  EXPECT_EQ(state.tiles_dir_.path(), QString("/tmp/pendrova-tiles"));
  // The URL is held by reference: the getter returns the fixture string's own address, so that
  // string must outlive the state.
  EXPECT_EQ(&state.get_movebank_rest_api_url(), &restUrl);
  EXPECT_EQ(state.nextGangId, 0);
  EXPECT_TRUE(state.gangs.empty());
  EXPECT_TRUE(state.layerEntries.empty());
  EXPECT_TRUE(state.collectAnnotations().empty());
  EXPECT_TRUE(AppState::getDefaultLogFile().endsWith("pendrova.log"));
}

TEST_F(AppStateTest, LogLevelIsTheMessageHandlersLevel) {
  const int before = AppState::logLevel_;
  // AppState and AppLog share one level. Writing 5 through AppState reads back 5 from AppLog, and
  // the old level is restored so other tests are unaffected.
  AppState::logLevel_ = 5;
  EXPECT_EQ(AppLog::logLevel_.load(), 5);
  AppState::logLevel_ = before;
}

TEST_F(AppStateTest, GetGangCreatesOnceAndCleanupStartsAfresh) {
  AppState state(QDir(), restUrl);
  // getGang creates the gang on first use, and a later call with the same id returns the same
  // object. The caller advances nextGangId itself.
  AppStateGang& g0 = state.getGang(state.nextGangId++);
  EXPECT_FALSE(g0.study);
  EXPECT_FALSE(g0.guiStudy);
  EXPECT_TRUE(g0.layerRefs.empty());
  EXPECT_TRUE(g0.trainedModels.empty());
  EXPECT_EQ(&state.getGang(0), &g0);
  state.getGang(state.nextGangId++);
  EXPECT_EQ(state.gangs.size(), 2u);
  g0.study = std::make_unique<mbstudy>();

  // cleanupAllGangs destroys every gang and what it owns; the trace shows the one study.
  // nextGangId stays at 2, while getGang(0) afterwards creates a fresh, empty gang 0.
  state.cleanupAllGangs();
  EXPECT_TRUE(state.gangs.empty());
  EXPECT_EQ(state.nextGangId, 2);
  EXPECT_EQ(trace, std::vector<std::string>{"study"});
  AppStateGang& again = state.getGang(0);
  EXPECT_FALSE(again.study);

  // Erasing an unknown id leaves the gang map untouched, while erasing id 0 removes that gang.
  state.erase_all_object_from_gid(7);  // unknown id: nothing happens
  EXPECT_EQ(state.gangs.size(), 1u);
  state.erase_all_object_from_gid(0);
  EXPECT_TRUE(state.gangs.empty());
}

TEST_F(AppStateTest, GangDestroysItsMembersInReverseOrder) {
  {
    AppStateGang gang;
    gang.loadContext = std::make_unique<LoadProjectContext>();
    gang.referenceData = std::make_unique<ReferenceData>();
    gang.study = std::make_unique<mbstudy>();
    gang.cloudStudy = std::make_unique<PendrovaCloudStudy>();
    gang.layerRefs.push_back(std::make_unique<TracingLayerRef>("layerRef"));
    gang.guiStudy = std::make_unique<GuiStudy>();
    gang.trackDataSource = std::make_unique<MapTrackDataSource>();
    gang.trainedModels["som"] = std::make_unique<IAccSegmentationCalculator2Model>();
  }
  // Gang members are destroyed in this fixed order: the trained model first, the load context
  // last.
  const std::vector<std::string> expected{"model", "trackDataSource", "guiStudy", "layerRef",
                                          "cloud", "study",           "reference", "context"};
  EXPECT_EQ(trace, expected);
}

TEST_F(AppStateTest, ReplacingAMemberDestroysTheOldObjectOnce) {
  AppStateGang gang;
  gang.study = std::make_unique<mbstudy>();
  gang.study = std::make_unique<mbstudy>();
  // Assigning a new study destroys the old one at once, and exactly once. Assigning null destroys
  // the second, and a replaced map entry behaves the same way.
  EXPECT_EQ(trace, std::vector<std::string>{"study"});
  gang.study = nullptr;
  EXPECT_EQ(trace.size(), 2u);
  gang.trainedModels["a"] = std::make_unique<IAccSegmentationCalculator2Model>();
  gang.trainedModels["a"] = std::make_unique<IAccSegmentationCalculator2Model>();
  EXPECT_EQ(trace.size(), 3u);
}

TEST_F(AppStateTest, LayerEntriesGoFirstToLastTreeRowBeforeMapRegistration) {
  AppState state(QDir(), restUrl);
  for (const char* name : {"ref1", "ref2"}) {
    auto entry = std::make_unique<AppStateLayerEntry>();
    entry->geometryFile = std::make_unique<GeometryBuilderGeometryFile>();
    entry->layerState = std::make_unique<LayerStateGeometryFile>();
    entry->layerRef = std::make_unique<TracingLayerRef>(name);
    entry->guiLayer = std::make_unique<GuiLayer>();
    state.layerEntries.push_back(std::move(entry));
  }
  // A raster entry holds only a layer ref, so its other members stay empty and must be tolerated
  // at cleanup.
  auto raster = std::make_unique<AppStateLayerEntry>();  // a raster entry has no geometry
  raster->layerRef = std::make_unique<TracingLayerRef>("raster");
  state.layerEntries.push_back(std::move(raster));

  // The main window releases the entries before its map and layer tree go.
  state.cleanupLayerEntries();
  // Entries are destroyed one at a time, first to last. Within an entry the GUI layer goes first,
  // then the layer ref, the layer state and the geometry file. The raster entry contributes only
  // its ref.
  const std::vector<std::string> expected{"guiLayer", "ref1",       "layerState", "geometryFile", "guiLayer",
                                          "ref2",     "layerState", "geometryFile", "raster"};
  EXPECT_EQ(trace, expected);
  EXPECT_TRUE(state.layerEntries.empty());
}

TEST_F(AppStateTest, CollectAnnotationsWalksGangsAndRowsInOrder) {
  AppState state(QDir(), restUrl);
  state.setStudyAccess(std::make_unique<TestStudyAccess>());

  // Gang 0: groupings "b" (annotated, with acc), "a" (annotated, no acc), "c" (none).
  AppStateGang& g0 = state.getGang(state.nextGangId++);
  fillStudy(g0, {"b", "a", "c"});
  g0.study->annotations = {{"b", annotationsToken(0)}, {"a", annotationsToken(1)}};
  g0.study->accSpaces = {{"b", burstSpaceToken(0)}};
  // Gang 1: a cloud scene without a study model contributes nothing.
  state.getGang(state.nextGangId++).cloudStudy = std::make_unique<PendrovaCloudStudy>();
  // Gang 2: no annotation sets at all.
  fillStudy(state.getGang(state.nextGangId++), {"x"});
  // Gang 3: one annotated grouping.
  AppStateGang& g3 = state.getGang(state.nextGangId++);
  fillStudy(g3, {"z"});
  g3.study->annotations = {{"z", annotationsToken(2)}};
  g3.study->accSpaces = {{"z", burstSpaceToken(1)}};

  // Results follow gang order, then grouping-row order rather than key order, so b comes before a.
  // Rows with no annotation set (c, x) and gangs without a study produce nothing, and a missing
  // acceleration space gives null.
  const std::vector<CollectedAnnotation> got = state.collectAnnotations();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].gang, &g0);
  EXPECT_EQ(got[0].study, g0.study.get());
  EXPECT_EQ(got[0].guiStudy, g0.guiStudy.get());
  EXPECT_EQ(got[0].guiGrouping, g0.guiStudy->groupings[0].get());
  EXPECT_EQ(got[0].annotations, annotationsToken(0));
  EXPECT_EQ(got[0].accBurstSpace, burstSpaceToken(0));
  EXPECT_EQ(got[1].guiGrouping, g0.guiStudy->groupings[1].get());
  EXPECT_EQ(got[1].annotations, annotationsToken(1));
  EXPECT_EQ(got[1].accBurstSpace, nullptr);
  EXPECT_EQ(got[2].gang, &g3);
  EXPECT_EQ(got[2].annotations, annotationsToken(2));
  EXPECT_EQ(got[2].accBurstSpace, burstSpaceToken(1));

  state.cleanupAllGangs();
  // Once the gangs are gone there is nothing left to collect.
  EXPECT_TRUE(state.collectAnnotations().empty());
}

TEST_F(AppStateTest, CollectAnnotationsWithoutStudyAccessIsAProgrammingError) {
  AppState state(QDir(), restUrl);
  fillStudy(state.getGang(0), {"a"});
  // An empty state returns an empty list, but once a gang with a study must be walked,
  // collectAnnotations throws logic_error if no study access was set.
  EXPECT_THROW(state.collectAnnotations(), std::logic_error);
}

TEST_F(AppStateTest, FilePathKeepsTheFirstAndUnknownIdThrows) {
  AppState state(QDir(), restUrl);
  const auto id = static_cast<AppState::FilePathId>(3);
  try {
    // An id that was never set throws logic_error with this exact message.
    state.get_file_path(id);
    FAIL() << "expected std::logic_error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "file path not set");
  }
  state.set_file_path(id, "/first");
  state.set_file_path(id, "/second");
  // The first value set for an id is kept, and later calls leave it unchanged.
  EXPECT_EQ(state.get_file_path(id), "/first");
}

}  // namespace
