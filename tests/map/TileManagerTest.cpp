/*
 * Checks tile_manager, which hands out one tile_image record per tile key and keeps that record's
 * address fixed while its picture changes. get_tile answers at once with the default placeholder.
 * It then fills the record from a fresh cache file, or from a download that is written to the
 * cache before tile_is_ready is emitted. The tests run against a local HTTP server and a temporary
 * cache, and they follow each tile's state and attempt count through find_tile.
 */
#include "map/TileSources.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "TileTestSupport.h"

using namespace tiletest;

namespace {

// A source of grey-and-alpha tiles (no service of the program uses this kind).
class GrayAlphaSource : public TileSourceServerBase {
 public:
  // Serves tiles under /ga/level/x/y.png and asks for 8-bit grey-and-alpha decoding.
  // prepareRequest adds nothing, so its requests carry no key.
  explicit GrayAlphaSource(TileServer server) : TileSourceServerBase("ga", std::move(server), false) {}
  QUrl getUrl(TileCoordinate const& c) const override {
    return QUrl(server_.base + QString("/ga/%1/%2/%3.png").arg(c.level).arg(c.x).arg(c.y));
  }
  void prepareRequest(QNetworkRequest*) const override {}
  int getImageType() const override { return ImageGrayAlpha8; }
};

class TileManagerTest : public ::testing::Test {
 protected:
  // With no proxy set, requests go straight to the local server.
  TileManagerTest() { nam.setProxy(QNetworkProxy::NoProxy); }

  TileServer local(QString key = "secret-key-0123") const { return TileServer{server.base(), std::move(key)}; }

  // Waits until no download is in flight.
  bool settle() {
    // Returns false if downloads are still running after 20 seconds.
    return QTest::qWaitFor([&] { return manager->active_downloads() == 0; }, 20000);
  }
  // Returns a shared empty tile when the key is unknown, so a failed EXPECT_NE is reported without
  // the test dereferencing null.
  tile const& stateOf(std::string const& key) {
    tile const* t = manager->find_tile(key);
    EXPECT_NE(t, nullptr) << key;
    static tile none;
    return t ? *t : none;
  }
  // Samples the pixel at (10, 10); the image must hold a pixmap.
  static QRgb pixel(tile_image const* image) { return image->pixmap->toImage().pixel(10, 10); }

