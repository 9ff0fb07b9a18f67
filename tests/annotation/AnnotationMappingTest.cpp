/*
 * These tests cover a map from each node's initial category to its initial layer and its current
 * category and layer, with a reverse lookup from current categories. add accepts identical repeats
 * and refuses records that conflict with earlier ones or have empty names. A refused record leaves
 * the map unchanged. load_from builds the map from annotations that carry initial names. to_json,
 * from_json and load_json store the map inside a larger JSON object. The last test renames fresh
 * annotations by the stored edits.
 */
#include "annotation/AnnotationMapping.h"

#include "annotation/BurstSpaceAnnotations.h"
#include "annotation/JsonFile.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Returns the logic_error message, or an empty string when nothing is thrown. Other exception
// types pass through and fail the test.
std::string thrownBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "";
}

// Builds an annotation that looks like a segmentation result: the initial names are "seg" and the
// node, and the current layer and category are given separately.
BurstAnnotation segmented(const std::string& node, const std::string& layer, const std::string& category) {
  BurstAnnotation a(layer, category, 0, 0, BurstAnnotation::GRANULARITY_BURST);
  a.initialLayer = "seg";
  a.initialCategory = node;
  return a;
}

// One mapping entry as from_json reads it, with all four names as JSON strings.
QJsonObject record(const char* ic, const char* il, const char* cc, const char* cl) {
  return QJsonObject{{"initial-category", ic}, {"initial-layer", il}, {"current-category", cc}, {"current-layer", cl}};
}

}  // namespace

TEST(AnnotationMapping, AddRecordsRenamesAndRefusesInconsistentOnes) {
  AnnotationMapping m;
  m.add("l1-0,0", "seg", "rest", "behaviour");
  // An identical repeat is accepted and still leaves a single entry.
  m.add("l1-0,0", "seg", "rest", "behaviour");
  EXPECT_EQ(m.initial_categories(), std::vector<std::string>{"l1-0,0"});
  EXPECT_EQ(m.get_initial_category("rest"), "l1-0,0");
  EXPECT_TRUE(m.has_mapping("rest"));
  EXPECT_FALSE(m.has_mapping("flight"));
  const AnnotationEdit& e = m.get_edits("l1-0,0");
  EXPECT_EQ(e.initial_layer, "seg");
  EXPECT_EQ(e.current_category, "rest");
  EXPECT_EQ(e.current_layer, "behaviour");

  // The text is taken first to show that the refused add below leaves the map as it was.
  const std::string before = m.to_string();
  // "rest" already belongs to l1-0,0, so a second node renamed to "rest" is refused.
  EXPECT_EQ(thrownBy([&] { m.add("l1-0,1", "seg", "rest", "behaviour"); }), "inconsistent initial categories");
  EXPECT_EQ(m.to_string(), before);
  // An unknown category throws rather than returning an empty edit.
  EXPECT_EQ(thrownBy([&] { m.get_edits("l1-9,9"); }), "failed to retrieve edits: no such category");
}

TEST(AnnotationMapping, InconsistentCurrentLayerOfAnUnrenamedNode) {
  AnnotationMapping m;
  m.add("l1-0,0", "seg", "l1-0,0", "seg");  // node kept its name
  // Same node and same current category, but a different current layer from the first record, so
  // it is refused.
  EXPECT_EQ(thrownBy([&] { m.add("l1-0,0", "seg", "l1-0,0", "behaviour"); }), "inconsistent current layers");
}

// The cases show the order of the checks: initial category, then current category, then initial
// layer, then current layer. For example, {"n","","","b"} reports the current category although
// the initial layer is also empty.
TEST(AnnotationMapping, EmptyNamesAreReportedInFixedOrder) {
  struct Case {
    const char *ic, *il, *cc, *cl, *error;
  };
  const Case cases[] = {
      {"", "seg", "rest", "b", "empty initial category"}, {"n", "seg", "", "b", "empty current category"},
      {"n", "", "rest", "b", "empty initial layer"},      {"n", "seg", "rest", "", "empty current layer"},
      {"n", "", "", "b", "empty current category"},       {"", "", "", "", "empty initial category"},
      {"n", "", "rest", "", "empty initial layer"},
  };
  for (const Case& c : cases) {
    AnnotationMapping m;
    EXPECT_EQ(thrownBy([&] { m.add(c.ic, c.il, c.cc, c.cl); }), c.error);
    EXPECT_TRUE(m.initial_categories().empty());
  }
}

