#pragma once
// Picks environmental parameters from the catalogue: a tree of sources, datasets and
// parameters with a check box on every parameter, narrowed by a search text (a regular
// expression, case-insensitive, over the shown texts), and the list of the checked ones in the
// order they were checked. selectedParameters() gives their paths "source/dataset/name".
#include <QDialog>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QStringList>

class QStandardItem;
class QStandardItemModel;
class QStringListModel;
class RecursiveFilterProxyModel;
class Ui_ParamSelectorDialog;

class ParamSelectorDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ParamSelectorDialog(QWidget* parent = nullptr);
  ~ParamSelectorDialog() override;

  // Fills the tree from the catalogue; called once, by the constructor.
  void addSampleData();
  QStringList selectedParameters() const;
  // Brings the list in line with a parameter row's new check state; `index` is a row of the
  // tree view (nothing for an invalid one).
  void checkStateChanged(const QModelIndex& index, Qt::CheckState state);

  QStandardItemModel* parameterModel() const { return model; }
  RecursiveFilterProxyModel* filterModel() const { return proxyModel; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void on_searchEdit_textChanged(const QString& text);
  void on_treeView_clicked(const QModelIndex& index);
  void on_removeButton_clicked();
  void on_removeAllButton_clicked();

 private:
  void onItemChanged(QStandardItem* item);
  template <class F>
  void forEachLeaf(F f);

  Ui_ParamSelectorDialog* ui;
  QStandardItemModel* model;
  RecursiveFilterProxyModel* proxyModel;
  QStringListModel* selectedModel;
  // The row under the last press and its check state then: a click whose check box already
  // toggled the row is not toggled again.
  QPersistentModelIndex pressed_;
  int pressedState_ = -1;
};
