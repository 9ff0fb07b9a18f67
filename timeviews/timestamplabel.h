#pragma once
// A label that shows a timestamp as rich text (date, a larger time of day, smaller
// milliseconds) and turns mouse presses into click signals.
#include <QLabel>
#include <QString>

class timestamplabel : public QLabel {
  Q_OBJECT
 public:
  explicit timestamplabel(QWidget* parent = nullptr);

  // The time (ms since 1970) as a UTC date-time.
  void setMSecsSinceEpochText(qint64 ms);
  // "0000-00-00 00:00:00.000": no time.
  void showInvalidTimeStamp();
  // Sized from the application font, not the label's own: time of day at 130 %,
  // milliseconds at 90 %.
  static QString getRichText(const QString& date, const QString& time, const QString& millies);

 signals:
  void clicked();
  void right_clicked();
  void ctrl_clicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
