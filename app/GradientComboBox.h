#pragma once

#include <QComboBox>
#include <QGradient>
#include <QMetaType>
#include <QStyledItemDelegate>

class QStandardItemModel;

Q_DECLARE_METATYPE(QGradient)

// A combo box offering five named colour gradients. Each entry carries its
// QGradient under Qt::UserRole, so the choice is read as
// currentData(Qt::UserRole).value<QGradient>().
class GradientComboBox : public QComboBox {
 public:
  explicit GradientComboBox(QWidget* parent = nullptr);

  static void addGradient(QStandardItemModel* model, const QString& name, const QGradient& gradient);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Draws each list entry as a bar filled with its gradient, labelled with its name.
class GradientDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
