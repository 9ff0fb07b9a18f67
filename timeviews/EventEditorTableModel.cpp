/*
 * Shows one event space as a read-only table whose columns and counts are fixed when the model is
 * built. Each cell is read through an attribute accessor and turned into text by the column
 * attribute's type. Header texts are built once from each attribute's key, in the same order as
 * the columns.
 */
#include "timeviews/EventEditorTableModel.h"

#include <cstdio>

#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/EventSpaceAttributeAccess.h"
#include "model/Timestamp.h"
#include "model/vocabulary.h"

EventEditorTableModel::EventEditorTableModel(EventSpace* eventSpace, QObject* parent)
    : QAbstractTableModel(parent), eventSpace_(eventSpace) {
  columns_ = {&vocabulary::timestamp, &vocabulary::longitude, &vocabulary::latitude};
  // Auxiliary attributes follow the three fixed columns, so column index i and header i name the
  // same attribute.
  for (const Attribute* aux : eventSpace_->getAuxiliaryAttributes()) columns_.push_back(aux);
  for (const Attribute* a : columns_) headers_.push_back(QString::fromStdString(a->key_));
  columnCount_ = int(columns_.size());
  // Events added later are not shown, because the row count is not read again.
  rowCount_ = eventSpace_->getNumEvents();
}

EventEditorTableModel::~EventEditorTableModel() = default;

int EventEditorTableModel::rowCount(const QModelIndex&) const { return rowCount_; }

int EventEditorTableModel::columnCount(const QModelIndex&) const { return columnCount_; }

QVariant EventEditorTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 || index.column() < 0) return {};
  if (index.row() >= rowCount_ || index.column() >= columnCount_) return {};
  const Attribute* attribute = columns_[size_t(index.column())];
  const EventSpaceAttributeAccess access(eventSpace_, attribute);
  const int event = index.row();
  switch (attribute->type_) {
    case Attribute::TYPE_INTEGER:
      return QString::number(qlonglong(access.getInt64AttributeValue(event)));
    case Attribute::TYPE_DOUBLE: {
      char text[64];
      // %g keeps six significant digits, so 1234567.0 shows as "1.23457e+06".
      std::snprintf(text, sizeof text, "%g", access.getDoubleAttributeValue(event));
      return QString::fromLatin1(text);
    }
    case Attribute::TYPE_TIMESTAMP:
      return QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(access.getTimestampAttributeValue(event)));
    // Cells of any other attribute type stay empty.
    default:
      return {};
  }
}

QVariant EventEditorTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= columnCount_) return {};
  return headers_[size_t(section)];
}
