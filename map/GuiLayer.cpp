/*
 * Creates, moves and deletes the study-tree rows behind GuiLayer and GuiLayerSubNode. A layer's
 * row is made either inside a tree or detached, and a detached row is attached later by addToTree.
 * A sub-node's row hangs under its parent's row and is unlinked from it before being deleted.
 */
#include "map/GuiLayer.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <QDebug>

GuiLayerActionFactory::~GuiLayerActionFactory() = default;
GuiLayerEvent::~GuiLayerEvent() = default;
IGuiLayerItem::~IGuiLayerItem() = default;

GuiLayer::GuiLayer(QTreeWidget* tree, QString const& name) : tree_(tree), item_(new QTreeWidgetItem(tree)) {
  // A detached row is expanded later, when addToTree inserts it.
  if (tree) item_->setExpanded(true);
  item_->setData(0, Qt::DisplayRole, name);
}

GuiLayer::~GuiLayer() {
  qDebug() << "~GuiLayer";
  // After takeOutOfTree the row has no tree, so the widget is not touched.
  if (tree_ && item_->treeWidget() == tree_) tree_->setItemWidget(item_, 0, nullptr);
  delete item_;
}

void GuiLayer::takeOutOfTree() {
  if (!tree_ || item_->treeWidget() != tree_) return;
  tree_->setItemWidget(item_, 0, nullptr);
  const int index = tree_->indexOfTopLevelItem(item_);
  if (index >= 0) tree_->takeTopLevelItem(index);
}

QTreeWidgetItem* GuiLayer::getTreeWidgetItem() { return item_; }

void GuiLayer::addToTree(QTreeWidget* tree) {
  // A row that already has a tree, or a null tree, is left where it is.
  if (tree_ || !tree) return;
  tree_ = tree;
  tree->addTopLevelItem(item_);
  item_->setExpanded(true);
}

GuiLayerSubNode::GuiLayerSubNode(IGuiLayerParentNode* parent, QString const& name)
    : parent_(parent), item_(new QTreeWidgetItem(parent->getTreeWidgetItem())) {
  item_->setExpanded(true);
  item_->setText(0, name);
  item_->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(this)));
}

GuiLayerSubNode::~GuiLayerSubNode() {
  if (QTreeWidgetItem* parentItem = parent_->getTreeWidgetItem()) parentItem->removeChild(item_);
  delete item_;
  layerEvents.clear();
  actionFactories.clear();
}

QTreeWidgetItem* GuiLayerSubNode::getTreeWidgetItem() { return item_; }
