#pragma once
// A filter that keeps a row when its own text matches or any row below it does, so a match
// deep in a tree keeps the rows leading to it.
#include <QSortFilterProxyModel>

class RecursiveFilterProxyModel : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  ~RecursiveFilterProxyModel() override;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
