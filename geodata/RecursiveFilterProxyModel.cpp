/*
 * Keeps a source row when the filter expression finds its key-column text, or when any row below
 * it does, searched depth first; an empty expression keeps every row.
 */
#include "geodata/RecursiveFilterProxyModel.h"

RecursiveFilterProxyModel::~RecursiveFilterProxyModel() = default;

bool RecursiveFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  const QRegExp expression = filterRegExp();
  if (expression.isEmpty()) return true;
  const QModelIndex index = sourceModel()->index(sourceRow, filterKeyColumn(), sourceParent);
  // An invalid expression matches nothing (indexIn gives -1).
  if (expression.indexIn(index.data(filterRole()).toString()) >= 0) return true;
  // The recursion stops at rows without children, so a dataset stays visible if any parameter
  // under it matches.
  const int children = sourceModel()->rowCount(index);
  for (int i = 0; i < children; ++i)
    if (filterAcceptsRow(i, index)) return true;
  return false;
}
