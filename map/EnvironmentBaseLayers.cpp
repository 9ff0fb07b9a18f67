/*
 * Colours two base layers from 256 x 256 tiles of 16-bit samples. NDVI finds the two time steps
 * around the current time, blends their decoded values and colours them through a 256-entry table,
 * or colours a lone step through a table over all 65536 samples. Chlorophyll blends two months and
 * reads a window of a coarser tile when the requested level is deeper than the service's. Finished
 * images are kept in cache_ by name and reused while cached, and afterPaintTiles draws each
 * layer's legend.
 */
#include "map/EnvironmentBaseLayers.h"

#include "loading/StudyTimeControl.h"
#include "map/BaseLayers.h"
#include "map/tile_manager.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {
constexpr int kTile = 256;

// Any other size makes the colouring functions return nullopt.
bool isWholeTile(array2d<uint16_t> const& grid) { return grid.width() == kTile && grid.height() == kTile; }

// A 256 x 256 RGB32 image whose pixel (c, r) is colour(c, r).
template <class Colour>
QImage makeTile(Colour colour) {
  QImage out(kTile, kTile, QImage::Format_RGB32);
  for (int r = 0; r < kTile; ++r) {
    QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(r));
    for (int c = 0; c < kTile; ++c) row[c] = colour(c, r);
  }
  return out;
}

ColorGradient gradientOf(std::initializer_list<std::pair<double, char const*>> stops) {
  ColorGradient g;
  for (auto const& [position, colour] : stops) g.add(position, colour);
  return g;
}

// Row-major with a stride of kTile, which holds only for whole tiles; callers check that first.
uint16_t sampleAt(array2d<uint16_t> const& grid, int c, int r) { return grid.data()[size_t(c) + size_t(r) * kTile]; }

// Every coded sample's value, read from a table in the colouring loops: a playback step
// colours every tile of the view anew.
constexpr std::size_t kSamples = 65536;
template <class Value, class F>
std::vector<Value> valueTable(F value) {
  std::vector<Value> t(kSamples);
  // One entry per possible sample: for NDVI, sample 26000 decodes to (13000 - 3000) / 10000 = 1.0.
  for (std::size_t s = 0; s < kSamples; ++s) t[s] = value(uint16_t(s));
  return t;
}
std::vector<double> const& ndviValues() {
  // A function-local static is built on the first call only.
  static const std::vector<double> t = valueTable<double>(BaseLayerNdviImpl::value);
  return t;
}
std::vector<float> const& chlorophyllValues() {
  static const std::vector<float> t = valueTable<float>(BaseLayerModisChlorophyllImpl::value);
  return t;
}
}  // namespace

// ---------------------------------------------------------------------------
// NDVI

BaseLayerNdviImpl::BaseLayerNdviImpl(IStudyTimeControl const& time, std::string mapName, TileServer server)
    : DataBaseLayer(time, std::move(mapName), std::move(server)) {}

// Sample 6000 gives (3000 - 3000) / 10000 = 0; sample 0 gives -0.3, the lowest value.
double BaseLayerNdviImpl::value(uint16_t sample) { return (sample * 0.5 - 3000) / 10000; }

ColorGradient const& BaseLayerNdviImpl::scale() {
  static const ColorGradient g =
      gradientOf({{0, "#f1ecec"}, {0.299999, "#985e4a"}, {0.300001, "#bbda6d"}, {1, "#002400"}});
  return g;
}

QRgb BaseLayerNdviImpl::noDataColor() { return QColor("#001a69").rgb(); }

std::vector<QRgb> const& BaseLayerNdviImpl::colorTable() {
  static const std::vector<QRgb> table = [] {
    std::vector<QRgb> t(256);
    // Entry i holds the colour of value i / 255, so entry 255 is value 1.
    for (int i = 0; i < 256; ++i) t[size_t(i)] = scale().get(i / 255.0).rgb();
    // Entry 0 is taken over for no data; blend uses it for negative values.
    t[0] = noDataColor();
    return t;
  }();
  return table;
}

BaseLayerNdviImpl::Slices BaseLayerNdviImpl::slicesAt(int64_t now) {
  VarDefT& product = g_modis_MOD13A3_006;
  product.ensureTable();
  auto const& table = product.table;
  Slices s;
  // Points at the first step not earlier than now.
  auto k = std::lower_bound(table.begin(), table.end(), now,
                            [](ExistingTimestamp const& e, int64_t t) { return e.time < t; });
  if (k == table.end()) {
    s.first = table.back().index;
  } else if (k == table.begin()) {
    s.first = table.front().index;
  } else {
    const ExistingTimestamp& before = *(k - 1);
    s.count = 2;
    s.first = before.index;
    s.second = k->index;
    // For example, steps at 0 and 100 with now = 25 give w = 0.25.
    s.w = double(now - before.time) / double(k->time - before.time);
  }
  return s;
}

