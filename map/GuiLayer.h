#pragma once
// Rows of the study tree for map layers the user adds (geometry files, rasters, density
// results): GuiLayer is the layer's top-level row, GuiLayerSubNode a child row under it or
// under another sub-node, carrying the row's actions and highlight events. A sub-node must
// be destroyed before its parent node.
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

// Made by the overlay subsystem: one action of a row's context menu.
class GuiLayerActionFactory {
 public:
  virtual ~GuiLayerActionFactory();
  // A new action without a parent; the caller owns it.
  virtual QAction* createAction() = 0;
};

// Made by the overlay subsystem: what a row does when selected (shape highlights).
class GuiLayerEvent {
 public:
  virtual ~GuiLayerEvent();
  virtual void trigger() = 0;
};

class IGuiLayerItem {
 public:
  virtual ~IGuiLayerItem();
  virtual QTreeWidgetItem* getTreeWidgetItem() = 0;
};

// The row under which child rows are created.
class IGuiLayerParentNode {
 public:
  virtual QTreeWidgetItem* getTreeWidgetItem() = 0;

 protected:
  ~IGuiLayerParentNode() = default;
};

class GuiLayer : public IGuiLayerItem, public IGuiLayerParentNode {
 public:
  // A top-level row of `tree` (expanded) showing `name`. With no tree the row belongs to none
  // yet: the rows under it can then be built on any thread, and addToTree puts them all into
  // a tree in one step (one row inserted at a time into a shown tree is slow for many rows).
  GuiLayer(QTreeWidget* tree, QString const& name);
  ~GuiLayer() override;
  GuiLayer(GuiLayer const&) = delete;
  GuiLayer& operator=(GuiLayer const&) = delete;
  QTreeWidgetItem* getTreeWidgetItem() override;
  // For a row made with no tree: appends it, with every row under it, to `tree` (expanded).
  void addToTree(QTreeWidget* tree);

 protected:
  // Takes the layer's row with every row under it out of the tree in one step, so the rows
  // that go afterwards tell no view about their removal.
  void takeOutOfTree();

 private:
  QTreeWidget* tree_;
  QTreeWidgetItem* item_;  // owned
};

class GuiLayerSubNode : public IGuiLayerItem, public IGuiLayerParentNode {
 public:
  // A child row (expanded) of the parent's row; the row holds the node's address in column
  // 0 under Qt::UserRole, so the tree's handlers find the node of a clicked row.
  GuiLayerSubNode(IGuiLayerParentNode* parent, QString const& name);
  ~GuiLayerSubNode() override;
  GuiLayerSubNode(GuiLayerSubNode const&) = delete;
  GuiLayerSubNode& operator=(GuiLayerSubNode const&) = delete;
  QTreeWidgetItem* getTreeWidgetItem() override;

  // Filled by whoever builds the node.
  std::vector<std::unique_ptr<GuiLayerActionFactory>> actionFactories;
  std::vector<std::unique_ptr<GuiLayerEvent>> layerEvents;

 private:
  IGuiLayerParentNode* parent_;
  QTreeWidgetItem* item_;  // owned
};
