#include "map/TileSources.h"
#include "map/tile_batch_downloader.h"
#include "map/tile_cache.h"
#include "map/tile_pyramid.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "TileTestSupport.h"

using namespace tiletest;

namespace {

std::vector<std::tuple<int, int, int>> triples(std::vector<TileCoordinate> const& tiles) {
  std::vector<std::tuple<int, int, int>> out;
  for (auto const& t : tiles) out.emplace_back(t.level, t.x, t.y);
  return out;
}

tile_pyramid_calculator pyramid(int64_t x1, int64_t x2, int64_t y1, int64_t y2, int start, int end) {
  return tile_pyramid_calculator{x1, x2, y1, y2, start, end};
}

// A small window at level 3 (columns 2..3, rows 5..6) and its children down to level 5:
// every level covers exactly the area of the one above it, so levels 4 and 5 hold 4 and
// 16 times as many tiles, with no gaps.
TEST(TilePyramidTest, ThreeLevelsOfASmallWindowCoverTheSameArea) {
  auto p = pyramid(2, 3, 5, 6, 3, 5);
  p.lazy_calc_tiles();
  ASSERT_EQ(p.tiles.size(), 4u + 16u + 64u);
  EXPECT_EQ(p.count_tiles(), int64_t(p.tiles.size()));
  for (int level = 3; level <= 5; ++level) {
    const int f = 1 << (level - 3);
    std::set<std::pair<int, int>> got;
    for (auto const& t : p.tiles)
      if (t.level == level) got.insert({t.x, t.y});
    std::set<std::pair<int, int>> want;
    for (int x = 2 * f; x < 4 * f; ++x)
      for (int y = 5 * f; y < 7 * f; ++y) want.insert({x, y});
    EXPECT_EQ(got, want) << "level " << level;
  }
  // Ordered by level, then column, then row.
  auto const t = triples(p.tiles);
  EXPECT_EQ(t[0], std::make_tuple(3, 2, 5));
  EXPECT_EQ(t[1], std::make_tuple(3, 2, 6));
  EXPECT_EQ(t[4], std::make_tuple(4, 4, 10));
  EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
  // A second call leaves the list unchanged.
  p.x1 = 0;
  p.lazy_calc_tiles();
  EXPECT_EQ(triples(p.tiles), t);
}

// The estimate is the list's length in every case, also where the rectangle leaves the
// world: rows outside are dropped, columns wrap around (at most the whole world).
TEST(TilePyramidTest, CountEqualsTheList) {
  struct Case {
    tile_pyramid_calculator p;
    int64_t expected;
  };
  const Case cases[] = {
      {pyramid(2, 3, -1, 7, 3, 3), 16},            // rows clamped to 0..7
      {pyramid(7, 8, 0, 0, 3, 4), 2 + 4 * 2},      // column 8 wraps to 0
      {pyramid(0, 0, 0, 0, 0, 4), 1 + 4 + 16 + 64 + 256},
      {pyramid(-3, 5, 0, 1, 1, 2), 4 + 16},        // wider than the world: all columns once
      {pyramid(0, 1, 0, 1, 2, 1), 0},              // end above start
  };
  for (auto const& c : cases) {
    c.p.lazy_calc_tiles();
    EXPECT_EQ(c.p.count_tiles(), c.expected);
    EXPECT_EQ(int64_t(c.p.tiles.size()), c.expected);
    std::set<std::tuple<int, int, int>> unique;
    for (auto const& t : c.p.tiles) {
      const int n = 1 << t.level;
      EXPECT_TRUE(t.x >= 0 && t.x < n && t.y >= 0 && t.y < n);
      unique.insert({t.level, t.x, t.y});
    }
    EXPECT_EQ(unique.size(), c.p.tiles.size());
  }
}

class TileBatchDownloadTest : public ::testing::Test {
 protected:
  TileBatchDownloadTest() {
    nam.setProxy(QNetworkProxy::NoProxy);
    server.requireHeader("X-OSM-API-KEY", "osm-key-42");
  }
  static QString path(TileCoordinate const& c) { return QString("/hot/%1/%2/%3.png").arg(c.level).arg(c.x).arg(c.y); }
  void serveAll(std::vector<TileCoordinate> const& tiles) {
    for (auto const& c : tiles) server.answer(path(c), rgbPng(QColor(c.x * 40, c.y * 40, 90)));
  }
  tile_batch_downloader* make() {
    auto* d = new tile_batch_downloader(nam, cache, &source);
    d->set_timeout_ms(2000);
    return d;
  }

