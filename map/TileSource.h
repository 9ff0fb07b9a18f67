#pragma once
// What the tile manager needs to know of one tile service: how a tile is named in the
// cache, where it is downloaded from, which headers go with the request and how its body
// is decoded.
#include <QString>
#include <QUrl>

#include <string>

class QNetworkRequest;

// One tile: column x (0 at the west edge), row y (0 at the north edge), zoom level
// (2^level tiles per axis) and the time slice of a time-dependent map (0 otherwise).
struct TileCoordinate {
  int x = 0;
  int y = 0;
  int level = 0;
  int timeIndex = 0;
};

class TileSource {
 public:
  // How a body is decoded.
  enum ImageType : int {
    ImagePixmap = 1,     // an ordinary picture (QPixmap)
    ImageGray16 = 2,     // a 16-bit greyscale PNG into a grid of unsigned 16-bit numbers
    ImageGrayAlpha8 = 3  // an 8-bit grey-and-alpha PNG into a grid of bytes (the alpha)
  };

  virtual ~TileSource();
  // The cache folder name of the map.
  virtual std::string const& getMapName() const = 0;
  // Unique within a tile manager (it includes the map name): cache file name and table key.
  virtual std::string getKey(TileCoordinate const& c) const = 0;
  virtual QUrl getUrl(TileCoordinate const& c) const = 0;
  // Adds the headers the service needs; ignores a null request.
  virtual void prepareRequest(QNetworkRequest* request) const = 0;
  virtual int getImageType() const = 0;
};

// The address as it may be written to a log: query items that carry a key are removed.
QUrl urlWithoutKeys(QUrl const& url);
// `text` with every key value of `url`'s query replaced, so an error text that quotes the
// address can be logged.
QString textWithoutKeys(QString text, QUrl const& url);
