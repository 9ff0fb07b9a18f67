/*
 * Exercises the process-wide AnnotationCategories registry, which gives each layer/category pair a
 * dense index in registration order and a colour taken from CategoryPalette. The registry is
 * static state, so every test starts and ends with resetForTesting. The fixture helpers read
 * colours as hex names, snapshot the whole registry through toJson as compact JSON so that a
 * refused operation can be compared byte for byte, and build category-file objects with any
 * version and list values. The tests cover registration, clearing, renaming, sorting, JSON
 * merging, file round trips, save failures under a byte limit, and concurrent registration.
 */
#include "annotation/AnnotationCategories.h"

#include "model/CategoryPalette.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/FullDisk.h"

#include <set>
#include <thread>

namespace {

class AnnotationCategoriesTest : public ::testing::Test {
 protected:
  // Resetting on both ends keeps categories registered by one test out of the next, because the
  // registry outlives each fixture instance.
  void SetUp() override { AnnotationCategories::resetForTesting(); }
  void TearDown() override { AnnotationCategories::resetForTesting(); }

  // QColor::name gives the #rrggbb form, so these comparisons print readably on failure and ignore
  // alpha.
  static std::string colorOf(const std::string& layer, const std::string& category) {
    return AnnotationCategories::getColorByCategoryName({layer, category}).name().toStdString();
  }
  // Two equal snapshots show that an operation changed no category, order or colour, because
  // toJson writes all three.
  static QByteArray snapshot() {
    QJsonObject o;
    AnnotationCategories::toJson(o);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
  }
  // The version is a QJsonValue so that cases can pass the string "1", the number 1 or another
  // value and check how fromJson tells them apart.
  static QJsonObject categoryFile(const QJsonValue& version, const QJsonArray& list) {
    QJsonObject o;
    o.insert("version", version);
    o.insert("annotation-categories", list);
    return o;
  }
  static QJsonObject entry(const char* layer, const char* category, const char* color) {
    return QJsonObject{{"layer", layer}, {"category", category}, {"color", color}};
  }
};

}  // namespace

// The registry keys on the pair, so M|a gets a fresh index 2 even though L|a exists, and a
// repeated L|a returns its old index 0.
TEST_F(AnnotationCategoriesTest, RegistersInOrderWithPaletteColours) {
  EXPECT_EQ(AnnotationCategories::findOrCreateCategoryName({"L", "a"}), 0);
  EXPECT_EQ(AnnotationCategories::getAllLayers(), std::vector<std::string>{"L"});
  EXPECT_EQ(colorOf("L", "a"), "#69d2e7");
  EXPECT_EQ(AnnotationCategories::findOrCreateCategoryName({"L", "b"}), 1);
  EXPECT_EQ(colorOf("L", "b"), "#a7dbd8");
  EXPECT_EQ(AnnotationCategories::findOrCreateCategoryName({"L", "a"}), 0);
  EXPECT_EQ(AnnotationCategories::findOrCreateCategoryName({"M", "a"}), 2);  // same name, other layer
  EXPECT_EQ(AnnotationCategories::getAllCategories().size(), 3u);
  EXPECT_EQ(AnnotationCategories::getNumLayers(), 2);
  EXPECT_EQ(AnnotationCategories::getLayerName(1), "M");
  // findLayerNoByCategoryName looks only at the layer, so an unknown category in the known layer M
  // still yields layer 1, while the unknown layer N yields -1.
  EXPECT_EQ(AnnotationCategories::findLayerNoByCategoryName({"M", "zzz"}), 1);
  EXPECT_EQ(AnnotationCategories::findLayerNoByCategoryName({"N", "a"}), -1);
  EXPECT_EQ(AnnotationCategories::findCategoryName({"L", "b"}), 1);
  EXPECT_EQ(AnnotationCategories::findCategoryName({"L", "c"}), -1);
  // With two layers the valid indices are 0 and 1, and getLayerName throws std::out_of_range for
  // 2.
  EXPECT_THROW(AnnotationCategories::getLayerName(2), std::out_of_range);
}

