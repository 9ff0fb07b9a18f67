#pragma once
// Vertical lines of the burst canvas's pixel columns, collected before any is drawn, so a
// member whose data fail half-way draws nothing at all.
#include <QLine>
#include <QRgb>

#include <vector>

class QPainter;

class LineBatch {
 public:
  // A line in pixel column x from y0 to y1, both ends included; y0 == y1 is one pixel.
  void vline(QRgb colour, int x, int y0, int y1) { ops_.push_back(Op{colour, QLine(x, y0, x, y1)}); }

  // Paints the same pixels as drawing the lines one by one in the order they came, with an
  // aliased pen of width 1 in their colour: lines of different columns share no pixel, so
  // the k-th lines of all columns go in one call per colour, and each column still gets its
  // lines in order (a canvas 1600 pixels wide takes a handful of calls, not thousands).
  void draw(QPainter& painter) const;

 private:
  struct Op {
    QRgb colour;
    QLine l;
  };
  std::vector<Op> ops_;
};
