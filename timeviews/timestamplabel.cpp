/*
 * Shows a timestamp as rich text and turns mouse presses into signals. Both setters format through
 * getRichText, which builds a style block with date, time and millisecond spans; presses map to
 * clicked, ctrl_clicked or right_clicked by button and held Control.
 */
#include "timeviews/timestamplabel.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDebug>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

timestamplabel::timestamplabel(QWidget* parent) : QLabel(parent) {}

void timestamplabel::setMSecsSinceEpochText(qint64 ms) {
  // UTC, so the text for one ms value is the same in every local time zone.
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
  setText(getRichText(t.toString(QStringLiteral("yyyy-MM-dd")), t.toString(QStringLiteral("HH:mm:ss")),
                      t.toString(QStringLiteral("zzz"))));
}

void timestamplabel::showInvalidTimeStamp() {
  setText(getRichText(QStringLiteral("0000-00-00"), QStringLiteral("00:00:00"), QStringLiteral("000")));
}

QString timestamplabel::getRichText(const QString& date, const QString& time, const QString& millies) {
  const double p = QFont().pointSizeF();
  // With a 10 pt font: 9 pt milliseconds, 13 pt time; int() truncates the fractions.
  const int small = int(p * 90.0 / 100);
  const int large = int(p * 130 / 100);
  // &#8199; is a figure space, a digit wide, between date and time.
  return QStringLiteral("<style>.date {} .time  {font-size: ") + QString::number(large) +
         QStringLiteral("pt} .millies {font-size: ") + QString::number(small) + QStringLiteral("pt}</style>") +
         QStringLiteral("<span class=\"date\">") + date + QStringLiteral("</span>") + QStringLiteral("&#8199;") +
         QStringLiteral("<span class=\"time\">") + time + QStringLiteral("</span>") +
         QStringLiteral("<span class=\"millies\">") + QStringLiteral(".") + millies + QStringLiteral("</span>");
}

void timestamplabel::mousePressEvent(QMouseEvent* event) {
  // The application's modifiers, so a Control held before the press counts.
  const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
  if (event->button() == Qt::LeftButton) {
    if (ctrl) {
      qDebug() << "click: timestamp left+ctrl";
      emit ctrl_clicked();
    } else {
      qDebug() << "click: timestamp left";
      emit clicked();
    }
  } else if (event->button() == Qt::RightButton) {
    qDebug() << "click: timestamp right";
    emit right_clicked();
  }
}

// The style's widget background goes under the text, so style sheets can colour it; the painter
// ends before QLabel paints.
void timestamplabel::paintEvent(QPaintEvent* event) {
  {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  }
  QLabel::paintEvent(event);
}

// Ignored, so the right press only signals here.
void timestamplabel::contextMenuEvent(QContextMenuEvent* event) { event->ignore(); }