  TileServerStandIn server;
  QNetworkAccessManager nam;
  QTemporaryDir dir;
  tile_cache cache{QDir(dir.path() + "/tiles")};
  // Declared after nam and cache, which the manager is given by reference, so it is destroyed
  // before them. Holding it in a unique_ptr lets tests destroy it early.
  std::unique_ptr<tile_manager> manager = std::make_unique<tile_manager>(nam, cache);
};

TEST_F(TileManagerTest, DownloadsOnceCachesAndServesFromMemory) {
  TileSourceOSMImpl osm("osm-xx", local());
  server.requireHeader("X-OSM-API-KEY", "secret-key-0123");
  server.answer("/hot/2/3/0.png", rgbPng(QColor(10, 200, 30)));
  QSignalSpy ready(manager.get(), &tile_manager::tile_is_ready);

  // The arguments are x, y, level and time index: the key reads map_x_y_level, and the URL reads
  // level/x/y. Kind 1 carries a 256 x 256 pixmap, here still the placeholder.
  tile_image const* image = manager->get_tile(osm, 3, 0, 2, 0);
  EXPECT_EQ(image->kind, 1);
  EXPECT_EQ(image->pixmap->size(), QSize(256, 256));
  EXPECT_EQ(image->pixmap->toImage(), manager->get_default_pixmap().toImage());
  EXPECT_EQ(stateOf("osm-xx_3_0_2").state, tile::Downloading);
  // A second request while the tile is downloading returns the same record and starts no new
  // download.
  EXPECT_EQ(manager->get_tile(osm, 3, 0, 2, 0), image);  // nothing new is started
  EXPECT_EQ(manager->active_downloads(), 1);

  // The cache file is written before the signal goes out.
  bool fileBeforeSignal = false;
  // This lambda runs during the emission itself, so it sees the cache exactly as it stood when the
  // signal went out.
  QObject::connect(manager.get(), &tile_manager::tile_is_ready, [&] {
    fileBeforeSignal = cache.existsAndNotOutdated("osm-xx", "osm-xx_3_0_2");
  });
  ASSERT_TRUE(ready.wait(20000));
  EXPECT_TRUE(fileBeforeSignal);
  EXPECT_EQ(server.requestsFor("/hot/2/3/0.png"), 1);
  EXPECT_EQ(stateOf("osm-xx_3_0_2").state, tile::Ready);
  EXPECT_EQ(cache.get("osm-xx", "osm-xx_3_0_2"), rgbPng(QColor(10, 200, 30)));

  // Ready tiles come from memory: the disk is not read again.
  QFile::remove(cache.tileFilePath("osm-xx", "osm-xx_3_0_2"));
  EXPECT_EQ(manager->get_tile(osm, 3, 0, 2, 0), image);
  EXPECT_EQ(image->kind, 1);
  EXPECT_EQ(pixel(image), qRgb(10, 200, 30));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(ready.count(), 1);
}

TEST_F(TileManagerTest, FreshCacheFileIsUsedWithoutRequestOrSignal) {
  TileSourceBmngImpl bmng("bmng-xx", local());
  ASSERT_TRUE(cache.put("bmng-xx", "bmng-xx_1_1_1", rgbPng(Qt::blue)));
  QSignalSpy ready(manager.get(), &tile_manager::tile_is_ready);
  // A fresh cache file is decoded inside get_tile, so the tile is already Ready when the call
  // returns.
  tile_image const* image = manager->get_tile(bmng, 1, 1, 1, 0);
  EXPECT_EQ(stateOf("bmng-xx_1_1_1").state, tile::Ready);
  EXPECT_EQ(pixel(image), qRgb(0, 0, 255));
  // Processing events would deliver a queued signal; none may come for a tile read from disk.
  QCoreApplication::processEvents();
  EXPECT_EQ(ready.count(), 0);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(manager->active_downloads(), 0);
}

TEST_F(TileManagerTest, OutdatedCacheFileIsFetchedAgain) {
  TileSourceBmngImpl bmng("bmng-xx", local());
  ASSERT_TRUE(cache.put("bmng-xx", "bmng-xx_0_0_1", rgbPng(Qt::blue)));
  {
    QFile f(cache.tileFilePath("bmng-xx", "bmng-xx_0_0_1"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // At 31 days old the file is past the cache's age limit, so get_tile must download the tile
    // again.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-31), QFileDevice::FileModificationTime));
  }
  server.answer("/products/pendrova/prod/service/rest/maps/bmng/tiles/1/0/1.png", rgbPng(Qt::red));
  QSignalSpy ready(manager.get(), &tile_manager::tile_is_ready);
  tile_image const* image = manager->get_tile(bmng, 0, 0, 1, 0);
  // The old file is not shown meanwhile.
  EXPECT_EQ(image->pixmap->toImage(), manager->get_default_pixmap().toImage());
  ASSERT_TRUE(ready.wait(20000));
  EXPECT_EQ(pixel(image), qRgb(255, 0, 0));
  EXPECT_TRUE(cache.existsAndNotOutdated("bmng-xx", "bmng-xx_0_0_1"));
  EXPECT_EQ(server.requests().size(), 1u);
  // This source's key travels in an api-key header.
  EXPECT_EQ(server.requests()[0].headers.value("api-key"), "secret-key-0123");
}

TEST_F(TileManagerTest, GreyscaleTilesBecomeGrids) {
  TileSourceModisChlorophyllImpl chl("modis-chlorophyll", local());
  GrayAlphaSource ga(local());
  server.answer("/products/pendrova/prod/service/rest/maps/modis-monthly-4km-chlor_a/tiles/7/2/1/1.png",
                gray16Png());
  server.answer("/ga/0/0/0.png", grayAlpha8Png());
  QSignalSpy ready(manager.get(), &tile_manager::tile_is_ready);
  tile_image const* g16 = manager->get_tile(chl, 1, 2, 2, 7);
  tile_image const* g8 = manager->get_tile(ga, 0, 0, 0, 0);
  // Both downloads run at the same time, and settle waits for both to end.
  ASSERT_TRUE(settle());
  EXPECT_EQ(ready.count(), 2);

  // Kind 2 carries only a 16-bit grid, with no pixmap and no 8-bit grid. Its samples must equal
  // the generated values at the corners and at inner points.
  ASSERT_EQ(g16->kind, 2);
  EXPECT_FALSE(g16->pixmap);
  EXPECT_FALSE(g16->grid8);
  ASSERT_TRUE(g16->grid16);
  EXPECT_EQ(g16->grid16->width(), 256);
  EXPECT_EQ(g16->grid16->height(), 256);
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {255, 3}, {17, 200}, {255, 255}})
    EXPECT_EQ(g16->grid16->get(x, y), gray16Value(x, y)) << x << "," << y;

  // Kind 3 carries only an 8-bit grid.
  ASSERT_EQ(g8->kind, 3);
  EXPECT_FALSE(g8->pixmap);
  ASSERT_TRUE(g8->grid8);
  EXPECT_EQ(g8->grid8->get(5, 0), 5);  // the alpha sample, not the grey one
  EXPECT_EQ(g8->grid8->get(3, 100), (3 + 200) & 0xff);
}

TEST_F(TileManagerTest, PngLoaderRejectsWrongKindsAndBrokenBodies) {
  const QByteArray g16 = gray16Png();
  struct Case {
    char const* what;
    QByteArray body;
  };
  const Case for16[] = {
      {"8-bit grey", gray8Png()},
      {"grey and alpha", grayAlpha8Png()},
      {"rgb", rgbPng(Qt::red)},
      {"128 pixels", gray16Png(128)},
      {"truncated", g16.left(g16.size() / 2)},
      {"header only", g16.left(40)},
      {"empty", QByteArray()},
      {"text", "<html>not found</html>"},
  };
  // Other kinds of PNG, wrong widths, cut-off bodies and non-PNG text all raise std::logic_error
  // rather than return a partial grid.
  for (Case const& c : for16) EXPECT_THROW(PngLoader::load16BitGrayscale(c.body), std::logic_error) << c.what;
  EXPECT_THROW(PngLoader::load8BitGrayscale(gray16Png()), std::logic_error);
  EXPECT_THROW(PngLoader::load8BitGrayscale(grayAlpha8Png().left(300)), std::logic_error);
  // The message for an 8-bit body given to the 16-bit loader is checked exactly.
  try {
    PngLoader::load16BitGrayscale(gray8Png());
  } catch (std::logic_error const& e) {
    EXPECT_STREQ(e.what(), "png read failed");
  }
}

// Each bad answer leaves the tile failed with its placeholder, caches nothing, signals
// nothing, and is tried again on later requests up to four downloads in all.
TEST_F(TileManagerTest, BadAnswersFailAndAreRetriedUpToFourTimes) {
  const QByteArray g16 = gray16Png();
  struct Case {
    char const* what;
    bool grey;  // a 16-bit greyscale source, or an ordinary picture source
    TileServerStandIn::Answer answer;
  };
  const Case cases[] = {
      {"404", false, {404, "no such tile", 0}},
      {"500", false, {500, "", 0}},
      {"200 text", false, {200, "<html>maintenance</html>", 0}},
      {"200 empty", false, {200, "", 0}},
      {"truncated picture", false, {200, rgbPng(Qt::green).left(100), 0}},
      {"truncated grey", true, {200, g16.left(g16.size() - 200), 0}},
      {"8-bit for 16-bit", true, {200, gray8Png(), 0}},
      {"picture for grey", true, {200, rgbPng(Qt::green), 0}},
      {"picture not of a tile's size", false, {200, rgbPng(Qt::green, 300), 0}},
  };
  // Each case uses its own level, so its key, URL and attempt count all start fresh.
  int level = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ++level;
    TileSourceOSMImpl pictures("osm-xx", local());
    TileSourceModisChlorophyllImpl greys("modis-chlorophyll", local());
    // The cast gives both branches of the conditional one type: a reference to the base class.
    TileSource const& source = c.grey ? static_cast<TileSource const&>(greys) : pictures;
    const TileCoordinate at{0, 0, level, 1};
    const QString path = source.getUrl(at).path();
    server.answer(path, c.answer);
    QSignalSpy ready(manager.get(), &tile_manager::tile_is_ready);

    tile_image const* image = nullptr;
    // Six asks are made. The first four each download once and fail, while asks five and six start
    // nothing, so attempts stay at 4 and the server sees 4 requests.
    for (int ask = 1; ask <= 6; ++ask) {
      image = manager->get_tile(source, at.x, at.y, at.level, at.timeIndex);
      ASSERT_TRUE(settle());
      tile const& t = stateOf(source.getKey(at));
      EXPECT_EQ(t.state, tile::Failed) << ask;
      EXPECT_EQ(t.attempts, std::min(ask, 4)) << ask;
    }
    EXPECT_EQ(server.requestsFor(path), 4);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_FALSE(cache.exists0(source.getMapName(), source.getKey(at)));
    // A failed tile keeps showing the placeholder pixmap.
    EXPECT_EQ(image->kind, 1);
    EXPECT_EQ(image->pixmap->toImage(), manager->get_default_pixmap().toImage());
  }
}

