#pragma once
// Pie charts: one slice per label, its share of the sum of all values, labelled with the
// share in percent. Drawn by a stateless painter into an area of width x height pixels.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

class QPainter;

// The three lists have equal length.
struct PieChartModel {
  std::vector<std::string> labels;  // UTF-8
  std::vector<double> values;
  std::vector<QColor> colors;
};

struct PieChartPainter {
  int width;
  int height;
  // Draws nothing without labels, or when the values do not sum to a positive finite
  // number (shares are then undefined). Leaves the painter's font at 8 points when it drew.
  void paint(QPainter* painter, const PieChartModel& model) const;

  // Where `paint` puts the labels for a painter whose font is `painterFont`: two lines each
  // (the name, then the share in percent), none overlapping another, all inside the area.
  struct Label {
    QString name;
    QString share;
    QRectF box;
  };
  std::vector<Label> labels(const QFont& painterFont, const PieChartModel& model) const;
};