// Registering c0 to c499 uses palette positions 0 to 499. Index 500 comes back to the colour of
// position 0, so the palette wraps after 500 entries.
TEST_F(AnnotationCategoriesTest, PaletteWrapsAfterFiveHundredCategories) {
  for (int i = 0; i < 500; ++i) AnnotationCategories::findOrCreateCategoryName({"L", "c" + std::to_string(i)});
  EXPECT_EQ(colorOf("L", "c137"), "#000000");
  EXPECT_EQ(colorOf("L", "c499"), "#f5a2a2");
  EXPECT_EQ(AnnotationCategories::findOrCreateCategoryName({"L", "c500"}), 500);
  EXPECT_EQ(colorOf("L", "c500"), "#69d2e7");
}

// clear empties categories and layers but keeps the colour list. Colours stay tied to positions,
// so whichever category later lands at position 1 inherits the hand-set #123456.
TEST_F(AnnotationCategoriesTest, ClearKeepsColoursWithTheirPositions) {
  for (const char* c : {"a", "b", "c"}) AnnotationCategories::findOrCreateCategoryName({"L", c});
  AnnotationCategories::setColorByCategoryName({"L", "b"}, QColor("#123456"));
  AnnotationCategories::clear();
  EXPECT_TRUE(AnnotationCategories::getAllCategories().empty());
  EXPECT_EQ(AnnotationCategories::getNumLayers(), 0);

  EXPECT_EQ(AnnotationCategories::findOrCreateCategoryName({"M", "new"}), 0);
  EXPECT_EQ(colorOf("M", "new"), "#69d2e7");
  // The list now holds four colours, so the next new colour is entry 4.
  EXPECT_EQ(AnnotationCategories::nextColor().name().toStdString(), "#fa6900");
  // The colour set by hand at position 1 survives the clear.
  AnnotationCategories::findOrCreateCategoryName({"M", "second"});
  EXPECT_EQ(colorOf("M", "second"), "#123456");
}

// An unregistered pair reads as opaque black. Setting its colour does not register it, so
// findCategoryName still returns -1 afterwards.
TEST_F(AnnotationCategoriesTest, UnknownCategoryIsBlackAndKeepsRegistryUnchanged) {
  AnnotationCategories::findOrCreateCategoryName({"L", "a"});
  const QColor c = AnnotationCategories::getColorByCategoryName({"L", "nope"});
  EXPECT_EQ(c, QColor(0, 0, 0, 255));
  AnnotationCategories::setColorByCategoryName({"L", "nope"}, Qt::red);
  EXPECT_EQ(AnnotationCategories::findCategoryName({"L", "nope"}), -1);
  // The text colour is the RGB inverse with full alpha. Black gives white, and (10, 20, 30, 40)
  // gives (255-10, 255-20, 255-30) = (245, 235, 225) with alpha 255.
  EXPECT_EQ(AnnotationCategories::getTextColorByCategoryName({"L", "nope"}), QColor(255, 255, 255, 255));
  AnnotationCategories::setColorByCategoryName({"L", "a"}, QColor(10, 20, 30, 40));
  EXPECT_EQ(AnnotationCategories::getTextColorByCategoryName({"L", "a"}), QColor(245, 235, 225, 255));
}

// A name is refused when it is empty, holds only whitespace, or contains a comma or a double
// quote. Surrounding whitespace and non-ASCII letters are accepted.
TEST_F(AnnotationCategoriesTest, ValidCategoryNames) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},         {"   ", false},          {"\t\r\n\v\f ", false}, {"a,b", false},
      {"say \"hi\"", false}, {" rest \t", true},     {"flight", true},       {"in flight", true},
      {" , ", false},      {"Äsung", true},
  };
  // The input is streamed with each check so that a failure names the case.
  for (const auto& c : cases) EXPECT_EQ(AnnotationCategories::isValidCategoryName(c.first), c.second) << c.first;
}

