#include "ozkwidgets/RotatedClickableLabel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextOption>

RotatedClickableLabel::RotatedClickableLabel(QWidget* parent) : QLabel(parent) {
  // Registered so the enumeration can travel in queued signals.
  qRegisterMetaType<ClockwiseRotation>();
}

void RotatedClickableLabel::setRotation(ClockwiseRotation rotation) {
  rotation_ = rotation;
  updateGeometry();
  update();
}

RotatedClickableLabel::ClockwiseRotation RotatedClickableLabel::getRotation() const {
  return rotation_;
}

bool RotatedClickableLabel::isSideways() const {
  return rotation_ == ninety || rotation_ == twohundredseventy;
}

QSize RotatedClickableLabel::sizeHint() const {
  const QSize s = QLabel::sizeHint();
  return isSideways() ? s.transposed() : s;
}

QSize RotatedClickableLabel::minimumSizeHint() const {
  const QSize s = QLabel::minimumSizeHint();
  return isSideways() ? s.transposed() : s;
}

void RotatedClickableLabel::mousePressEvent(QMouseEvent* event) {
  // Deliberately not passed on to QLabel: the press is consumed as a click.
  if (event->button() == Qt::LeftButton)
    emit leftClicked();
  else if (event->button() == Qt::RightButton)
    emit rightClicked();
}

void RotatedClickableLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Current, QPalette::Text));
  // Qt 5.15 folds the high-quality hint into plain antialiasing.
  painter.setRenderHint(QPainter::Antialiasing, true);

  const QPoint centre((width() - 1) / 2, (height() - 1) / 2);
  painter.translate(centre);
  switch (rotation_) {
    case ninety: painter.rotate(90); break;
    case onehundredeighty: painter.rotate(180); break;
    case twohundredseventy: painter.rotate(270); break;
    case zero: break;
  }

  // The bounding box is asked for in the turned frame, so the widget's size
  // is exchanged whatever the rotation.
  const QString label = text();
  const QRect bound = painter.boundingRect(QRect(0, 0, height(), width()),
                                           Qt::AlignHCenter | Qt::AlignVCenter, label);
  const int w = bound.width();
  const int h = bound.height();
  painter.drawText(QRectF(-(w / 2), -(h / 2), w, h), label, QTextOption());
  painter.translate(-centre);
}
