#include "projects/TileCacheLayer.h"

#include "loading/StudyInterfaces.h"
#include "map/tile_manager.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

#include <iostream>
#include <stdexcept>

namespace {
QImage transparentTile() {
  QImage image(256, 256, QImage::Format_ARGB32);
  image.fill(0);
  return image;
}
}  // namespace

// One tile being rendered: its query, which keeps the tiles it read pinned, and the image as
// far as it is drawn (rasters first, then point arrays, in the order visited).
struct TileCacheLayer::Render {
  Render(tile_cache_ns::TileCacheData& data, const tile_cache_ns::TileId& tile, const std::set<std::string>& keys)
      : id(tile), query(tile.x, tile.y, tile.level, 1, data, test, visitor), image(transparentTile()) {
    test.keys = keys;
    for (int l = tile.level, tx = tile.x, ty = tile.y; l >= 0; --l, tx /= 2, ty /= 2) query.path.push_back({tx, ty, l});
  }
  tile_cache_ns::TileId id;
  tile_cache_ns::SetKeyTest test;
  tile_cache_ns::TileCacheQueryDefaultVisitor visitor;
  tile_cache_ns::TileCacheQuery query;
  QImage image;
  bool collecting = false;  // the query has started
  size_t array = 0;         // the next array to draw
  size_t element = 0;       // its next element
};

TileCacheLayer::TileCacheLayer(tile_cache_ns::TileCacheData* data, IStudies* studies) : data_(data), studies_(studies) {}

TileCacheLayer::~TileCacheLayer() = default;

TileSource const& TileCacheLayer::getTileSource() const {
  throw std::logic_error("the tile cache of a cloud scene has no tile source");
}

void TileCacheLayer::refreshKeys() {
  std::set<std::string> keys;
  std::vector<QColor> colors;
  std::map<std::string, QColor> colorOfKey;
  for (const Identity& id : studies_->getEnabledSensorIdentities()) {
    const std::string key = studies_->getSensorGroupingKey(id);
    const QColor c = studies_->getSensorColor(id);
    keys.insert(key);
    colorOfKey.emplace(key, c);
    colors.push_back(c);
  }
  if (keys != keys_ || colors != colors_) {
    std::cerr << " invalidate cache!" << std::endl;
    ++invalidations_;
    images_.clear();
    lru_.clear();
    pending_.reset();
    keys_ = std::move(keys);
    colors_ = std::move(colors);
  }
  colorOfKey_ = std::move(colorOfKey);
}

std::unique_ptr<TileCacheLayer::Render> TileCacheLayer::startRender(const tile_cache_ns::TileId& id) {
  return std::make_unique<Render>(*data_, id, keys_);
}

bool TileCacheLayer::advance(Render& r, int64_t budget, bool fresh) {
  if (!r.query.complete()) {
    const int64_t readBefore = data_->bytesRead();
    r.query.setReadBudget(budget, fresh);
    if (r.collecting) {
      r.query.resume();
    } else {
      r.collecting = true;
      r.query.collect();
    }
    if (!r.query.complete()) return false;
    const int64_t read = data_->bytesRead() - readBefore;
    if (budget >= 0) budget = std::max<int64_t>(budget - read, 0);
    fresh = fresh && read == 0;
  }
  const auto colorOf = [this](const std::string& key) {
    const auto c = colorOfKey_.find(key);
    return (c == colorOfKey_.end() ? QColor(0, 0, 255, 255) : c->second).rgba();
  };
  const tile_cache_ns::TileCacheQueryDefaultVisitor& v = r.visitor;
  const size_t rasters = v.rasters.size(), arrays = rasters + v.pointArrays.size();
  const double s = double(int64_t(1) << r.id.level) * 256.0;
  const double x0 = r.id.x * 256.0, y0 = r.id.y * 256.0;
  for (; r.array < arrays; ++r.array, r.element = 0) {
    const bool isRaster = r.array < rasters;
    const size_t count = isRaster ? v.rasters[r.array]->dx.size() : v.pointArrays[r.array - rasters]->x.size();
    const int64_t each = isRaster ? 2 : 16;  // bytes of an element as the file holds it
    while (r.element < count) {
      size_t n = count - r.element;
      if (budget >= 0) {
        n = std::min<size_t>(n, size_t(budget / each));
        if (n == 0 && fresh) n = 1;
        if (n == 0) return false;
      }
      const size_t end = r.element + n;
      if (isRaster) {
        const QRgb c = colorOf(v.rasterKeys[r.array]);
        const auto* raster = v.rasters[r.array];
        for (size_t k = r.element; k < end; ++k) r.image.setPixel(128 + raster->dx[k], 128 + raster->dy[k], c);
      } else {
        const QRgb c = colorOf(v.pointKeys[r.array - rasters]);
        const auto* p = v.pointArrays[r.array - rasters];
        for (size_t k = r.element; k < end; ++k) {
          const double u = p->x[k] * s - x0, w = p->y[k] * s - y0;
          if (u >= 0 && u < 256 && w >= 0 && w < 256) r.image.setPixel(int(u), int(w), c);
        }
      }
      r.element = end;
      drawn_ += int64_t(n) * each;
      if (budget >= 0) budget = std::max<int64_t>(budget - int64_t(n) * each, 0);
      fresh = false;
    }
  }
  return true;
}

