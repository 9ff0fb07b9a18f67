// The colouring and highlight actions of geometry-overlay rows, over two geometry layers and a
// raster entry in a real tree: the reset before every colouring, the colours of value and shape
// rows and of the shapes, and the highlight of a value.
#include "geodata/LayerTreeActions.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "app/AppState.h"
#include "model/log.h"
#include "geodata/GeometryBuilder.h"
#include "geodata/LayerStateGeometryFile.h"

namespace {

using GB = GeometryBuilder;

// Test double for the tree host: hands out the shared AppState and counts repaintMap calls, so
// each test can check that one action repaints exactly once.
class Host : public ILayerTreeHost {
 public:
  explicit Host(AppState* s) : state(s) {}
  AppState* get_app_state() override { return state; }
  void repaintMap() override { ++repaints; }
  AppState* state;
  int repaints = 0;
};

// One placemark carrying a single geometry. Shape i of a list becomes geometry index i in the
// layer state.
struct Shape {
  std::string name;
  std::string kind;  // the one field's value
  enum { Point, Line, Polygon } type;
};

// A layer of one folder with the field "kind" and one placemark of one geometry per shape.
std::unique_ptr<GeometryBuilderGeometryFile> file(const std::vector<Shape>& shapes) {
  auto f = std::make_unique<GeometryBuilderGeometryFile>();
  auto folder = std::make_unique<GB::Folder>();
  folder->fieldInfos.push_back({"String", "kind"});
  for (const Shape& s : shapes) {
    auto p = std::make_unique<GB::Placemark>();
    p->name = s.name;
    p->fieldValues = {s.kind};
    if (s.type == Shape::Point) p->geometries.push_back(std::make_unique<GB::Point>());
    if (s.type == Shape::Line) p->geometries.push_back(std::make_unique<GB::LineString>());
    if (s.type == Shape::Polygon) {
      auto polygon = std::make_unique<GB::Polygon>();
      // The polygon is given an outer ring that has no coordinates. Only the geometry's type
      // matters to these tests.
      polygon->outerRing = std::make_unique<GB::Ring>();
      p->geometries.push_back(std::move(polygon));
    }
    folder->placemarks.push_back(std::move(p));
  }
  f->folders.push_back(std::move(folder));
  return f;
}

// The rows of a geometry layer as the window builds them, with their actions; the shapes
// row leaves out the last `unlisted` shapes.
class Rows : public GuiLayer {
 public:
  // Builds a Fields > kind row that colours by field 0. Under it go one highlight row per value,
  // in the iteration order of fieldValueSets_[0], which the tests expect to be "stone" then
  // "water". Then comes a Shapes row that colours by placemark name, with one child per listed
  // shape named by ActionFactoryUtils::nodeName.
  Rows(QTreeWidget* tree, Host* host, LayerStateGeometryFile* state, size_t unlisted = 0) : GuiLayer(tree, "layer") {
    fields = add(this, "Fields");
    kind = add(fields, "kind");
    kind->actionFactories.push_back(std::make_unique<ActionFactoryColorByField>(
        host, "Color by field value [default]", state, 0, kind->getTreeWidgetItem(), CategoryColors::Default));
    for (const std::string& v : state->fieldValueSets_[0])
      add(kind, QString::fromStdString(v))->layerEvents.push_back(std::make_unique<LayerShapeHighlight>(host, state, 0, v));
    shapes = add(this, "Shapes");
    shapes->actionFactories.push_back(
        std::make_unique<ActionFactoryColorByPlacemarkName>(host, state, shapes->getTreeWidgetItem()));
    // Written as g + unlisted < size so that unlisted larger than the shape count cannot wrap size
    // - unlisted. Example: lakes has 5 shapes and unlisted is 1, so g runs 0..3 and "Cave [Point]"
    // gets no row.
    for (size_t g = 0; g + unlisted < state->shapeNames_.size(); ++g)
      add(shapes, QString::fromStdString(ActionFactoryUtils::nodeName(state->shapeNames_[g], state->shapeTypes_[g])));
  }
  // Nodes are appended parent before child, so popping from the back destroys every sub node
  // before the node it was added under.
  ~Rows() override {
    while (!nodes.empty()) nodes.pop_back();
  }
  // The Rows object owns every node. The returned pointer stays valid as long as this Rows lives.
  GuiLayerSubNode* add(IGuiLayerParentNode* parent, const QString& text) {
    nodes.push_back(std::make_unique<GuiLayerSubNode>(parent, text));
    return nodes.back().get();
  }
  GuiLayerSubNode* fields = nullptr;
  GuiLayerSubNode* kind = nullptr;
  GuiLayerSubNode* shapes = nullptr;
  std::vector<std::unique_ptr<GuiLayerSubNode>> nodes;
};

// Builds the node's first action and triggers it, as a menu click would. at(0) throws if the node
// has no factory. The action is deleted on return.
void run(GuiLayerSubNode* node) {
  std::unique_ptr<QAction> action(node->actionFactories.at(0)->createAction());
  action->trigger();
}

// Three entries share one tree: lakes with five shapes (the last left unlisted), other with one
// shape coloured red, and a raster entry that has only a GuiLayer. Every top row starts yellow and
// one sub row starts cyan, so each test can see what a colouring clears.
class LayerColoring : public ::testing::Test {
 protected:
  void SetUp() override {
    lakes = addLayer({{"Lake", "water", Shape::Polygon},
                      {"Lake", "water", Shape::Line},
                      {"Rock", "stone", Shape::Point},
                      {"Rock", "stone", Shape::Point},
                      {"Cave", "stone", Shape::Point}},
                     1);
    other = addLayer({{"Well", "water", Shape::Point}});
    other->layerState->setShapeColor(0, Qt::red);
    // The raster entry has no geometry file or layer state, so the actions must handle entries
    // without them.
    auto raster = std::make_unique<AppStateLayerEntry>();
    raster->guiLayer = std::make_unique<GuiLayer>(&tree, "Raster Layer");
    appState.layerEntries.push_back(std::move(raster));
    // Earlier colours on rows of every layer.
    for (auto& e : appState.layerEntries) e->guiLayer->getTreeWidgetItem()->setData(0, Qt::BackgroundRole, QColor(Qt::yellow));
    // A colour on a sub row of another layer shows whether clearing reaches below the top level.
    static_cast<Rows*>(other->guiLayer.get())->kind->getTreeWidgetItem()->setData(0, Qt::BackgroundRole, QColor(Qt::cyan));
  }
  AppStateLayerEntry* addLayer(const std::vector<Shape>& shapes, size_t unlisted = 0) {
    auto e = std::make_unique<AppStateLayerEntry>();
    e->geometryFile = file(shapes);
    e->layerState = std::make_unique<LayerStateGeometryFile>();
    // The state is attached before Rows is built, because the Rows constructor reads
    // fieldValueSets_, shapeNames_ and shapeTypes_ from it.
    e->layerState->attachTo(e->geometryFile.get());
    e->guiLayer = std::make_unique<Rows>(&tree, &host, e->layerState.get(), unlisted);
    appState.layerEntries.push_back(std::move(e));
    return appState.layerEntries.back().get();
  }
  // The cast is valid only for entries made by addLayer.
  Rows& rows(AppStateLayerEntry* e) { return *static_cast<Rows*>(e->guiLayer.get()); }
  // Every row's background, in tree order.
  std::vector<QVariant> backgrounds() {
    std::vector<QVariant> out;
    std::vector<QTreeWidgetItem*> todo;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) todo.push_back(tree.topLevelItem(i));
    while (!todo.empty()) {
      QTreeWidgetItem* item = todo.back();
      todo.pop_back();
      out.push_back(item->data(0, Qt::BackgroundRole));
      for (int i = 0; i < item->childCount(); ++i) todo.push_back(item->child(i));
    }
    return out;
  }
  // Black at half alpha: the shape colour the tests expect after a reset.
  static QColor resetColor() {
    QColor c(0, 0, 0);
    c.setAlphaF(0.5);
    return c;
  }

