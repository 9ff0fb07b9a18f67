/*
 * Exercises the annotation builder and the annotation set. The builder tests inspect its
 * annotations_ and pending_ members directly to check how consecutive annotations merge into
 * intervals. The set tests check the version count, the needs-saving flag and the identity after
 * each mutating call, and that remove and update find their target by address rather than by
 * value. Most cases start from fixture(), a five-entry set, and compare contents through names(),
 * which flattens a set into "layer/category" strings in index order.
 */
#include "annotation/BurstSpaceAnnotations.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using G = BurstAnnotation::AnnotationGranularity;

// Start and end default to zero and granularity to burst, so a test spells out only the fields it
// checks.
BurstAnnotation ann(const std::string& layer, const std::string& category, int64_t start = 0,
                    int64_t end = 0, G g = BurstAnnotation::GRANULARITY_BURST) {
  return BurstAnnotation(layer, category, start, end, g);
}

// Reads only through the IBurstSpaceAnnotations interface, so it serves sets built by constructor
// and by createEmpty alike.
std::vector<std::string> names(const IBurstSpaceAnnotations& set) {
  std::vector<std::string> out;
  for (int i = 0; i < set.getNumAnnotations(); ++i)
    out.push_back(set.getAnnotation(i)->layer + "/" + set.getAnnotation(i)->category);
  return out;
}

// Fixture set: a/x, b/x, a/y, a/xy, b/yx (layer/category).
std::unique_ptr<BurstSpaceAnnotations> fixture() {
  return std::make_unique<BurstSpaceAnnotations>(std::vector<BurstAnnotation>{
      ann("a", "x", 1, 1), ann("b", "x", 2, 2), ann("a", "y", 3, 3), ann("a", "xy", 4, 4), ann("b", "yx", 5, 5)});
}

}  // namespace

// Trace: A@10 and A@20 share layer, category and granularity and become A 10..20, with the merged
// end taken from the later one. B@30 breaks the run, and A@40 starts a fresh interval because it
// does not directly follow an A. finishPending closes the run still open, after which pending_ is
// false.
TEST(BurstSpaceAnnotationsBuilder, MergesRunsOfEqualLayerCategoryAndGranularity) {
  BurstSpaceAnnotationsBuilder b;
  b.add(ann("L", "A", 10, 10));
  b.add(ann("L", "A", 20, 20));
  b.add(ann("L", "B", 30, 30));
  b.add(ann("L", "A", 40, 40));
  b.finishPending();
  ASSERT_EQ(b.annotations_.size(), 3u);
  const std::vector<std::tuple<std::string, int64_t, int64_t>> want = {{"A", 10, 20}, {"B", 30, 30}, {"A", 40, 40}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(b.annotations_[i].layer, "L");
    EXPECT_EQ(b.annotations_[i].category, std::get<0>(want[i]));
    EXPECT_EQ(b.annotations_[i].start, std::get<1>(want[i]));
    EXPECT_EQ(b.annotations_[i].end, std::get<2>(want[i]));
    EXPECT_EQ(b.annotations_[i].granularity, BurstAnnotation::GRANULARITY_BURST);
  }
  EXPECT_FALSE(b.pending_);
}

// The first annotation carries initial names, yet the stored interval has them empty. A change of
// granularity alone (L/A sample after L/A burst) or of layer alone (M after L) opens a new
// interval. After finishPending has closed the run, the same M/A sample label starts a fourth
// interval instead of extending the third.
TEST(BurstSpaceAnnotationsBuilder, OtherGranularityOrLayerStartsNewIntervalAndInitialNamesAreDropped) {
  BurstSpaceAnnotationsBuilder b;
  BurstAnnotation first = ann("L", "A", 1, 1);
  first.initialLayer = "seg";
  first.initialCategory = "l1-0,0";
  b.add(first);
  b.add(ann("L", "A", 2, 2, BurstAnnotation::GRANULARITY_SAMPLE));
  b.add(ann("M", "A", 3, 3, BurstAnnotation::GRANULARITY_SAMPLE));
  // A run closed by hand (an unlabelled burst), then the same label again.
  b.finishPending();
  b.finishPending();  // nothing pending: no effect
  b.add(ann("M", "A", 4, 4, BurstAnnotation::GRANULARITY_SAMPLE));
  b.finishPending();
  ASSERT_EQ(b.annotations_.size(), 4u);
  EXPECT_TRUE(b.annotations_[0].initialLayer.empty());
  EXPECT_TRUE(b.annotations_[0].initialCategory.empty());
  EXPECT_EQ(b.annotations_[1].granularity, BurstAnnotation::GRANULARITY_SAMPLE);
  EXPECT_EQ(b.annotations_[2].layer, "M");
  EXPECT_EQ(b.annotations_[3].start, 4);
}

