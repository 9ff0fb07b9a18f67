/*
 * Implements the tree-row actions. Each colouring factory builds a parentless QAction whose
 * triggered signal calls back into the factory, so the factory has to outlive its action. A
 * colouring first resets every overlay entry and every row under its GUI layer. It then updates
 * the layer state, paints the affected child rows with a background and its inverse as text, and
 * asks the host to repaint the map. Row texts are the keys shared between the tree and the layer
 * state. The highlight event only forwards a field and a value to the state and repaints.
 */
#include "geodata/LayerTreeActions.h"

#include <QAction>
#include <QDebug>
#include <QTreeWidgetItem>

#include <iostream>
#include <set>
#include <vector>

#include "app/AppState.h"
#include "geodata/GeodataTrace.h"
#include "geodata/LayerStateGeometryFile.h"

namespace {
// Each RGB channel is flipped, so (200, 40, 0) gives (55, 215, 255); alpha is forced to 255 even
// when the background colour is translucent.
QColor inverted(const QColor& c) { return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue(), 255); }

// Only column 0 is coloured: the background gets the colour and the text its inverse.
void paintRow(QTreeWidgetItem* item, const QColor& color) {
  item->setData(0, Qt::ForegroundRole, inverted(color));
  item->setData(0, Qt::BackgroundRole, color);
}
}  // namespace

ILayerTreeHost::~ILayerTreeHost() = default;

// Black with alpha 0.5, applied to every overlay state by a reset.
ActionFactoryUtils::DefaultColors ActionFactoryUtils::defaultColors_{QColor(0, 0, 0), 0.5};

// For example name "Lake" and value "t" give "Lake [t]"; ActionFactoryColorByPlacemarkName
// rebuilds exactly this text to match geometries to shape rows.
std::string ActionFactoryUtils::nodeName(const std::string& name, const std::string& value) {
  return name + " [" + value + "]";
}

// Walks depth first with an explicit stack over the rows of every entry's GUI layer; null entries,
// states and GUI layers are each skipped on their own. The reset colour is built once: the default
// colour with its alpha replaced.
void ActionFactoryUtils::resetTreeAndGeometryColors(ILayerTreeHost* mainWindow) {
  std::vector<QTreeWidgetItem*> stack;
  QColor color = defaultColors_.color;
  color.setAlphaF(defaultColors_.alpha);
  for (const auto& entry : mainWindow->get_app_state()->layerEntries) {
    if (!entry) continue;
    if (entry->layerState) entry->layerState->resetColors(color);
    if (entry->guiLayer) stack.push_back(entry->guiLayer->getTreeWidgetItem());
  }
  const bool trace = geodata::tracing();
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    // An empty QVariant removes the role, so the row falls back to the view's palette instead of
    // holding an explicit colour.
    item->setData(0, Qt::ForegroundRole, QVariant());
    item->setData(0, Qt::BackgroundRole, QVariant());
    for (int i = 0; i < item->childCount(); ++i) stack.push_back(item->child(i));
    if (trace) std::cerr << "items to clean: " << stack.size() << std::endl;
  }
}

ActionFactoryColorByField::ActionFactoryColorByField(ILayerTreeHost* mainWindow, const QString& text,
                                                     LayerStateGeometryFile* layerState, int fieldIndex,
                                                     QTreeWidgetItem* treeItem, CategoryColors::Scheme scheme)
    : mainWindow_(mainWindow),
      text_(text),
      layerState_(layerState),
      fieldIndex_(fieldIndex),
      treeItem_(treeItem),
      scheme_(scheme) {}

QAction* ActionFactoryColorByField::createAction() {
  auto* action = new QAction(text_, nullptr);
  // The action is the connection's context, so the connection ends with the action, but the lambda
  // still dereferences this factory.
  QObject::connect(action, &QAction::triggered, action, [this] { colorByField(); });
  return action;
}

