#include "bursts/LineBatch.h"

#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cstdint>

void LineBatch::draw(QPainter& painter) const {
  // Each line's rank among the lines of its column, in the order they came.
  std::vector<int> rank(ops_.size());
  std::vector<int> seen;  // per column, by column - first column
  int firstColumn = 0;
  if (!ops_.empty()) {
    const auto [lo, hi] = std::minmax_element(ops_.begin(), ops_.end(),
                                              [](const Op& a, const Op& b) { return a.l.x1() < b.l.x1(); });
    firstColumn = lo->l.x1();
    seen.assign(size_t(int64_t(hi->l.x1()) - firstColumn + 1), 0);
  }
  for (size_t i = 0; i < ops_.size(); ++i) rank[i] = seen[size_t(ops_[i].l.x1() - firstColumn)]++;
  // By rank, then colour; the order within one (rank, colour) group does not matter.
  std::vector<uint32_t> order(ops_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return rank[a] != rank[b] ? rank[a] < rank[b] : ops_[a].colour < ops_[b].colour;
  });
  QVector<QLine> lines;
  QVector<QPoint> points;
  size_t i = 0;
  while (i < order.size()) {
    const int r = rank[order[i]];
    const QRgb colour = ops_[order[i]].colour;
    lines.clear();
    points.clear();
    for (; i < order.size() && rank[order[i]] == r && ops_[order[i]].colour == colour; ++i) {
      const QLine& l = ops_[order[i]].l;
      // A line without length is one pixel.
      if (l.p1() == l.p2())
        points.push_back(l.p1());
      else
        lines.push_back(l);
    }
    painter.setPen(QColor::fromRgba(colour));
    if (!lines.isEmpty()) painter.drawLines(lines);
    if (!points.isEmpty()) painter.drawPoints(points.data(), points.size());
  }
}
