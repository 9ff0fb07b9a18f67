#include "map/tile_pyramid.h"

#include <QDebug>

#include <algorithm>

namespace {
// The rectangle of one level, limited to the world: columns wrap (at most all n of them),
// rows outside the world are dropped.
struct level_span {
  int64_t x1, columns, y1, y2, n;
};

// Walks the levels; each level's children span 2·x1 .. 2·x2 + 1 and 2·y1 .. 2·y2 + 1, so
// a deeper level covers exactly the area of the one above it.
template <typename Visit>
void for_each_level(tile_pyramid_calculator const& p, Visit visit) {
  if (p.start_level < 0 || p.end_level < p.start_level || p.x2 < p.x1 || p.y2 < p.y1) return;
  int64_t x1 = p.x1, x2 = p.x2, y1 = p.y1, y2 = p.y2;
  for (int d = p.start_level; d <= p.end_level && d < 31; ++d) {
    const int64_t n = int64_t(1) << d;
    visit(d, level_span{x1, std::min(x2 - x1 + 1, n), std::max<int64_t>(y1, 0), std::min(y2, n - 1), n});
    x1 *= 2;
    x2 = 2 * x2 + 1;
    y1 *= 2;
    y2 = 2 * y2 + 1;
  }
}

int64_t wrap(int64_t i, int64_t n) { return ((i % n) + n) % n; }
}  // namespace

void tile_pyramid_calculator::lazy_calc_tiles() const {
  if (calculated) return;
  calculated = true;
  tiles.clear();
  for_each_level(*this, [&](int d, level_span const& s) {
    qDebug() << "level:" << d << "count:" << s.columns * std::max<int64_t>(s.y2 - s.y1 + 1, 0);
    for (int64_t i = s.x1; i < s.x1 + s.columns; ++i)
      for (int64_t j = s.y1; j <= s.y2; ++j) tiles.push_back(TileCoordinate{int(wrap(i, s.n)), int(j), d, 0});
  });
  qDebug() << "total tiles:" << tiles.size();
  qDebug() << "total bytes:" << double(tiles.size()) * 16000 / 1024 << "kb";
}

int64_t tile_pyramid_calculator::count_tiles() const {
  int64_t count = 0;
  for_each_level(*this, [&](int, level_span const& s) { count += s.columns * std::max<int64_t>(s.y2 - s.y1 + 1, 0); });
  return count;
}
