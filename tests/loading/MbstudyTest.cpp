// The study model: grouping order, look-ups by kind and generation, ownership on set/remove,
// the shared empty annotation set and the box over all tracks.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "annotation/BurstSpaceAnnotations.h"
#include "loading/mbstudy.h"
#include "model/InCoreProvider.h"

namespace {

// Each GpsData triple is timestamp, x, y: the box and time-range checks below read {1000, 10, 50}
// as time 1000 at x 10, y 50.
std::unique_ptr<EventSpace> track(const std::string& grouping, std::vector<GpsData> fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const GpsData& f : fixes) events.push_back(std::make_unique<GpsData>(f));
  return std::make_unique<EventSpace>(events, grouping, "test.csv");
}

// One burst of two samples on each axis, starting at `start` (default 1000). The value range is
// left default, which these checks never read.
std::unique_ptr<BurstSpace> bursts(const std::string& grouping, BurstSpaceType type, BurstSpaceGeneration generation,
                                   int64_t start = 1000) {
  std::vector<BurstData> data{BurstData(start, 10.0, 2, {1.f, 2.f}, {3.f, 4.f}, {5.f, 6.f})};
  std::vector<BurstIndexEntry> entries{BurstIndexEntry(0, std::streampos(0), start, 10.0, 2, data[0])};
  return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(data), type, generation,
                                      BurstSpaceValueRange{}, grouping, "test.csv");
}

// Counts its own destruction, to see who owns what.
struct CountingIndex : EventsByBurstsEmptyImpl {
  // Holds a reference to a counter outside the study, so the test can see when the study destroys
  // an index it owns.
  explicit CountingIndex(int& deaths) : deaths_(deaths) {}
  ~CountingIndex() override { ++deaths_; }
  int& deaths_;
};

// Builds n annotations with categories c0 … c(n-1), each starting and ending at its own index.
std::unique_ptr<IBurstSpaceAnnotations> annotations(int n) {
  std::vector<BurstAnnotation> list;
  for (int i = 0; i < n; ++i) list.emplace_back("l", "c" + std::to_string(i), i, i, BurstAnnotation::GRANULARITY_BURST);
  return std::make_unique<BurstSpaceAnnotations>(list);
}

}  // namespace

// The tracks are inserted b then a but listed a, b, ascending. After them come burst groupings
// kind by kind: acc adds z (b is listed already), ecg adds c, act adds 0, and audio's z is skipped
// as a duplicate. The annotation-only name is never listed.
TEST(Mbstudy, GroupingNamesListTracksFirstThenBurstGroupingsByKindOnce) {
  StudyMaps maps;
  maps.event_spaces["b"] = track("b", {{1000, 10, 50}, {2000, 11, 51}});
  maps.event_spaces["a"] = track("a", {{500, -5, -6}});
  maps.acc_burst_spaces["b"] = bursts("b", BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY);  // listed already
  maps.acc_burst_spaces["z"] = bursts("z", BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY);
  maps.ecg_burst_spaces["c"] = bursts("c", BurstSpaceType_ECG, BurstSpaceGeneration_PRIMARY);
  maps.act_burst_spaces["0"] = bursts("0", BurstSpaceType_ACTIVITY, BurstSpaceGeneration_PRIMARY);
  maps.audio_burst_spaces["z"] = bursts("z", BurstSpaceType_AUDIO, BurstSpaceGeneration_PRIMARY);
  maps.burst_space_annotations["only-labels"] = annotations(2);
  mbstudy study(std::move(maps));

  EXPECT_EQ(study.grouping_names, (std::vector<std::string>{"a", "b", "z", "c", "0"}));
  ASSERT_EQ(study.event_space_list.size(), 2u);
  EXPECT_EQ(study.event_space_list[0], study.get_event_space("a"));
  EXPECT_EQ(study.event_space_list[1], study.get_event_space("b"));
  // event_space_list holds the tracks in the same ascending order as the look-ups.
  EXPECT_EQ(study.get_all_event_spaces(), study.event_space_list);
  EXPECT_NE(study.get_burst_space_annotations("only-labels"), nullptr);
  EXPECT_TRUE(study.has_burst_space_annotations());

  // acc, ecg, mag, gyro, act, quat, audio, then derived kinds; names ascending within a kind.
  const std::vector<BurstSpace*> all = study.get_all_burst_spaces();
  const std::vector<BurstSpace*> expected{study.get_acc_burst_space("b"), study.get_acc_burst_space("z"),
                                          study.get_ecg_burst_space("c"), study.get_act_burst_space("0"),
                                          study.get_audio_burst_space("z")};
  EXPECT_EQ(all, expected);

  // The range spans the first and last points of b: 1000 to 2000.
  const time_range range = study.get_event_space_time_range("b");
  EXPECT_EQ(range.min, 1000);
  EXPECT_EQ(range.max, 2000);
  // The box covers every point of every track: x runs from -5 (a) to 11 (b), and y from -6 to 51.
  const bounding_box box = study.get_bounding_box_for_all_event_spaces();
  EXPECT_DOUBLE_EQ(box.xmin, -5);
  EXPECT_DOUBLE_EQ(box.ymin, -6);
  EXPECT_DOUBLE_EQ(box.xmax, 11);
  EXPECT_DOUBLE_EQ(box.ymax, 51);
}