void ActionFactoryColorByField::colorByField() {
  std::cerr << "ActionFactoryColorByField: " << static_cast<const void*>(layerState_) << " " << fieldIndex_
            << std::endl;
  // The reset has to come first: it calls resetColors on every state, this one included, so
  // running it after colorByField would wipe the new colours.
  ActionFactoryUtils::resetTreeAndGeometryColors(mainWindow_);
  layerState_->colorByField(fieldIndex_, scheme_);
  const bool trace = geodata::tracing();
  for (int i = 0; i < treeItem_->childCount(); ++i) {
    QTreeWidgetItem* child = treeItem_->child(i);
    // Each value row's text is looked up as a category of the field; black is passed as the colour
    // to fall back on.
    const QColor color = layerState_->getColor(fieldIndex_, child->text(0).toStdString(), QColor(0, 0, 0));
    paintRow(child, color);
    if (trace) std::cerr << "processing " << i << std::endl;
  }
  mainWindow_->repaintMap();
}

ActionFactoryColorByPlacemarkName::ActionFactoryColorByPlacemarkName(ILayerTreeHost* mainWindow,
                                                                     LayerStateGeometryFile* layerState,
                                                                     QTreeWidgetItem* treeItem)
    : mainWindow_(mainWindow), layerState_(layerState), treeItem_(treeItem) {}

QAction* ActionFactoryColorByPlacemarkName::createAction() {
  auto* action = new QAction(QStringLiteral("Color polygons by entity name"), nullptr);
  QObject::connect(action, &QAction::triggered, action, [this] { colorByPlacemarkName(); });
  return action;
}

CategoryColors ActionFactoryColorByPlacemarkName::getColorMap() const {
  CategoryColors colors;
  // The returned colours are discarded: only the calls themselves, made in row order, matter here.
  for (int i = 0; i < treeItem_->childCount(); ++i) colors.getColor(treeItem_->child(i)->text(0).toStdString());
  return colors;
}

void ActionFactoryColorByPlacemarkName::colorByPlacemarkName() {
  std::cerr << "ActionFactoryColorByPlacemarkName: " << static_cast<const void*>(layerState_) << std::endl;
  ActionFactoryUtils::resetTreeAndGeometryColors(mainWindow_);
  CategoryColors colors = getColorMap();
  // Collects the row texts, so the loop over geometries below only colours geometries that have a
  // row.
  std::set<std::string> keys;
  for (int i = 0; i < treeItem_->childCount(); ++i) {
    QTreeWidgetItem* child = treeItem_->child(i);
    const std::string key = child->text(0).toStdString();
    keys.insert(key);
    paintRow(child, colors.getColor(key));
  }
  // e walks the geometries in file order; shapeTypes_ and placemarkNames_ are read in parallel at
  // the same index. A geometry whose rebuilt text matches no row keeps the reset colour and gets
  // no tree colouring.
  for (size_t e = 0; e < layerState_->shapeTypes_.size(); ++e) {
    // The placemark's own name: a colouring by field relabels the shapes with its values.
    const std::string key =
        ActionFactoryUtils::nodeName(layerState_->placemarkNames_[e], layerState_->shapeTypes_[e]);
    if (!keys.count(key)) continue;
    layerState_->setShapeColor(int(e), colors.getColor(key));
    layerState_->setTreeColoringActive(int(e));
  }
  mainWindow_->repaintMap();
}

LayerShapeHighlight::LayerShapeHighlight(ILayerTreeHost* mainWindow, LayerStateGeometryFile* layerState,
                                         int fieldIndex, const std::string& value)
    : mainWindow_(mainWindow), layerState_(layerState), fieldIndex_(fieldIndex), value_(value) {}

// No reset happens here: any colouring already in place stays, and the repaint draws the
// highlighted geometries in magenta outlines.
void LayerShapeHighlight::trigger() {
  qDebug() << "LayerShapeHighlight::trigger";
  layerState_->highlightByFieldValue(fieldIndex_, value_);
  mainWindow_->repaintMap();
}
