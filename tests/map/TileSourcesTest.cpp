/*
 * Tests that each tile source derives its cache key, URL, request headers and image type from a
 * tile coordinate and a server, and that the API key goes either into a request header or, for
 * Azure Maps, into an encoded query item. The case table is rebuilt per server, so the same
 * sources are checked with a key and with an empty one. Other tests cover the Azure tile sets'
 * names and level limits, the NDVI monthly date table's index range, stripping keys from URLs, and
 * hosts and keys read from settings, whose tile-services group the last test clears before and
 * after.
 */
#include "app/settings.h"
#include "map/TileSources.h"
#include "map/tile_manager.h"

#include <QNetworkRequest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "TileTestSupport.h"

namespace {

// Every expected URL starts with this base, port included, and every expected key header or query
// value is this key.
const TileServer kServer{"https://tiles.example.org:8443", "key-123"};

struct SourceCase {
  char const* what;
  std::shared_ptr<TileSource> source;
  // Read as x, y, level and time index, as the expected keys and paths show: {5, 3, 3, 120} gives
  // x=5&y=3&level=3, and sources without time leave the fourth value out of their key.
  TileCoordinate c;
  char const* key;
  char const* pathAndQuery;
  char const* header;  // name of the key header, or null
  int imageType;
};

// Fresh sources are made on each call, so every test gets sources bound to the server it passes
// in.
std::vector<SourceCase> sourceCases(TileServer const& server) {
  return {
      {"osm", std::make_shared<TileSourceOSMImpl>("osm-xx", server), {3, 0, 2, 0}, "osm-xx_3_0_2", "/hot/2/3/0.png",
       "X-OSM-API-KEY", 1},
      {"bmng", std::make_shared<TileSourceBmngImpl>("bmng-xx", server), {3, 0, 2, 0}, "bmng-xx_3_0_2",
       "/products/pendrova/prod/service/rest/maps/bmng/tiles/2/3/3.png", "API-KEY", 1},
      {"bmng monthly", std::make_shared<TileSourceBmngFullImpl>("bmngfull-xx", server), {5, 1, 3, 3},
       "bmngfull-xx_5_1_3_3", "/products/pendrova/prod/service/rest/maps/bmngfull/tiles/3/3/5/6.png", "API-KEY", 1},
      {"ndvi", std::make_shared<TileSourceNdviImpl>("ndvi-xx", server), {5, 3, 3, 120}, "ndvi-xx_5_3_3_120",
       "/products/pendrova/prod/service-extra/mtile?x=5&y=3&level=3&date=2017.01.01&product=MOD13A3.006", "API-KEY",
       2},
      {"chlorophyll", std::make_shared<TileSourceModisChlorophyllImpl>("modis-chlorophyll", server), {0, 0, 1, 12},
       "modis-chlorophyll_0_0_1_12", "/products/pendrova/prod/service/rest/maps/modis-monthly-4km-chlor_a/tiles/12/1/0/1.png",
       "API-KEY", 2},
      {"azure", std::make_shared<TileSourceAzureMapsImpl>(AzureMapsTileSet::road, server), {1, 2, 3, 0},
       "am-road_1_2_3",
       "/map/tile?zoom=3&x=1&y=2&tilesetId=microsoft.base.road&api-version=2.0&subscription-key=key-123", nullptr, 1},
  };
}

TEST(TileSourcesTest, KeysAddressesHeadersAndImageTypes) {
  for (SourceCase const& c : sourceCases(kServer)) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.source->getKey(c.c), c.key);
    const QUrl url = c.source->getUrl(c.c);
    // FullyEncoded output is compared so that the exact query encoding, not only its decoded
    // meaning, must match.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded), QString("https://tiles.example.org:8443") + c.pathAndQuery);
    QNetworkRequest request(url);
    c.source->prepareRequest(&request);
    c.source->prepareRequest(nullptr);  // ignored
    if (c.header) {
      // Exactly one raw header is expected, so prepareRequest may add nothing besides the key
      // header.
      EXPECT_EQ(request.rawHeaderList(), QList<QByteArray>{c.header});
      EXPECT_EQ(request.rawHeader(c.header), QByteArray("key-123"));
    } else {
      // Azure Maps carries its key in the query, so its request must stay without headers.
      EXPECT_TRUE(request.rawHeaderList().isEmpty());
    }
    EXPECT_EQ(c.source->getImageType(), c.imageType);
  }
}

TEST(TileSourcesTest, WithoutKeyNoHeaderAndNoQueryItem) {
  // With an empty key no source may add a header, and Azure may not add an empty subscription-key
  // item.
  for (SourceCase const& c : sourceCases(TileServer{"https://h", ""})) {
    SCOPED_TRACE(c.what);
    QNetworkRequest request(c.source->getUrl(c.c));
    c.source->prepareRequest(&request);
    EXPECT_TRUE(request.rawHeaderList().isEmpty());
    EXPECT_FALSE(request.url().toString().contains("subscription-key"));
  }
}