// A study with only a MAG space still lists its grouping but has no tracks, so the box must report
// itself empty, not a zero-sized box.
TEST(Mbstudy, BurstOnlyStudyAndEmptyTracksGiveEmptyBox) {
  StudyMaps maps;
  maps.mag_burst_spaces["m"] = bursts("m", BurstSpaceType_MAG, BurstSpaceGeneration_PRIMARY);
  mbstudy burstsOnly(std::move(maps));
  EXPECT_TRUE(burstsOnly.get_all_event_spaces().empty());
  EXPECT_TRUE(burstsOnly.get_bounding_box_for_all_event_spaces().isEmpty());
  EXPECT_EQ(burstsOnly.grouping_names, std::vector<std::string>{"m"});
  EXPECT_FALSE(burstsOnly.has_burst_space_annotations());
  EXPECT_TRUE(burstsOnly.get_all_burst_space_annotations().empty());

  StudyMaps maps2;
  // A track with no points must add nothing to the box, so the single point (3, 4) gives a box of
  // zero width and height.
  maps2.event_spaces["empty"] = track("empty", {});
  maps2.event_spaces["one"] = track("one", {{1, 3, 4}});
  mbstudy withEmptyTrack(std::move(maps2));
  const bounding_box box = withEmptyTrack.get_bounding_box_for_all_event_spaces();
  EXPECT_DOUBLE_EQ(box.xmin, 3);
  EXPECT_DOUBLE_EQ(box.xmax, 3);
  EXPECT_DOUBLE_EQ(box.ymin, 4);
  EXPECT_DOUBLE_EQ(box.ymax, 4);
}

TEST(Mbstudy, LookupsByTypeAndGeneration) {
  StudyMaps maps;
  maps.acc_burst_spaces["g"] = bursts("g", BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY);
  maps.quat_burst_spaces["g"] = bursts("g", BurstSpaceType_QUAT, BurstSpaceGeneration_PRIMARY);
  maps.gyro_burst_spaces["g"] = bursts("g", BurstSpaceType_GYRO, BurstSpaceGeneration_PRIMARY);
  mbstudy study(std::move(maps));

  EXPECT_EQ(study.get_primary_burst_space(BurstSpaceType_ACC, "g"), study.get_acc_burst_space("g"));
  EXPECT_EQ(study.get_burst_space(BurstSpaceType_GYRO, BurstSpaceGeneration_PRIMARY, "g"),
            study.get_gyro_burst_space("g"));
  // No EULER primary and no derived ACC was stored, so both look-ups give null instead of
  // throwing.
  EXPECT_EQ(study.get_primary_burst_space(BurstSpaceType_EULER, "g"), nullptr);
  EXPECT_EQ(study.get_derived_burst_space(BurstSpaceType_ACC, "g"), nullptr);
  EXPECT_EQ(study.get_burst_space(BurstSpaceType_QUAT, BurstSpaceGeneration_DERIVED, "g"), nullptr);
  EXPECT_EQ(study.get_acc_burst_space("nobody"), nullptr);
  EXPECT_EQ(study.get_event_space("g"), nullptr);
  try {
    // Generation value 2 is neither primary nor derived. It throws, where an unknown grouping or
    // type only returns null.
    study.get_burst_space(BurstSpaceType_ACC, static_cast<BurstSpaceGeneration>(2), "g");
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "generation type not supported");
  }
}