TEST(AnnotationMapping, LoadFromUsesOnlySegmentedAnnotationsAndFirstSeenWins) {
  AnnotationMapping plain;
  BurstSpaceAnnotations unsegmented({BurstAnnotation("L", "a", 0, 0, BurstAnnotation::GRANULARITY_BURST)});
  // Annotations without initial names give no entries, yet to_json still writes version "1" and an
  // empty list.
  plain.load_from(&unsegmented);
  EXPECT_TRUE(plain.initial_categories().empty());
  QJsonObject o;
  plain.to_json(o);
  EXPECT_EQ(o.value(AnnotationMapping::JSON_VERSION_KEY), QJsonValue("1"));
  EXPECT_EQ(o.value(AnnotationMapping::JSON_MAPPING_KEY), QJsonValue(QJsonArray()));

  // The loop sees l1-1,0 as "rest" first. l1-2,0, also renamed to "rest", then conflicts with it
  // and is skipped. "walk" has no initial names.
  BurstSpaceAnnotations set({segmented("l1-1,0", "behaviour", "rest"), segmented("l1-0,0", "seg", "l1-0,0"),
                             segmented("l1-2,0", "behaviour", "rest"),  // mismatch: warned, skipped
                             BurstAnnotation("L", "walk", 0, 0, BurstAnnotation::GRANULARITY_BURST)});
  AnnotationMapping m;
  m.load_from(&set);
  // Listed in name order (l1-0,0 first) rather than in load order.
  EXPECT_EQ(m.initial_categories(), (std::vector<std::string>{"l1-0,0", "l1-1,0"}));
  EXPECT_EQ(m.get_initial_category("rest"), "l1-1,0");
  // After the header, one line per node gives its current category and layer. The reverse lines
  // map each initial category to itself and each renamed category to its node.
  EXPECT_EQ(m.to_string(),
            "AnnotationMapping\n"
            "l1-0,0: (l1-0,0,seg)\n"
            "l1-1,0: (rest,behaviour)\n"
            "l1-0,0->l1-0,0\n"
            "l1-1,0->l1-1,0\n"
            "rest->l1-1,0\n");
}

TEST(AnnotationMapping, JsonRoundTripInsideAModelFile) {
  AnnotationMapping m;
  m.add("l1-0,0", "seg", "rest", "behaviour");
  m.add("l1-0,1", "seg", "flight", "behaviour");
  m.add("l1-1,1", "seg", "l1-1,1", "seg");

  QTemporaryDir dir;
  const QString path = dir.filePath("model.json");
  // The model holds an unrelated key and an older map. Clearing and then writing replaces the map
  // and keeps the other key.
  QJsonObject model{{"som-training-state", QJsonObject{{"width", 4}}},
                    {AnnotationMapping::JSON_VERSION_KEY, "1"},
                    {AnnotationMapping::JSON_MAPPING_KEY, QJsonArray{record("old", "seg", "x", "y")}}};
  AnnotationMapping::clear_previous_versions(model);
  m.to_json(model);
  ASSERT_TRUE(JsonFile::writeObject(path, model));

  AnnotationMapping back;
  ASSERT_TRUE(back.load_json(path.toStdString()));
  EXPECT_EQ(back.to_string(), m.to_string());
  EXPECT_EQ(back.initial_categories(), (std::vector<std::string>{"l1-0,0", "l1-0,1", "l1-1,1"}));

  QJsonObject reread;
  ASSERT_TRUE(JsonFile::readObject(path, reread));
  EXPECT_EQ(reread.value("som-training-state").toObject().value("width").toInt(), 4);
  const QJsonArray list = reread.value(AnnotationMapping::JSON_MAPPING_KEY).toArray();
  ASSERT_EQ(list.size(), 3);  // the earlier map was replaced, not merged
  EXPECT_EQ(list[0].toObject(), record("l1-0,0", "seg", "rest", "behaviour"));
}

TEST(AnnotationMapping, ClearPreviousVersionsLeavesOtherKeys) {
  QJsonObject o{{"feature-source", 1}};
  const QJsonObject before = o;
  // An object without mapping keys comes through unchanged.
  AnnotationMapping::clear_previous_versions(o);
  EXPECT_EQ(o, before);
}

