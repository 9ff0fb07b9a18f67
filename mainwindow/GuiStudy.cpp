/*
 * Builds and tears down the three-level tree of study, grouping and sensor rows, and passes check
 * changes down it. CreateGuiGrouping and CreateGuiSensor append new rows to their parent's owned
 * list, and each destructor frees its children before its own tree item. Every row constructor and
 * destructor raises one shared revision counter, which guiTreeRevision reads. check() updates a
 * row and all rows below it through internalCheck, then reports once to the window; internalCheck
 * sets the lower rows' boxes with their signals blocked.
 */
#include "mainwindow/GuiStudy.h"

#include <QBrush>
#include <QButtonGroup>
#include <QCheckBox>
#include <QIcon>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <iostream>

#include "loading/StudyMbStudyImpl.h"

const char* const kZoomIconPath = ":/images/test-data/fa4-search-plus-16x16.png";

namespace {
// One counter shared by all three row types; a reader only needs to see that it changed.
uint64_t treeRevision = 0;

// Restores the previous blocking state rather than unblocking, so a caller that had already
// blocked the box keeps it blocked. A null box, for a row with none or before its tree item
// exists, is skipped.
void setBoxSilently(QCheckBox* box, bool checked) {
  if (!box) return;
  const bool wasBlocked = box->blockSignals(true);
  box->setChecked(checked);
  box->blockSignals(wasBlocked);
}
}  // namespace

uint64_t guiTreeRevision() { return treeRevision; }

QCheckBox* makeQCheckBoxVisibility() {
  auto* box = new QCheckBox();
  box->setStyleSheet(QStringLiteral("border: none;\nmargin-top: 2px;\nmargin-left: 4px;\nmargin-bottom: 2px;\n"
                                    "margin-right: 4px;\npadding: 0px;\n"));
  // Unticking a button without a group makes Qt search all its siblings for an exclusive
  // partner; in a tree of thousands of boxes that turns a group-wide tick quadratic. A
  // one-button, non-exclusive group answers the question at once.
  auto* group = new QButtonGroup(box);
  group->setExclusive(false);
  group->addButton(box);
  return box;
}

QPushButton* makeQPushButtonFlatIcon(const char* iconPath) {
  auto* button = new QPushButton();
  button->setIcon(QIcon(QString::fromUtf8(iconPath)));
  button->setFlat(true);
  button->setStyleSheet(QStringLiteral("border: none;\nmargin: 0px;\npadding: 0px;\n"));
  return button;
}

// ---------------------------------------------------------------------------------------

GuiStudy::GuiStudy(OpenGUIStudyInterface& studyInterface, std::unique_ptr<IStudy> model, const QString& name)
    : studyInterface(studyInterface), model(std::move(model)), name(name) {
  ++treeRevision;
}

GuiStudy::~GuiStudy() {
  std::cerr << "~GuiStudy" << std::endl;
  ++treeRevision;
  // Children first: each grouping frees its sensor rows and its own item while the study's
  // item, their parent, still exists.
  while (!groupings.empty()) {
    // Popping before deleting keeps the dying pointer out of the list while the grouping's
    // destructor runs.
    GuiGrouping* g = groupings.back();
    groupings.pop_back();
    delete g;
  }
  delete treeItem;
  treeItem = nullptr;
}

void GuiStudy::initializeTreeItem(QTreeWidget* tree) {
  // A second call leaves the existing item and widgets as they are, so set-up can safely run over
  // all rows again.
  if (treeItem) return;
  treeItem = new QTreeWidgetItem(tree);
  treeItem->setExpanded(true);
  treeItem->setText(0, name);
  // The row pointer lets a handler that holds only a tree item get back to the GuiStudy; this
  // needs the metatype declared in the header.
  treeItem->setData(0, kGuiRowRole, QVariant::fromValue(this));
  checkBox = makeQCheckBoxVisibility();
  // This setChecked runs before any connection is made, so it reaches no slot.
  checkBox->setChecked(checked);
  // Only clicked is connected, so just a user click reports to the window; changes made through
  // internalCheck do not.
  connect(checkBox, &QCheckBox::clicked, this, &GuiStudy::check);
  zoomButton = makeQPushButtonFlatIcon(kZoomIconPath);
  connect(zoomButton, &QPushButton::clicked, this, &GuiStudy::zoom);
}

void GuiStudy::check(bool b) {
  std::cerr << "GuiStudy::check: " << static_cast<const void*>(this) << ", checked=" << (b ? 1 : 0) << std::endl;
  internalCheck(b);
  studyInterface.guiStudyCheckChanged(this);
}