std::optional<QImage> BaseLayerNdviImpl::blend(array2d<uint16_t> const& a, array2d<uint16_t> const& b, double w) {
  if (!isWholeTile(a) || !isWholeTile(b)) return std::nullopt;
  std::vector<QRgb> const& table = colorTable();
  std::vector<double> const& values = ndviValues();
  return makeTile([&](int c, int r) {
    const double v = (1 - w) * values[sampleAt(a, c, r)] + w * values[sampleAt(b, c, r)];
    // A negative blended value is drawn in the no-data colour.
    if (v < 0) return table[0];
    // Values past 1 (samples above 26000) take the table's last colour.
    return table[size_t(std::min(int(v * 255), 255))];
  });
}

std::optional<QImage> BaseLayerNdviImpl::single(array2d<uint16_t> const& grid) {
  if (!isWholeTile(grid)) return std::nullopt;
  // The colour is a function of the sample alone: one table over every sample.
  static const std::vector<QRgb> colours = [] {
    std::vector<QRgb> t(kSamples);
    const QRgb noData = noDataColor();
    for (std::size_t s = 0; s < kSamples; ++s) {
      const double v = value(uint16_t(s));
      // For example, sample 100 decodes to -0.295 and is stored as no data.
      t[s] = v < 0 ? noData : scale().get(v).rgb();
    }
    return t;
  }();
  return makeTile([&](int c, int r) { return colours[sampleAt(grid, c, r)]; });
}

void BaseLayerNdviImpl::paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y,
                                  int level) {
  const int64_t now = time_.get_current_time();
  cache_.renew(now);
  const Slices s = slicesAt(now);
  tile_image const* a = tiles.get_tile(source_, x, y, level, s.first);
  if (s.count == 2) {
    tile_image const* b = tiles.get_tile(source_, x, y, level, s.second);
    if (a->grid16 && b->grid16) {
      const std::string name = std::to_string(x) + "_" + std::to_string(y) + "_" + std::to_string(level) + "_";
      QImage const* image = cache_.find(name);
      if (!image) {
        std::optional<QImage> made = blend(*a->grid16, *b->grid16, s.w);
        if (made) image = &cache_.store(name, std::move(*made));
      }
      if (image)
        painter.drawImage(int(px), int(py), *image);
      else
        painter.drawPixmap(int(px), int(py), tiles.get_default_pixmap());  // not a whole tile
      return;
    }
  } else if (a->grid16) {
    const std::string name = std::to_string(x) + "_" + std::to_string(y) + "_" + std::to_string(level) + "_single";
    QImage const* image = cache_.find(name);
    if (!image) {
      std::optional<QImage> made = single(*a->grid16);
      if (made) image = &cache_.store(name, std::move(*made));
    }
    if (image)
      painter.drawImage(int(px), int(py), *image);
    else
      painter.drawPixmap(int(px), int(py), tiles.get_default_pixmap());
    return;
  }
  // A tile without a 16-bit grid is drawn as its picture.
  drawTilePicture(painter, px, py, a);
}

void BaseLayerNdviImpl::afterPaintTiles(QPainter& painter) {
  const QRect window = painter.window();
  const int R = window.right() - window.left();
  painter.save();
  painter.fillRect(QRect(QPoint(R - 89, 5), QPoint(R - 50, 519)), QColor(0, 0, 0, 128));
  // 101 bars 5 pixels apart from y = 10; every tenth gets a tick and a label from 0.0 to 1.0.
  for (int i = 0; i <= 100; ++i) {
    const double v = i / 100.0;
    painter.fillRect(QRect(QPoint(R - 59, 10 + 5 * i), QPoint(R - 55, 14 + 5 * i)), scale().get(v));
    if (i % 10 == 0) {
      painter.setPen(QColor("#f1ecec"));
      painter.drawLine(R - 64, 13 + 5 * i, R - 55, 13 + 5 * i);
      painter.drawText(QPoint(R - 83, 18 + 5 * i), QString("%1").arg(v, 0, 'f', 1));
    }
  }
  painter.restore();
}

// ---------------------------------------------------------------------------
// Chlorophyll

BaseLayerModisChlorophyllImpl::BaseLayerModisChlorophyllImpl(IStudyTimeControl const& time, std::string mapName,
                                                             TileServer server)
    : DataBaseLayer(time, std::move(mapName), std::move(server)), table_(TABLE_SIZE) {
  // Entry i holds the colour of i / 10 mg/m³, so TABLE_SIZE entries cover 0 to (TABLE_SIZE - 1) /
  // 10.
  for (int i = 0; i < TABLE_SIZE; ++i) table_[size_t(i)] = scale().get(i / 10.0).rgb();
}

// Sample 32767 gives 100, and sample 3277 about 10.
float BaseLayerModisChlorophyllImpl::value(uint16_t sample) { return float(sample / 32767.0 * 100.0); }

ColorGradient const& BaseLayerModisChlorophyllImpl::scale() {
  static const ColorGradient g =
      gradientOf({{0, "#000000"}, {0.01, "#93006c"}, {0.03, "#3600c9"}, {0.1, "#005aff"}, {0.3, "#00fff7"},
                  {1, "#28ff00"}, {3, "#ffec00"}, {10, "#ff5d00"}, {30, "#d70000"}, {100, "#690000"}});
  return g;
}