// Both construction routes start at version zero with no pending save, and each set gets its own
// identity other than NoIdentity, counted through the std::set of three.
TEST(BurstSpaceAnnotations, NewSetsStartCleanWithIdentitiesOfTheirOwn) {
  auto a = std::make_unique<BurstSpaceAnnotations>(std::vector<BurstAnnotation>{ann("l", "c")});
  auto b = BurstSpaceAnnotations::createEmpty();
  auto c = BurstSpaceAnnotations::createEmpty();
  std::set<Identity> ids;
  // The casts give the braced list a single element type, so the three sets can be looped over
  // together.
  for (const IBurstSpaceAnnotations* s : {static_cast<IBurstSpaceAnnotations*>(a.get()),
                                          static_cast<IBurstSpaceAnnotations*>(b.get()),
                                          static_cast<IBurstSpaceAnnotations*>(c.get())}) {
    EXPECT_EQ(s->getVersionCount(), 0u);
    EXPECT_FALSE(s->getNeedsSaving());
    EXPECT_NE(s->getIdentity(), Identity::NoIdentity);
    ids.insert(s->getIdentity());
  }
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(a->getNumAnnotations(), 1);
  EXPECT_EQ(b->getNumAnnotations(), 0);
}

// Each operation against the fixture: the version rise it must cause (0 means
// neither version nor flag may change) and the names left.
TEST(BurstSpaceAnnotations, OperationsRaiseVersionAndFlagAsSpecified) {
  // versionRise is the whole expected version count, since each fixture starts at zero; left holds
  // the expected names after the operation.
  struct Case {
    const char* what;
    std::function<void(BurstSpaceAnnotations&)> op;
    uint64_t versionRise;
    std::vector<std::string> left;
  };
  const std::vector<std::string> all = {"a/x", "b/x", "a/y", "a/xy", "b/yx"};
  // A rename raises the version once per renamed annotation (one add plus two renames gives 3),
  // and copyFrom raises it once per copied element. removeAllByCategoryPrefix and
  // removeAllByCategory raise it once however many entries they drop. Prefix "x" drops x and xy in
  // both layers but keeps yx, and removeAllByCategory matches the layer as well as the category,
  // so b/x survives.
  const std::vector<Case> cases = {
      {"add", [](BurstSpaceAnnotations& s) { s.addAnnotation(ann("c", "z")); }, 1,
       {"a/x", "b/x", "a/y", "a/xy", "b/yx", "c/z"}},
      {"remove by address", [](BurstSpaceAnnotations& s) { s.removeAnnotation(s.getAnnotation(1)); }, 1,
       {"a/x", "a/y", "a/xy", "b/yx"}},
      {"update", [](BurstSpaceAnnotations& s) { s.updateAnnotation(s.getAnnotation(2), {"n", "m"}); }, 1,
       {"a/x", "b/x", "n/m", "a/xy", "b/yx"}},
      {"rename matching none", [](BurstSpaceAnnotations& s) { s.changeAnnotationCategoryLayer({"c", "x"}, "n", "m"); },
       0, all},
      {"rename two after adding one more a/x",
       [](BurstSpaceAnnotations& s) {
         // The added a/x goes to the end, so the rename hits index 0 and index 5, as the expected
         // names show.
         s.addAnnotation(ann("a", "x"));
         s.changeAnnotationCategoryLayer({"a", "x"}, "n", "m");
       },
       3, {"n/m", "b/x", "a/y", "a/xy", "b/yx", "n/m"}},
      {"prefix x, all layers, only at the start",
       [](BurstSpaceAnnotations& s) { s.removeAllByCategoryPrefix("x"); }, 1, {"a/y", "b/yx"}},
      {"empty prefix removes all once", [](BurstSpaceAnnotations& s) { s.removeAllByCategoryPrefix(""); }, 1, {}},
      {"prefix longer than every category", [](BurstSpaceAnnotations& s) { s.removeAllByCategoryPrefix("xyz"); }, 0,
       all},
      {"by category keeps the other layer", [](BurstSpaceAnnotations& s) { s.removeAllByCategory({"a", "x"}); }, 1,
       {"b/x", "a/y", "a/xy", "b/yx"}},
      {"by category matching none", [](BurstSpaceAnnotations& s) { s.removeAllByCategory({"c", "x"}); }, 0, all},
      {"remove all", [](BurstSpaceAnnotations& s) { s.removeAll(); }, 1, {}},
      {"copy from two", [](BurstSpaceAnnotations& s) {
         BurstSpaceAnnotations other({ann("p", "q"), ann("r", "s")});
         s.copyFrom(other);
       },
       2, {"a/x", "b/x", "a/y", "a/xy", "b/yx", "p/q", "r/s"}},
      {"copy from empty", [](BurstSpaceAnnotations& s) { s.copyFrom(*BurstSpaceAnnotations::createEmpty()); }, 0, all},
      {"clearNeedsSaving on a clean set", [](BurstSpaceAnnotations& s) { s.clearNeedsSaving(); }, 0, all},
  };
  // Each case gets a fresh fixture, so no case sees another's changes. The flag must be set
  // exactly when the version rose, and the identity must survive every operation.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = fixture();
    const Identity id = set->getIdentity();
    c.op(*set);
    EXPECT_EQ(set->getVersionCount(), c.versionRise);
    EXPECT_EQ(set->getNeedsSaving(), c.versionRise > 0);
    EXPECT_EQ(names(*set), c.left);
    EXPECT_EQ(set->getIdentity(), id);
  }
}

