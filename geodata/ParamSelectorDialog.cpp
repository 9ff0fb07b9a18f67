/*
 * Builds the parameter tree from the catalogue in a standard item model, shows it through a
 * recursive filter proxy, and keeps a string list model of the checked paths in step with the
 * check boxes. Every change of a check state, whether from the box, a click on the row's text or a
 * remove button, reaches the list through the model's itemChanged signal and then
 * checkStateChanged. The event filter records each press on the tree before the click handler
 * runs, so the handler can tell whether the view already toggled the box.
 */
#include "geodata/ParamSelectorDialog.h"

#include <QMouseEvent>
#include <QRegExp>
#include <QStandardItemModel>
#include <QStringListModel>

#include <map>

#include "geodata/ParamCatalogue.h"
#include "geodata/RecursiveFilterProxyModel.h"
#include "ui_ParamSelectorDialog.h"

namespace {
// kPathRole holds a leaf's "source/dataset/name" path, the text the selected list shows; kNameRole
// holds the bare name on group and leaf rows.
constexpr int kPathRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

// Group rows are enabled but not checkable, so the click and change handlers ignore them.
QStandardItem* groupItem(const std::string& text) {
  auto* item = new QStandardItem(QString::fromStdString(text));
  item->setFlags(Qt::ItemIsEnabled);
  item->setData(QString::fromStdString(text), kNameRole);
  return item;
}
}  // namespace

ParamSelectorDialog::ParamSelectorDialog(QWidget* parent) : QDialog(parent), ui(new Ui_ParamSelectorDialog) {
  // The form connects the four handlers by their names.
  ui->setupUi(this);
  setWindowTitle(QStringLiteral("Environmental Parameter Selector"));
  model = new QStandardItemModel(this);
  model->setHorizontalHeaderLabels({QStringLiteral("Parameter")});
  proxyModel = new RecursiveFilterProxyModel(this);
  proxyModel->setSourceModel(model);
  // The default filter role is the shown text: "description (unit)" on a leaf, the source or
  // dataset name on a group.
  proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
  proxyModel->setFilterKeyColumn(0);
  selectedModel = new QStringListModel(this);
  ui->treeView->setModel(proxyModel);
  ui->treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Watching the viewport lets a press be recorded before the view's clicked signal reaches
  // on_treeView_clicked.
  ui->treeView->viewport()->installEventFilter(this);
  ui->selectedList->setModel(selectedModel);
  connect(model, &QStandardItemModel::itemChanged, this, &ParamSelectorDialog::onItemChanged);
  addSampleData();
  ui->treeView->expandAll();
}

ParamSelectorDialog::~ParamSelectorDialog() { delete ui; }

void ParamSelectorDialog::addSampleData() {
  // Group rows are looked up by key so each is made once; datasets are keyed by "source/dataset",
  // which keeps equal dataset names under different sources apart.
  std::map<std::string, QStandardItem*> sourceItems;
  std::map<std::string, QStandardItem*> datasetItems;
  for (const Param& p : paramCatalogue()) {
    const QString path = QString::fromStdString(p.source + "/" + p.dataset + "/" + p.name);
    // The reference is to the map slot itself: null on the first lookup of a source, then filled
    // in place.
    QStandardItem*& source = sourceItems[p.source];
    if (!source) {
      source = groupItem(p.source);
      model->invisibleRootItem()->appendRow(source);
    }
    QStandardItem*& dataset = datasetItems[p.source + "/" + p.dataset];
    if (!dataset) {
      dataset = groupItem(p.dataset);
      source->appendRow(dataset);
    }
    // Every value is set before the row joins the model, so building sends no itemChanged.
    auto* leaf = new QStandardItem(QString::fromStdString(p.description + " (" + p.unit + ")"));
    leaf->setCheckable(true);
    leaf->setData(path, kPathRole);
    leaf->setData(QString::fromStdString(p.name), kNameRole);
    leaf->setData(QString::fromStdString(p.description), Qt::ToolTipRole);
    dataset->appendRow(leaf);
  }
}

