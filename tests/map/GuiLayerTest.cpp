// Layer rows in a real tree: a top-level row per layer, sub-nodes under it that find their
// node from the row, and destruction that removes exactly the node's own row.
#include "map/GuiLayer.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

struct CountedEvent : GuiLayerEvent {
  explicit CountedEvent(int* n) : n(n) {}
  ~CountedEvent() override { ++*n; }
  void trigger() override {}
  int* n;
};

TEST(GuiLayerTest, RowsAreMadeAndRemovedWithTheirNodes) {
  QTreeWidget tree;
  auto layerRow = std::make_unique<GuiLayer>(&tree, "rivers.shp");
  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* top = tree.topLevelItem(0);
  EXPECT_EQ(top, layerRow->getTreeWidgetItem());
  EXPECT_EQ(top->text(0), "rivers.shp");
  EXPECT_TRUE(top->isExpanded());

  auto a = std::make_unique<GuiLayerSubNode>(layerRow.get(), "a");
  auto b = std::make_unique<GuiLayerSubNode>(layerRow.get(), "b");
  auto c = std::make_unique<GuiLayerSubNode>(layerRow.get(), "c");
  auto b1 = std::make_unique<GuiLayerSubNode>(b.get(), "b1");
  ASSERT_EQ(top->childCount(), 3);
  EXPECT_EQ(b->getTreeWidgetItem()->child(0), b1->getTreeWidgetItem());
  EXPECT_EQ(top->child(1)->data(0, Qt::UserRole).value<void*>(), static_cast<void*>(b.get()));

  int deleted = 0;
  b->layerEvents.push_back(std::make_unique<CountedEvent>(&deleted));
  b1.reset();
  b.reset();
  EXPECT_EQ(deleted, 1);
  ASSERT_EQ(top->childCount(), 2);
  EXPECT_EQ(top->child(0)->text(0), "a");
  EXPECT_EQ(top->child(1)->text(0), "c");

  a.reset();
  c.reset();
  layerRow.reset();
  EXPECT_EQ(tree.topLevelItemCount(), 0);
}

}  // namespace