TEST_F(TileManagerTest, FailedTileRecoversOnALaterAttempt) {
  TileSourceOSMImpl osm("osm-xx", local());
  server.answer("/hot/1/0/0.png", TileServerStandIn::Answer{500, "", 0});
  // After a failed attempt, another get_tile starts a new download. Here it is answered with a
  // picture, which leaves attempts at 2.
  manager->get_tile(osm, 0, 0, 1, 0);
  ASSERT_TRUE(settle());
  EXPECT_EQ(stateOf("osm-xx_0_0_1").state, tile::Failed);
  server.answer("/hot/1/0/0.png", rgbPng(Qt::yellow));
  QSignalSpy ready(manager.get(), &tile_manager::tile_is_ready);
  tile_image const* image = manager->get_tile(osm, 0, 0, 1, 0);
  ASSERT_TRUE(ready.wait(20000));
  EXPECT_EQ(stateOf("osm-xx_0_0_1").attempts, 2);
  EXPECT_EQ(pixel(image), qRgb(255, 255, 0));
}

TEST_F(TileManagerTest, CachedFileThatDoesNotDecodeIsFetchedAgain) {
  TileSourceNdviImpl ndvi("ndvi-xx", local());
  const QByteArray g16 = gray16Png();
  // Half a PNG does not decode, so this cache file counts as unusable.
  ASSERT_TRUE(cache.put("ndvi-xx", "ndvi-xx_0_0_0_0", g16.left(g16.size() / 2)));
  server.answer("/products/pendrova/prod/service-extra/mtile", g16);
  QSignalSpy ready(manager.get(), &tile_manager::tile_is_ready);
  tile_image const* image = manager->get_tile(ndvi, 0, 0, 0, 0);
  // Until the download lands, the record shows the placeholder. It then turns into a 16-bit grid,
  // and the cached body is replaced.
  EXPECT_EQ(image->kind, 1);
  ASSERT_TRUE(ready.wait(20000));
  EXPECT_EQ(image->kind, 2);
  EXPECT_EQ(cache.get("ndvi-xx", "ndvi-xx_0_0_0_0"), g16);
  ASSERT_EQ(server.requests().size(), 1u);
  // This source sends its coordinates and product as query parameters on one fixed path.
  EXPECT_EQ(server.requests()[0].url.query(), "x=0&y=0&level=0&date=2007.01.01&product=MOD13A3.006");
}