QStringList ParamSelectorDialog::selectedParameters() const { return selectedModel->stringList(); }

void ParamSelectorDialog::on_searchEdit_textChanged(const QString& text) {
  proxyModel->setFilterRegExp(QRegExp(text, Qt::CaseInsensitive, QRegExp::RegExp));
  // An empty text matches every row, and the tree folds back to its sources.
  if (text.isEmpty())
    ui->treeView->collapseAll();
  else
    ui->treeView->expandAll();
}

bool ParamSelectorDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->treeView->viewport() && event->type() == QEvent::MouseButtonPress) {
    const QModelIndex index = ui->treeView->indexAt(static_cast<QMouseEvent*>(event)->pos());
    pressed_ = index;
    // A press on empty space stores -1; a group row has no check state and reads as 0.
    pressedState_ = index.isValid() ? index.data(Qt::CheckStateRole).toInt() : -1;
  }
  // The event is always passed on, so the view still handles the press.
  return QDialog::eventFilter(watched, event);
}

void ParamSelectorDialog::on_treeView_clicked(const QModelIndex& index) {
  // The clicked index is a proxy index and must be mapped to reach the item.
  QStandardItem* item = model->itemFromIndex(proxyModel->mapToSource(index));
  if (!item || !item->isCheckable()) return;
  // A click on the check box has toggled the row already: that is the click's one change.
  const bool boxToggled = pressed_ == index && pressedState_ >= 0 && item->checkState() != pressedState_;
  // The press is cleared so a later click is never compared with a stale one.
  pressed_ = QPersistentModelIndex();
  pressedState_ = -1;
  if (boxToggled) return;
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void ParamSelectorDialog::onItemChanged(QStandardItem* item) {
  if (!item->isCheckable()) return;
  // A row hidden by the filter maps to an invalid index, which checkStateChanged ignores.
  checkStateChanged(proxyModel->mapFromSource(item->index()), item->checkState());
}

void ParamSelectorDialog::checkStateChanged(const QModelIndex& index, Qt::CheckState state) {
  if (!index.isValid()) return;
  QStandardItem* item = model->itemFromIndex(proxyModel->mapToSource(index));
  if (!item || !item->isCheckable()) return;
  const QString path = item->data(kPathRole).toString();
  // The list is copied, edited and set back; the contains test keeps a path from being listed
  // twice, and appending keeps the order of checking.
  QStringList list = selectedModel->stringList();
  if (state == Qt::Checked) {
    if (!list.contains(path, Qt::CaseSensitive)) list.append(path);
  } else {
    list.removeAll(path);
  }
  selectedModel->setStringList(list);
}

// Visits exactly the three levels addSampleData builds: source, dataset, parameter.
template <class F>
void ParamSelectorDialog::forEachLeaf(F f) {
  QStandardItem* root = model->invisibleRootItem();
  for (int s = 0; s < root->rowCount(); ++s) {
    QStandardItem* source = root->child(s);
    for (int d = 0; d < source->rowCount(); ++d) {
      QStandardItem* dataset = source->child(d);
      for (int l = 0; l < dataset->rowCount(); ++l) f(dataset->child(l));
    }
  }
}

void ParamSelectorDialog::on_removeButton_clicked() {
  const QModelIndex current = ui->selectedList->currentIndex();
  if (!current.isValid()) return;
  const QString path = current.data().toString();
  // The row goes first, so the unchecking below raises itemChanged, whose removeAll then finds
  // nothing.
  selectedModel->removeRow(current.row());
  forEachLeaf([&path](QStandardItem* leaf) {
    if (leaf->data(kPathRole).toString() == path) leaf->setCheckState(Qt::Unchecked);
  });
}

void ParamSelectorDialog::on_removeAllButton_clicked() {
  // The list is emptied first, then every parameter row is unchecked to match.
  selectedModel->setStringList({});
  forEachLeaf([](QStandardItem* leaf) {
    if (leaf->isCheckable()) leaf->setCheckState(Qt::Unchecked);
  });
}