// A rename keeps the entry's index and colour. A layer left with no category drops out of the
// layer list, and a new layer is appended at its end.
TEST_F(AnnotationCategoriesTest, ChangeLayerNameKeepsIndexAndColourAndTidiesLayers) {
  AnnotationCategories::findOrCreateCategoryName({"A", "x"});
  AnnotationCategories::findOrCreateCategoryName({"C", "y"});
  AnnotationCategories::findOrCreateCategoryName({"C", "z"});
  const QColor before = AnnotationCategories::getColorByCategoryName({"A", "x"});

  // A|x at index 0 becomes B|w. A held only x, so the layers go from A, C to C, B.
  AnnotationCategories::changeLayerName({"A", "x"}, "B", "w");
  EXPECT_EQ(AnnotationCategories::getAllLayers(), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(AnnotationCategories::findCategoryName({"B", "w"}), 0);
  EXPECT_EQ(AnnotationCategories::getColorByCategoryName({"B", "w"}), before);
  EXPECT_EQ(AnnotationCategories::findCategoryName({"A", "x"}), -1);

  // C still has z, so it stays, and B already exists, so the layer list does not change.
  AnnotationCategories::changeLayerName({"C", "y"}, "B", "y");  // C still holds z
  EXPECT_EQ(AnnotationCategories::getAllLayers(), (std::vector<std::string>{"C", "B"}));

  // Renaming an unregistered pair neither creates it nor touches the layer list.
  AnnotationCategories::changeLayerName({"Q", "unknown"}, "R", "r");
  EXPECT_EQ(AnnotationCategories::getAllLayers(), (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(AnnotationCategories::getAllCategories().size(), 3u);

  // A rename onto registered names is not refused here; look-ups find the first.
  AnnotationCategories::changeLayerName({"C", "z"}, "B", "w");
  // Indices 0 and 2 both read B|w now. findCategoryName and findOrCreateCategoryName both return 0
  // and add nothing, and C disappears with its last category.
  EXPECT_EQ(AnnotationCategories::findCategoryName({"B", "w"}), 0);
  EXPECT_EQ(AnnotationCategories::getAllLayers(), std::vector<std::string>{"B"});
  EXPECT_EQ(AnnotationCategories::findOrCreateCategoryName({"B", "w"}), 0);
  EXPECT_EQ(AnnotationCategories::getAllCategories().size(), 3u);
}

// The ordering compares "layer | category" bytewise, so the uppercase B sorts before the lowercase
// a and b. The sort returns a copy.
TEST_F(AnnotationCategoriesTest, SortsByDisplayTextBytewise) {
  AnnotationCategories::findOrCreateCategoryName({"b", "b"});
  AnnotationCategories::findOrCreateCategoryName({"a", "z"});
  AnnotationCategories::findOrCreateCategoryName({"B", "y"});
  const auto sorted = AnnotationCategories::getAllCategoriesSortedByDisplayText();
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0], AnnotationCategory("B", "y"));
  EXPECT_EQ(sorted[1], AnnotationCategory("a", "z"));
  EXPECT_EQ(sorted[2], AnnotationCategory("b", "b"));
  EXPECT_EQ(sorted[0].displayText(), "B | y");
  // Registration order is untouched.
  EXPECT_EQ(AnnotationCategories::getAllCategories()[0], AnnotationCategory("b", "b"));
}

// An empty registry still writes the version as the string "1" together with an empty array.
TEST_F(AnnotationCategoriesTest, ToJsonWritesVersionAndCategoriesInRegistrationOrder) {
  QJsonObject empty;
  AnnotationCategories::toJson(empty);
  EXPECT_EQ(empty.value("version"), QJsonValue("1"));
  EXPECT_EQ(empty.value("annotation-categories"), QJsonValue(QJsonArray()));

  AnnotationCategories::findOrCreateCategoryName({"L", "b"});
  AnnotationCategories::findOrCreateCategoryName({"K", "a"});
  QJsonObject o;
  AnnotationCategories::toJson(o);
  const QJsonArray list = o.value("annotation-categories").toArray();
  ASSERT_EQ(list.size(), 2);
  // Entries follow registration order, not layer or name order, and each one carries its palette
  // colour as #rrggbb.
  EXPECT_EQ(list[0].toObject(), entry("L", "b", "#69d2e7"));
  EXPECT_EQ(list[1].toObject(), entry("K", "a", "#a7dbd8"));
}

// Every case must return false and leave the snapshot unchanged: a missing version, the number 1
// instead of the string, another version, a missing list, or a list that is not an array.
TEST_F(AnnotationCategoriesTest, MalformedCategoryObjectsChangeNothing) {
  AnnotationCategories::findOrCreateCategoryName({"L", "a"});
  const QByteArray before = snapshot();
  const QJsonArray list{entry("L", "a", "#010203"), entry("M", "b", "#040506")};
  QJsonObject noList;
  noList.insert("version", "1");
  QJsonObject listNotArray = categoryFile("1", {});
  // Inserting the same key again overwrites it, so this file keeps version "1" but its list
  // becomes an object.
  listNotArray.insert("annotation-categories", QJsonObject());
  const std::vector<std::pair<const char*, QJsonObject>> cases = {
      {"no version", QJsonObject{{"annotation-categories", list}}},
      {"version is the number 1", categoryFile(1, list)},
      {"version 2", categoryFile("2", list)},
      {"no list", noList},
      {"list is an object", listNotArray},
      {"empty object", QJsonObject()},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(AnnotationCategories::fromJson(c.second)) << c.first;
    EXPECT_EQ(snapshot(), before) << c.first;
  }
}

// A merge keeps existing entries and their order. It skips array elements that are not objects,
// gives a known pair only the file's colour, and appends an unknown pair with its colour and
// layer.
TEST_F(AnnotationCategoriesTest, FromJsonMergesSkipsNonObjectsAndRecoloursKnownCategories) {
  AnnotationCategories::findOrCreateCategoryName({"L", "a"});
  AnnotationCategories::findOrCreateCategoryName({"L", "b"});
  AnnotationCategories::fromJson(
      categoryFile("1", QJsonArray{"stray text", entry("L", "b", "#010203"), entry("N", "c", "#0a0b0c")}));
  const auto all = AnnotationCategories::getAllCategories();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1], AnnotationCategory("L", "b"));
  EXPECT_EQ(all[2], AnnotationCategory("N", "c"));
  EXPECT_EQ(colorOf("L", "a"), "#69d2e7");
  EXPECT_EQ(colorOf("L", "b"), "#010203");
  EXPECT_EQ(colorOf("N", "c"), "#0a0b0c");
  EXPECT_EQ(AnnotationCategories::getAllLayers(), (std::vector<std::string>{"L", "N"}));
}