// recordsAfter shows that from_json is not all-or-nothing: a good record read before a bad element
// stays in the map.
TEST(AnnotationMapping, FromJsonRefusesMalformedMaps) {
  const QJsonArray good{record("l1-0,0", "seg", "rest", "b")};
  struct Case {
    const char* what;
    QJsonObject object;
    size_t recordsAfter;
  };
  const std::vector<Case> cases = {
      {"no version", QJsonObject{{AnnotationMapping::JSON_MAPPING_KEY, good}}, 0},
      {"version is the number 1",
       QJsonObject{{AnnotationMapping::JSON_VERSION_KEY, 1}, {AnnotationMapping::JSON_MAPPING_KEY, good}}, 0},
      {"no list", QJsonObject{{AnnotationMapping::JSON_VERSION_KEY, "1"}}, 0},
      {"list is text", QJsonObject{{AnnotationMapping::JSON_VERSION_KEY, "1"}, {AnnotationMapping::JSON_MAPPING_KEY, "x"}},
       0},
      {"second element a number",
       QJsonObject{{AnnotationMapping::JSON_VERSION_KEY, "1"},
                   {AnnotationMapping::JSON_MAPPING_KEY, QJsonArray{record("l1-0,0", "seg", "rest", "b"), 7}}},
       1},
  };
  for (const Case& c : cases) {
    AnnotationMapping m;
    EXPECT_FALSE(m.from_json(c.object)) << c.what;
    EXPECT_EQ(m.initial_categories().size(), c.recordsAfter) << c.what;
  }
  AnnotationMapping m;
  const QJsonObject inconsistent{{AnnotationMapping::JSON_VERSION_KEY, "1"},
                                 {AnnotationMapping::JSON_MAPPING_KEY,
                                  QJsonArray{record("a", "seg", "rest", "b"), record("c", "seg", "rest", "b")}}};
  // A conflicting record throws instead of returning false; the first record has already been
  // added.
  EXPECT_EQ(thrownBy([&] { m.from_json(inconsistent); }), "inconsistent initial categories");
  EXPECT_EQ(m.initial_categories(), std::vector<std::string>{"a"});
  // An element with no fields is reported as an empty initial category, the first of the name
  // checks.
  EXPECT_EQ(thrownBy([&] { m.from_json(QJsonObject{{AnnotationMapping::JSON_VERSION_KEY, "1"},
                                                   {AnnotationMapping::JSON_MAPPING_KEY, QJsonArray{QJsonObject()}}}); }),
            "empty initial category");
}

TEST(AnnotationMapping, LoadJsonFailsForMissingOrNonJsonFiles) {
  QTemporaryDir dir;
  AnnotationMapping m;
  EXPECT_FALSE(m.load_json(dir.filePath("missing.json").toStdString()));
  const QString text = dir.filePath("notjson.json");
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is no json");
  f.close();
  // A file that exists but is not JSON also gives false and does not throw.
  EXPECT_FALSE(m.load_json(text.toStdString()));
}

// What the main window does after a segmentation: rename every annotation that
// still carries a node's initial names to the node's current names.
TEST(AnnotationMapping, ReapplyingRenamesFreshPredictionsOnly) {
  AnnotationMapping m;
  m.add("l1-0,0", "seg", "rest", "behaviour");
  m.add("l1-0,1", "seg", "l1-0,1", "seg");

  BurstSpaceAnnotations fresh({segmented("l1-0,0", "seg", "l1-0,0"), segmented("l1-0,1", "seg", "l1-0,1"),
                               BurstAnnotation("behaviour", "rest", 0, 0, BurstAnnotation::GRANULARITY_BURST)});
  // Each node is looked up by its initial (layer, category) and renamed to its current names; a
  // node that kept its names is renamed onto itself.
  for (const std::string& ic : m.initial_categories()) {
    const AnnotationEdit& e = m.get_edits(ic);
    fresh.changeAnnotationCategoryLayer({e.initial_layer, e.initial_category}, e.current_layer, e.current_category);
  }
  EXPECT_EQ(fresh.getAnnotation(0)->getCategory(), AnnotationCategory("behaviour", "rest"));
  EXPECT_EQ(fresh.getAnnotation(0)->initialCategory, "l1-0,0");
  EXPECT_EQ(fresh.getAnnotation(1)->getCategory(), AnnotationCategory("seg", "l1-0,1"));
  // The third annotation already has the current names but no initial ones, so no edit matches it
  // and it stays as it was.
  EXPECT_EQ(fresh.getAnnotation(2)->getCategory(), AnnotationCategory("behaviour", "rest"));
  // One annotation renamed, one renamed onto its own names.
  EXPECT_EQ(fresh.getVersionCount(), 2u);
}