  QTemporaryDir dir;
  QTreeWidget tree;  // outlives the entries, whose rows it holds
  // Declared after dir and tree, so it is built on the temporary directory's path and destroyed
  // before both of them.
  AppState appState{QDir(dir.path()), "https://127.0.0.1:1/"};
  Host host{&appState};
  AppStateLayerEntry* lakes = nullptr;
  AppStateLayerEntry* other = nullptr;
};

TEST(ActionFactoryUtils, NodeNames) {
  EXPECT_EQ(ActionFactoryUtils::nodeName("Lake", "Polygon"), "Lake [Polygon]");
  // An empty name keeps the leading space before the bracketed type.
  EXPECT_EQ(ActionFactoryUtils::nodeName("", "Point"), " [Point]");
}

TEST_F(LayerColoring, ByFieldResetsEveryLayerAndColoursTheValueRows) {
  // Debug level and a redirected std::cerr capture the action's log lines. Both are restored
  // before any expectation runs, so a failure cannot leave them changed.
  const int level = AppLog::logLevel_;
  AppLog::logLevel_ = AppLog::LevelDebug;
  std::ostringstream err;
  std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
  run(rows(lakes).kind);
  std::cerr.rdbuf(old);
  AppLog::logLevel_ = level;
  EXPECT_NE(err.str().find("items to clean: "), std::string::npos);
  EXPECT_NE(err.str().find("processing 1\n"), std::string::npos);

  // Colouring one layer resets the others too: the red shape of other goes back to the reset
  // colour and loses tree colouring.
  EXPECT_EQ(other->layerState->shapeColors_[0], resetColor());
  EXPECT_FALSE(other->layerState->isTreeColoringActive(0));
  // Includes the raster entry's row, whose yellow is cleared as well.
  for (auto& e : appState.layerEntries) EXPECT_FALSE(e->guiLayer->getTreeWidgetItem()->data(0, Qt::BackgroundRole).isValid());
  EXPECT_FALSE(rows(other).kind->getTreeWidgetItem()->data(0, Qt::BackgroundRole).isValid());

  // The values in the field's order ("stone", "water") take the palette's first colours.
  CategoryColors palette;
  const QColor stone = palette.getColor("stone"), water = palette.getColor("water");
  QTreeWidgetItem* kind = rows(lakes).kind->getTreeWidgetItem();
  ASSERT_EQ(kind->childCount(), 2);
  EXPECT_EQ(kind->child(0)->data(0, Qt::BackgroundRole).value<QColor>(), stone);
  EXPECT_EQ(kind->child(1)->data(0, Qt::BackgroundRole).value<QColor>(), water);
  // The text colour is the inverse of the background. For example, a background of (200, 100, 0)
  // gives text of (55, 155, 255).
  EXPECT_EQ(kind->child(1)->data(0, Qt::ForegroundRole).value<QColor>(),
            QColor(255 - water.red(), 255 - water.green(), 255 - water.blue()));
  // Colours follow the value, not the rows. Shape 0 (Lake, water) and the unlisted shape 4 (Cave,
  // stone) both take their value's colour.
  EXPECT_EQ(lakes->layerState->shapeColors_[0], water);
  EXPECT_EQ(lakes->layerState->shapeColors_[4], stone);
  // A single repaint covers the whole action, although it touched three entries.
  EXPECT_EQ(host.repaints, 1);
}

