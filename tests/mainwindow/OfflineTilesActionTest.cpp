// "Download Current Map": the tiles under the visible map, from the current level down to
// the chosen one, go from a loopback tile server into the window's tile cache.
#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QNetworkProxy>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <set>

#include "../map/TileTestSupport.h"
#include "WindowFixture.h"
#include "app/AppState.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/TileSources.h"
#include "map/layer.h"
#include "map/map_widget.h"
#include "map/tile_cache.h"
#include "map/tile_pyramid.h"

namespace {

// A base layer of OpenStreetMap tiles from the stand-in server; it paints nothing.
class ServerBaseLayer : public TiledLayer {
 public:
  ServerBaseLayer(TileServer server, int maxLevel) : source_("osm", std::move(server)), maxLevel_(maxLevel) {}
  int getMaxLevel() const override { return maxLevel_; }
  TileSource const& getTileSource() const override { return source_; }
  void paintTile(QPainter&, int64_t, int64_t, tile_manager&, int, int, int) override {}

 private:
  TileSourceOSMImpl source_;
  int maxLevel_;
};

// Accepts the download dialog with the slider at `levels`, and runs the progress dialog
// for real.
class DownloadAsker : public RecordingAsker {
 public:
  using RecordingAsker::RecordingAsker;
  int levels = 1;
  int exec(QDialog& dialog) override {
    dialogs->push_back(QString::fromLatin1(dialog.metaObject()->className()));
    if (auto* slider = dialog.findChild<QSlider*>("horizontalSlider_end_level")) {
      // Set the levels, then press the dialog's own OK.
      QTimer::singleShot(0, &dialog, [&dialog, slider, this] {
        slider->setValue(levels);
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
        ASSERT_TRUE(ok && ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
      });
      QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(-1); });
    }
    return dialog.exec();
  }
};

class OfflineTilesActionTest : public WindowTest {
 protected:
  MainWindow& open(int level, int maxLevel) {
    nam.setProxy(QNetworkProxy::NoProxy);
    MainWindow& w = makeWindow();
    auto a = std::make_unique<DownloadAsker>(&messages, &dialogs, &urls);
    asker = a.get();
    w.setAsker(std::move(a));
    w.resize(900, 700);
    base = std::make_unique<ServerBaseLayer>(TileServer{tiles.base(), "osm-key-7"}, maxLevel);
    w.getMapWidget()->setBaseLayer(*base);
    w.getMapWidget()->center_to(level, 10.0, 50.0);
    return w;
  }
  static QString path(TileCoordinate const& c) { return QString("/hot/%1/%2/%3.png").arg(c.level).arg(c.x).arg(c.y); }
  // The pyramid the action should fetch: the visible window, `levels` levels deeper.
  std::vector<TileCoordinate> expected(MainWindow& w, int levels) {
    tiled_window tw = w.getMapWidget()->getTiledWindow();
    tile_pyramid_calculator p;
    const int64_t n = int64_t(1) << w.getMapWidget()->getLevel();
    p.x1 = ((tw.x1 % n) + n) % n;
    p.x2 = p.x1 + std::min(tw.x2 - tw.x1, n - 1);
    p.y1 = std::clamp<int64_t>(tw.y1, 0, n - 1);
    p.y2 = std::clamp<int64_t>(tw.y2, 0, n - 1);
    p.start_level = w.getMapWidget()->getLevel();
    p.end_level = p.start_level + levels;
    p.lazy_calc_tiles();
    return p.tiles;
  }

  tiletest::TileServerStandIn tiles;
  std::unique_ptr<ServerBaseLayer> base;
  DownloadAsker* asker = nullptr;
};

TEST_F(OfflineTilesActionTest, DownloadsTheVisiblePyramidIntoTheCache) {
  MainWindow& w = open(4, 8);
  tiles.requireHeader("X-OSM-API-KEY", "osm-key-7");
  const auto want = expected(w, 1);
  ASSERT_FALSE(want.empty());
  for (auto const& c : want) tiles.answer(path(c), tiletest::rgbPng(Qt::green));

  w.form()->action_download_current_map->trigger();

  EXPECT_EQ(dialogs, (std::vector<QString>{"tile_batch_download_dialog", "QProgressDialog"}));
  EXPECT_TRUE(messages.empty());
  tile_cache cache(appState.tiles_dir_);
  std::set<QString> requested;
  for (auto const& r : tiles.requests()) {
    EXPECT_EQ(r.headers.value("x-osm-api-key"), "osm-key-7");
    requested.insert(r.url.path());
  }
  EXPECT_EQ(requested.size(), want.size());
  for (auto const& c : want) EXPECT_TRUE(cache.existsAndNotOutdated("osm", base->getTileSource().getKey(c)));

  // Again: everything is cached and fresh, so no progress dialog and no request.
  dialogs.clear();
  const size_t before = tiles.requests().size();
  w.form()->action_download_current_map->trigger();
  EXPECT_EQ(dialogs, (std::vector<QString>{"tile_batch_download_dialog"}));
  EXPECT_EQ(tiles.requests().size(), before);
}

TEST_F(OfflineTilesActionTest, FailedTilesAreReported) {
  MainWindow& w = open(3, 8);
  const auto want = expected(w, 0);
  ASSERT_GE(want.size(), 2u);
  for (auto const& c : want) tiles.answer(path(c), tiletest::rgbPng(Qt::green));
  tiles.answer(path(want.front()), tiletest::TileServerStandIn::Answer{500, "down", 0});
  asker->levels = 0;

  w.form()->action_download_current_map->trigger();

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
  EXPECT_EQ(messages[0].text, QString("1 tiles could not be downloaded; %1 tiles were stored.").arg(want.size() - 1));
}

// An overlay allows deeper levels than the base layer has: the action refuses with a
// message and downloads nothing.
TEST_F(OfflineTilesActionTest, LevelDeeperThanTheBaseLayerIsRefused) {
  MainWindow& w = open(4, 4);
  ServerBaseLayer overlay(TileServer{tiles.base(), "k"}, 10);
  w.getMapWidget()->addBaseLayerOverlay(&overlay);
  w.getMapWidget()->center_to(6, 10.0, 50.0);
  ASSERT_EQ(w.getMapWidget()->getLevel(), 6);
  w.form()->action_download_current_map->trigger();
  EXPECT_TRUE(dialogs.empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(tiles.requests().empty());
  w.getMapWidget()->removeBaseLayerOverlay(&overlay);
}

}  // namespace
