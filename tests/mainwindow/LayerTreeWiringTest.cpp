// The rows of a geometry overlay in a real window: the colourings their context menus offer,
// and a value row that, selected in the study tree, highlights its shapes with one repaint.
#include <QAction>
#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

#include "OverlayActionTestSupport.h"
#include "app/AppState.h"
#include "common/PaintCounter.h"
#include "geodata/LayerStateGeometryFile.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/GuiLayer.h"
#include "map/map_widget.h"

namespace {

GuiLayerSubNode* nodeOf(QTreeWidgetItem* item) {
  return static_cast<GuiLayerSubNode*>(item->data(0, Qt::UserRole).value<void*>());
}

QStringList actionTexts(QTreeWidgetItem* item) {
  QStringList texts;
  for (const auto& f : nodeOf(item)->actionFactories) texts << std::unique_ptr<QAction>(f->createAction())->text();
  return texts;
}

class LayerTreeWiring : public OverlayActionTest {};

TEST_F(LayerTreeWiring, FieldValueAndShapeRowsCarryTheirActions) {
  makeWindow();
  window->resize(800, 600);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  trigger(window->form()->action_add_ShapeFile_overlay_layer, QStringLiteral(PENDROVA_TEST_DATA_DIR "/geodata/points.shp"));
  ASSERT_EQ(appState.layerEntries.size(), 1u);
  QTreeWidgetItem* row = appState.layerEntries[0]->guiLayer->getTreeWidgetItem();
  QTreeWidgetItem* field = row->child(0)->child(1);  // "count (3 unique values)"
  EXPECT_EQ(actionTexts(field), (QStringList{"Color by field value [default]", "Color by field value [gradient]"}));
  EXPECT_EQ(actionTexts(row->child(1)), QStringList{"Color polygons by entity name"});
  EXPECT_TRUE(actionTexts(row->child(0)).isEmpty());

  // Colouring by the field paints the value rows.
  std::unique_ptr<QAction>(nodeOf(field)->actionFactories[0]->createAction())->trigger();
  EXPECT_TRUE(field->child(1)->data(0, Qt::BackgroundRole).isValid());

  // Selecting a value row highlights its shapes and repaints the map once, rows unchanged.
  const QVariant before = field->child(1)->data(0, Qt::BackgroundRole);
  QCoreApplication::processEvents();  // paints still due go first
  testenv::PaintCounter paints;
  window->getMapWidget()->installEventFilter(&paints);
  window->form()->treeWidget->setCurrentItem(field->child(1));
  EXPECT_EQ(paints.paints, 1);
  EXPECT_EQ(field->child(1)->data(0, Qt::BackgroundRole), before);
  const LayerStateGeometryFile& state = *appState.layerEntries[0]->layerState;
  int highlighted = 0;
  for (size_t g = 0; g < state.shapeTypes_.size(); ++g) highlighted += state.isHighlightingActive(int(g));
  EXPECT_EQ(highlighted, 1);
  window->getMapWidget()->removeEventFilter(&paints);
}

}  // namespace
