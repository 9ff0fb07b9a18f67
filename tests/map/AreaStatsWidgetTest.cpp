// The "Area Statistics" window: rows kept in place across refreshes, the highlighted identifier,
// the pin, and the areas the convex-hull layer reports while it paints into an image.
#include "map/AreaStatsWidget.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "map/MapTrackDataSourceLayers.h"
#include "map/OptimizedDrawData.h"
#include "map/TrackSourceTestSupport.h"
#include "timeviews/time_widget.h"

namespace {

using maptest::FakeSource;

class AreaStats : public ::testing::Test {
 protected:
  QTableWidget* table() { return widget.findChild<QTableWidget*>("tableWidget_stats"); }
  // One paint's reports, as the hull layer makes them.
  void paintReports(const std::vector<std::pair<QString, double>>& areas, QColor colour = Qt::green) {
    widget.resetHullData();
    widget.getHighlightGrouping();
    for (const auto& [name, area] : areas) widget.setHullArea(name, area, colour);
    widget.listRefresh();
  }
  QStringList column(int c) {
    QStringList out;
    for (int r = 0; r < table()->rowCount(); ++r) out << table()->item(r, c)->text();
    return out;
  }
  AreaStatsWidget widget;
};

TEST_F(AreaStats, TheFormListsAreaAndIdentifierUnsorted) {
  EXPECT_EQ(widget.windowTitle(), "Area Statistics");
  ASSERT_NE(table(), nullptr);
  EXPECT_EQ(table()->horizontalHeaderItem(0)->text(), "Area [sqKm]");
  EXPECT_EQ(table()->horizontalHeaderItem(1)->text(), "ID");
  EXPECT_FALSE(table()->isSortingEnabled());
  auto* pin = widget.findChild<QToolButton*>("toolButton_pin");
  ASSERT_NE(pin, nullptr);
  EXPECT_FALSE(pin->icon().isNull());  // the ":/pin" drawing was found
}

TEST_F(AreaStats, RowsAreUpdatedInPlaceAndNewOnesAppendedInKeyOrder) {
  paintReports({{"A", 1}, {"B", 2}, {"C", 3}}, Qt::red);
  EXPECT_EQ(column(1), (QStringList{"A", "B", "C"}));
  table()->setCurrentCell(2, 1);  // selects C's identifier

  // B goes, the order stays, C stays selected; the rows keep the colour they were made with.
  paintReports({{"C", 12.34567}, {"A", 0}}, Qt::blue);
  EXPECT_EQ(column(1), (QStringList{"A", "C"}));
  EXPECT_EQ(column(0), (QStringList{"0.000", "12.346"}));
  EXPECT_EQ(widget.getHighlightGrouping(), "C");
  EXPECT_EQ(table()->item(0, 1)->background().color(), QColor(Qt::red));

  // New identifiers go last, in key order; two reports of one identifier share its row.
  widget.resetHullData();
  for (const char* n : {"A", "C", "E", "D"}) widget.setHullArea(n, 1.0, Qt::blue);
  widget.setHullArea("E", 5.5, Qt::blue);
  widget.listRefresh();
  EXPECT_EQ(column(1), (QStringList{"A", "C", "D", "E"}));
  EXPECT_EQ(column(0).back(), "5.500");
  EXPECT_EQ(table()->item(3, 1)->background().color(), QColor(Qt::blue));

  paintReports({});
  EXPECT_EQ(table()->rowCount(), 0);
}

TEST_F(AreaStats, OnlyASingleIdentifierCellIsHighlighted) {
  paintReports({{"A", 1.5}, {"B", 2}});
  EXPECT_EQ(widget.getHighlightGrouping(), "");
  table()->setCurrentCell(1, 1);
  EXPECT_EQ(widget.getHighlightGrouping(), "B");
  table()->selectRow(1);  // both cells of the row
  EXPECT_EQ(widget.getHighlightGrouping(), "");
  table()->setCurrentCell(0, 0);  // an area: matches no track
  EXPECT_EQ(widget.getHighlightGrouping(), "1.500");
  table()->clearSelection();
  EXPECT_EQ(widget.getHighlightGrouping(), "");
}

TEST_F(AreaStats, ThePinKeepsTheWindowOnTopAndShown) {
  auto* pin = widget.findChild<QToolButton*>("toolButton_pin");
  QTest::mouseClick(pin, Qt::LeftButton);
  EXPECT_TRUE(widget.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(widget.isVisible());
  QTest::mouseClick(pin, Qt::LeftButton);
  EXPECT_FALSE(widget.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(widget.isVisible());
}

// Heron's formula on a triangle of great-circle sides (haversine, Earth radius 6371 km).
double side(double lon1, double lat1, double lon2, double lat2) {
  const double r = M_PI / 180;
  const double a = std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
                   std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
  return 2 * 6371.0 * std::asin(std::sqrt(a));
}
double heron(double a, double b, double c) {
  const double s = (a + b + c) / 2;
  return std::sqrt(s * (s - a) * (s - b) * (s - c));
}

TEST(AreaStatsWithHullLayer, ASquareTrackListsItsAreaAndItsHullHighlightsWhenChosen) {
  OptimizedDrawDataCache::global().clear();
  FakeSource source;
  const double d = 0.01;  // a square of 0.01 degrees at the equator, and a track of one fix
  source.add({{0, 0, 0}, {d, 0, 10}, {d, d, 20}, {0, d, 30}, {d / 2, d / 2, 40}}, "sq", QColor(0, 200, 0));
  source.add({{0.005, 0.005, 0}}, "one", Qt::blue);
  time_widget hub(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min());
  hub.setStartTimeAndEndTime({0, 1000000});
  hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(0);
  hub.set_current_time(nullptr, 1000);
  AreaStatsWidget widget;
  MapTrackDataSourceLayerConvexHull layer(&source, &hub, &widget);
  const mercator_projection proj = maptest::at(14);
  const int64_t x0 = int64_t(proj.lon_to_x(0)) - 40, y0 = int64_t(proj.lat_to_y(d)) - 40;
  auto paint = [&] {
    QImage image(200, 200, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    layer.paint(painter, &image, proj, x0, y0);
    return image;
  };
  const QImage plain = paint();
  auto* table = widget.findChild<QTableWidget*>("tableWidget_stats");
  ASSERT_EQ(table->rowCount(), 1);  // the one-fix track has no hull
  EXPECT_EQ(table->item(0, 1)->text(), "sq");
  const double diagonal = side(0, 0, d, d);
  const double expected = heron(side(0, 0, d, 0), side(d, 0, d, d), diagonal) + heron(diagonal, side(d, d, 0, d), side(0, d, 0, 0));
  EXPECT_EQ(table->item(0, 0)->text(), QString::number(expected, 'f', 3));

  // The west edge lies on x = 40; chosen in the window, the hull is outlined in white.
  const int edgeX = int(proj.lon_to_x(0) - double(x0));
  EXPECT_NE(plain.pixelColor(edgeX - 2, 100), QColor(Qt::white));
  table->setCurrentCell(0, 1);
  const QImage highlighted = paint();
  EXPECT_EQ(highlighted.pixelColor(edgeX - 2, 100), QColor(Qt::white));
  EXPECT_EQ(table->rowCount(), 1);
  OptimizedDrawDataCache::global().clear();
}

}  // namespace