TEST(TileSourcesTest, MapNamesAndKeysOfTheFixedSets) {
  TileSourceOSMImpl osm("osm-xx", kServer);
  TileSourceAzureMapsImpl road(AzureMapsTileSet::road, kServer);
  TileSourceAzureMapsImpl aerial(AzureMapsTileSet::aerial, kServer);
  EXPECT_EQ(road.getMapName(), "am-road");
  EXPECT_EQ(aerial.getMapName(), "am-arial");
  EXPECT_EQ(AzureMapsTileSet::road.maxLevel, 22);
  EXPECT_EQ(AzureMapsTileSet::aerial.maxLevel, 19);
  EXPECT_EQ(aerial.getUrl({0, 0, 0, 0}).query(), "zoom=0&x=0&y=0&tilesetId=microsoft.imagery&api-version=2.0&subscription-key=key-123");
  // Same coordinate: the keys differ only in the map name; sources without time ignore t.
  EXPECT_EQ(osm.getKey({1, 2, 3, 9}), "osm-xx_1_2_3");
  EXPECT_EQ(road.getKey({1, 2, 3, 9}), "am-road_1_2_3");
}

TEST(TileSourcesTest, NdviDatesFollowTheMonthlyTable) {
  TileSourceNdviImpl ndvi("ndvi-xx", kServer);
  // Reads the date query item that the NDVI source writes for time index t at the origin tile.
  auto date = [&](int t) { return QUrlQuery(ndvi.getUrl({0, 0, 0, t})).queryItemValue("date"); };
  EXPECT_EQ(date(0), "2007.01.01");
  EXPECT_EQ(date(1), "2007.02.01");
  // Index 170 is the last of the table's 171 entries, so 171 and -1 are out of range and throw.
  EXPECT_EQ(date(170), "2021.03.01");
  EXPECT_THROW(ndvi.getUrl({0, 0, 0, 171}), std::logic_error);
  EXPECT_THROW(ndvi.getUrl({0, 0, 0, -1}), std::logic_error);
  ASSERT_EQ(g_modis_MOD13A3_006.table.size(), 171u);
  EXPECT_EQ(g_modis_MOD13A3_006.table[170].index, 170);
  // indexOfTime maps a table entry's time back to its index.
  EXPECT_EQ(g_modis_MOD13A3_006.indexOfTime.at(g_modis_MOD13A3_006.table[42].time), 42);
}

TEST(TileSourcesTest, KeysAreEncodedInTheQuery) {
  TileSourceAzureMapsImpl road(AzureMapsTileSet::road, TileServer{"https://h", "a+b&c=d"});
  const QUrl url = road.getUrl({0, 0, 0, 0});
  // The '+', '&' and '=' of the key must be percent-encoded, or they would be read as a space or
  // split the key into further query items.
  EXPECT_TRUE(url.toString(QUrl::FullyEncoded).endsWith("&subscription-key=a%2Bb%26c%3Dd"))
      << url.toString(QUrl::FullyEncoded).toStdString();
  EXPECT_EQ(QUrlQuery(url).queryItemValue("subscription-key", QUrl::FullyDecoded), "a+b&c=d");
  EXPECT_FALSE(urlWithoutKeys(url).toString().contains("subscription-key"));
  // Only the key item is removed; the other items keep their order.
  EXPECT_EQ(urlWithoutKeys(url).query(), "zoom=0&x=0&y=0&tilesetId=microsoft.base.road&api-version=2.0");
}

TEST(TileSourcesTest, ServersComeFromSettingsWithRealHostsAndNoKeys) {
  {
    settings s;
    // With the group removed, TileServer falls back to its default hosts and empty keys.
    s.remove(settings::TILE_SERVICES_GROUP);
  }
  EXPECT_EQ(TileServer::osm().base, "https://tiles.pendrova.org");
  EXPECT_EQ(TileServer::webService().base, "https://www.pendrova.org");
  EXPECT_EQ(TileServer::azureMaps().base, "https://atlas.microsoft.com");
  EXPECT_TRUE(TileServer::osm().key.isEmpty());
  EXPECT_TRUE(TileServer::webService().key.isEmpty());
  EXPECT_TRUE(TileServer::azureMaps().key.isEmpty());
  {
    settings s;
    s.setTileOsmHost("127.0.0.1:8080");
    s.setTileOsmKey("k1");
    s.setTileWebServiceHost("maps.example.org");
    s.setTileWebServiceKey("k2");
    s.setTileAzureMapsHost("az.example.org");
    s.setTileAzureMapsKey("k3");
  }
  EXPECT_EQ(TileServer::osm().base, "https://127.0.0.1:8080");
  EXPECT_EQ(TileServer::osm().key, "k1");
  EXPECT_EQ(TileServer::webService().base, "https://maps.example.org");
  EXPECT_EQ(TileServer::webService().key, "k2");
  // Without a server argument the source reads the Azure Maps host and key from settings.
  TileSourceAzureMapsImpl fromSettings(AzureMapsTileSet::road);
  EXPECT_EQ(fromSettings.getUrl({0, 0, 0, 0}).host(), "az.example.org");
  EXPECT_EQ(fromSettings.server().key, "k3");
  // Clears the stored hosts and keys so later tests start from the defaults.
  settings().remove(settings::TILE_SERVICES_GROUP);
}

}  // namespace