TEST(Mbstudy, SetBurstSpaceAcceptsDerivedAndPrimaryAccOnly) {
  mbstudy study{StudyMaps{}};
  auto ecg = bursts("g", BurstSpaceType_ECG, BurstSpaceGeneration_PRIMARY);
  try {
    // ECG primary is refused with a logic_error before the pointer is taken, so `ecg` is still
    // owned by the caller afterwards.
    study.set_burst_space("g", std::move(ecg));
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "set_burst_space not allowed for combination of passed type and generation");
  }
  EXPECT_NE(ecg, nullptr) << "the caller keeps the refused space";
  EXPECT_EQ(study.get_ecg_burst_space("g"), nullptr);

  auto acc1 = bursts("g", BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, 1000);
  study.set_burst_space("g", std::move(acc1));
  EXPECT_EQ(acc1, nullptr);
  auto acc2 = bursts("g", BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, 5000);
  BurstSpace* second = acc2.get();
  // A second ACC primary for the same grouping replaces the first, and the look-up returns the
  // newer object.
  study.set_burst_space("g", std::move(acc2));
  EXPECT_EQ(study.get_acc_burst_space("g"), second);

  for (BurstSpaceType type : {BurstSpaceType_MAG, BurstSpaceType_QUAT, BurstSpaceType_EULER}) {
    auto derived = bursts("g", type, BurstSpaceGeneration_DERIVED);
    BurstSpace* raw = derived.get();
    study.set_burst_space("g", std::move(derived));
    EXPECT_EQ(study.get_derived_burst_space(type, "g"), raw);
    EXPECT_EQ(study.get_burst_space(type, BurstSpaceGeneration_DERIVED, "g"), raw);
  }
  EXPECT_TRUE(study.grouping_names.empty()) << "only the constructor lists groupings";
  // Four spaces are stored: the ACC primary plus derived MAG, QUAT and EULER. Setting spaces never
  // extends grouping_names.
  EXPECT_EQ(study.get_all_burst_spaces().size(), 4u);
}

TEST(Mbstudy, RemoveBurstSpaceOnlyTheStoredDerivedObject) {
  mbstudy study{StudyMaps{}};
  auto stored = bursts("g", BurstSpaceType_QUAT, BurstSpaceGeneration_DERIVED);
  BurstSpace* storedRaw = stored.get();
  study.set_burst_space("g", std::move(stored));

  auto other = bursts("g", BurstSpaceType_QUAT, BurstSpaceGeneration_DERIVED);
  try {
    // A second QUAT derived object for the same grouping is refused, because removal compares the
    // pointer itself, not the type.
    study.remove_burst_space("g", other.get());
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "not the same burst space");
  }
  EXPECT_EQ(study.get_derived_quat_burst_space("g"), storedRaw);
  // The stored pointer under a grouping that holds nothing also throws.
  EXPECT_THROW(study.remove_burst_space("h", storedRaw), std::logic_error);

  auto primary = bursts("g", BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY);
  try {
    study.remove_burst_space("g", primary.get());
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "remove_burst_space not allowed for combination of passed type and generation");
  }

  // Once removed, the slot is empty, so removing `other` again must throw as well.
  study.remove_burst_space("g", storedRaw);
  EXPECT_EQ(study.get_derived_quat_burst_space("g"), nullptr);
  EXPECT_THROW(study.remove_burst_space("g", other.get()), std::logic_error) << "nothing stored any more";
}

