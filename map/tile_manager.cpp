#include "map/tile_manager.h"

#include "model/log.h"
#include "map/tile_cache.h"
#include "resources/PendrovaResources.h"

#include <QBuffer>
#include <QDebug>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslError>

#include <exception>
#include <stdexcept>
#include <vector>

namespace {
QString keyText(tile const* t) { return QString::fromStdString(t->key); }
}  // namespace

tile_manager::tile_manager(QNetworkAccessManager& network, tile_cache& cache) : network_(network), cache_(cache) {}

tile_manager::~tile_manager() {
  qDebug().noquote() << "tile_manager::~tile_manager:" << active_ << "active downloads!";
  // Replies still in flight must not call back into a manager that is gone.
  const std::vector<tile_request*> pending(requests_.begin(), requests_.end());
  requests_.clear();
  for (tile_request* r : pending) {
    r->abandon();
    delete r;
  }
}

QPixmap const& tile_manager::get_default_pixmap() {
  if (!placeholder_) {
    initPendrovaResources();
    auto pixmap = std::make_unique<QPixmap>();
    if (!pixmap->load(QStringLiteral(":/images/test-data/missing.png"))) die("image load failed!");
    placeholder_ = std::move(pixmap);
  }
  return *placeholder_;
}

tile_image const* tile_manager::get_tile(TileSource const& source, int x, int y, int level, int timeIndex) {
  tile* t = nullptr;
  try {
    const TileCoordinate c{x, y, level, timeIndex};
    std::string key = source.getKey(c);
    auto it = tiles_.find(key);
    if (it == tiles_.end()) {
      it = tiles_.emplace(key, tile()).first;
      t = &it->second;
      t->source = &source;
      t->coordinate = c;
      t->key = std::move(key);
      t->image.pixmap = std::make_unique<QPixmap>(get_default_pixmap());
    }
    t = &it->second;
    if (t->state == tile::Ready) {
      touch(t);
      return &t->image;
    }
    if (loadFromCache(t)) {
      // The caller is painting and uses the tile at once: no signal.
      t->state = tile::Ready;
      markDecoded(t);
    } else if (t->state == tile::New || (t->state == tile::Failed && t->attempts < MAX_ATTEMPTS)) {
      download_tile(t);
    }
    return &t->image;
  } catch (std::exception const& e) {
    qWarning().noquote() << "tile_manager::get_tile:" << e.what();
    if (t) {
      // The address cannot be built (e.g. a time index outside the product's table):
      // trying again would fail the same way.
      t->state = tile::Failed;
      t->attempts = MAX_ATTEMPTS;
      return &t->image;
    }
    if (!fallback_.pixmap) fallback_.pixmap = std::make_unique<QPixmap>(get_default_pixmap());
    return &fallback_;
  }
}

bool tile_manager::loadFromCache(tile* t) {
  std::string const& mapName = t->source->getMapName();
  if (!cache_.existsAndNotOutdated(mapName, t->key)) return false;
  if (initTilePreferedImageType(t, cache_.get(mapName, t->key))) return true;
  // A file that does not decode counts as absent: drop it so the tile is fetched again.
  qWarning().noquote() << "tile_manager: cached tile does not decode, removed:" << keyText(t);
  QFile::remove(cache_.tileFilePath(mapName, t->key));
  return false;
}

void tile_manager::download_tile(tile* t) {
  QNetworkRequest request(t->source->getUrl(t->coordinate));
  t->source->prepareRequest(&request);
  ++active_;
  ++t->attempts;
  t->state = tile::Downloading;
  QNetworkReply* reply = network_.get(request);
  requests_.insert(new tile_request(this, t, reply));
}

namespace {
// Puts one decoded picture into the record; the other two go.
void setImage(tile_image& image, std::unique_ptr<QPixmap> pixmap, std::unique_ptr<array2d<uint16_t>> grid16,
              std::unique_ptr<array2d<uint8_t>> grid8, int kind) {
  image.pixmap = std::move(pixmap);
  image.grid16 = std::move(grid16);
  image.grid8 = std::move(grid8);
  image.kind = kind;
}

// A greyscale body through `load`; null (with a warning) when it is not a valid tile.
template <typename Load>
auto loadGrid(tile const* t, Load load, QByteArray const& data) -> std::unique_ptr<decltype(load(data))> {
  try {
    return std::make_unique<decltype(load(data))>(load(data));
  } catch (std::exception const& e) {
    qWarning().noquote() << "tile" << keyText(t) << ":" << e.what();
    return nullptr;
  }
}
}  // namespace

bool tile_manager::decodesAsTile(int imageType, QByteArray const& data) {
  if (data.isEmpty()) return false;
  try {
    switch (imageType) {
      case TileSource::ImagePixmap: {
        QImage image;
        return image.loadFromData(data);
      }
      case TileSource::ImageGray16:
        PngLoader::load16BitGrayscale(data);
        return true;
      case TileSource::ImageGrayAlpha8:
        PngLoader::load8BitGrayscale(data);
        return true;
      default:
        return false;
    }
  } catch (std::exception const&) {
    return false;
  }
}

