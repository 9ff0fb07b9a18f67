// An opened study's tracks on the window's map: its track layer, pick layer and rectangle-
// selection handler come with the study and go with it, the tracks are painted in the
// groupings' colours and follow the time hub.
#include <QComboBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "loading/LoaderMbstudyTestSupport.h"
#include "loading/MbStudyRequest.h"
#include "map/map_widget.h"
#include "timeviews/time_widget.h"

namespace {

class StudyTracksTest : public WindowTest {};

// Pixels of the map close to the colour, above the (red) scale bar.
int countColour(const QImage& image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = y < image.height() - 60 ? 0 : 200; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
               std::abs(c.blue() - colour.blue()) < 30;
    }
  return n;
}

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    paints += e->type() == QEvent::Paint;
    return false;
  }
};

TEST_F(StudyTracksTest, TracksAreDrawnInTheGroupingColoursAndFollowTheTime) {
  MainWindow& w = makeWindow();
  w.resize(1200, 800);
  w.show();
  map_widget* map = w.getMapWidget();
  const size_t layersBefore = map->layerList().size();
  QSignalSpy levels(map, &map_widget::level_changed);
  LoadProjectContext context;
  w.onOpenGui(treetest::threeGroupings(), nullptr, context);
  ASSERT_TRUE(levels.wait(5000));
  EXPECT_EQ(map->layerList().size(), layersBefore + 2);  // the tracks and their position markers
  EXPECT_EQ(map->pickLayerList().size(), 1u);
  ASSERT_NE(map->rectangleSelectionHandler, nullptr);

  // "Complete Track": A (red, the first of three groupings) and B (green) whole.
  const QColor red(255, 0, 0);
  const QColor green = QColor::fromHsvF(1.f / 3.f, 1.0, 1.0);
  const QImage full = map->grab().toImage();
  const int redFull = countColour(full, red);
  EXPECT_GT(redFull, 20);
  EXPECT_GT(countColour(full, green), 20);

  // A one-minute trail at 2 s: A up to its middle fix, B (10 s .. 20 s) not yet.
  time_widget* hub = w.getTimeWidget();
  auto* window = hub->findChild<QComboBox*>(QStringLiteral("comboBox_time_window"));
  window->setCurrentIndex(window->findData(QVariant::fromValue<qint64>(60000)));
  PaintCounter counter;
  map->installEventFilter(&counter);
  hub->set_current_time(nullptr, 2000);
  QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, 5000);  // the time change repaints the map
  const QImage early = map->grab().toImage();
  EXPECT_GT(countColour(early, red), 5);
  EXPECT_EQ(countColour(early, green), 0);
  hub->set_current_time(nullptr, 20000);
  EXPECT_GT(countColour(map->grab().toImage(), green), 20);

  // A rectangle over A selects its fixes.
  bounding_box box;
  box.xmin = 7;
  box.xmax = 10;
  box.ymin = 46;
  box.ymax = 49;
  map->rectangleSelectionHandler->select(box, MapSelectionPolicy(1), MapSelectionType(0));
  EXPECT_EQ(hub->selection, (std::vector<time_range>{{1000, 3000}}));

  w.closeAll();
  EXPECT_EQ(map->layerList().size(), layersBefore);
  EXPECT_TRUE(map->pickLayerList().empty());
  EXPECT_EQ(map->rectangleSelectionHandler, nullptr);
  map->grab();  // nothing of the closed study is painted any more
}

}  // namespace

namespace {

// The real fishers export through the window's opening road: every track on the map in its
// grouping's colour. PENDROVA_TEST_SHOT names a file to keep the window's picture in.
TEST_F(StudyTracksTest, FishersOpenedThroughTheWindowShowTheirTracks) {
  QTemporaryDir dir;
  const std::string fishers = mbtest::unpackShared(dir, "fishers.csv.gz");
  if (fishers.empty()) GTEST_SKIP() << "shared Movebank data not available";
  MainWindow& w = makeWindow();
  // Wide enough that the map keeps room beside the docks for a trail of a few dozen pixels.
  w.resize(2000, 1300);
  w.show();
  map_widget* map = w.getMapWidget();
  QSignalSpy levels(map, &map_widget::level_changed);
  w.open_sample_mbstudy_file({QString::fromStdString(fishers)});
  // The load's progress dialog runs its own event loop, in which the fit may already happen.
  ASSERT_TRUE(!levels.isEmpty() || levels.wait(60000));
  QTest::qWait(200);

  const QImage shot = map->grab().toImage();
  // The first grouping is red; the eight groupings' hues cover the circle.
  EXPECT_GT(countColour(shot, QColor(255, 0, 0)), 50);
  int coloured = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) coloured += shot.pixelColor(x, y).saturation() > 200;
  EXPECT_GT(coloured, 1000);
  const QByteArray path = qgetenv("PENDROVA_TEST_SHOT");
  if (!path.isEmpty()) w.grab().save(QString::fromLocal8Bit(path) + "-full.png");

  // A three-day trail on 20 February 2011: F1 (red) is out, M5 (magenta, from 22 March) not
  // yet; on 1 February 2011 F1 has not started.
  time_widget* hub = w.getTimeWidget();
  auto* window = hub->findChild<QComboBox*>(QStringLiteral("comboBox_time_window"));
  window->setCurrentIndex(window->findData(QVariant::fromValue<qint64>(259200000)));
  const QColor magenta = QColor::fromHsvF(7.f / 8.f, 1.0, 1.0);
  const struct {
    qint64 time;
    bool red;
    const char* name;
  } steps[] = {{1298160000000, true, "-trail1.png"}, {1296518400000, false, "-trail2.png"}};
  for (const auto& step : steps) {
    hub->set_current_time(nullptr, step.time);
    const QImage trail = map->grab().toImage();
    EXPECT_EQ(countColour(trail, QColor(255, 0, 0)) > 20, step.red) << step.time;
    EXPECT_EQ(countColour(trail, magenta), 0) << step.time;
    if (!path.isEmpty()) w.grab().save(QString::fromLocal8Bit(path) + step.name);
  }
}

}  // namespace