// A cached picture larger than a tile is not decoded (a 12000 x 12000 PNG of a few hundred
// kilobytes took 2 GB at start-up): it counts as a tile that does not decode, and is fetched again.
TEST_F(TileManagerTest, CachedPictureOfTheWrongSizeIsNotDecodedAndIsFetchedAgain) {
  TileSourceOSMImpl osm("osm-xx", local());
  // 1024 pixels on a side is not a tile's size, so this file is treated like a broken one.
  ASSERT_TRUE(cache.put("osm-xx", "osm-xx_0_0_1", rgbPng(Qt::red, 1024)));
  server.answer("/hot/1/0/0.png", rgbPng(Qt::yellow));
  QSignalSpy ready(manager.get(), &tile_manager::tile_is_ready);
  tile_image const* image = manager->get_tile(osm, 0, 0, 1, 0);
  EXPECT_EQ(image->pixmap->toImage(), manager->get_default_pixmap().toImage());
  ASSERT_TRUE(ready.wait(20000));
  EXPECT_EQ(pixel(image), qRgb(255, 255, 0));
  EXPECT_EQ(cache.get("osm-xx", "osm-xx_0_0_1"), rgbPng(Qt::yellow));
}

TEST_F(TileManagerTest, SourceThatCannotNameTheAddressFailsWithoutRequest) {
  TileSourceNdviImpl ndvi("ndvi-xx", local());
  tile_image const* image = nullptr;
  // Time index 500 leaves this source without an address. get_tile neither throws nor sends a
  // request; it marks the tile Failed and returns the placeholder.
  EXPECT_NO_THROW(image = manager->get_tile(ndvi, 0, 0, 0, 500));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->kind, 1);
  EXPECT_EQ(stateOf("ndvi-xx_0_0_0_500").state, tile::Failed);
  // Asking again starts nothing either.
  manager->get_tile(ndvi, 0, 0, 0, 500);
  QCoreApplication::processEvents();
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(manager->active_downloads(), 0);
}