TEST_F(LayerColoring, ByPlacemarkNameGivesEachShapeRowTextItsColour) {
  QTreeWidgetItem* stone = rows(lakes).kind->getTreeWidgetItem()->child(0);
  stone->setData(0, Qt::BackgroundRole, QColor(Qt::green));  // an earlier colouring, undone by the next
  run(rows(lakes).shapes);
  const LayerStateGeometryFile& s = *lakes->layerState;
  // The row text includes the geometry type, so the two Lake shapes get different colours.
  EXPECT_NE(s.shapeColors_[0], s.shapeColors_[1]);  // Lake [Polygon], Lake [Line String]
  EXPECT_EQ(s.shapeColors_[2], s.shapeColors_[3]);  // Rock [Point] twice
  EXPECT_NE(s.shapeColors_[0], s.shapeColors_[2]);
  EXPECT_TRUE(s.isTreeColoringActive(2));
  // Cave [Point] has no row: it keeps the reset colour.
  EXPECT_EQ(s.shapeColors_[4], resetColor());
  EXPECT_FALSE(s.isTreeColoringActive(4));
  QTreeWidgetItem* shapes = rows(lakes).shapes->getTreeWidgetItem();
  EXPECT_EQ(shapes->child(0)->data(0, Qt::BackgroundRole).value<QColor>(), s.shapeColors_[0]);
  // Row 3 is the second "Rock [Point]". It matches shape 2 because both Rock shapes share one
  // colour.
  EXPECT_EQ(shapes->child(3)->data(0, Qt::BackgroundRole).value<QColor>(), s.shapeColors_[2]);
  EXPECT_FALSE(stone->data(0, Qt::BackgroundRole).isValid());
  EXPECT_EQ(host.repaints, 1);
}