QImage TileCacheLayer::keep(const tile_cache_ns::TileId& id, const QImage& image) {
  lru_.push_front(id);
  images_.emplace(id, CachedImage{image, lru_.begin()});
  evictImages();
  return image;
}

QImage TileCacheLayer::renderTile(int x, int y, int level) {
  refreshKeys();
  const tile_cache_ns::TileId id{x, y, level};
  auto hit = images_.find(id);
  if (hit != images_.end()) {
    lru_.splice(lru_.begin(), lru_, hit->second.lru);
    return hit->second.image;
  }
  if (!data_) return keep(id, transparentTile());
  std::unique_ptr<Render> render = pending_ && pending_->id == id ? std::move(pending_) : startRender(id);
  try {
    advance(*render, -1, true);
  } catch (const std::exception& e) {
    // A broken tile stays transparent; the paint goes on with the others.
    if (!reported_) qWarning() << "cloud scene tile cache:" << e.what();
    reported_ = true;
    return transparentTile();
  }
  return keep(id, render->image);
}

void TileCacheLayer::evictImages() {
  const size_t perImage = 256 * 256 * 4;
  while (images_.size() * perImage > imageLimit_ && images_.size() > 1) {
    images_.erase(lru_.back());
    lru_.pop_back();
  }
}

void TileCacheLayer::beforePaintTiles(QPainter&) {
  readAtPaintStart_ = data_ ? data_->bytesRead() : 0;
  drawnAtPaintStart_ = drawn_;
  deferred_ = 0;
  pendingTouched_ = false;
  paintStopped_ = false;
}

void TileCacheLayer::afterPaintTiles(QPainter&) {
  readAtPaintStart_ = -1;
  // A render this paint did not reach (the view moved on) lets go of its tiles.
  if (!pendingTouched_) pending_.reset();
  tile_manager* tiles = tiles_;
  tiles_ = nullptr;  // the map's, valid during its paint only
  if (deferred_ > 0 && tiles) {
    // The map repaints when a tile is ready; the tiles left out are read by that paint.
    QTimer::singleShot(0, tiles, [tiles] { emit tiles->tile_is_ready(); });
  }
}

void TileCacheLayer::paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y, int level) {
  try {
    tiles_ = &tiles;
    const QPointF at{double(px), double(py)};
    if (!data_ || readAtPaintStart_ < 0) {
      painter.drawImage(at, renderTile(x, y, level));
      return;
    }
    refreshKeys();
    const tile_cache_ns::TileId id{x, y, level};
    auto hit = images_.find(id);
    if (hit != images_.end()) {
      lru_.splice(lru_.begin(), lru_, hit->second.lru);
      painter.drawImage(at, hit->second.image);
      return;
    }
    // Every byte read or drawn in this paint counts against its bound, those of the render
    // under way included.
    const int64_t spent = data_->bytesRead() - readAtPaintStart_ + drawn_ - drawnAtPaintStart_;
    if (paintStopped_ || spent >= paintReadLimit_) {
      if (pending_ && pending_->id == id) pendingTouched_ = true;  // still in view: kept for the next paint
      ++deferred_;
      return;
    }
    if (!pending_ || !(pending_->id == id)) pending_ = startRender(id);
    pendingTouched_ = true;
    bool whole = false;
    try {
      whole = advance(*pending_, paintReadLimit_ - spent, spent == 0);
    } catch (const std::exception& e) {
      // A broken tile stays transparent (not kept); the paint goes on with the others.
      pending_.reset();
      if (!reported_) qWarning() << "cloud scene tile cache:" << e.what();
      reported_ = true;
      return;
    }
    if (!whole) {
      // The bound is reached inside this render: it goes on in the next paint.
      paintStopped_ = true;
      ++deferred_;
      return;
    }
    const QImage image = keep(id, pending_->image);
    pending_.reset();
    painter.drawImage(at, image);
  } catch (const std::exception& e) {
    qWarning() << "cloud scene tile" << level << x << y << "not drawn:" << e.what();
  }
}
