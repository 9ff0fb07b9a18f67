/*
 * A widget that paints one glyph centred in its rectangle, in an optional colour. Hiding only
 * stops the painting, so the widget keeps its place in the layout. Left and right presses each
 * emit a signal, and every setter calls update(), which schedules a repaint rather than painting
 * at once.
 */
#include "ozkwidgets/FontAwesome.h"

#include <QMouseEvent>
#include <QPainter>

FontAwesome::FontAwesome(QWidget* parent)
    : QWidget(parent), font_(QStringLiteral("fontawesome"), 10) {
  // Registers the enum with the meta-type system.
  qRegisterMetaType<IconList>();
  setMinimumSize(20, 20);
  setIcon(FontAwesomeFont);
}

QString FontAwesome::glyph(IconList icon) {
  switch (icon) {
    case FontAwesomeFont: return QString(QChar(0xF2B4));
    case ArrowUpFont: return QString(QChar(0xF062));
    case ArrowDownFont: return QString(QChar(0xF063));
    case RefreshFont: return QString(QChar(0xF021));
    case RemoveFont: return QString(QChar(0xF00D));
    case CircleFont: return QString(QChar(0xF111));
    case ExclamationTriangle: return QString(QChar(0xF071));
    // Blank maps to no text, which paintEvent paints as nothing.
    case Blank: return QString();
    case Question: return QString(QChar(0xF128));
    case CheckCircle: return QString(QChar(0xF058));
    case ExclamationCircle: return QString(QChar(0xF06A));
    case SpinnerWorkingCircle: return QString(QChar(0xF110));
    case HorizontalThreeDots: return QString(QChar(0xF141));
  }
  // Reached only for values outside the enum.
  return QString(QChar(0xF2B4));
}

void FontAwesome::setIcon(IconList icon) {
  icon_ = icon;
  update();
}

FontAwesome::IconList FontAwesome::getIcon() const { return icon_; }

void FontAwesome::setIconColor(const QColor& color) {
  color_ = color;
  update();
}

QColor FontAwesome::getIconColor() const { return color_; }

void FontAwesome::showIcon() {
  visible_ = true;
  update();
}

void FontAwesome::hideIcon() {
  visible_ = false;
  update();
}

void FontAwesome::mousePressEvent(QMouseEvent* event) {
  // Presses of other buttons emit nothing.
  if (event->button() == Qt::LeftButton)
    emit leftClicked();
  else if (event->button() == Qt::RightButton)
    emit rightClicked();
}

void FontAwesome::paintEvent(QPaintEvent*) {
  if (!visible_) return;
  const QString text = glyph(icon_);
  // Blank, or a hidden icon, leaves the widget unpainted but still sized.
  if (text.isEmpty()) return;
  QPainter painter(this);
  // An unset colour keeps the painter's default pen.
  if (color_.isValid()) painter.setPen(color_);
  painter.setFont(font_);
  painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, text);
}