std::string BaseLayerModisChlorophyllImpl::TileWindow::name() const {
  return std::to_string(x) + "_" + std::to_string(y) + "_" + std::to_string(level) + "_" + std::to_string(ox) + "_" +
         std::to_string(oy) + "_" + std::to_string(s);
}

BaseLayerModisChlorophyllImpl::TileWindow BaseLayerModisChlorophyllImpl::reduce(int x, int y, int level) {
  TileWindow t{x, y, level, 0, 0, kTile};
  // Each step up halves the window: one level above DEEPEST_SERVICE_LEVEL, x = 5, y = 2 become x =
  // 2, y = 1 with ox = 128, oy = 0, s = 128, the right half of the parent's upper half.
  while (t.level > DEEPEST_SERVICE_LEVEL) {
    t.ox = t.ox / 2 + (t.x % 2 == 1 ? 128 : 0);
    t.oy = t.oy / 2 + (t.y % 2 == 1 ? 128 : 0);
    t.s /= 2;
    t.x /= 2;
    t.y /= 2;
    t.level -= 1;
  }
  return t;
}

int BaseLayerModisChlorophyllImpl::tableIndex(float v) {
  // For example, 2.35 gives 23.5 and index 23; NaN and values at or below 0 give 0, and large
  // values stop at the last entry.
  const float scaled = v * 10;
  if (!(scaled > 0)) return 0;
  return scaled >= float(TABLE_SIZE - 1) ? TABLE_SIZE - 1 : int(scaled);
}

std::optional<QImage> BaseLayerModisChlorophyllImpl::blend(array2d<uint16_t> const& a, array2d<uint16_t> const& b,
                                                           double w, TileWindow const& window) const {
  if (!isWholeTile(a) || !isWholeTile(b)) return std::nullopt;
  std::vector<float> const& values = chlorophyllValues();
  int gxs[kTile], gys[kTile];
  for (int i = 0; i < kTile; ++i) {
    // Output pixel i reads source pixel ox + i x s / 256, truncated: with s = 128 and ox = 128, i
    // = 255 reads pixel 255.
    gxs[i] = int(i / 256.0 * window.s + window.ox);
    gys[i] = int(i / 256.0 * window.s + window.oy);
  }
  return makeTile([&](int c, int r) {
    const int gx = gxs[c], gy = gys[r];
    const float v = float(values[sampleAt(a, gx, gy)] * (1 - w) + values[sampleAt(b, gx, gy)] * w);
    return table_[size_t(tableIndex(v))];
  });
}

void BaseLayerModisChlorophyllImpl::paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x,
                                              int y, int level) {
  const int64_t now = time_.get_current_time();
  cache_.renew(now);
  const MonthBlend months = MonthBlend::at(now);
  const TileWindow window = reduce(x, y, level);
  tile_image const* a = tiles.get_tile(source_, window.x, window.y, window.level, months.monthA);
  tile_image const* b = tiles.get_tile(source_, window.x, window.y, window.level, months.monthB);
  if (!a->grid16 || !b->grid16) return;  // still loading or failed: nothing is drawn
  const std::string name = window.name();
  QImage const* image = cache_.find(name);
  if (!image) {
    std::optional<QImage> made = blend(*a->grid16, *b->grid16, months.w, window);
    // Not a whole tile: nothing is drawn or cached.
    if (!made) return;
    image = &cache_.store(name, std::move(*made));
  }
  painter.drawImage(int(px), int(py), *image);
}

void BaseLayerModisChlorophyllImpl::afterPaintTiles(QPainter& painter) {
  painter.save();
  painter.fillRect(QRect(QPoint(20, 20), QPoint(79, 359)), QColor(255, 255, 255, 128));
  for (int i = 0; i <= 100; ++i) {
    // A log scale from 0.01 at i = 0 through 1 at i = 50 to 100 at i = 100.
    const double v = std::pow(10.0, i / 100.0 * 4 - 2);
    painter.fillRect(QRect(QPoint(25, 25 + 3 * i), QPoint(29, 27 + 3 * i)), scale().get(v));
  }
  for (double v : {0.01, 0.03, 0.1, 0.3, 1.0, 3.0, 10.0, 30.0, 100.0}) {
    // The same scale inverted: v = 1 gives (0 + 2) x 0.25 x 100 = 50, the row of bar 50.
    const int k = int((std::log10(v) + 2) * 0.25 * 100);
    const int Y = 25 + 3 * k;
    painter.setPen(QColor("#f1ecec"));
    painter.drawLine(25, Y + 3, 37, Y + 3);
    painter.drawText(QPoint(37, Y + 8), QString("%1").arg(v, 0, 'f', 2));
  }
  painter.drawText(QPoint(25, 352), QString::fromUtf8("mg/m³"));
  painter.restore();
}