// Whatever colouring came before, colouring by name gives each listed shape its row's colour:
// a colouring by field relabels the shapes with the field's values, which must not break it.
TEST_F(LayerColoring, ByNameAfterByFieldStillColoursTheShapes) {
  // Two histories are run in turn, without resetting the fixture: colour by field alone, then
  // field, name, field. Each is followed by a colouring by name.
  for (const std::vector<GuiLayerSubNode*>& earlier :
       {std::vector<GuiLayerSubNode*>{rows(lakes).kind}, {rows(lakes).kind, rows(lakes).shapes, rows(lakes).kind}}) {
    for (GuiLayerSubNode* node : earlier) run(node);
    run(rows(lakes).shapes);
    const LayerStateGeometryFile& s = *lakes->layerState;
    QTreeWidgetItem* shapes = rows(lakes).shapes->getTreeWidgetItem();
    ASSERT_EQ(shapes->childCount(), 4);
    for (int g = 0; g < 4; ++g) {
      // Compares each listed shape's colour with its own row's background. The index g is printed
      // on failure.
      EXPECT_EQ(s.shapeColors_[size_t(g)], shapes->child(g)->data(0, Qt::BackgroundRole).value<QColor>()) << g;
      EXPECT_TRUE(s.isTreeColoringActive(g)) << g;
    }
    EXPECT_EQ(s.shapeColors_[4], resetColor());
  }
}

TEST_F(LayerColoring, AHighlightRepaintsOnceAndLeavesTheRowColours) {
  const std::vector<QVariant> before = backgrounds();
  QTreeWidgetItem* water = rows(lakes).kind->getTreeWidgetItem()->child(1);
  ASSERT_EQ(water->text(0), "water");
  // Follows the pointer stored under Qt::UserRole from the tree item back to its GuiLayerSubNode,
  // then fires that node's layer events.
  auto* node = static_cast<GuiLayerSubNode*>(water->data(0, Qt::UserRole).value<void*>());
  for (const auto& e : node->layerEvents) e->trigger();
  EXPECT_EQ(host.repaints, 1);
  EXPECT_EQ(backgrounds(), before);
  // Shapes 0 and 1 (both Lake) have the value "water". Shape 2 (Rock) does not, so only the first
  // two are highlighted.
  EXPECT_TRUE(lakes->layerState->isHighlightingActive(0));
  EXPECT_TRUE(lakes->layerState->isHighlightingActive(1));
  EXPECT_FALSE(lakes->layerState->isHighlightingActive(2));
}

}  // namespace
