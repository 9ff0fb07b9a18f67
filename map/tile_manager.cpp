#include "map/tile_manager.h"

#include "map/tile_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <stdexcept>

tile_manager::tile_manager(QNetworkAccessManager& network, tile_cache& cache) : network_(network), cache_(cache) {}

tile_manager::~tile_manager() = default;

tile_image const* tile_manager::get_tile(TileSource const& source, int x, int y, int level, int timeIndex) {
  TileCoordinate c{x, y, level, timeIndex};
  std::string key = source.getKey(c);
  auto it = tiles_.find(key);
  if (it == tiles_.end()) {
    it = tiles_.emplace(key, tile()).first;
    it->second.source = &source;
    it->second.coordinate = c;
    it->second.key = key;
  }
  return &it->second.image;
}

QPixmap const& tile_manager::get_default_pixmap() {
  if (!placeholder_) placeholder_ = std::make_unique<QPixmap>(256, 256);
  return *placeholder_;
}

void tile_manager::download_tile(tile*) {}
bool tile_manager::initTilePreferedImageType(tile*, QByteArray const&) { return false; }
void tile_manager::set_max_decoded_tiles(std::size_t count) { maxDecoded_ = count; }
tile const* tile_manager::find_tile(std::string const& key) const {
  auto it = tiles_.find(key);
  return it == tiles_.end() ? nullptr : &it->second;
}
void tile_manager::tile_download_finished(tile*, QNetworkReply*) {}
void tile_manager::markDecoded(tile*) {}
void tile_manager::touch(tile*) {}
void tile_manager::scheduleTrim() {}
void tile_manager::trimDecoded() {}
bool tile_manager::loadFromCache(tile*) { return false; }
void tile_manager::requestDone(tile_request*) {}

tile_request::tile_request(tile_manager* manager, tile* t, QNetworkReply* reply)
    : manager_(manager), tile_(t), reply_(reply) {}
tile_request::~tile_request() = default;
void tile_request::abandon() {}
void tile_request::finished() {}

array2d<uint16_t> PngLoader::load16BitGrayscale(QByteArray const&) { throw std::logic_error("png read failed"); }
array2d<uint8_t> PngLoader::load8BitGrayscale(QByteArray const&) { throw std::logic_error("png read failed"); }