void GuiStudy::internalCheck(bool b) {
  checked = b;
  // The model may be null; the row still keeps its check state and passes it down.
  if (model) model->check(b);
  for (GuiGrouping* g : groupings) g->internalCheck(b);
}

void GuiStudy::zoom() {
  std::cerr << "GuiStudy::zoom: " << static_cast<const void*>(this) << std::endl;
  if (model) model->zoom();
}

// ---------------------------------------------------------------------------------------

GuiGrouping::GuiGrouping(OpenGUIStudyInterface& studyInterface, GuiStudy* study, std::unique_ptr<IGrouping> model,
                         const std::string& name)
    : studyInterface(studyInterface), name(name), study(study), model(std::move(model)) {
  ++treeRevision;
}

GuiGrouping::~GuiGrouping() {
  ++treeRevision;
  while (!sensors.empty()) delete sensors.back();  // each removes itself from the list
  delete treeItem;
  treeItem = nullptr;
}

void GuiGrouping::setColor(const QColor& c) {
  // The colour is stored even when no tree item exists yet.
  if (treeItem) treeItem->setBackground(1, QBrush(c));
  color = c;
}

void GuiGrouping::check(bool b) {
  std::cerr << "GuiGrouping::check: " << (b ? 1 : 0) << std::endl;
  internalCheck(b);
  studyInterface.guiGroupingCheckChanged(this);
}

void GuiGrouping::internalCheck(bool b) {
  checked = b;
  setBoxSilently(checkBox, b);
  if (model) model->check(b);
  for (GuiSensor* s : sensors) s->internalCheck(b);
}

void GuiGrouping::zoom() {
  std::cerr << "GuiGrouping::zoom: " << static_cast<const void*>(this) << std::endl;
  if (model) model->zoom();
}

// ---------------------------------------------------------------------------------------

GuiSensor::GuiSensor(OpenGUIStudyInterface& studyInterface, GuiGrouping* grouping, std::unique_ptr<ISensor> model,
                     const QColor& color, const QString& name, const Identity& identity, bool hasZoomButton,
                     bool hasCheckBox)
    : studyInterface(studyInterface),
      grouping(grouping),
      model(std::move(model)),
      identity(identity),
      color(color),
      name(name),
      hasZoomButton(hasZoomButton),
      hasCheckBox(hasCheckBox) {
  ++treeRevision;
}

GuiSensor::~GuiSensor() {
  ++treeRevision;
  // The sensor leaves its grouping's list whether it is deleted on its own or by the grouping's
  // destructor; that destructor's loop depends on this to end.
  if (grouping) {
    auto& list = grouping->sensors;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
  }
  // Deleting the item also takes it out of its parent item, so a sensor deleted on its own
  // disappears from the tree.
  delete treeItem;
  treeItem = nullptr;
}

time_range GuiSensor::getTimeRange() const { return model ? model->getTimeRange() : U_EmptyTimeRange(); }

bounding_box GuiSensor::getBoundingBox() const { return model ? model->getBoundingBox() : bounding_box(); }

void GuiSensor::check(bool b) {
  std::cerr << "GuiSensor::check: " << (b ? 1 : 0) << std::endl;
  internalCheck(b);
  studyInterface.guiSensorCheckChanged(this);
}

void GuiSensor::internalCheck(bool b) {
  checked = b;
  setBoxSilently(checkBox, b);
  if (model) model->check(b);
}

void GuiSensor::zoom() {
  std::cerr << "GuiSensor::zoom: " << static_cast<const void*>(this) << std::endl;
  if (model) model->zoom();
}

// ---------------------------------------------------------------------------------------

GuiGrouping* CreateGuiGrouping(GuiStudy* study, OpenGUIStudyInterface& studyInterface,
                               std::unique_ptr<IGrouping> model, const QColor& color, const QString& name) {
  // The grouping name is kept as UTF-8; each sensor's groupingKey copies it.
  auto* g = new GuiGrouping(studyInterface, study, std::move(model), name.toUtf8().toStdString());
  study->groupings.push_back(g);
  // At this point the row has no tree item yet, so setColor only stores the colour.
  g->setColor(color);
  return g;
}

GuiSensor* CreateGuiSensor(GuiGrouping* grouping, OpenGUIStudyInterface& studyInterface,
                           std::unique_ptr<ISensor> model, const QColor& color, const QString& name,
                           const Identity& identity, bool hasZoomButton, bool hasCheckBox) {
  auto* s = new GuiSensor(studyInterface, grouping, std::move(model), color, name, identity, hasZoomButton,
                          hasCheckBox);
  grouping->sensors.push_back(s);
  // groupingKey is a copy, so renaming the grouping later does not change it.
  s->groupingKey = grouping->name;
  return s;
}