// With nothing to remove, neither the version nor the flag moves.
TEST(BurstSpaceAnnotations, RemoveAllOnEmptySetChangesNothing) {
  auto set = BurstSpaceAnnotations::createEmpty();
  set->removeAll();
  EXPECT_EQ(set->getVersionCount(), 0u);
  EXPECT_FALSE(set->getNeedsSaving());
}

// clearNeedsSaving resets the flag but not the counter: after the add (version 1) and the clear,
// the next removal raises the version to 2 and sets the flag again.
TEST(BurstSpaceAnnotations, NeedsSavingIsClearedOnlyByClearNeedsSavingAndVersionKeepsGrowing) {
  auto set = fixture();
  set->addAnnotation(ann("c", "z"));
  set->clearNeedsSaving();
  EXPECT_FALSE(set->getNeedsSaving());
  EXPECT_EQ(set->getVersionCount(), 1u);
  set->removeAllByCategory({"c", "z"});
  EXPECT_TRUE(set->getNeedsSaving());
  EXPECT_EQ(set->getVersionCount(), 2u);
}

// All three entries compare equal, so only their addresses tell them apart. Updating index 1 and
// then removing index 0 leaves "a/marked" first and the untouched third entry second.
TEST(BurstSpaceAnnotations, EqualAnnotationsAreToldApartByAddress) {
  BurstSpaceAnnotations set({ann("a", "x", 5, 6), ann("a", "x", 5, 6), ann("a", "x", 5, 6)});
  // The pointer is taken and used before the removal below shifts the elements.
  const BurstAnnotation* middle = set.getAnnotation(1);
  set.updateAnnotation(middle, {"a", "marked"});
  set.removeAnnotation(set.getAnnotation(0));
  EXPECT_EQ(names(set), (std::vector<std::string>{"a/marked", "a/x"}));
}

