/*
 * A combo box whose rows each carry a QGradient under Qt::UserRole. The closed box draws the
 * style's frame and arrow, then the current name, then a swatch of the current gradient.
 * GradientDelegate paints each popup row as a bar filled with its gradient. The constructor
 * registers the metatype before any QVariant in the model holds a gradient.
 */
#include "app/GradientComboBox.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>

namespace {
QGradient gradientOf(const QVariant& data) {
  // Rows without gradient data, and the invalid data of index -1 in an empty box, yield a
  // default-constructed QGradient instead of a failed conversion.
  return data.canConvert<QGradient>() ? data.value<QGradient>() : QGradient();
}
}  // namespace

GradientComboBox::GradientComboBox(QWidget* parent) : QComboBox(parent) {
  qRegisterMetaType<QGradient>("QGradient");
  auto* model = new QStandardItemModel(this);
  addGradient(model, QStringLiteral("Sunset"), QGradient(QGradient::Preset(136)));
  addGradient(model, QStringLiteral("Ocean"), QGradient(QGradient::Preset(131)));
  addGradient(model, QStringLiteral("Forest"), QGradient(QGradient::Preset(87)));
  addGradient(model, QStringLiteral("Purple Rain"), QGradient(QGradient::Preset(97)));
  addGradient(model, QStringLiteral("Fire"), QGradient(QGradient::Preset(14)));
  setModel(model);
  // The delegate is parented to the box, so it is deleted with it, as the model is.
  setItemDelegate(new GradientDelegate(this));
  setFocusPolicy(Qt::WheelFocus);
}

void GradientComboBox::addGradient(QStandardItemModel* model, const QString& name,
                                   const QGradient& gradient) {
  auto* item = new QStandardItem(name);
  item->setData(QVariant::fromValue(gradient), Qt::UserRole);
  model->appendRow(item);
}

void GradientComboBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);

  QStyleOptionComboBox option;
  initStyleOption(&option);

  // Frame and arrow only: the label is drawn below, with the swatch over it.
  QStyleOptionComboBox frame = option;
  frame.rect = QRect(0, 0, width(), height());
  style()->drawComplexControl(QStyle::CC_ComboBox, &frame, &painter, this);

  const QRect editRect = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  QFont labelFont = font();
  labelFont.setWeight(QFont::Normal);
  painter.setFont(labelFont);
  painter.setPen(option.palette.color(QPalette::Current, QPalette::ButtonText));
  painter.drawText(editRect, Qt::AlignLeft | Qt::AlignVCenter, option.currentText);

  const QGradient gradient = gradientOf(currentData(Qt::UserRole));
  // Corners (80, 4) and (width - 26, height - 5), both included. A combo box
  // too narrow for that has no swatch; QRect would otherwise turn a reversed
  // rectangle into a filled one.
  const QRect swatch(QPoint(80, 4), QPoint(width() - 26, height() - 5));
  // Example: a 200 x 30 box gets a 95 x 22 swatch spanning x 80 to 174 and y 4 to 25. A swatch
  // needs a width of at least 106 and a height of at least 9.
  if (swatch.isValid()) painter.fillRect(swatch, QBrush(gradient));
}

void GradientDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);

  const QRect r = option.rect;
  painter->fillRect(r, QBrush(gradientOf(index.data(Qt::UserRole))));

  painter->setPen(QColor(0, 0, 0, 40));
  painter->setBrush(Qt::NoBrush);
  // Shrinking by one pixel keeps the faint outline on the row's last pixel column and row instead
  // of one past them.
  painter->drawRect(r.adjusted(0, 0, -1, -1));

  painter->setPen(Qt::white);
  painter->setFont(option.font);
  painter->drawText(r.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());

  // The translucent white layer is painted last, so it lightens both the gradient and the label of
  // the selected row.
  if (option.state & QStyle::State_Selected) {
    painter->setPen(Qt::NoPen);
    painter->fillRect(r, QColor(255, 255, 255, 50));
  }
  // Restoring undoes the pen, brush, font and hint changes, so the next row starts from the view's
  // own painter state.
  painter->restore();
}

QSize GradientDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  // Every row is 24 pixels high; the zero width asks for no width of its own.
  return QSize(0, 24);
}
