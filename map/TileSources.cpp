/*
 * Implements the tile services. Each server's https base address and key come from the settings,
 * and each source turns a TileCoordinate into a cache key, a download address, request headers and
 * an image type. The web-service sources share a base that sends the key in an API-KEY header. The
 * OpenStreetMap source sends it in its own header, and the Azure Maps source puts it in the query.
 * The NDVI source maps a time index to a month through the lazily built table of
 * g_modis_MOD13A3_006.
 */
#include "map/TileSources.h"

#include "app/settings.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QTimeZone>
#include <QUrlQuery>

#include <iostream>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Servers

namespace {
QString httpsBase(QString const& host) { return QStringLiteral("https://") + host; }
}  // namespace

// A fresh settings object is read at each call, so the host and key are the ones stored at that
// moment.
TileServer TileServer::osm() {
  settings s;
  return {httpsBase(s.getTileOsmHost()), s.getTileOsmKey()};
}

TileServer TileServer::webService() {
  settings s;
  return {httpsBase(s.getTileWebServiceHost()), s.getTileWebServiceKey()};
}

TileServer TileServer::azureMaps() {
  settings s;
  return {httpsBase(s.getTileAzureMapsHost()), s.getTileAzureMapsKey()};
}

// ---------------------------------------------------------------------------
// Monthly time tables

VarDefT::VarDefT(int id, std::string name, QDateTime first, QDateTime last)
    : id(id), name(std::move(name)), first(std::move(first)), last(std::move(last)) {}

// Built once, on first use: one entry per month from first through last inclusive, with indices
// counting up from 0. For g_modis_MOD13A3_006 that runs from January 2007 as 0 to March 2021 as
// 170, which is 171 entries. indexOfTime maps each entry's milliseconds back to its index.
void VarDefT::ensureTable() {
  if (tableBuilt) return;
  int index = 0;
  for (QDateTime t = first; t <= last; t = t.addMonths(1)) {
    const int64_t ms = t.toMSecsSinceEpoch();
    std::cerr << "timestamp: " << t.toString(Qt::ISODate).toStdString() << " " << ms << std::endl;
    table.push_back({ms, index++});
  }
  for (auto const& e : table) indexOfTime[e.time] = e.index;
  tableBuilt = true;
}

VarDefT g_modis_MOD13A3_006(0, "MOD13A3_006", QDateTime(QDate(2007, 1, 1), QTime(0, 0), Qt::UTC),
                            QDateTime(QDate(2021, 3, 1), QTime(0, 0), Qt::UTC));

// ---------------------------------------------------------------------------
// Common parts

namespace {
QString num(int v) { return QString::number(v); }
// Row counted from the south edge.
int southRow(TileCoordinate const& c) { return (1 << c.level) - 1 - c.y; }

// The path is appended to the server's base as it stands; a query is set only when one is given.
QUrl urlOf(TileServer const& server, QString const& path, QString const& query = QString()) {
  QUrl url(server.base + path);
  if (!query.isEmpty()) url.setQuery(query);
  return url;
}

// Nothing is sent for a null request or an empty key, as prepareRequest promises.
void setKeyHeader(QNetworkRequest* request, char const* name, QString const& key) {
  if (request && !key.isEmpty()) request->setRawHeader(name, key.toUtf8());
}

const QString kWebServiceMaps = QStringLiteral("/products/pendrova/prod/service/rest/maps/");
}  // namespace

TileSourceServerBase::TileSourceServerBase(std::string mapName, TileServer server, bool withTime)
    : mapName_(std::move(mapName)), server_(std::move(server)), withTime_(withTime) {}

std::string const& TileSourceServerBase::getMapName() const { return mapName_; }

// For example, x 3, y 5 and level 4 give name_3_5_4. A time-dependent map adds the slice, as in
// name_3_5_4_2, so each slice is cached on its own.
std::string TileSourceServerBase::getKey(TileCoordinate const& c) const {
  std::string key = mapName_ + "_" + std::to_string(c.x) + "_" + std::to_string(c.y) + "_" + std::to_string(c.level);
  if (withTime_) key += "_" + std::to_string(c.timeIndex);
  return key;
}

void TileSourceWebServiceBase::prepareRequest(QNetworkRequest* request) const {
  setKeyHeader(request, "API-KEY", server_.key);
}

// ---------------------------------------------------------------------------
// OpenStreetMap

TileSourceOSMImpl::TileSourceOSMImpl(std::string mapName, TileServer server)
    : TileSourceServerBase(std::move(mapName), std::move(server), false) {}

QUrl TileSourceOSMImpl::getUrl(TileCoordinate const& c) const {
  return urlOf(server_, "/hot/" + num(c.level) + "/" + num(c.x) + "/" + num(c.y) + ".png");
}

void TileSourceOSMImpl::prepareRequest(QNetworkRequest* request) const {
  setKeyHeader(request, "X-OSM-API-KEY", server_.key);
}

int TileSourceOSMImpl::getImageType() const { return ImagePixmap; }

// ---------------------------------------------------------------------------
// Blue Marble

