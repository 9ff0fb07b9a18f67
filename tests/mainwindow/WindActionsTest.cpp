// The "Layer" menu's particle layers on a real window: the store folder from the settings (or
// chosen by the user), one particle layer at a time, its thread gone after unchecking, and
// stores that cannot be opened reported without a layer left behind.
#include <QAction>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "WindowFixture.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/BlockStore.h"
#include "map/Wind.h"
#include "map/map_widget.h"

namespace {

// Answers the folder chooser with a fixed folder and records that it was asked.
class FolderAsker : public RecordingAsker {
 public:
  using RecordingAsker::RecordingAsker;
  QString folder;
  int asked = 0;
  QString getExistingDirectory(QWidget*, const QString&, const QString&) override {
    ++asked;
    return folder;
  }
};

class WindActionsTest : public WindowTest {
 protected:
  // A store with constant wind at time index 0 in every block of `var` (u) and var + 1 (v).
  static void writeStore(QString const& folder, int var, int blocksX, int blocksY) {
    BlockStoreIO io(QDir(folder).filePath(blockstore::INDEX_FILE).toStdString(),
                    QDir(folder).filePath(blockstore::DATA_FILE).toStdString(), true);
    QByteArray u(4096, '\0'), v(4096, '\0');
    for (int k = 0; k < 1024; ++k) {
      const float fu = 2e-6f, fv = 1e-6f;
      std::memcpy(u.data() + 4 * k, &fu, 4);
      std::memcpy(v.data() + 4 * k, &fv, 4);
    }
    for (int by = 0; by < blocksY; ++by)
      for (int bx = 0; bx < blocksX; ++bx) {
        io.putBlock(short(var), short(bx), short(by), 0, u.constData());
        io.putBlock(short(var + 1), short(bx), short(by), 0, v.constData());
      }
  }
  static int windLayers(map_widget* map) {
    int n = 0;
    for (layer* l : map->layerList()) n += dynamic_cast<WindLayer*>(l) != nullptr;
    return n;
  }
  static void paint(map_widget* map) {
    QImage image(map->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    map->paintMap(p);
  }
  MainWindow& makeFolderWindow() {
    MainWindow& w = makeWindow();
    auto asker = std::make_unique<FolderAsker>(&messages, &dialogs, &urls);
    folderAsker = asker.get();
    w.setAsker(std::move(asker));
    return w;
  }

  QTemporaryDir windDir;
  QTemporaryDir oscarDir;
  FolderAsker* folderAsker = nullptr;
};

TEST_F(WindActionsTest, CheckingAndUncheckingLeavesNoThreadBehind) {
  writeStore(windDir.path(), 1, 15, 8);
  settings().setWindStoreFolder(windDir.path());
  MainWindow& w = makeWindow();
  QAction* wind = w.form()->action_wind_layer;
  EXPECT_TRUE(wind->isEnabled());
  EXPECT_TRUE(wind->isCheckable());
  map_widget* map = w.getMapWidget();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    wind->trigger();
    ASSERT_TRUE(wind->isChecked());
    ASSERT_EQ(windLayers(map), 1);
    paint(map);
    ASSERT_TRUE(QTest::qWaitFor([] { return WindLayer::runningWorkers() == 1; }, 10000));
    wind->trigger();
    EXPECT_FALSE(wind->isChecked());
    EXPECT_EQ(windLayers(map), 0);
    EXPECT_EQ(WindLayer::runningWorkers(), 0);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(WindActionsTest, OceanCurrentsReplaceTheWindAndClosingTheWindowStopsThem) {
  writeStore(windDir.path(), 1, 15, 8);
  writeStore(oscarDir.path(), 3, 2, 2);
  settings().setWindStoreFolder(windDir.path());
  settings().setOscarStoreFolder(oscarDir.path());
  MainWindow& w = makeWindow();
  map_widget* map = w.getMapWidget();
  w.form()->action_wind_layer->trigger();
  paint(map);
  ASSERT_TRUE(QTest::qWaitFor([] { return WindLayer::runningWorkers() == 1; }, 10000));
  w.form()->action_oscar_layer->trigger();
  // The wind's thread was stopped before the currents were opened; one layer remains.
  EXPECT_EQ(WindLayer::runningWorkers(), 0);
  EXPECT_EQ(windLayers(map), 1);
  EXPECT_TRUE(w.form()->action_oscar_layer->isChecked());
  EXPECT_FALSE(w.form()->action_wind_layer->isChecked());
  paint(map);
  ASSERT_TRUE(QTest::qWaitFor([] { return WindLayer::runningWorkers() == 1; }, 10000));
  window.reset();
  EXPECT_EQ(WindLayer::runningWorkers(), 0);
}

TEST_F(WindActionsTest, StoresThatCannotBeOpenedAreReportedAndLeaveNothing) {
  struct Case {
    const char* what;
    std::function<void(QString const&)> prepare;
    const char* reason;
  } const cases[] = {
      {"17 records, 16 blocks",
       [](QString const& f) {
         writeStore(f, 1, 16, 1);
         QFile index(QDir(f).filePath(blockstore::INDEX_FILE));
         index.open(QIODevice::Append);
         index.write(QByteArray(16, '\0'));
       },
       "numDataEntries != numIndexEntries"},
      {"data file missing",
       [](QString const& f) {
         QFile index(QDir(f).filePath(blockstore::INDEX_FILE));
         index.open(QIODevice::WriteOnly);
       },
       "can not open file"},
      {"record beyond the data",
       [](QString const& f) {
         writeStore(f, 1, 1, 1);
         QFile index(QDir(f).filePath(blockstore::INDEX_FILE));
         index.open(QIODevice::ReadWrite);
         index.seek(12);
         const char seven[4] = {7, 0, 0, 0};
         index.write(seven, 4);
       },
       "outside the data file"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    c.prepare(dir.path());
    settings().setWindStoreFolder(dir.path());
    messages.clear();
    MainWindow& w = makeWindow();
    w.form()->action_wind_layer->trigger();
    EXPECT_FALSE(w.form()->action_wind_layer->isChecked());
    EXPECT_EQ(windLayers(w.getMapWidget()), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[0].title, "ECMWF Wind");
    EXPECT_TRUE(messages[0].text.contains(QDir::toNativeSeparators(dir.path()))) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(c.reason)) << messages[0].text.toStdString();
  }
}

TEST_F(WindActionsTest, FolderIsAskedForWhenNoneHoldsAStore) {
  MainWindow& w = makeFolderWindow();
  QAction* oscar = w.form()->action_oscar_layer;
  // Cancelled: nothing changes.
  oscar->trigger();
  EXPECT_EQ(folderAsker->asked, 1);
  EXPECT_FALSE(oscar->isChecked());
  EXPECT_EQ(windLayers(w.getMapWidget()), 0);
  EXPECT_TRUE(settings().getOscarStoreFolder().isEmpty());
  // A folder with a store is kept in the settings and not asked for again.
  writeStore(oscarDir.path(), 3, 1, 1);
  folderAsker->folder = oscarDir.path();
  oscar->trigger();
  EXPECT_TRUE(oscar->isChecked());
  EXPECT_EQ(windLayers(w.getMapWidget()), 1);
  EXPECT_EQ(settings().getOscarStoreFolder(), oscarDir.path());
  oscar->trigger();
  oscar->trigger();
  EXPECT_EQ(folderAsker->asked, 2);
  EXPECT_EQ(windLayers(w.getMapWidget()), 1);
  EXPECT_TRUE(messages.empty());
}

// A chosen folder whose store does not open is not kept: after the warning the next click asks
// for a folder again, and a good one replaces it.
TEST_F(WindActionsTest, ABrokenStoreFolderCanBeReplaced) {
  MainWindow& w = makeFolderWindow();
  QAction* wind = w.form()->action_wind_layer;
  QTemporaryDir broken;
  writeStore(broken.path(), 1, 1, 1);
  QFile::resize(QDir(broken.path()).filePath(blockstore::INDEX_FILE), 3);
  folderAsker->folder = broken.path();
  wind->trigger();
  EXPECT_FALSE(wind->isChecked());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(settings().getWindStoreFolder().isEmpty());
  writeStore(windDir.path(), 1, 1, 1);
  folderAsker->folder = windDir.path();
  wind->trigger();
  EXPECT_EQ(folderAsker->asked, 2);
  EXPECT_TRUE(wind->isChecked());
  EXPECT_EQ(settings().getWindStoreFolder(), windDir.path());
  EXPECT_EQ(messages.size(), 1u);
  // A stored folder that stops opening is forgotten as well.
  wind->trigger();  // off
  QFile::resize(QDir(windDir.path()).filePath(blockstore::INDEX_FILE), 3);
  wind->trigger();
  EXPECT_FALSE(wind->isChecked());
  EXPECT_TRUE(settings().getWindStoreFolder().isEmpty());
}

}  // namespace
