#include "map/GuiLayer.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <iostream>

GuiLayerActionFactory::~GuiLayerActionFactory() = default;
GuiLayerEvent::~GuiLayerEvent() = default;
IGuiLayerItem::~IGuiLayerItem() = default;

GuiLayer::GuiLayer(QTreeWidget* tree, QString const& name) : tree_(tree), item_(new QTreeWidgetItem(tree)) {
  if (tree) item_->setExpanded(true);
  item_->setData(0, Qt::DisplayRole, name);
}

GuiLayer::~GuiLayer() {
  std::cerr << "~GuiLayer" << std::endl;
  if (tree_) tree_->setItemWidget(item_, 0, nullptr);
  delete item_;
}

QTreeWidgetItem* GuiLayer::getTreeWidgetItem() { return item_; }

GuiLayerSubNode::GuiLayerSubNode(IGuiLayerParentNode* parent, QString const& name)
    : parent_(parent), item_(new QTreeWidgetItem(parent->getTreeWidgetItem())) {
  std::cerr << "GuiLayerSubNode: " << static_cast<void const*>(this) << std::endl;
  item_->setExpanded(true);
  item_->setText(0, name);
  item_->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(this)));
}

GuiLayerSubNode::~GuiLayerSubNode() {
  std::cerr << "~GuiLayerSubNode" << std::endl;
  if (QTreeWidgetItem* parentItem = parent_->getTreeWidgetItem()) parentItem->removeChild(item_);
  delete item_;
  layerEvents.clear();
  actionFactories.clear();
}

QTreeWidgetItem* GuiLayerSubNode::getTreeWidgetItem() { return item_; }
