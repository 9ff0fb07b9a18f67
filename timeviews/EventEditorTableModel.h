#pragma once
// The events of one event space as a read-only table: one row per event, the columns
// timestamp, longitude, latitude and then every auxiliary attribute in the space's order.
#include <QAbstractTableModel>
#include <QString>

#include <vector>

class Attribute;
class EventSpace;

class EventEditorTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The event space must outlive the model. Both counts are taken here: the table
  // shows the space as it was when the editor opened.
  EventEditorTableModel(EventSpace* eventSpace, QObject* parent = nullptr);
  ~EventEditorTableModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  // The cell's text for the display role, by the column attribute's type: integers in
  // decimal, doubles with 6 significant digits, timestamps as UTC date and time.
  QVariant data(const QModelIndex& index, int role) const override;
  // Horizontal only: the attribute's key. The rows carry no header text.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  EventSpace* eventSpace() const { return eventSpace_; }

 private:
  EventSpace* eventSpace_;
  std::vector<const Attribute*> columns_;
  std::vector<QString> headers_;
  int columnCount_;
  int rowCount_;
};
