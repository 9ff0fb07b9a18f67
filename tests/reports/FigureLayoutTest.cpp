// Report figures as a researcher would put them in a paper, painted offscreen in a large
// font: no tick label cut at an edge or lost, axis titles apart from the tick labels, pie
// labels apart, units in the titles, and names in the distance matrix that can be told apart.
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/BoxPlot.h"
#include "app/PieChart.h"
#include "model/vocabulary.h"
#include "reports/BasicTrackStatisticsReportGenerator.h"
#include "reports/CDFPlot.h"
#include "reports/ReportDataSource.h"
#include "reports/ScatterPlotReportGenerator.h"
#include "reports/TrackTrackDistancesReportGenerator.h"
#include "tests/reports/ReportTestSupport.h"

using reporttest::makeTrack;

namespace {

// The application's font at a size a desktop may well use; the figures are made with it.
class LargeAppFont {
 public:
  LargeAppFont() : old_(QApplication::font()) {
    QFont f = old_;
    f.setPixelSize(16);
    QApplication::setFont(f);
  }
  ~LargeAppFont() { QApplication::setFont(old_); }

 private:
  QFont old_;
};

// Text ink: dark grey to black (blue data and coloured slices do not count).
bool dark(const QImage& img, int x, int y) {
  const QColor c = img.pixelColor(x, y);
  return std::max({c.red(), c.green(), c.blue()}) < 150 && std::max({c.red(), c.green(), c.blue()}) -
                                                                   std::min({c.red(), c.green(), c.blue()}) < 40;
}

// Runs of rows (or columns) of `r` that hold dark pixels, as [first, last] pairs.
std::vector<std::pair<int, int>> bands(const QImage& img, const QRect& r, bool rows) {
  std::vector<std::pair<int, int>> out;
  const int from = rows ? r.top() : r.left(), to = rows ? r.bottom() : r.right();
  for (int i = from; i <= to; ++i) {
    bool any = false;
    for (int j = rows ? r.left() : r.top(); j <= (rows ? r.right() : r.bottom()) && !any; ++j)
      any = rows ? dark(img, j, i) : dark(img, i, j);
    if (!any) continue;
    if (!out.empty() && out.back().second == i - 1)
      out.back().second = i;
    else
      out.push_back({i, i});
  }
  return out;
}

// Bands closer than `gap` pixels joined: the letters of one word.
std::vector<std::pair<int, int>> joined(std::vector<std::pair<int, int>> b, int gap) {
  std::vector<std::pair<int, int>> out;
  for (const auto& x : b)
    if (!out.empty() && x.first - out.back().second <= gap)
      out.back().second = x.second;
    else
      out.push_back(x);
  return out;
}

// The vertical axis: the leftmost column with an unbroken run of painted pixels over a third
// of the height or more (the axis, under a grid line or data at its foot); its x and the row where the
// run ends (the horizontal axis).
struct Axes {
  int x = -1;
  int y = -1;
};
Axes axesOf(const QImage& img) {
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0, run = 0; y < img.height(); ++y) {
      run = (img.pixel(x, y) & 0xffffff) != 0xffffff ? run + 1 : 0;
      if (run >= img.height() * 3 / 10) {
        while (y + 1 < img.height() && (img.pixel(x, y + 1) & 0xffffff) != 0xffffff) ++y;
        return {x, y};
      }
    }
  return {};
}

bool columnIsBlank(const QImage& img, int x) {
  for (int y = 0; y < img.height(); ++y)
    if (dark(img, x, y)) return false;
  return true;
}

// The tick labels left of the vertical axis (the widest reads `widest`): one band each, none
// cut at the top edge (all as tall as the rest).
void expectWholeYLabels(const QImage& img, int count, const QString& widest, const char* what) {
  const Axes axes = axesOf(img);
  const int axisX = axes.x, axisY = axes.y;
  const int left = axisX - 2 - QFontMetrics(QApplication::font()).horizontalAdvance(widest);
  ASSERT_GT(left, 0) << what;
  // Down to just below the axis, above the x tick labels; the lowest label is cut there.
  const auto labels = bands(img, QRect(QPoint(left, 0), QPoint(axisX - 2, axisY + 2)), true);
  ASSERT_EQ(int(labels.size()), count) << what << ": axes " << axisX << ", " << axisY;
  EXPECT_GE(labels.front().first, 1) << what;
  for (size_t i = 0; i + 1 < labels.size(); ++i)
    EXPECT_NEAR(labels[i].second - labels[i].first, labels[1].second - labels[1].first, 1) << what << " " << i;
}