// The update and the rename replace only layer and category. Start, end, granularity and the
// initial names come through unchanged.
TEST(BurstSpaceAnnotations, UpdateKeepsTimesGranularityAndInitialNames) {
  BurstAnnotation a = ann("seg", "l1-0,0", 100, 200, BurstAnnotation::GRANULARITY_TIMESTAMP);
  a.initialLayer = "seg";
  a.initialCategory = "l1-0,0";
  BurstSpaceAnnotations set({a});
  set.updateAnnotation(set.getAnnotation(0), {"behaviour", "rest"});
  set.changeAnnotationCategoryLayer({"behaviour", "rest"}, "behaviour", "flight");
  const BurstAnnotation* got = set.getAnnotation(0);
  EXPECT_EQ(got->layer, "behaviour");
  EXPECT_EQ(got->category, "flight");
  EXPECT_EQ(got->initialLayer, "seg");
  EXPECT_EQ(got->initialCategory, "l1-0,0");
  EXPECT_EQ(got->start, 100);
  EXPECT_EQ(got->end, 200);
  EXPECT_EQ(got->granularity, BurstAnnotation::GRANULARITY_TIMESTAMP);
}

// Two pointers equal in content to the set's first element, one into another set and one to a
// local copy, are both refused with logic_error, which shows that lookup goes by address. After
// both failures the set keeps five entries, version zero and no pending save.
TEST(BurstSpaceAnnotations, ForeignPointerIsRefusedAndChangesNothing) {
  auto set = fixture();
  auto other = fixture();
  const BurstAnnotation outsider = ann("a", "x", 1, 1);
  for (const BurstAnnotation* p : {other->getAnnotation(0), &outsider}) {
    try {
      set->removeAnnotation(p);
      // Reached only when no exception was thrown; FAIL ends the test here.
      FAIL() << "removeAnnotation accepted a foreign pointer";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "annotation not found");
    }
    EXPECT_THROW(set->updateAnnotation(p, {"n", "m"}), std::logic_error);
  }
  EXPECT_EQ(set->getNumAnnotations(), 5);
  EXPECT_EQ(set->getVersionCount(), 0u);
  EXPECT_FALSE(set->getNeedsSaving());
}

// The source's five entries are appended after the target's two in source order, and the version
// rises by one per appended entry. The source itself is only read.
TEST(BurstSpaceAnnotations, CopyFromAppendsInOrderAndKeepsIdentity) {
  BurstSpaceAnnotations target({ann("t", "1"), ann("t", "2")});
  BurstSpaceAnnotations source({ann("s", "1"), ann("s", "2"), ann("s", "3"), ann("s", "4"), ann("s", "5")});
  const Identity id = target.getIdentity();
  target.copyFrom(source);
  EXPECT_EQ(names(target), (std::vector<std::string>{"t/1", "t/2", "s/1", "s/2", "s/3", "s/4", "s/5"}));
  EXPECT_EQ(target.getVersionCount(), 5u);
  EXPECT_EQ(target.getIdentity(), id);
  EXPECT_EQ(source.getVersionCount(), 0u);
  EXPECT_FALSE(source.getNeedsSaving());
}

// Copying a set into itself appends the three original entries once. The version of 3 shows that
// the copy stops at the count the set had when the call began.
TEST(BurstSpaceAnnotations, CopyFromItselfDoublesTheSet) {
  BurstSpaceAnnotations set({ann("a", "1"), ann("a", "2"), ann("a", "3")});
  set.copyFrom(set);
  EXPECT_EQ(names(set), (std::vector<std::string>{"a/1", "a/2", "a/3", "a/1", "a/2", "a/3"}));
  EXPECT_EQ(set.getVersionCount(), 3u);
}

// Each call passes a reference to an element of the set's own storage while the set grows. Element
// 40 still holding category "1" shows that the value was intact when it was stored.
TEST(BurstSpaceAnnotations, AddingAnElementOfTheSetItselfIsSafe) {
  BurstSpaceAnnotations set({ann("a", "1")});
  for (int i = 0; i < 40; ++i) set.addAnnotation(*set.getAnnotation(0));  // forces reallocations
  ASSERT_EQ(set.getNumAnnotations(), 41);
  EXPECT_EQ(set.getAnnotation(40)->category, "1");
}