TEST_F(TileManagerTest, SourcesDifferingInMapNameShareNoTile) {
  TileSourceAzureMapsImpl road(AzureMapsTileSet::road, local());
  TileSourceAzureMapsImpl aerial(AzureMapsTileSet::aerial, local());
  // Here the key travels as a query parameter, and the server checks it.
  server.requireQueryKey("subscription-key", "secret-key-0123");
  server.answer("/map/tile", rgbPng(Qt::cyan));
  // Same coordinates with different map names give separate records, separate requests and
  // separate cache folders.
  tile_image const* a = manager->get_tile(road, 1, 2, 3, 0);
  tile_image const* b = manager->get_tile(aerial, 1, 2, 3, 0);
  EXPECT_NE(a, b);
  ASSERT_TRUE(settle());
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(pixel(a), qRgb(0, 255, 255));  // the key in the query was accepted
  EXPECT_TRUE(cache.exists0("am-road", "am-road_1_2_3"));
  EXPECT_TRUE(cache.exists0("am-arial", "am-arial_1_2_3"));
}

TEST_F(TileManagerTest, NoKeyReachesTheLog) {
  const QString key = "Zq8KEYWmZr3+Lk/Ve2";
  TileSourceAzureMapsImpl road(AzureMapsTileSet::road, local(key));
  TileSourceOSMImpl osm("osm-xx", local(key));
  TileSourceBmngFullImpl full("bmngfull-xx", local(key));
  // LogCapture collects log output for the rest of the test.
  LogCapture log;
  manager->get_tile(road, 0, 0, 0, 0);  // 404: the error text quotes the address
  manager->get_tile(osm, 0, 0, 0, 0);
  manager->get_tile(full, 0, 0, 0, 3);
  ASSERT_TRUE(settle());
  // Destroying the manager first lets any messages it writes during teardown be captured too.
  manager.reset();
  EXPECT_TRUE(log.all().contains("tile_download_finished: error in ")) << log.all().toStdString();
  // The logged address keeps the path and the zoom, but it must not contain the key.
  EXPECT_TRUE(log.all().contains("url:" + server.base() + "/map/tile?zoom=0")) << log.all().toStdString();
  // The key must be absent in raw form, in percent-encoded form, and even as its first six
  // characters.
  for (QString const& form : {key, QString::fromLatin1(QUrl::toPercentEncoding(key)), QString("Zq8KEY")})
    EXPECT_FALSE(log.all().contains(form)) << log.all().toStdString();
}