// Loading into a registry that holds other|x merges after it, so flight lands at index 1. Loading
// into an empty registry reproduces the saved snapshot exactly, colours included.
TEST_F(AnnotationCategoriesTest, CategoryFileRoundTripThroughDisk) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("annotation-categories.json");
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "flight"});
  AnnotationCategories::findOrCreateCategoryName({"behaviour", "rest"});
  AnnotationCategories::setColorByCategoryName({"behaviour", "rest"}, QColor("#abcdef"));
  QString error;
  ASSERT_TRUE(AnnotationCategories::saveToFile(path, &error)) << error.toStdString();
  const QByteArray saved = snapshot();
  // After the save the folder holds only the target file, so the save leaves no helper file
  // behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"annotation-categories.json"});

  AnnotationCategories::resetForTesting();
  AnnotationCategories::findOrCreateCategoryName({"other", "x"});
  ASSERT_TRUE(AnnotationCategories::loadFromFile(path, &error));
  EXPECT_EQ(colorOf("behaviour", "rest"), "#abcdef");
  EXPECT_EQ(AnnotationCategories::findCategoryName({"behaviour", "flight"}), 1);

  AnnotationCategories::resetForTesting();
  ASSERT_TRUE(AnnotationCategories::loadFromFile(path));
  EXPECT_EQ(snapshot(), saved);
}

TEST_F(AnnotationCategoriesTest, UnreadableOrBrokenFilesChangeNothing) {
  QTemporaryDir dir;
  AnnotationCategories::findOrCreateCategoryName({"L", "a"});
  const QByteArray before = snapshot();
  QString error;
  // A missing file fails and fills the error text.
  EXPECT_FALSE(AnnotationCategories::loadFromFile(dir.filePath("missing.json"), &error));
  EXPECT_FALSE(error.isEmpty());

  // Readable files that are no category file: refused with a reason, nothing changes.
  const std::pair<const char*, const char*> files[] = {
      {"cut off", "{\"version\": \"1\", \"annotation-categories\": [ {\"layer\": \"M\""},
      {"not JSON", "layer,category,color\nM,x,#010203\n"},
      {"empty", ""},
      {"a JSON list", "[{\"layer\": \"M\", \"category\": \"x\"}]"},
      {"version 2", "{\"version\": \"2\", \"annotation-categories\": [{\"layer\": \"M\", \"category\": \"x\"}]}"},
      {"no version", "{\"annotation-categories\": [{\"layer\": \"M\", \"category\": \"x\"}]}"},
      {"no list", "{\"version\": \"1\"}"},
  };
  // Each text is loaded twice, with and without an error pointer. Both loads must fail and the
  // registry must stay as before.
  for (const auto& [what, text] : files) {
    const QString broken = dir.filePath("broken.json");
    QFile f(broken);
    // Truncate keeps the tail of a longer earlier case out of a shorter one.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    error.clear();
    EXPECT_FALSE(AnnotationCategories::loadFromFile(broken, &error)) << what;
    EXPECT_FALSE(error.isEmpty()) << what;
    EXPECT_FALSE(AnnotationCategories::loadFromFile(broken)) << what;
    EXPECT_EQ(snapshot(), before) << what;
  }
}

