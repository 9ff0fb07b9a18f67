#include "map/BaseLayers.h"

#include "loading/StudyTimeControl.h"
#include "map/tile_manager.h"

#include <QDateTime>
#include <QPainter>

#include <iostream>

namespace {
constexpr int kTile = 256;

QImage asTileRgb32(QImage const& image) {
  QImage out = image.convertToFormat(QImage::Format_RGB32);
  if (out.size() != QSize(kTile, kTile)) out = out.scaled(kTile, kTile);
  return out;
}

QImage pictureOf(tile_image const* image) {
  return image && image->pixmap ? image->pixmap->toImage() : QImage();
}
}  // namespace

void drawTilePicture(QPainter& painter, int64_t px, int64_t py, tile_image const* image) {
  if (image && image->pixmap) painter.drawPixmap(int(px), int(py), *image->pixmap);
}

// ---------------------------------------------------------------------------
// Tile pictures of one time

void TimeTileCache::renew(int64_t now) {
  if (now == time_) return;
  std::cerr << "clear cache of size " << images_.size() << std::endl;
  images_.clear();
  time_ = now;
}

QImage const* TimeTileCache::find(std::string const& name) const {
  auto it = images_.find(name);
  return it == images_.end() ? nullptr : &it->second;
}

QImage const& TimeTileCache::store(std::string const& name, QImage image) {
  // Panning far at one time would keep every tile passed: beyond a few screens' worth,
  // start again (a picture costs 256 KiB and is cheap to make anew).
  if (images_.size() >= kMaxImages) {
    std::cerr << "clear cache of size " << images_.size() << std::endl;
    images_.clear();
  }
  return images_[name] = std::move(image);
}

MonthBlend MonthBlend::at(int64_t now) {
  const QDate day = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).date();
  const QDateTime first(QDate(day.year(), day.month(), 1), QTime(0, 0), Qt::UTC);
  const QDateTime next = first.addMonths(1);
  MonthBlend b;
  // Near the ends of the time axis the month's first days may not be representable:
  // January and February with no weight.
  if (!next.isValid()) return b;
  const int64_t t0 = first.toMSecsSinceEpoch();
  const int64_t t1 = next.toMSecsSinceEpoch();
  if (!(t0 <= now && now < t1)) return b;
  b.t0 = t0;
  b.t1 = t1;
  b.monthA = first.date().month();
  b.monthB = next.date().month();
  b.w = double(now - b.t0) / double(b.t1 - b.t0);
  return b;
}

QImage blendTilePictures(QImage const& a, QImage const& b, double w) {
  QImage out(kTile, kTile, QImage::Format_RGB32);
  out.fill(Qt::black);
  const QImage ia = a.isNull() ? out : asTileRgb32(a);
  const QImage ib = b.isNull() ? out : asTileRgb32(b);
  auto mix = [w](int ca, int cb) { return int(static_cast<float>(cb * w + ca * (1 - w))); };
  for (int j = 0; j < kTile; ++j) {
    const QRgb* ra = reinterpret_cast<QRgb const*>(ia.constScanLine(j));
    const QRgb* rb = reinterpret_cast<QRgb const*>(ib.constScanLine(j));
    QRgb* ro = reinterpret_cast<QRgb*>(out.scanLine(j));
    for (int i = 0; i < kTile; ++i)
      ro[i] = qRgb(mix(qRed(ra[i]), qRed(rb[i])), mix(qGreen(ra[i]), qGreen(rb[i])), mix(qBlue(ra[i]), qBlue(rb[i])));
  }
  return out;
}

// ---------------------------------------------------------------------------

BaseLayerOSMImpl::BaseLayerOSMImpl(std::string mapName, TileServer server)
    : PictureBaseLayer(std::move(mapName), std::move(server)) {}
int BaseLayerOSMImpl::getMaxLevel() const { return 20; }

BaseLayerBmngImpl::BaseLayerBmngImpl(std::string mapName, TileServer server)
    : PictureBaseLayer(std::move(mapName), std::move(server)) {}
int BaseLayerBmngImpl::getMaxLevel() const { return 8; }

BaseLayerBmngFullImpl::BaseLayerBmngFullImpl(IStudyTimeControl const& time, std::string mapName, TileServer server)
    : time_(time), source_(std::move(mapName), std::move(server)) {}
int BaseLayerBmngFullImpl::getMaxLevel() const { return 8; }
TileSource const& BaseLayerBmngFullImpl::getTileSource() const { return source_; }
void BaseLayerBmngFullImpl::paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager& tiles, int x, int y,
                                      int level) {
  const int64_t now = time_.get_current_time();
  blends_.renew(now);
  const MonthBlend blend = MonthBlend::at(now);
  // Both records are read before either is converted: asking for the second tile cannot
  // change the first (tiles leave memory only from the event loop).
  tile_image const* ta = tiles.get_tile(source_, x, y, level, blend.monthA);
  tile_image const* tb = tiles.get_tile(source_, x, y, level, blend.monthB);
  // The blend is a function of the time and the two pictures: a picture's cache key names
  // its content, so a tile that finishes loading gets a blend of its own.
  auto key = [](tile_image const* t) { return t && t->pixmap ? t->pixmap->cacheKey() : qint64(0); };
  const std::string name = std::to_string(x) + "_" + std::to_string(y) + "_" + std::to_string(level) + "_" +
                           std::to_string(key(ta)) + "_" + std::to_string(key(tb));
  QImage const* image = blends_.find(name);
  if (!image) image = &blends_.store(name, blendTilePictures(pictureOf(ta), pictureOf(tb), blend.w));
  painter.drawImage(int(px), int(py), *image);
}

BaseLayerAzureMapsImpl::BaseLayerAzureMapsImpl(AzureMapsTileSet tileSet, TileServer server)
    : PictureBaseLayer(tileSet, std::move(server)), tileSet_(std::move(tileSet)) {
  std::cerr << "BaseLayerAzureMapsImpl::BaseLayerAzureMapsImpl" << std::endl;
}
int BaseLayerAzureMapsImpl::getMaxLevel() const { return tileSet_.maxLevel; }
