// The geometry builder: misuse texts in their order of testing, nothing changed by a failed call,
// and the shapes a producer makes.
#include "geodata/GeometryBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using GB = GeometryBuilder;

// A text picture of everything the builder holds, so "unchanged" can be compared.
std::string dump(GB& b) {
  // Uses only counts and placemark header fields, not geometry coordinates or style contents, so
  // "unchanged" is checked just as far as these go.
  std::ostringstream out;
  GB::GeometryFile* file = b.file();
  // After `create` the builder holds no file, which this text records.
  if (!file) return "no file";
  // `styleMaps()` is read from the builder, not from the file, so the count stays valid while the
  // file is still being built.
  out << "styles " << file->styles.size() << " folders " << file->folders.size() << " maps " << b.styleMaps()->size();
  for (const auto& f : file->folders) {
    out << " [fields " << f->fieldInfos.size();
    // For each placemark it records the name, the style URL flag and text, the time flag and
    // value, and the numbers of field values and geometries.
    for (const auto& p : f->placemarks) {
      out << " (" << p->name << " " << p->hasStyleUrl << p->styleUrl << " " << p->hasTime << p->time << " v"
          << p->fieldValues.size() << " g" << p->geometries.size() << ")";
    }
    out << "]";
  }
  return out.str();
}

// `name` labels the trace, `setup` runs without error, `call` must throw a `std::logic_error`, and
// `text` is its exact message.
struct Misuse {
  const char* name;
  std::function<void(GB&)> setup;  // brings the builder into the state
  std::function<void(GB&)> call;
  const char* text;
};

// The builder needs this order: a placemark can only be opened inside an open folder.
void openPlacemark(GB& b) {
  b.beginFolder();
  b.beginPlacemark();
}

