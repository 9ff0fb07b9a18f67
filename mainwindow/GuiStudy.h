#pragma once
// The rows of the "Open Studies" tree: one GuiStudy per opened study, a GuiGrouping per
// animal, tag or deployment below it, and a GuiSensor per GPS track, annotation set, burst
// space or trained model below that. Each row owns its model (IStudy, IGrouping, ISensor),
// keeps its check state and colour, and owns its QTreeWidgetItem with a visibility check box
// (column 1) and a flat zoom button (column 2).
//
// Ticking a row sets that row and every row below it, tells each model, and reports the
// change once to the window (OpenGUIStudyInterface). internalCheck does the same silently.
//
// Ownership: a study row owns its grouping rows, a grouping row its sensor rows. Destroying
// a study row frees the sensor rows first, then the grouping rows, then its own tree item,
// so no row is left pointing at a tree item that went with its parent. A single sensor row
// may be deleted on its own: it leaves its grouping's list and takes its tree item along.
//
// Rows are made without tree items; whoever adds rows calls the window's
// setupAllUninitializedTreeItems() afterwards.
#include <QColor>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "loading/StudyInterfaces.h"
#include "model/bounding_box.h"
#include "model/Identity.h"
#include "model/utils.h"

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class GuiGrouping;
class GuiSensor;

// Tree rows keep their own pointer in column 0 under this role; map-layer nodes use Qt::UserRole.
constexpr int kGuiRowRole = 257;  // Qt::UserRole + 1

// The zoom icon of every row.
extern const char* const kZoomIconPath;  // ":/images/test-data/fa4-search-plus-16x16.png"

// A new parentless borderless check box / flat icon button for a tree row.
QCheckBox* makeQCheckBoxVisibility();
QPushButton* makeQPushButtonFlatIcon(const char* iconPath);

// Raised by every construction and destruction of a row, so an index over the rows can tell
// that it is stale. GUI thread only.
uint64_t guiTreeRevision();

class GuiStudy : public QObject {
  Q_OBJECT
 public:
  GuiStudy(OpenGUIStudyInterface& studyInterface, std::unique_ptr<IStudy> model, const QString& name);
  ~GuiStudy() override;

  // Creates the tree item (top level, expanded) with its text, row pointer, check box and
  // zoom button; the widgets are installed by the window's set-up. Nothing when it exists.
  void initializeTreeItem(QTreeWidget* tree);
  QTreeWidgetItem* getTreeWidgetItem() const { return treeItem; }
  void internalCheck(bool checked);

 public slots:
  void check(bool checked);
  void zoom();

 public:
  OpenGUIStudyInterface& studyInterface;
  QTreeWidgetItem* treeItem = nullptr;
  std::vector<GuiGrouping*> groupings;  // owned, creation order
  bool checked = true;
  std::unique_ptr<IStudy> model;
  QString name;
  QCheckBox* checkBox = nullptr;
  QPushButton* zoomButton = nullptr;
};

class GuiGrouping : public QObject {
  Q_OBJECT
 public:
  GuiGrouping(OpenGUIStudyInterface& studyInterface, GuiStudy* study, std::unique_ptr<IGrouping> model,
              const std::string& name);
  // Frees its sensor rows and then its tree item.
  ~GuiGrouping() override;

  // Column 1's background (when the item exists), then the stored colour. Sensor rows keep
  // their own colours.
  void setColor(const QColor& color);
  void internalCheck(bool checked);

 public slots:
  void check(bool checked);
  void zoom();

 public:
  OpenGUIStudyInterface& studyInterface;
  std::string name;  // UTF-8 grouping name, the key of the grouping's data in the study
  QTreeWidgetItem* treeItem = nullptr;
  GuiStudy* study;
  std::vector<GuiSensor*> sensors;  // owned, creation order
  std::unique_ptr<IGrouping> model;
  QColor color;
  bool checked = true;
  QCheckBox* checkBox = nullptr;
  QPushButton* zoomButton = nullptr;
};

class GuiSensor : public QObject {
  Q_OBJECT
 public:
  GuiSensor(OpenGUIStudyInterface& studyInterface, GuiGrouping* grouping, std::unique_ptr<ISensor> model,
            const QColor& color, const QString& name, const Identity& identity, bool hasZoomButton,
            bool hasCheckBox);
  // Leaves its grouping's list and deletes its tree item with the item's widgets.
  ~GuiSensor() override;

  // The model's; the empty range {INT64_MAX, INT64_MIN} / the empty box without a model.
  time_range getTimeRange() const;
  bounding_box getBoundingBox() const;
  void internalCheck(bool checked);

 public slots:
  void check(bool checked);
  void zoom();

 public:
  OpenGUIStudyInterface& studyInterface;
  GuiGrouping* grouping;
  QTreeWidgetItem* treeItem = nullptr;
  std::unique_ptr<ISensor> model;
  bool checked = true;
  QCheckBox* checkBox = nullptr;
  Identity identity;
  QColor color;
  std::string groupingKey;
  QString name;
  bool hasZoomButton;
  bool hasCheckBox;
  QPushButton* zoomButton = nullptr;
};

// A new grouping row appended to the study row, which owns it; colour set with setColor.
GuiGrouping* CreateGuiGrouping(GuiStudy* study, OpenGUIStudyInterface& studyInterface,
                               std::unique_ptr<IGrouping> model, const QColor& color, const QString& name);
// A new sensor row appended to the grouping row, which owns it.
GuiSensor* CreateGuiSensor(GuiGrouping* grouping, OpenGUIStudyInterface& studyInterface,
                           std::unique_ptr<ISensor> model, const QColor& color, const QString& name,
                           const Identity& identity, bool hasZoomButton, bool hasCheckBox);

Q_DECLARE_METATYPE(GuiStudy*)
Q_DECLARE_METATYPE(GuiGrouping*)
Q_DECLARE_METATYPE(GuiSensor*)
