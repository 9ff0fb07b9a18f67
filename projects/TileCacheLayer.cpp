#include "projects/TileCacheLayer.h"

#include "loading/StudyInterfaces.h"
#include "map/tile_manager.h"

#include <QDebug>
#include <QPainter>
#include <QTimer>

#include <iostream>
#include <stdexcept>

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
    keys_ = std::move(keys);
    colors_ = std::move(colors);
  }
  colorOfKey_ = std::move(colorOfKey);
}

QImage TileCacheLayer::renderTile(int x, int y, int level) {
  refreshKeys();
  const tile_cache_ns::TileId id{x, y, level};
  auto hit = images_.find(id);
  if (hit != images_.end()) {
    lru_.splice(lru_.begin(), lru_, hit->second.lru);
    return hit->second.image;
  }
  QImage image(256, 256, QImage::Format_ARGB32);
  image.fill(0);
  if (data_) {
    tile_cache_ns::SetKeyTest test;
    test.keys = keys_;
    tile_cache_ns::TileCacheQueryDefaultVisitor visitor;
    tile_cache_ns::TileCacheQuery query(x, y, level, 1, *data_, test, visitor);
    for (int l = level, tx = x, ty = y; l >= 0; --l, tx /= 2, ty /= 2) query.path.push_back({tx, ty, l});
    try {
      query.collect();
    } catch (const std::exception& e) {
      // A broken tile stays transparent; the paint goes on with the others.
      if (!reported_) qWarning() << "cloud scene tile cache:" << e.what();
      reported_ = true;
      return image;
    }
    const auto colorOf = [this](const std::string& key) {
      const auto c = colorOfKey_.find(key);
      return (c == colorOfKey_.end() ? QColor(0, 0, 255, 255) : c->second).rgba();
    };
    for (size_t i = 0; i < visitor.rasters.size(); ++i) {
      const QRgb c = colorOf(visitor.rasterKeys[i]);
      const auto* r = visitor.rasters[i];
      drawn_ += int64_t(r->dx.size()) * 2;
      for (size_t k = 0; k < r->dx.size(); ++k) image.setPixel(128 + r->dx[k], 128 + r->dy[k], c);
    }
    const double s = double(int64_t(1) << level) * 256.0;
    for (size_t i = 0; i < visitor.pointArrays.size(); ++i) {
      const QRgb c = colorOf(visitor.pointKeys[i]);
      const auto* p = visitor.pointArrays[i];
      drawn_ += int64_t(p->x.size()) * 16;
      for (size_t k = 0; k < p->x.size(); ++k) {
        const double u = p->x[k] * s - x * 256.0, v = p->y[k] * s - y * 256.0;
        if (u >= 0 && u < 256 && v >= 0 && v < 256) image.setPixel(int(u), int(v), c);
      }
    }
  }
  lru_.push_front(id);
  images_.emplace(id, CachedImage{image, lru_.begin()});
  evictImages();
  return image;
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
}

void TileCacheLayer::afterPaintTiles(QPainter&) {
  readAtPaintStart_ = -1;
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
    const bool rendered = images_.count(tile_cache_ns::TileId{x, y, level}) > 0;
    if (!rendered && data_ && readAtPaintStart_ >= 0 &&
        data_->bytesRead() - readAtPaintStart_ + drawn_ - drawnAtPaintStart_ >= paintReadLimit_) {
      ++deferred_;
      return;
    }
    painter.drawImage(QPointF(double(px), double(py)), renderTile(x, y, level));
  } catch (const std::exception& e) {
    qWarning() << "cloud scene tile" << level << x << y << "not drawn:" << e.what();
  }
}