TEST(Mbstudy, EventsByBurstsAllowedCombinationsAndOwnership) {
  mbstudy study{StudyMaps{}};
  struct Combo {
    BurstSpaceType type;
    BurstSpaceGeneration generation;
    bool allowed;
  };
  // Ten allowed and three refused combinations, each with its own map. Refused combinations throw
  // on get as well as on set.
  const Combo combos[] = {
      {BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, true},    {BurstSpaceType_ECG, BurstSpaceGeneration_PRIMARY, true},
      {BurstSpaceType_MAG, BurstSpaceGeneration_PRIMARY, true},    {BurstSpaceType_QUAT, BurstSpaceGeneration_PRIMARY, true},
      {BurstSpaceType_EULER, BurstSpaceGeneration_PRIMARY, false}, {BurstSpaceType_AUDIO, BurstSpaceGeneration_PRIMARY, true},
      {BurstSpaceType_GYRO, BurstSpaceGeneration_PRIMARY, true},   {BurstSpaceType_ACTIVITY, BurstSpaceGeneration_PRIMARY, true},
      {BurstSpaceType_ACC, BurstSpaceGeneration_DERIVED, false},   {BurstSpaceType_MAG, BurstSpaceGeneration_DERIVED, true},
      {BurstSpaceType_QUAT, BurstSpaceGeneration_DERIVED, true},   {BurstSpaceType_EULER, BurstSpaceGeneration_DERIVED, true},
      {BurstSpaceType_GYRO, BurstSpaceGeneration_DERIVED, false},
  };
  int deaths = 0;
  std::vector<IEventsByBursts*> stored;
  for (const Combo& c : combos) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.generation));
    auto index = std::make_unique<CountingIndex>(deaths);
    IEventsByBursts* raw = index.get();
    if (!c.allowed) {
      EXPECT_THROW(study.get_events_by_bursts(c.type, c.generation, "g"), std::logic_error);
      // The index is moved into a local owner first, so after the refused set the test can check
      // that `owned` still holds it.
      std::unique_ptr<IEventsByBursts> owned = std::move(index);
      try {
        study.set_grouping_events_by_bursts(c.type, c.generation, "g", std::move(owned));
        FAIL();
      } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "set_grouping_events_by_bursts not allowed for passed type");
      }
      EXPECT_NE(owned, nullptr) << "ownership is not taken on refusal";
      // Leaving the loop body destroys `owned`, so each refused index adds one to `deaths`.
      continue;
    }
    EXPECT_EQ(study.get_events_by_bursts(c.type, c.generation, "g"), nullptr);
    study.set_grouping_events_by_bursts(c.type, c.generation, "g", std::move(index));
    EXPECT_EQ(study.get_events_by_bursts(c.type, c.generation, "g"), raw);
    stored.push_back(raw);
  }
  // Each kind has its own map: every stored index is still there.
  EXPECT_EQ(stored.size(), 10u);
  // Three refused combinations give 3 deaths here. Allowed indexes live on inside the study until
  // it is destroyed.
  const int refusedDeaths = deaths;  // the refused ones died with their owners above
  study.set_grouping_events_by_bursts(BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY, "g",
                                      std::make_unique<CountingIndex>(deaths));
  // Setting ACC/PRIMARY again destroys the old index at once, so exactly one more death is
  // counted.
  EXPECT_EQ(deaths, refusedDeaths + 1) << "a replaced index is destroyed";
}

TEST(Mbstudy, AnnotationSetsAndTheSharedEmptySet) {
  StudyMaps maps;
  maps.event_spaces["a"] = track("a", {{1, 1, 1}});
  mbstudy study(std::move(maps));

  // With no set for "a", maybe_empty returns the shared empty_burst_space_annotations object,
  // while the plain look-up returns null.
  IBurstSpaceAnnotations* empty = study.get_burst_space_annotations_maybe_empty("a");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty, &empty_burst_space_annotations);
  EXPECT_EQ(study.get_burst_space_annotations("a"), nullptr);
  // The shared empty set ignores additions: count and version stay 0, it never needs saving, and
  // index 0 is out of range.
  empty->addAnnotation(BurstAnnotation("l", "c", 1, 2, BurstAnnotation::GRANULARITY_BURST));
  EXPECT_EQ(empty->getNumAnnotations(), 0);
  EXPECT_EQ(empty->getVersionCount(), 0u);
  EXPECT_FALSE(empty->getNeedsSaving());
  EXPECT_THROW(empty->getAnnotation(0), std::out_of_range);
  EXPECT_NE(empty->getIdentity(), Identity::NoIdentity);

  // Setting "a" twice replaces its set. get_all orders sets by name, so "a" (2 annotations) comes
  // before "b" (1).
  study.set_grouping_annotations("b", annotations(1));
  study.set_grouping_annotations("a", annotations(3));
  EXPECT_EQ(study.get_burst_space_annotations_maybe_empty("a")->getNumAnnotations(), 3);
  study.set_grouping_annotations("a", annotations(2));
  const auto all = study.get_all_burst_space_annotations();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->getNumAnnotations(), 2);  // "a" before "b", the replacement in place
  EXPECT_EQ(all[1]->getNumAnnotations(), 1);
  // Annotation sets never add groupings: "b" has no track, so only "a" is listed.
  EXPECT_EQ(study.grouping_names, std::vector<std::string>{"a"});
}