TEST_F(TileManagerTest, DecodedTilesInMemoryAreBounded) {
  TileSourceOSMImpl osm("osm-xx", local());
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  for (int x = 0; x < 3; ++x) ASSERT_TRUE(cache.put("osm-xx", "osm-xx_" + std::to_string(x) + "_0_2", rgbPng(colours[x])));
  // Trace: tiles 0, 1, then 0 again leave tile 1 as the least recently used, and adding tile 2
  // exceeds the bound of 2.
  manager->set_max_decoded_tiles(2);
  tile_image const* t0 = manager->get_tile(osm, 0, 0, 2, 0);
  tile_image const* t1 = manager->get_tile(osm, 1, 0, 2, 0);
  manager->get_tile(osm, 0, 0, 2, 0);  // 0 is now more recent than 1
  tile_image const* t2 = manager->get_tile(osm, 2, 0, 2, 0);
  // Nothing is dropped while a layer may still paint with the records it got.
  EXPECT_EQ(manager->decoded_tiles(), 3u);
  EXPECT_EQ(pixel(t1), qRgb(0, 255, 0));
  // Trimming happens only once events run. Record 1 is then dropped back to state New with the
  // placeholder, while 0 and 2 keep their pixels.
  QCoreApplication::processEvents();
  EXPECT_EQ(manager->decoded_tiles(), 2u);
  EXPECT_EQ(pixel(t0), qRgb(255, 0, 0));
  EXPECT_EQ(pixel(t2), qRgb(0, 0, 255));
  EXPECT_EQ(t1->pixmap->toImage(), manager->get_default_pixmap().toImage());
  EXPECT_EQ(stateOf("osm-xx_1_0_2").state, tile::New);
  // Asked again, it is read back from the disk into the same record.
  EXPECT_EQ(manager->get_tile(osm, 1, 0, 2, 0), t1);
  EXPECT_EQ(pixel(t1), qRgb(0, 255, 0));
  // The reload comes from disk, never from the network.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(TileManagerTest, RepliesInFlightAreAbortedOnDestruction) {
  TileSourceOSMImpl osm("osm-xx", local());
  // Answers delayed by 60 seconds keep both requests open.
  server.answer("/hot/3/1/1.png", TileServerStandIn::Answer{200, rgbPng(Qt::red), 60000});
  server.answer("/hot/3/2/1.png", TileServerStandIn::Answer{200, rgbPng(Qt::red), 60000});
  manager->get_tile(osm, 1, 1, 3, 0);
  manager->get_tile(osm, 2, 1, 3, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, 20000));
  EXPECT_EQ(manager->active_downloads(), 2);
  // Destroying the manager aborts both replies; abandoned() counts the connections the client
  // closed before any answer arrived.
  manager.reset();
  // The connections are closed without waiting for the answer; nothing calls back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.abandoned() == 2; }, 20000));
  QCoreApplication::processEvents();
  // No late answer may write to the cache.
  EXPECT_FALSE(cache.exists0("osm-xx", "osm-xx_1_1_3"));
}

TEST_F(TileManagerTest, ManagerOutlivingItsNetworkAccessManagerDoesNotCrash) {
  TileSourceOSMImpl osm("osm-xx", local());
  auto ownNam = std::make_unique<QNetworkAccessManager>();
  ownNam->setProxy(QNetworkProxy::NoProxy);
  server.answer("/hot/3/1/1.png", TileServerStandIn::Answer{200, rgbPng(Qt::red), 60000});
  auto m = std::make_unique<tile_manager>(*ownNam, cache);
  m->get_tile(osm, 1, 1, 3, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 20000));
  // The network access manager is destroyed first, while a reply is still pending. The test passes
  // if destroying the manager afterwards does not crash.
  ownNam.reset();
  m.reset();
  SUCCEED();
}

// The disk cache is filled by someone else (the offline download) while the tile's own
// download is still running: the tile turns ready at the next request, and a failing
// reply afterwards does not take its picture away.
TEST_F(TileManagerTest, TileReadyFromCacheWhileDownloadingStaysReadyOnError) {
  TileSourceOSMImpl osm("osm-xx", local());
  // The 500 answer is delayed by 200 ms, which leaves time to fill the cache while the tile is
  // Downloading.
  server.answer("/hot/1/1/1.png", TileServerStandIn::Answer{500, "", 200});
  tile_image const* image = manager->get_tile(osm, 1, 1, 1, 0);
  EXPECT_EQ(stateOf("osm-xx_1_1_1").state, tile::Downloading);
  ASSERT_TRUE(cache.put("osm-xx", "osm-xx_1_1_1", rgbPng(Qt::magenta)));
  // The next get_tile finds the fresh file and turns the tile Ready before the reply arrives.
  manager->get_tile(osm, 1, 1, 1, 0);
  EXPECT_EQ(stateOf("osm-xx_1_1_1").state, tile::Ready);
  ASSERT_TRUE(settle());
  // The late error leaves the tile Ready with the cached picture, and no second request is made.
  EXPECT_EQ(stateOf("osm-xx_1_1_1").state, tile::Ready);
  EXPECT_EQ(pixel(image), qRgb(255, 0, 255));
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
