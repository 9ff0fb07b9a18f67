// Category colours, the geometry layer state and the geometry overlay painted into an image at a
// hand-made projection, without a map widget.
#include "geodata/CategoryColors.h"
#include "geodata/LayerStateGeometryFile.h"
#include "geodata/OverlayLayerGeometryFileImpl.h"
#include "geodata/ShapeFileLoader.h"
#include "geodata/ShapeFileUtils.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "GeodataTestSupport.h"
#include "loading/StudyTimeControl.h"
#include "map/mercator_projection.h"

namespace {

using GB = GeometryBuilder;

// The first request for a key fixes its colour. Later requests for the same key return that
// colour, and keys are case sensitive.
TEST(CategoryColors, PaletteAndHueRings) {
  CategoryColors colors;
  EXPECT_EQ(colors.getColor("b").name(), "#69d2e7");
  EXPECT_EQ(colors.getColor("a").name(), "#a7dbd8");
  EXPECT_EQ(colors.getColor("b").name(), "#69d2e7");
  EXPECT_NE(colors.getColor("Forest"), colors.getColor("forest"));
  const auto& rings = CategoryColors::hueRingColors();
  ASSERT_EQ(rings.size(), 324u);
  // Sampled entries spread across the ring list, including its first and last.
  const std::pair<int, const char*> anchors[] = {{0, "#cc2828"}, {1, "#cc4328"}, {18, "#28cccc"},
                                                 {36, "#991e1e"}, {108, "#cc5151"}, {323, "#663d44"}};
  for (const auto& [i, text] : anchors) EXPECT_EQ(rings[size_t(i)], text) << i;
  CategoryColors gradient(CategoryColors::Gradient);
  for (int i = 0; i < 324; ++i) gradient.getColor("g" + std::to_string(i));
  // After 324 distinct values have been used, the 325th starts again at ring entry 0.
  EXPECT_EQ(gradient.getColor("g324").name(), "#cc2828");
  CategoryColors palette(CategoryColors::Default);
  for (int i = 0; i < 137; ++i) palette.getColor("p" + std::to_string(i));
  // The 138th distinct value in the Default palette gets black rather than starting over.
  EXPECT_EQ(palette.getColor("p137").name(), "#000000");
}

// One folder; each placemark (name, field value, time or -1) holds the geometries made by `add`.
struct FileMaker {
  GB builder;
  // The constructor opens the folder, and finish closes it. Placemarks must be added in between,
  // and finish is called once.
  FileMaker(std::vector<std::string> fields = {"kind"}) {
    builder.beginFolder();
    for (const std::string& f : fields) builder.folderAddFieldInfo({"string", f});
    fieldCount = int(fields.size());
  }
  template <class Add>
  void placemark(const std::string& name, const std::string& value, Add&& add, int64_t time = -1) {
    builder.beginPlacemark();
    builder.placemarkSetName(name);
    // A negative time leaves the placemark untimed.
    if (time >= 0) builder.placemarkSetTime(time);
    builder.placemarkCreateFields(fieldCount);
    // Only field 0 is set. With no fields, value is ignored.
    if (fieldCount > 0) builder.placemarkSetFieldValue(0, value);
    add(builder);
    builder.endPlacemark();
  }
  std::unique_ptr<GB::GeometryFile> finish() {
    builder.endFolder();
    return builder.create();
  }
  int fieldCount;
};

TEST(LayerStateGeometryFile, AttachColourHighlightReset) {
  FileMaker m;
  m.placemark("p1", "b", [](GB& b) {
    b.beginPolygon();
    b.endPolygon();
    b.beginPoint();
    b.endPoint();
  });
  m.placemark("p2", "a", [](GB& b) {
    b.beginLineString();
    b.endLineString();
  });
  m.placemark("p3", "b", [](GB& b) {
    b.beginPoint();
    b.endPoint();
  });
  auto file = m.finish();
  LayerStateGeometryFile state;
  state.attachTo(file.get());
  // State is kept per geometry rather than per placemark: p1 holds two geometries and so yields
  // two entries.
  EXPECT_EQ(state.shapeTypes_, (std::vector<std::string>{"Polygon", "Point", "Line String", "Point"}));
  EXPECT_EQ(state.shapeNames_, (std::vector<std::string>{"p1", "p1", "p2", "p3"}));
  EXPECT_EQ(state.shapeColors_[2], QColor(0, 0, 0));
  // Before any colouring by field, getColor returns the given fallback.
  EXPECT_EQ(state.getColor(0, "a", Qt::red), QColor(Qt::red));

  state.colorByField(0, CategoryColors::Default);
  // Sorted values take the colours in order: a the first, b the second.
  EXPECT_EQ(state.shapeColors_[2].name(), "#69d2e7");
  EXPECT_EQ(state.shapeColors_[0].name(), "#a7dbd8");
  // Colouring by field relabels every shape with its value in that field.
  EXPECT_EQ(state.shapeNames_, (std::vector<std::string>{"b", "b", "a", "b"}));
  EXPECT_TRUE(state.isTreeColoringActive(3));
  state.colorByField(0, CategoryColors::Gradient);
  EXPECT_EQ(state.getColor(0, "a", Qt::red).name(), "#cc2828");

  state.highlightByFieldValue(0, "b");
  // Highlighting marks every geometry whose placemark has the value: both geometries of p1 and the
  // one of p3.
  EXPECT_EQ(state.highlighting_, (std::vector<bool>{true, true, false, true}));
  state.highlightByFieldValue(0, "nobody");
  EXPECT_EQ(state.highlighting_, (std::vector<bool>(4, false)));

  state.highlightByFieldValue(0, "a");
  // The reset clears shape colours, tree colouring and highlighting. It keeps the field colours
  // and the relabelled names.
  state.resetColors(Qt::blue);
  EXPECT_EQ(state.shapeColors_, (std::vector<QColor>(4, QColor(Qt::blue))));
  EXPECT_EQ(state.treeColoring_, (std::vector<bool>(4, false)));
  EXPECT_EQ(state.highlighting_, (std::vector<bool>(4, false)));
  EXPECT_EQ(state.fieldColors_.size(), 1u);
  EXPECT_EQ(state.shapeNames_[2], "a");
}

TEST(LayerStateGeometryFile, FieldsWithoutPlacemarks) {
  FileMaker m({"a", "b"});
  auto file = m.finish();
  LayerStateGeometryFile state;
  state.attachTo(file.get());
  ASSERT_EQ(state.fieldValueSets_.size(), 2u);
  // Colouring a field that has no placemarks leaves shapeColors_ empty.
  state.colorByField(1, CategoryColors::Default);  // nothing to read past
  EXPECT_TRUE(state.shapeColors_.empty());
}

// Time source whose current time is set directly through now. Its other members do nothing.
class FixedTime : public IStudyTimeControl {
 public:
  bool setStartTimeAndEndTime(const time_range&) override { return false; }
  void initSettings() override {}
  void set_current_time(const TimeClient*, int64_t t) override { now = t; }
  int64_t get_current_time() const override { return now; }
  bool isMapFollowsEnabled() const override { return false; }
  bool isPlaybackEnabled() const override { return false; }
  int64_t now = 0;
};

// Level 2 (1024-pixel world) with the image's top-left at world pixel (x0, y0).
struct Canvas {
  mercator_projection projection;
  int64_t x0 = 0, y0 = 0;
  Canvas() {
    projection.level = 2;
    projection.map_size = mercator_projection::mapSize(2);
  }
  // Adds the image origin before converting. For example, with x0 = 1000, image pixel x 3000 is
  // world pixel 4000.
  Vector2 at(double px, double py) const {
    return Vector2{projection.x_to_lon(px + double(x0)), projection.y_to_lat(py + double(y0))};
  }
  QImage paint(OverlayLayerGeometryFileImpl& layer, int w = 300, int h = 200) const {
    QImage image(w, h, QImage::Format_ARGB32);
    // Filling with 0 makes every untouched pixel fully transparent, so alpha alone shows what was
    // painted.
    image.fill(0);
    QPainter painter(&image);
    layer.paint(painter, nullptr, projection, x0, y0);
    return image;
  }
};

// Even-odd ray cast from the pixel centre (px + 0.5, py + 0.5). A pixel is inside when a rightward
// ray crosses an odd number of edges. The repeated closing vertex forms a zero-height edge, which
// the crossing test skips. poly must not be empty, since j starts at size - 1.
bool insideCentre(const std::vector<std::pair<int, int>>& poly, int px, int py) {
  const double x = px + 0.5, y = py + 0.5;
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const double xi = poly[i].first, yi = poly[i].second, xj = poly[j].first, yj = poly[j].second;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

void ring(GB& b, GB::RingType type, const Canvas& c, const std::vector<std::pair<double, double>>& pixels) {
  b.beginRing(type);
  for (const auto& [x, y] : pixels) b.addRingCoordinate(c.at(x, y));
  b.endRing();
}

// A fill with no outline, so only the fill area can set pixels. This makes an exact pixel-by-pixel
// comparison possible.
void noOutlineStyle(GB& b, const QColor& fill) {
  b.beginStyle("#plain");
  b.setStylePolyStyleOutline(false);
  b.setStylePolyStyleColor(fill);
  b.endStyle();
}

// One polygon filled red without outline, its vertices at the given pixels of the canvas.
std::unique_ptr<GB::GeometryFile> plainPolygon(const Canvas& c, const std::vector<std::pair<double, double>>& pixels) {
  GB b;
  noOutlineStyle(b, QColor(255, 0, 0, 255));
  b.beginFolder();
  b.beginPlacemark();
  b.placemarkSetStyleUrl("#plain");
  b.beginPolygon();
  ring(b, GB::outer, c, pixels);
  b.endPolygon();
  b.endPlacemark();
  b.endFolder();
  return b.create();
}

// A file with its state and its layer at a fixed time.
struct Scene {
  explicit Scene(std::unique_ptr<GB::GeometryFile> f) : file(std::move(f)) {
    state.attachTo(file.get());
    layer = std::make_unique<OverlayLayerGeometryFileImpl>(file.get(), &state, time);
  }
  std::unique_ptr<GB::GeometryFile> file;
  LayerStateGeometryFile state;
  FixedTime time;
  std::unique_ptr<OverlayLayerGeometryFileImpl> layer;
};

TEST(GeometryOverlay, FillsPixelsWhoseCentreLiesInside) {
  Canvas c;
  // The file's vertices sit 0.6 pixel past the integer vertices of the reference polygon, and the
  // expected coverage uses those integers.
  Scene scene(plainPolygon(c, {{10.6, 10.6}, {200.6, 30.6}, {120.6, 180.6}, {60.6, 90.6}, {10.6, 10.6}}));
  OverlayLayerGeometryFileImpl& layer = *scene.layer;
  for (int round = 0; round < 2; ++round) {  // the second paint reuses the cleared buffer
    const QImage image = c.paint(layer);
    const std::vector<std::pair<int, int>> poly = {{10, 10}, {200, 30}, {120, 180}, {60, 90}, {10, 10}};
    int mismatches = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        mismatches += (qAlpha(image.pixel(x, y)) != 0) != insideCentre(poly, x, y);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(image.pixel(100, 60), qRgba(255, 0, 0, 255));
  }
}

TEST(GeometryOverlay, HolesTimesHighlightsAndPoints) {
  Canvas c;
  GB b;
  noOutlineStyle(b, QColor(0, 0, 255, 255));
  b.beginFolder();
  // 0: a blue square; 1: a polygon elsewhere whose hole lies over the square.
  b.beginPlacemark();
  b.placemarkSetStyleUrl("#plain");
  b.beginPolygon();
  ring(b, GB::outer, c, {{20, 20}, {80, 20}, {80, 80}, {20, 80}, {20, 20}});
  b.endPolygon();
  b.endPlacemark();
  b.beginPlacemark();
  b.placemarkSetStyleUrl("#plain");
  b.beginPolygon();
  ring(b, GB::outer, c, {{150, 20}, {180, 20}, {180, 50}, {150, 50}, {150, 20}});
  ring(b, GB::inner, c, {{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}});
  b.endPolygon();
  b.endPlacemark();
  // 2: a timed square at 1000; 3: a highlighted square with the default style.
  b.beginPlacemark();
  b.placemarkSetTime(1000);
  b.beginPolygon();
  ring(b, GB::outer, c, {{100, 100}, {130, 100}, {130, 130}, {100, 130}, {100, 100}});
  b.endPolygon();
  b.endPlacemark();
  b.beginPlacemark();
  b.beginPolygon();
  ring(b, GB::outer, c, {{200, 100}, {250, 100}, {250, 150}, {200, 150}, {200, 100}});
  b.endPolygon();
  b.endPlacemark();
  // 4, 5: points at x = W - 1 and x = W.
  for (double x : {299.5, 300.5}) {
    b.beginPlacemark();
    b.beginPoint();
    const Vector2 v = c.at(x, 180.5);
    b.setPointCoordinate(v.x, v.y);
    b.endPoint();
    b.endPlacemark();
  }
  b.endFolder();
  auto file = b.create();
  LayerStateGeometryFile state;
  state.attachTo(file.get());
  // Highlight is set directly on geometry 3, the square with the default style.
  state.highlighting_[3] = true;
  FixedTime time;
  // One unit before the timed square's time of 1000.
  time.now = 999;
  OverlayLayerGeometryFileImpl layer(file.get(), &state, time);
  QImage image = c.paint(layer);
  EXPECT_EQ(image.pixel(30, 30), qRgba(0, 0, 255, 255));
  EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);  // the later hole cuts the earlier square
  EXPECT_EQ(qAlpha(image.pixel(115, 115)), 0);  // before its time
  // Magenta outline discs, blended.
  EXPECT_EQ(image.pixel(200, 125) & 0xffffffu, 0xff00ffu);
  EXPECT_GT(qAlpha(image.pixel(200, 125)), 200);
  EXPECT_GT(qAlpha(image.pixel(225, 125)), 0);  // default green fill
  EXPECT_EQ(qGreen(image.pixel(225, 125)), 255);
  EXPECT_NE(qAlpha(image.pixel(298, 180)), 0);  // the point at W - 1
  time.now = 1000;
  image = c.paint(layer);
  EXPECT_GT(qAlpha(image.pixel(115, 115)), 0);  // at its time
  // The point at x = W draws nothing, though its disc would reach into the image.
  LayerStateGeometryFile onlyLast;
  GB b2;
  b2.beginFolder();
  b2.beginPlacemark();
  b2.beginPoint();
  const Vector2 v = c.at(300.5, 180.5);
  b2.setPointCoordinate(v.x, v.y);
  b2.endPoint();
  b2.endPlacemark();
  b2.endFolder();
  auto single = b2.create();
  onlyLast.attachTo(single.get());
  OverlayLayerGeometryFileImpl pointLayer(single.get(), &onlyLast, time);
  image = c.paint(pointLayer);
  EXPECT_EQ(qAlpha(image.pixel(298, 180)), 0);
}

TEST(GeometryOverlay, WideViewsArePaintedInPieces) {
  Canvas c;
  c.projection.level = 5;
  c.projection.map_size = mercator_projection::mapSize(5);
  c.x0 = 1000;
  // With x0 = 1000, the square spans world pixels 5000..5300 and image pixels 4000..4300.
  Scene scene(plainPolygon(c, {{4000, 10}, {4300, 10}, {4300, 40}, {4000, 40}, {4000, 10}}));
  OverlayLayerGeometryFileImpl& layer = *scene.layer;
  const QImage image = c.paint(layer, 5000, 60);
  // Columns on both sides of 4096 are filled, so the pieces meet without a gap.
  for (int x : {4001, 4095, 4096, 4200, 4299}) EXPECT_EQ(image.pixel(x, 25), qRgba(255, 0, 0, 255)) << x;
  EXPECT_EQ(qAlpha(image.pixel(4350, 25)), 0);
}

TEST(GeometryOverlay, ShapefileWithHoleAndIsland) {
  auto shape = ShapeFileLoader::load(geodatatest::fixture("polygons-4326.shp").toStdString());
  Scene scene(ShapeFileUtils::CreateGeometryFile(shape.get()));
  OverlayLayerGeometryFileImpl& layer = *scene.layer;
  // Level 9: the lake (10..11 E, 46..47 N) spans about 364 pixels; frame it.
  Canvas c;
  c.projection.level = 9;
  c.projection.map_size = mercator_projection::mapSize(9);
  // The origin is set at 9.9 E, 47.1 N, so the lake lies inside the 420 by 560 image.
  c.x0 = int64_t(c.projection.lon_to_x(9.9));
  c.y0 = int64_t(c.projection.lat_to_y(47.1));
  // Converts lon/lat to an image pixel by subtracting the origin and truncating toward zero.
  const auto pixel = [&](double lon, double lat) {
    return QPoint(int(c.projection.lon_to_x(lon) - double(c.x0)), int(c.projection.lat_to_y(lat) - double(c.y0)));
  };
  const QImage image = c.paint(layer, 420, 560);
  const auto alphaAt = [&](double lon, double lat) { return qAlpha(image.pixel(pixel(lon, lat))); };
  EXPECT_GT(alphaAt(10.1, 46.5), 0);   // the lake
  EXPECT_EQ(alphaAt(10.3, 46.5), 0);   // its hole stays open
  EXPECT_GT(alphaAt(10.5, 46.5), 0);   // the island is filled
}

}  // namespace