  TileServerStandIn server;
  QNetworkAccessManager nam;
  QTemporaryDir dir;
  tile_cache cache{QDir(dir.path() + "/tiles")};
  TileSourceOSMImpl source{"osm", TileServer{server.base(), "osm-key-42"}};
};

// Every tile of the pyramid arrives in the cache; every request carried the source's
// access header; the downloader releases itself after finished().
TEST_F(TileBatchDownloadTest, DownloadsThePyramidWithTheAccessHeader) {
  auto p = pyramid(1, 1, 0, 1, 1, 3);
  p.lazy_calc_tiles();
  serveAll(p.tiles);
  const TileCoordinate cached = p.tiles.front();
  ASSERT_TRUE(cache.put("osm", source.getKey(cached), rgbPng(Qt::red)));

  QPointer<tile_batch_downloader> d = make();
  QSignalSpy finished(d.data(), &tile_batch_downloader::finished);
  QSignalSpy maximum(d.data(), &tile_batch_downloader::progress_maximum_changed);
  QSignalSpy value(d.data(), &tile_batch_downloader::progress_value_changed);
  QSignalSpy label(d.data(), &tile_batch_downloader::progress_label_changed);
  d->batch_download(p.tiles);
  ASSERT_TRUE(d->has_work());
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(maximum.at(0).at(0).toInt(), int(p.tiles.size()) - 1);
  EXPECT_EQ(value.last().at(0).toInt(), int(p.tiles.size()) - 1);
  EXPECT_TRUE(label.last().at(0).toString().startsWith("100.00% downloaded ("));
  EXPECT_EQ(d->failed().size(), 0u);
  EXPECT_EQ(server.requests().size(), p.tiles.size() - 1);
  for (auto const& r : server.requests()) EXPECT_EQ(r.headers.value("x-osm-api-key"), "osm-key-42") << r.url.path().toStdString();
  EXPECT_EQ(server.requestsFor(path(cached)), 0);
  for (auto const& c : p.tiles) EXPECT_TRUE(cache.existsAndNotOutdated("osm", source.getKey(c)));
  QTest::qWaitFor([&] { return d.isNull(); }, 5000);
  EXPECT_TRUE(d.isNull());
}

// Everything cached: no request, maximum 0 and finished() from within batch_download.
TEST_F(TileBatchDownloadTest, AllCachedFinishesAtOnce) {
  const std::vector<TileCoordinate> tiles{{0, 0, 1, 0}, {1, 0, 1, 0}};
  for (auto const& c : tiles) ASSERT_TRUE(cache.put("osm", source.getKey(c), "x"));
  QPointer<tile_batch_downloader> d = make();
  QSignalSpy finished(d.data(), &tile_batch_downloader::finished);
  QSignalSpy maximum(d.data(), &tile_batch_downloader::progress_maximum_changed);
  d->batch_download(tiles);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(maximum.at(0).at(0).toInt(), 0);
  EXPECT_FALSE(d->has_work());
  EXPECT_TRUE(server.requests().empty());
  QTest::qWaitFor([&] { return d.isNull(); }, 5000);
}

// A tile that always fails (server error, or no answer within the time-out) is requested
// MAX_ATTEMPTS times, after the others, then given up and reported; the batch finishes.
TEST_F(TileBatchDownloadTest, AlwaysFailingTileGivesUpAfterTheBound) {
  const std::vector<TileCoordinate> tiles{{0, 0, 1, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}};
  serveAll(tiles);
  server.answer(path(tiles[1]), TileServerStandIn::Answer{500, "broken", 0});
  server.answer(path(tiles[2]), TileServerStandIn::Answer{200, rgbPng(Qt::blue), 60000});
  QPointer<tile_batch_downloader> d = make();
  d->set_timeout_ms(150);
  QSignalSpy finished(d.data(), &tile_batch_downloader::finished);
  d->batch_download(tiles);
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(server.requestsFor(path(tiles[0])), 1);
  EXPECT_EQ(server.requestsFor(path(tiles[1])), tile_batch_downloader::MAX_ATTEMPTS);
  EXPECT_EQ(server.requestsFor(path(tiles[2])), tile_batch_downloader::MAX_ATTEMPTS);
  ASSERT_EQ(d->failed().size(), 2u);
  EXPECT_EQ(d->downloaded().size(), 1u);
  EXPECT_TRUE(cache.existsAndNotOutdated("osm", source.getKey(tiles[0])));
  EXPECT_FALSE(cache.exists0("osm", source.getKey(tiles[1])));
  // Retried tiles come after all others: the first request of each is among the first three.
  EXPECT_EQ(server.requests()[0].url.path(), path(tiles[2]));
}

// A captive portal answers 200 with its HTML page: that is no tile. It is not cached, counts
// as a failed attempt and is reported, as the tile manager does for the tiles it shows.
TEST_F(TileBatchDownloadTest, AnAnswerThatIsNoImageIsNotStored) {
  const std::vector<TileCoordinate> tiles{{0, 0, 1, 0}, {1, 0, 1, 0}};
  serveAll(tiles);
  server.answer(path(tiles[1]), TileServerStandIn::Answer{200, "<html><body>Please log in</body></html>", 0});
  QPointer<tile_batch_downloader> d = make();
  QSignalSpy finished(d.data(), &tile_batch_downloader::finished);
  d->batch_download(tiles);
  ASSERT_TRUE(finished.wait(20000));
  EXPECT_EQ(server.requestsFor(path(tiles[1])), tile_batch_downloader::MAX_ATTEMPTS);
  EXPECT_EQ(d->failed().size(), 1u);
  EXPECT_EQ(d->downloaded().size(), 1u);
  EXPECT_FALSE(cache.exists0("osm", source.getKey(tiles[1])));
  EXPECT_TRUE(cache.existsAndNotOutdated("osm", source.getKey(tiles[0])));
}

// Cancel mid-run: the request in flight is aborted at once, nothing queued or waiting for
// a retry is requested afterwards, finished() follows, and the tiles stored so far stay.
TEST_F(TileBatchDownloadTest, CancelMidRunStopsEverything) {
  std::vector<TileCoordinate> tiles;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 4; ++y) tiles.push_back({x, y, 2, 0});
  serveAll(tiles);
  // Requested from the back: the last tile arrives, the one before fails (goes to retry),
  // the third from the back hangs.
  server.answer(path(tiles[14]), TileServerStandIn::Answer{503, "busy", 0});
  server.answer(path(tiles[13]), TileServerStandIn::Answer{200, rgbPng(Qt::blue), 60000});
  QPointer<tile_batch_downloader> d = make();
  d->set_timeout_ms(60000);
  QSignalSpy finished(d.data(), &tile_batch_downloader::finished);
  d->batch_download(tiles);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestsFor(path(tiles[13])) == 1; }, 20000));
  d->cancel();
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(d->cancelled());
  EXPECT_FALSE(d->has_work());
  EXPECT_EQ(d->downloaded().size(), 1u);
  EXPECT_TRUE(d->failed().empty());
  QTest::qWaitFor([&] { return d.isNull(); }, 5000);
  EXPECT_TRUE(d.isNull());
  // The hung connection was closed by the client; no further request came.
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.abandoned() == 1; }, 5000));
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_TRUE(cache.existsAndNotOutdated("osm", source.getKey(tiles[15])));
}

// The progress label: percentage of the tiles and megabytes, each with two decimals.
TEST_F(TileBatchDownloadTest, ProgressLabel) {
  std::vector<TileCoordinate> tiles;
  for (int x = 0; x < 4; ++x) tiles.push_back({x, 0, 2, 0});
  // 0.375 MiB each: a picture followed by padding (only pictures are stored).
  QByteArray body = rgbPng(Qt::green);
  body.append(QByteArray(393216 - body.size(), '\0'));
  for (auto const& c : tiles) server.answer(path(c), body);
  QPointer<tile_batch_downloader> d = make();
  QSignalSpy label(d.data(), &tile_batch_downloader::progress_label_changed);
  QSignalSpy finished(d.data(), &tile_batch_downloader::finished);
  d->batch_download(tiles);
  ASSERT_TRUE(finished.wait(20000));
  ASSERT_EQ(label.count(), 4);
  EXPECT_EQ(label.at(0).at(0).toString(), "25.00% downloaded (0.38 mb)");
  EXPECT_EQ(label.at(3).at(0).toString(), "100.00% downloaded (1.50 mb)");
}

}  // namespace