bool tile_manager::initTilePreferedImageType(tile* t, QByteArray const& data) {
  switch (t->source->getImageType()) {
    case TileSource::ImagePixmap: {
      // A few hundred bytes of PNG may declare a picture of gigabytes: the declared size is
      // read from the header first, and only a tile's size is decoded.
      QBuffer buffer;
      buffer.setData(data);
      buffer.open(QIODevice::ReadOnly);
      const QSize declared = QImageReader(&buffer).size();
      if (declared != QSize(PngLoader::TILE_SIZE, PngLoader::TILE_SIZE)) {
        qWarning().noquote() << "tile" << keyText(t) << ": not a tile of" << PngLoader::TILE_SIZE << "x"
                             << PngLoader::TILE_SIZE << "pixels (declared" << declared.width() << "x"
                             << declared.height() << ")";
        return false;
      }
      auto pixmap = std::make_unique<QPixmap>();
      if (data.isEmpty() || !pixmap->loadFromData(data) ||
          pixmap->size() != QSize(PngLoader::TILE_SIZE, PngLoader::TILE_SIZE)) {
        qWarning("failed to initialize pixmap from image data");
        return false;
      }
      setImage(t->image, std::move(pixmap), nullptr, nullptr, TileSource::ImagePixmap);
      return true;
    }
    case TileSource::ImageGray16: {
      auto grid = loadGrid(t, PngLoader::load16BitGrayscale, data);
      if (!grid) return false;
      setImage(t->image, nullptr, std::move(grid), nullptr, TileSource::ImageGray16);
      return true;
    }
    case TileSource::ImageGrayAlpha8: {
      auto grid = loadGrid(t, PngLoader::load8BitGrayscale, data);
      if (!grid) return false;
      setImage(t->image, nullptr, nullptr, std::move(grid), TileSource::ImageGrayAlpha8);
      return true;
    }
    default:
      return true;
  }
}

void tile_manager::tile_download_finished(tile* t, QNetworkReply* reply) {
  --active_;
  try {
    const QUrl url = reply->request().url();
    if (reply->error() != QNetworkReply::NoError) {
      // Error texts quote the address: neither may carry a key into the log.
      qDebug().noquote() << "tile_download_finished: error in " + urlWithoutKeys(url).toString() + ":" +
                                textWithoutKeys(reply->errorString(), url);
      fail(t);
      return;
    }
    const QByteArray data = reply->readAll();
    // Decoded before it is cached, so only a body that can be shown reaches the disk.
    if (!initTilePreferedImageType(t, data)) {
      qDebug().noquote() << "tile_download_finished: no tile in the answer from " + urlWithoutKeys(url).toString();
      fail(t);
      return;
    }
    if (!cache_.put(t->source->getMapName(), t->key, data))
      qDebug().noquote() << "tile_download_finished: cannot write the cache file of" << keyText(t);
    t->state = tile::Ready;
    markDecoded(t);
    emit tile_is_ready();
  } catch (std::exception const& e) {
    qWarning().noquote() << "tile_download_finished:" << keyText(t) << e.what();
    fail(t);
  }
}

// A tile that became ready from the disk cache while its download ran keeps its picture.
void tile_manager::fail(tile* t) {
  if (t->state != tile::Ready) t->state = tile::Failed;
}

void tile_manager::set_max_decoded_tiles(std::size_t count) {
  maxDecoded_ = count;
  scheduleTrim();
}

tile const* tile_manager::find_tile(std::string const& key) const {
  auto it = tiles_.find(key);
  return it == tiles_.end() ? nullptr : &it->second;
}

void tile_manager::markDecoded(tile* t) {
  if (t->decoded) {
    touch(t);
    return;
  }
  lru_.push_front(t);
  t->lruPos = lru_.begin();
  t->decoded = true;
  if (lru_.size() > maxDecoded_) scheduleTrim();
}

void tile_manager::touch(tile* t) {
  if (t->decoded) lru_.splice(lru_.begin(), lru_, t->lruPos);
}

// Tiles are dropped from the event loop, never while a layer paints with the records it got.
void tile_manager::scheduleTrim() {
  if (trimPending_ || lru_.size() <= maxDecoded_) return;
  trimPending_ = true;
  QMetaObject::invokeMethod(this, [this] { trimDecoded(); }, Qt::QueuedConnection);
}

void tile_manager::trimDecoded() {
  trimPending_ = false;
  while (lru_.size() > maxDecoded_) {
    tile* t = lru_.back();
    lru_.pop_back();
    t->decoded = false;
    setImage(t->image, std::make_unique<QPixmap>(get_default_pixmap()), nullptr, nullptr, TileSource::ImagePixmap);
    // Read back from the disk cache (or fetched anew) when it is asked for again.
    if (t->state == tile::Ready) {
      t->state = tile::New;
      t->attempts = 0;
    }
  }
}

void tile_manager::requestDone(tile_request* request) { requests_.erase(request); }

// ---------------------------------------------------------------------------

tile_request::tile_request(tile_manager* manager, tile* t, QNetworkReply* reply)
    : manager_(manager), tile_(t), reply_(reply) {
  connect(reply, &QNetworkReply::sslErrors, this, [](QList<QSslError> const& errors) {
    for (QSslError const& e : errors) {
      qDebug().noquote() << e.errorString();
      qDebug().noquote() << "cert" << e.certificate().toText();
    }
  });
  connect(reply, &QNetworkReply::finished, this, &tile_request::finished);
}

tile_request::~tile_request() {
  if (reply_) reply_->deleteLater();
}

void tile_request::abandon() {
  if (!reply_) return;
  disconnect(reply_, nullptr, this, nullptr);
  reply_->abort();
}

void tile_request::finished() {
  manager_->requestDone(this);
  manager_->tile_download_finished(tile_, reply_);
  deleteLater();
}