TileSourceBmngImpl::TileSourceBmngImpl(std::string mapName, TileServer server)
    : TileSourceWebServiceBase(std::move(mapName), std::move(server), false) {}

// These services count rows from the south: at level 2 (4 rows) the northern row 0 is requested as
// row 3.
QUrl TileSourceBmngImpl::getUrl(TileCoordinate const& c) const {
  return urlOf(server_, kWebServiceMaps + "bmng/tiles/" + num(c.level) + "/" + num(c.x) + "/" + num(southRow(c)) + ".png");
}

int TileSourceBmngImpl::getImageType() const { return ImagePixmap; }

TileSourceBmngFullImpl::TileSourceBmngFullImpl(std::string mapName, TileServer server)
    : TileSourceWebServiceBase(std::move(mapName), std::move(server), true) {}

QUrl TileSourceBmngFullImpl::getUrl(TileCoordinate const& c) const {
  return urlOf(server_, kWebServiceMaps + "bmngfull/tiles/" + num(c.timeIndex) + "/" + num(c.level) + "/" + num(c.x) +
                            "/" + num(southRow(c)) + ".png");
}

int TileSourceBmngFullImpl::getImageType() const { return ImagePixmap; }

// ---------------------------------------------------------------------------
// NDVI

TileSourceNdviImpl::TileSourceNdviImpl(std::string mapName, TileServer server)
    : TileSourceWebServiceBase(std::move(mapName), std::move(server), true) {}

QUrl TileSourceNdviImpl::getUrl(TileCoordinate const& c) const {
  VarDefT& product = g_modis_MOD13A3_006;
  product.ensureTable();
  // A time index must name an entry of the monthly table; index 0 becomes the date 2007.01.01.
  if (c.timeIndex < 0 || c.timeIndex >= int(product.table.size())) throw std::logic_error("timeIndex out of range");
  const QString date =
      QDateTime::fromMSecsSinceEpoch(product.table[size_t(c.timeIndex)].time, Qt::UTC).toString("yyyy.MM.dd");
  // The query is built unencoded and takes the row as given, counted from the north.
  return urlOf(server_, QStringLiteral("/products/pendrova/prod/service-extra/mtile"),
               "x=" + num(c.x) + "&y=" + num(c.y) + "&level=" + num(c.level) + "&date=" + date +
                   "&product=MOD13A3.006");
}

int TileSourceNdviImpl::getImageType() const { return ImageGray16; }

// ---------------------------------------------------------------------------
// Chlorophyll

TileSourceModisChlorophyllImpl::TileSourceModisChlorophyllImpl(std::string mapName, TileServer server)
    : TileSourceWebServiceBase(std::move(mapName), std::move(server), true) {}

QUrl TileSourceModisChlorophyllImpl::getUrl(TileCoordinate const& c) const {
  return urlOf(server_, kWebServiceMaps + "modis-monthly-4km-chlor_a/tiles/" + num(c.timeIndex) + "/" + num(c.level) +
                            "/" + num(c.x) + "/" + num(southRow(c)) + ".png");
}

int TileSourceModisChlorophyllImpl::getImageType() const { return ImageGray16; }

// ---------------------------------------------------------------------------
// Azure Maps

AzureMapsTileSet const AzureMapsTileSet::road{"am-road", "microsoft.base.road", 22};
// Each tile set pairs the cache folder name with the service's tilesetId, and that name also
// starts every key from getKey.
AzureMapsTileSet const AzureMapsTileSet::aerial{"am-arial", "microsoft.imagery", 19};

TileSourceAzureMapsImpl::TileSourceAzureMapsImpl(AzureMapsTileSet tileSet, TileServer server)
    : TileSourceServerBase(tileSet.mapName, std::move(server), false), tileSet_(std::move(tileSet)) {
  std::cerr << "TileSourceAzureMapsImpl::TileSourceAzureMapsImpl" << std::endl;
}

QUrl TileSourceAzureMapsImpl::getUrl(TileCoordinate const& c) const {
  std::cerr << "x:" << c.x << " y: " << c.y << " z: " << c.level << std::endl;
  // Every value percent-encoded: a key may hold '+' or '&'.
  auto item = [](char const* name, QString const& value) {
    return QString::fromLatin1(name) + "=" + QString::fromLatin1(QUrl::toPercentEncoding(value));
  };
  QStringList query{item("zoom", num(c.level)), item("x", num(c.x)), item("y", num(c.y)),
                    item("tilesetId", QString::fromStdString(tileSet_.tilesetId)), item("api-version", "2.0")};
  // The subscription key is appended only when set. Because the key travels in the query,
  // prepareRequest adds no header.
  if (!server_.key.isEmpty()) query << item("subscription-key", server_.key);
  QUrl url(server_.base + "/map/tile");
  url.setQuery(query.join('&'), QUrl::StrictMode);
  // The subscription key is a secret: the log gets the address without it.
  qDebug().noquote() << "url:" + urlWithoutKeys(url).toString();
  return url;
}

void TileSourceAzureMapsImpl::prepareRequest(QNetworkRequest*) const {}

int TileSourceAzureMapsImpl::getImageType() const { return ImagePixmap; }
