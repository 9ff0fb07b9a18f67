#pragma once
// A settable current time and a tile manager over the loopback tile server, for the base
// layer tests.
#include "loading/StudyTimeControl.h"
#include "map/TileSources.h"
#include "map/layer.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"

#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "TileTestSupport.h"

namespace layertest {

class FixedTime : public IStudyTimeControl {
 public:
  bool setStartTimeAndEndTime(const time_range&) override { return false; }
  void initSettings() override {}
  void set_current_time(const TimeClient*, int64_t t) override { now = t; }
  int64_t get_current_time() const override { return now; }
  bool isMapFollowsEnabled() const override { return false; }
  bool isPlaybackEnabled() const override { return false; }
  int64_t now = 0;
};

inline int64_t utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// A 16-bit grey tile whose sample at (column c, row r) is f(c, r).
template <class F>
QByteArray gray16Tile(F f, int size = 256) {
  std::vector<unsigned> s(size_t(size * size));
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) s[size_t(c + r * size)] = f(c, r);
  return tiletest::png(size, size, PNG_COLOR_TYPE_GRAY, 16, s);
}

class BaseLayerTest : public ::testing::Test {
 protected:
  BaseLayerTest() { nam.setProxy(QNetworkProxy::NoProxy); }

  TileServer local() const { return TileServer{server.base(), ""}; }

  // Paints one tile of `l` into a fresh white 256 x 256 image.
  QImage paintTile(TiledLayer& l, int x, int y, int level) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    l.paintTile(painter, 0, 0, manager, x, y, level);
    return image;
  }
  // Waits until every download has finished.
  bool settle() { return QTest::qWaitFor([&] { return manager.active_downloads() == 0; }, 20000); }
  QImage placeholder() { return manager.get_default_pixmap().toImage().convertToFormat(QImage::Format_RGB32); }

  tiletest::TileServerStandIn server;
  QNetworkAccessManager nam;
  QTemporaryDir dir;
  tile_cache cache{QDir(dir.path() + "/tiles")};
  tile_manager manager{nam, cache};
  FixedTime time;
};

}  // namespace layertest