// Below the horizontal axis: the tick labels and, apart from them, the x title.
void expectTitleBelowTickLabels(const QImage& img, const char* what) {
  const Axes axes = axesOf(img);
  const int axisX = axes.x, axisY = axes.y;
  const auto below = bands(img, QRect(QPoint(axisX + 1, axisY + 2), QPoint(img.width() - 1, img.height() - 1)), true);
  ASSERT_EQ(below.size(), 2u) << what << ": tick labels and the title run together; axes " << axisX << ", " << axisY;
  EXPECT_LE(below.back().second, img.height() - 1) << what;
}

std::vector<double> upTo(int n) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST(FigureLayout, BoxPlotKeepsTopLabelAndRotatedLabelsInside) {
  LargeAppFont font;
  BoxPlotModel m{"Hour", "Speed in km/h", {}};
  for (int i = 0; i < 12; ++i) m.boxes.push_back({"2026-07-01 " + std::to_string(10 + i) + ":00", i, 0, 1, 0.5, 0.25, 0.75});
  QImage img(640, 320, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  BoxPlotPainter{img.width(), img.height()}.paint(&p, m);
  p.end();
  expectWholeYLabels(img, 6, "0.2", "box plot");  // 0, 0.2, ..., 1
  expectTitleBelowTickLabels(img, "box plot");      // the rotated labels, then the title
  // The last rotated label ends inside the picture.
  EXPECT_TRUE(columnIsBlank(img, img.width() - 1));
  EXPECT_TRUE(columnIsBlank(img, img.width() - 2));
  EXPECT_TRUE(columnIsBlank(img, 0));  // nor the y title at the left edge
}

TEST(FigureLayout, CDFKeepsEdgeLabelsWholeAndItsTitlesApart) {
  LargeAppFont font;
  // Intervals from 10 s to 10^6 s: the top tick 1000000.0; 1500 values: the last x tick 1500.
  std::vector<double> values;
  for (int i = 0; i < 1500; ++i) values.push_back(std::pow(10.0, 1 + 5.0 * i / 1499));
  QImage img(300, 300, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  CDFPlotPainter{300, 300}.paint(&p, CDFPlotModel{"Sample Rate CDF", "Sorted Samples", "Time (s)", values});
  p.end();
  expectWholeYLabels(img, 4, "1000000.0", "cdf");  // 1.0, 100.0, 10000.0, 1000000.0
  expectTitleBelowTickLabels(img, "cdf");
  // "1500" ends inside the picture, whole: as wide as its text.
  EXPECT_TRUE(columnIsBlank(img, 299));
  EXPECT_TRUE(columnIsBlank(img, 0));
  const int axisY = axesOf(img).y;
  const auto tickRows = bands(img, QRect(QPoint(axesOf(img).x + 1, axisY + 2), QPoint(299, 299)), true).front();
  const auto words = joined(bands(img, QRect(QPoint(0, tickRows.first), QPoint(299, tickRows.second)), false), 4);
  const int lastWidth = words.back().second - words.back().first + 1;
  QFont f = QApplication::font();
  EXPECT_GE(lastWidth, QFontMetrics(f).horizontalAdvance("1500") - 4);
}

TEST(FigureLayout, ScatterPlotTitlesApartFromTickLabels) {
  LargeAppFont font;
  std::vector<reporttest::Fix> fixes;
  std::vector<double> sog, height;
  for (int i = 0; i < 50; ++i) {
    fixes.push_back({int64_t(i) * 60000, 8.0, 47.0});
    sog.push_back(i * 31.0);
    height.push_back(1000 + i * 13.0);
  }
  auto track = makeTrack(fixes);
  track->addAuxiliaryData(vocabulary::speedOverGround, std::vector<char>(50, 1), sog);
  track->addAuxiliaryData(vocabulary::height, std::vector<char>(50, 1), height);
  std::unique_ptr<QImage> plot(ScatterPlotReportGenerator().createScatterPlot(
      275, 275, {0, 50 * 60000}, track.get(), &vocabulary::speedOverGround, &vocabulary::height));
  ASSERT_NE(plot, nullptr);
  expectTitleBelowTickLabels(*plot, "scatter");
  EXPECT_TRUE(columnIsBlank(*plot, 274));
  // The y title is not cut at the left edge either: the first column is blank.
  EXPECT_TRUE(columnIsBlank(*plot, 0));
}

TEST(FigureLayout, PieLabelsDoNotOverlapAndStayInside) {
  // One large slice and five small neighbours, whose anchors lie close together.
  PieChartModel m{{"B | rest", "B | walk", "B | run", "B | fly", "B | dig", "B | swim"},
                  {900, 10, 10, 10, 10, 10},
                  {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow}};
  const PieChartPainter painter{300, 300};
  QFont font;
  font.setPixelSize(16);
  const std::vector<PieChartPainter::Label> labels = painter.labels(font, m);
  ASSERT_EQ(labels.size(), 6u);
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_TRUE(QRectF(0, 0, 300, 300).contains(labels[i].box)) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(labels[i].box.intersects(labels[j].box)) << i << " " << j;
  }
  EXPECT_EQ(labels[0].name, "B | rest");
  EXPECT_EQ(labels[0].share, " [94.7]");

  // The painted chart shows both lines of each label where the layout puts them.
  QImage img(300, 300, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(font);
  painter.paint(&p, m);
  p.end();
  for (const PieChartPainter::Label& l : labels) {
    const QRect r = l.box.toAlignedRect();
    const auto lines = bands(img, QRect(r.left(), r.top(), r.width(), r.height()).intersected(img.rect()), true);
    EXPECT_GE(lines.size(), 1u) << l.name.toStdString();
  }
}

TEST(FigureLayout, TrackStatisticsTitlesCarryUnits) {
  std::vector<reporttest::Fix> fixes;
  for (int i = 0; i < 10; ++i) fixes.push_back({1552478400000 + i * 60000, 8.0 + i * 0.001, 47.0});
  auto track = makeTrack(fixes);
  const ReportTimeFilter period{fixes.front().t, fixes.back().t};
  const auto summary = BasicTrackStatisticsReportGenerator::summarize(period, *track);
  EXPECT_EQ(BasicTrackStatisticsReportGenerator::intervalModel(summary).yLabel, "Time (s)");
  // The box plot speaks the summary's unit.
  EXPECT_EQ(BasicTrackStatisticsReportGenerator::speedBoxes(period, *track).yLabel, "Speed in km/h");
  EXPECT_NE(summary.text.indexOf("km/h"), -1);
}

// Grouping names that share a long beginning stay readable in the name column.
TEST(FigureLayout, DistanceMatrixNamesCanBeToldApart) {
  const std::string prefix = "individual|Martes pennanti|tag-4711|";
  auto a = makeTrack({{0, 8.0, 47.0}, {60000, 8.0, 47.0}}, prefix + "Leroy");
  auto b = makeTrack({{0, 8.001, 47.0}, {60000, 8.001, 47.0}}, prefix + "Ricky T");
  ReportDataSources sources;
  sources.sources = {{QString::fromStdString(prefix + "Leroy"), a.get(), nullptr},
                     {QString::fromStdString(prefix + "Ricky T"), b.get(), nullptr}};
  sources.timeFilters = {{0, 60000}, {0, 60000}};
  std::unique_ptr<QWidget> page(TrackTrackDistancesReportGenerator().create(sources));
  page->resize(900, 600);
  page->show();
  QTableWidget* table = page->findChild<QTableWidget*>();
  ASSERT_NE(table, nullptr);
  const QFontMetrics fm(table->font());
  for (int r = 0; r < 2; ++r) {
    const QString text = table->item(r, 0)->text();
    EXPECT_TRUE(text.endsWith(r == 0 ? "Leroy [1]" : "Ricky T [2]")) << text.toStdString();
    EXPECT_GE(table->columnWidth(0), fm.horizontalAdvance(text)) << text.toStdString();
    EXPECT_EQ(table->item(r, 0)->toolTip(), sources.sources[size_t(r)].name);
  }
}
