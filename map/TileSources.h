#pragma once
// The tile services behind the base layers. Hosts and access keys come from the settings
// (group "tile-services"); a source without a key sends none.
#include "map/TileSource.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Where a service lives: scheme, host and optional port ("https://host[:port]"), and the
// access key sent with each request (empty: none is sent).
struct TileServer {
  QString base;
  QString key;

  // From the settings, with https and the real hosts by default.
  static TileServer osm();         // the OpenStreetMap tile server
  static TileServer webService();  // Blue Marble, monthly Blue Marble, NDVI, chlorophyll
  static TileServer azureMaps();   // the Azure Maps tile service
};

// One step of a time axis.
struct ExistingTimestamp {
  int64_t time = 0;  // ms since 1970 UTC
  int index = 0;
};

// A time-dependent product with one time slice per month from `first` to `last`.
struct VarDefT {
  VarDefT(int id, std::string name, QDateTime first, QDateTime last);

  // Builds the monthly table on first use; never rebuilt.
  void ensureTable();

  int id;
  std::string name;
  QDateTime first;
  QDateTime last;
  bool tableBuilt = false;
  std::vector<ExistingTimestamp> table;
  std::map<int64_t, int> indexOfTime;
};

// MODIS NDVI, monthly, January 2007 to March 2021 (171 slices).
extern VarDefT g_modis_MOD13A3_006;

// A source over one server whose tiles are named <map name>_x_y_level[_t].
class TileSourceServerBase : public TileSource {
 public:
  TileSourceServerBase(std::string mapName, TileServer server, bool withTime);
  std::string const& getMapName() const override;
  std::string getKey(TileCoordinate const& c) const override;
  TileServer const& server() const { return server_; }

 protected:
  std::string mapName_;
  TileServer server_;
  bool withTime_;
};

class TileSourceOSMImpl : public TileSourceServerBase {
 public:
  explicit TileSourceOSMImpl(std::string mapName, TileServer server = TileServer::osm());
  QUrl getUrl(TileCoordinate const& c) const override;
  void prepareRequest(QNetworkRequest* request) const override;  // "X-OSM-API-KEY"
  int getImageType() const override;
};

// The maker's web service: the key goes in the header "API-KEY".
class TileSourceWebServiceBase : public TileSourceServerBase {
 public:
  using TileSourceServerBase::TileSourceServerBase;
  void prepareRequest(QNetworkRequest* request) const override;
};

class TileSourceBmngImpl : public TileSourceWebServiceBase {
 public:
  explicit TileSourceBmngImpl(std::string mapName, TileServer server = TileServer::webService());
  QUrl getUrl(TileCoordinate const& c) const override;
  int getImageType() const override;
};

// Monthly Blue Marble; the time index is the calendar month 1 to 12.
class TileSourceBmngFullImpl : public TileSourceWebServiceBase {
 public:
  explicit TileSourceBmngFullImpl(std::string mapName, TileServer server = TileServer::webService());
  QUrl getUrl(TileCoordinate const& c) const override;
  int getImageType() const override;
};

// NDVI; the time index is the position in g_modis_MOD13A3_006's table. getUrl throws
// std::logic_error "timeIndex out of range" outside it.
class TileSourceNdviImpl : public TileSourceWebServiceBase {
 public:
  explicit TileSourceNdviImpl(std::string mapName, TileServer server = TileServer::webService());
  QUrl getUrl(TileCoordinate const& c) const override;
  int getImageType() const override;
};

// MODIS chlorophyll, monthly; the time index is the calendar month 1 to 12.
class TileSourceModisChlorophyllImpl : public TileSourceWebServiceBase {
 public:
  explicit TileSourceModisChlorophyllImpl(std::string mapName, TileServer server = TileServer::webService());
  QUrl getUrl(TileCoordinate const& c) const override;
  int getImageType() const override;
};

struct AzureMapsTileSet {
  std::string mapName;
  std::string tilesetId;
  int maxLevel = 0;

  static AzureMapsTileSet const road;    // "am-road", "microsoft.base.road", 22
  static AzureMapsTileSet const aerial;  // "am-arial", "microsoft.imagery", 19
};

// Azure Maps; the subscription key travels in the query.
class TileSourceAzureMapsImpl : public TileSourceServerBase {
 public:
  explicit TileSourceAzureMapsImpl(AzureMapsTileSet tileSet, TileServer server = TileServer::azureMaps());
  QUrl getUrl(TileCoordinate const& c) const override;
  void prepareRequest(QNetworkRequest* request) const override;
  int getImageType() const override;
  AzureMapsTileSet const& tileSet() const { return tileSet_; }

 private:
  AzureMapsTileSet tileSet_;
};
