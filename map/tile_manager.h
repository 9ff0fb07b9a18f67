#pragma once
// Hands map tiles to the tiled layers while they paint. A layer asks for a tile and gets
// an answer at once: the decoded tile, or the placeholder picture while the tile is read
// from the disk cache or downloaded. After each finished download the manager emits
// tile_is_ready, on which the map repaints.
#include "map/TileSource.h"
#include "model/utils.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class tile_cache;
class tile_request;

// What a layer paints: exactly one of the three pictures is present, as `kind` says.
struct tile_image {
  int kind = TileSource::ImagePixmap;
  std::unique_ptr<QPixmap> pixmap;               // kind 1
  std::unique_ptr<array2d<uint16_t>> grid16;     // kind 2
  std::unique_ptr<array2d<uint8_t>> grid8;       // kind 3
};

// One tile of the manager's table; lives as long as the manager.
struct tile {
  enum State : int { New = 0, Downloading = 1, Failed = 2, Ready = 3 };

  TileSource const* source = nullptr;  // not owned; must outlive the manager's use of it
  TileCoordinate coordinate;
  std::string key;
  int state = New;
  int attempts = 0;  // downloads started
  tile_image image;

  // Place among the decoded tiles, most recently used first (valid while `decoded`).
  bool decoded = false;
  std::list<tile*>::iterator lruPos;
};

class tile_manager : public QObject {
  Q_OBJECT

 public:
  // A failed tile is downloaded again when asked for, until this many downloads were made.
  static constexpr int MAX_ATTEMPTS = 4;
  // Decoded tiles kept in memory by default (a 256-pixel picture is 256 KiB).
  static constexpr std::size_t DEFAULT_MAX_DECODED_TILES = 512;

  tile_manager(QNetworkAccessManager& network, tile_cache& cache);
  ~tile_manager() override;
  tile_manager(tile_manager const&) = delete;
  tile_manager& operator=(tile_manager const&) = delete;

  // The tile's image record at once: never null, valid for the manager's lifetime, its
  // contents change when the tile becomes ready (or is dropped from memory again, which
  // happens only from the event loop, never during a paint).
  tile_image const* get_tile(TileSource const& source, int x, int y, int level, int timeIndex);
  QPixmap const& get_default_pixmap();

  // Starts one download of the tile.
  void download_tile(tile* t);
  // Decodes `data` into the tile by its source's image type; false (tile unchanged) when
  // the body is not a valid picture of that type.
  bool initTilePreferedImageType(tile* t, QByteArray const& data);
  // Whether `data` decodes as a tile of the given TileSource::ImageType: an answer that does
  // not (an HTML page of a captive portal) is never cached as a tile.
  static bool decodesAsTile(int imageType, QByteArray const& data);

  // At most this many decoded tiles stay in memory; the least recently asked for go first
  // (they show the placeholder again and are read back from the disk cache when asked).
  void set_max_decoded_tiles(std::size_t count);
  std::size_t max_decoded_tiles() const { return maxDecoded_; }
  std::size_t decoded_tiles() const { return lru_.size(); }
  int active_downloads() const { return active_; }
  // The tile of a key, or null when it was never asked for.
  tile const* find_tile(std::string const& key) const;

 public slots:
  // Called by the tile's request when its reply has finished.
  void tile_download_finished(tile* t, QNetworkReply* reply);

 signals:
  // A download has completed and its tile is ready.
  void tile_is_ready();

 private:
  friend class tile_request;
  void markDecoded(tile* t);
  void touch(tile* t);
  void scheduleTrim();
  void trimDecoded();
  bool loadFromCache(tile* t);
  void fail(tile* t);
  void requestDone(tile_request* request);

  QNetworkAccessManager& network_;
  tile_cache& cache_;
  std::map<std::string, tile> tiles_;
  std::unique_ptr<QPixmap> placeholder_;
  int active_ = 0;
  std::list<tile*> lru_;
  std::size_t maxDecoded_ = DEFAULT_MAX_DECODED_TILES;
  bool trimPending_ = false;
  std::set<tile_request*> requests_;
  tile_image fallback_;  // returned when a source cannot even name a tile
};

// One download: deletes itself after its reply has finished and schedules the reply's
// deletion when it is destroyed.
class tile_request : public QObject {
  Q_OBJECT

 public:
  tile_request(tile_manager* manager, tile* t, QNetworkReply* reply);
  ~tile_request() override;
  // Stops the download without calling back into the manager.
  void abandon();

 public slots:
  void finished();

 private:
  tile_manager* manager_;
  tile* tile_;
  QPointer<QNetworkReply> reply_;  // owned by the network access manager, which may go first
};

// Greyscale PNG tiles into grids of numbers (libpng). Every failure, including a short or
// corrupt body and a size other than the tile size, throws std::logic_error
// "png read failed".
class PngLoader {
 public:
  static constexpr int TILE_SIZE = 256;
  // Colour type 0 (grey), depth 16; element (x, y) is the big-endian sample.
  static array2d<uint16_t> load16BitGrayscale(QByteArray const& data);
  // Colour type 4 (grey and alpha), depth 8; the alpha sample of each pixel is kept.
  static array2d<uint8_t> load8BitGrayscale(QByteArray const& data);
};