TEST(GeometryBuilder, MisuseTextsLeaveTheBuilderUnchanged) {
  // A fresh builder already holds a file and has no style, folder or placemark open; this is shown
  // by `beginStyle` working on it in "second style".
  const auto none = [](GB&) {};
  // `create` hands over the file and leaves the builder without one, so each call that needs a
  // file afterwards reports that there is none, including a second `create`.
  const auto created = [](GB& b) { b.create(); };
  // Several cases fix the order of checks. An end call checks for its open item before it checks
  // for the file: `endFolder` on a created builder with nothing open names the folder, but with a
  // folder open it names the file. `endPlacemark` checks for the placemark before it checks for
  // the folder. Field indices run from 0 to size - 1, so with 2 fields both 2 and -1 are out of
  // range.
  const std::vector<Misuse> cases = {
      {"second create", created, [](GB& b) { b.create(); }, "create: there is no current geometry file"},
      {"style after create", created, [](GB& b) { b.beginStyle("s"); }, "beginStyle: there is no current geometry file"},
      {"second style", [](GB& b) { b.beginStyle("a"); }, [](GB& b) { b.beginStyle("b"); },
       "beginStyle: there already is a current Style"},
      {"line colour", none, [](GB& b) { b.setStyleLineStyleColor(Qt::red); }, "setStyleLineStyleColor: there is no current Style"},
      {"line width", none, [](GB& b) { b.setStyleLineStyleWidth(2); }, "setStyleLineStyleWidth: there is no current Style"},
      {"poly colour", none, [](GB& b) { b.setStylePolyStyleColor(Qt::red); }, "setStylePolyStyleColor: there is no current Style"},
      {"fill", none, [](GB& b) { b.setStylePolyStyleFill(true); }, "setStylePolyStyleFill: there is no current Style"},
      {"outline", none, [](GB& b) { b.setStylePolyStyleOutline(true); }, "setStylePolyStyleOutline: there is no current Style"},
      {"end style", none, [](GB& b) { b.endStyle(); }, "endStyle: there is no current Style"},
      {"end style after create", [](GB& b) { b.beginStyle("s"); b.create(); }, [](GB& b) { b.endStyle(); },
       "endStyle: there is no current geometry file"},
      {"folder after create", created, [](GB& b) { b.beginFolder(); }, "beginFolder: there is no current geometry file"},
      {"second folder", [](GB& b) { b.beginFolder(); }, [](GB& b) { b.beginFolder(); },
       "beginFolder: there already is a current folder"},
      {"field info", none, [](GB& b) { b.folderAddFieldInfo({"string", "a"}); }, "folderAddFieldInfo: there is no current folder"},
      {"end folder, nothing open", created, [](GB& b) { b.endFolder(); }, "endFolder: there is no current folder"},
      {"end folder after create", [](GB& b) { b.beginFolder(); b.create(); }, [](GB& b) { b.endFolder(); },
       "endFolder: there is no current geometry file"},
      {"placemark without folder", none, [](GB& b) { b.beginPlacemark(); }, "beginPlacemark: there is no current folder"},
      {"second placemark", openPlacemark, [](GB& b) { b.beginPlacemark(); },
       "beginPlacemark: there already is a current placemark"},
      {"style url", none, [](GB& b) { b.placemarkSetStyleUrl("#a"); }, "placemarkSetStyleUrl: there is no current placemark"},
      {"time", none, [](GB& b) { b.placemarkSetTime(5); }, "placemarkSetTime: there is no current placemark"},
      {"create fields", none, [](GB& b) { b.placemarkCreateFields(2); }, "placemarkCreateFields: there is no current placemark"},
      {"set field", none, [](GB& b) { b.placemarkSetFieldValue(0, "x"); }, "placemarkSetFieldValue: there is no current placemark"},
      {"field index = size", [](GB& b) { openPlacemark(b); b.placemarkCreateFields(2); },
       [](GB& b) { b.placemarkSetFieldValue(2, "x"); }, "placemarkSetFieldValue: field index out of range"},
      {"negative field index", [](GB& b) { openPlacemark(b); b.placemarkCreateFields(2); },
       [](GB& b) { b.placemarkSetFieldValue(-1, "x"); }, "placemarkSetFieldValue: field index out of range"},
      {"end placemark before folder check", none, [](GB& b) { b.endPlacemark(); }, "endPlacemark: there is no current placemark"},
      {"point", none, [](GB& b) { b.beginPoint(); }, "beginPoint: there is no current placemark"},
      {"second point", [](GB& b) { openPlacemark(b); b.beginPoint(); }, [](GB& b) { b.beginPoint(); },
       "beginPoint: there already is a current Point"},
      {"point coordinate", none, [](GB& b) { b.setPointCoordinate(1, 2); }, "setPointCoordinate: there is no current Point"},
      {"end point", none, [](GB& b) { b.endPoint(); }, "endPoint: there is no current Point"},
      {"line string", none, [](GB& b) { b.beginLineString(); }, "beginLineString: there is no current placemark"},
      {"second line string", [](GB& b) { openPlacemark(b); b.beginLineString(); }, [](GB& b) { b.beginLineString(); },
       "beginLineString: there already is a current LineString"},
      {"line coordinate", none, [](GB& b) { b.addLineStringCoordinate({1, 2}); },
       "addLineStringCoordinate: there is no current LineString"},
      {"end line string", none, [](GB& b) { b.endLineString(); }, "endLineString: there is no current LineString"},
      {"polygon", none, [](GB& b) { b.beginPolygon(); }, "beginPolygon: there is no current placemark"},
      {"second polygon", [](GB& b) { openPlacemark(b); b.beginPolygon(); }, [](GB& b) { b.beginPolygon(); },
       "beginPolygon: there already is a current polygon"},
      {"ring", none, [](GB& b) { b.beginRing(GB::outer); }, "beginRing: there is no current polygon"},
      {"second ring", [](GB& b) { openPlacemark(b); b.beginPolygon(); b.beginRing(GB::outer); },
       [](GB& b) { b.beginRing(GB::inner); }, "beginRing: there already is a current ring"},
      {"ring coordinate", none, [](GB& b) { b.addRingCoordinate({1, 2}); }, "addRingCoordinate: there is no current ring"},
      {"end ring", none, [](GB& b) { b.endRing(); }, "endRing: there is no current ring"},
      {"second outer ring",
       [](GB& b) {
         openPlacemark(b);
         b.beginPolygon();
         b.beginRing(GB::outer);
         b.endRing();
         // The first outer ring was ended into the polygon and a second outer ring is now open, so
         // the `call` below must refuse to end it.
         b.beginRing(GB::outer);
       },
       [](GB& b) { b.endRing(); }, "endRing: there already is a outer ring in polygon"},
      {"unknown ring type", [](GB& b) { openPlacemark(b); b.beginPolygon(); b.beginRing(GB::RingType(7)); },
       [](GB& b) { b.endRing(); }, "endRing: unhandled ring type"},
      {"end polygon", none, [](GB& b) { b.endPolygon(); }, "endPolygon: there is no current polygon"},
  };
  for (const Misuse& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own fresh builder, so no case can leave state behind for the next one.
    GB b;
    c.setup(b);
    // The picture is taken after `setup`, so it shows that the failing call alone changed nothing.
    const std::string before = dump(b);
    try {
      c.call(b);
      // `ADD_FAILURE` lets the test go on, so the unchanged check and the other cases still run;
      // `FAIL` would leave the test here.
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_EQ(dump(b), before);
  }
}

TEST(GeometryBuilder, EndingAGeometryWithoutPlacemarkNamesThePlacement) {
  // The point is open but its placemark was ended first: the point's end finds no parent.
  GB b;
  b.beginFolder();
  b.beginPlacemark();
  b.beginPoint();
  b.beginLineString();
  b.beginPolygon();
  b.endPlacemark();
  // Each lambda holds `b` by reference, so the three calls act on the same builder one after
  // another.
  for (auto [call, text] : std::vector<std::pair<std::function<void()>, const char*>>{
           {[&] { b.endPoint(); }, "endPoint: there is no current placement"},
           {[&] { b.endLineString(); }, "endLineString: there is no current placement"},
           {[&] { b.endPolygon(); }, "endPolygon: there is no current placement"}}) {
    try {
      call();
      ADD_FAILURE() << text;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
  // The polygon from above is still open, because its failed `endPolygon` changed nothing; so with
  // a new placemark open, `beginRing` finds a polygon to add to.
  b.beginPlacemark();
  b.beginRing(GB::inner);
  b.endPolygon();  // the open ring stays in its slot
  try {
    // `endPolygon` took the polygon away from under the open ring, so ending the ring now finds no
    // polygon.
    b.endRing();
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "endRing: there is not current polygon");
  }
}

TEST(GeometryBuilder, BuildsTheShapesAProducerMakes) {
  GB b;
  // The id is stored just as given, with its "#", as the check on `id` below shows.
  b.beginStyle("#river");
  b.setStyleLineStyleColor(QColor(255, 0, 0));
  b.setStylePolyStyleFill(true);
  b.endStyle();
  (*b.styleMaps())["#m"].entries["normal"] = "#river";
  b.beginFolder();
  b.folderAddFieldInfo({"string", "a"});
  b.beginPlacemark();
  b.placemarkSetName("p");
  b.placemarkSetStyleUrl("#m");
  b.placemarkSetStyleUrl("");  // an empty URL keeps the one set
  b.placemarkSetTime(42);
  // Five empty values are made, then indices 4 and 0 are set, and resizing to 3 drops index 4;
  // that gives {"first", "", ""}.
  b.placemarkCreateFields(5);
  b.placemarkSetFieldValue(4, "last");
  b.placemarkSetFieldValue(0, "first");
  b.placemarkCreateFields(3);  // keeps the first three
  b.beginPoint();
  b.endPoint();  // never set: (0, 0)
  b.beginPolygon();
  b.beginRing(GB::outer);
  // Four points, the last one repeating the first, make a closed triangle; the ring keeps all
  // four.
  for (Vector2 v : {Vector2{0, 0}, Vector2{1, 0}, Vector2{0, 1}, Vector2{0, 0}}) b.addRingCoordinate(v);
  b.endRing();
  // An inner ring with no points is still added to `innerRings`.
  b.beginRing(GB::inner);
  b.endRing();
  b.endPolygon();
  b.beginPolygon();
  b.endPolygon();  // no rings, still appended
  b.endPlacemark();
  b.endFolder();
  b.beginFolder();
  b.endFolder();  // empty folders are kept
  auto file = b.create();
  ASSERT_TRUE(file);
  // The builder gives up its file on `create`, so it holds none afterwards.
  EXPECT_EQ(b.file(), nullptr);
  ASSERT_EQ(file->styles.size(), 1u);
  EXPECT_EQ(file->styles[0]->id, "#river");
  EXPECT_TRUE(file->styles[0]->hasLineColor);
  // Width was never set, so its flag stays false and its value keeps the default 1.0.
  EXPECT_FALSE(file->styles[0]->hasLineWidth);
  EXPECT_EQ(file->styles[0]->lineWidth, 1.0);
  EXPECT_TRUE(file->styles[0]->fill);
  // Outline was never set but reads as true, which is the builder's default for it.
  EXPECT_TRUE(file->styles[0]->outline);
  ASSERT_EQ(file->styleMaps->count("#m"), 1u);
  ASSERT_EQ(file->folders.size(), 2u);
  const auto& p = *file->folders[0]->placemarks.at(0);
  EXPECT_EQ(p.styleUrl, "#m");
  EXPECT_TRUE(p.hasStyleUrl);
  EXPECT_EQ(p.time, 42);
  EXPECT_EQ(p.fieldValues, (std::vector<std::string>{"first", "", ""}));
  // The geometries keep their order of ending: the point, the triangle polygon, then the empty
  // polygon.
  ASSERT_EQ(p.geometries.size(), 3u);
  auto* point = dynamic_cast<GB::Point*>(p.geometries[0].get());
  ASSERT_TRUE(point);
  EXPECT_EQ(point->x, 0.0);
  auto* poly = dynamic_cast<GB::Polygon*>(p.geometries[1].get());
  ASSERT_TRUE(poly && poly->outerRing);
  EXPECT_EQ(poly->outerRing->points.size(), 4u);
  EXPECT_EQ(poly->innerRings.size(), 1u);
  auto* empty = dynamic_cast<GB::Polygon*>(p.geometries[2].get());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->outerRing);
  EXPECT_TRUE(file->folders[1]->placemarks.empty());
}

TEST(GeometryBuilder, FreshCreateIsEmpty) {
  GB b;
  auto file = b.create();
  EXPECT_TRUE(file->styles.empty());
  EXPECT_TRUE(file->folders.empty());
  // Even a file with nothing in it has a valid, empty style map.
  ASSERT_TRUE(file->styleMaps);
  EXPECT_TRUE(file->styleMaps->empty());
}

}  // namespace
