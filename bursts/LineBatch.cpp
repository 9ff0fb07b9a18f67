#include "bursts/LineBatch.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace {
constexpr int kFar = 1 << 24;
}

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
  size_t i = 0;
  while (i < order.size()) {
    const int r = rank[order[i]];
    const QRgb colour = ops_[order[i]].colour;
    const QColor c = QColor::fromRgba(colour);
    // A vertical line of an aliased pen one pixel wide covers the pixels from one end to the
    // other, both included: the rectangle one pixel wide between them, filled directly
    // rather than stroked pixel by pixel.
    for (; i < order.size() && rank[order[i]] == r && ops_[order[i]].colour == colour; ++i) {
      const QLine& l = ops_[order[i]].l;
      // Ends far outside any canvas are pulled in, so the height stays an int.
      const int top = std::max(std::min(l.y1(), l.y2()), -kFar), bottom = std::min(std::max(l.y1(), l.y2()), kFar);
      if (top <= bottom) painter.fillRect(QRect(l.x1(), top, 1, bottom - top + 1), c);
    }
  }
  // The pen that drawing the lines in order would leave.
  if (!ops_.empty()) painter.setPen(QColor::fromRgba(ops_.back().colour));
}