TEST_F(AnnotationCategoriesTest, FailedSaveLeavesTheOldFileAlone) {
  QTemporaryDir dir;
  const QString path = dir.filePath("annotation-categories.json");
  AnnotationCategories::findOrCreateCategoryName({"L", "a"});
  ASSERT_TRUE(AnnotationCategories::saveToFile(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();

  QString error;
  // A path inside a missing folder and a path that names a folder both fail, and the existing file
  // keeps its bytes.
  EXPECT_FALSE(AnnotationCategories::saveToFile(dir.filePath("no-such-folder/x.json"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(AnnotationCategories::saveToFile(dir.path(), &error));  // a folder, not a file
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), good);
  f.close();

  // A full disk at any byte of the save: reported with the system's reason, the old file stays
  // and no temporary file is left beside it.
  for (int i = 0; i < 40; ++i) AnnotationCategories::findOrCreateCategoryName({"M", std::to_string(i)});
  QJsonObject grown;
  AnnotationCategories::toJson(grown);
  // The grown registry's indented JSON length is the byte budget that the limited saves are
  // measured against.
  const auto size = rlim_t(QJsonDocument(grown).toJson(QJsonDocument::Indented).size());
  // The budgets are nothing, the old file's size, half the new size, and one byte short. Each
  // budget must fail and keep the old file.
  for (rlim_t left : {rlim_t(0), rlim_t(good.size()), size / 2, size - 1}) {
    error.clear();
    {
      // The limit ends with the block, so the checks below read the file and list the folder
      // without it.
      testenv::FullDisk full(left);
      EXPECT_FALSE(AnnotationCategories::saveToFile(path, &error)) << left;
    }
    // The error text is the system's message for the exceeded limit, passed through unchanged.
    EXPECT_EQ(error, QStringLiteral("File too large")) << left;
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), good) << left;
    f.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"annotation-categories.json"});
  }
  {
    // With exactly the indented size allowed the save succeeds, so the saved file is the indented
    // JSON with nothing extra.
    testenv::FullDisk full(size);
    EXPECT_TRUE(AnnotationCategories::saveToFile(path));
  }
}

TEST_F(AnnotationCategoriesTest, ConcurrentRegistrationGivesOneIndexPerCategory) {
  constexpr int kThreads = 4, kNames = 200;
  std::vector<std::vector<int>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kNames; ++i) {
        got[t].push_back(AnnotationCategories::findOrCreateCategoryName({"L", std::to_string(i)}));
        // Colour reads run alongside registrations, so lookups and inserts share the registry
        // concurrently.
        AnnotationCategories::getColorByCategoryName({"L", std::to_string(i)});
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(AnnotationCategories::getAllCategories().size(), size_t(kNames));
  for (int i = 0; i < kNames; ++i) {
    std::set<int> indices;
    // Each thread must have received the same index for the same name, and the registry must hold
    // exactly one entry per name.
    for (int t = 0; t < kThreads; ++t) indices.insert(got[t][i]);
    EXPECT_EQ(indices.size(), 1u);
    EXPECT_EQ(AnnotationCategories::findCategoryName({"L", std::to_string(i)}), *indices.begin());
  }
  // After 200 distinct registrations the next colour is palette position 200, so concurrent
  // inserts neither skipped nor repeated a position.
  EXPECT_EQ(AnnotationCategories::nextColor(), CategoryPalette::colorAt(kNames));
}
