// The track-to-track distance matrix (pairing, statistics, colours, sorting, inspecting a
// pair) and the report kinds a dialog model asks for.
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "reports/ReportDialogModel.h"
#include "reports/ReportForms.h"
#include "reports/ReportGeneratorFactories.h"
#include "reports/TrackTrackDistancesReportGenerator.h"
#include "tests/reports/ReportTestSupport.h"

using Gen = TrackTrackDistancesReportGenerator;
using reporttest::makeTrack;

namespace {
// Metres along the equator per degree (diameter 12742 km).
constexpr double kMetresPerDegree = 12742000.0 * M_PI / 360.0;

// Builds one distance sample with the two fix times, so that summarize() can be fed hand-picked
// values without real tracks.
Gen::Interaction at(double distance, int64_t ta = 0, int64_t tb = 0) {
  Gen::Interaction x;
  x.distance = distance;
  x.timeA = ta;
  x.timeB = tb;
  return x;
}

// Returns the first QTableWidget found below the form; each report form in these tests is checked
// through that one table.
QTableWidget* tableOf(QWidget* form) { return form->findChild<QTableWidget*>(); }
}  // namespace

// Times are in milliseconds. a spans 0 to 60 s and b spans 20 to 100 s, so only a's first fix and
// b's first fix are expected to pair, and they are 20 s apart.
TEST(TrackDistances, Pairing) {
  auto a = makeTrack({{0}, {60000}});
  auto b = makeTrack({{20000}, {100000}});
  const auto one = Gen::pairFixes(*a, *b);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].indexA, 0);
  EXPECT_EQ(one[0].indexB, 0);
  EXPECT_EQ(one[0].timeDifference, 20);

  // 30.0 s apart still pairs, 30.001 s not; 1000 km apart still pairs.
  auto c = makeTrack({{0, 0, 0}, {100000, 0, 0}});
  // The second track's first fix lies exactly 30 000 ms from c's first fix, which sits on the
  // accepted edge; 30 001 ms in the next line falls just outside it.
  EXPECT_EQ(Gen::pairFixes(*c, *makeTrack({{30000, 0, 0}, {200000}})).size(), 1u);
  EXPECT_EQ(Gen::pairFixes(*c, *makeTrack({{30001, 0, 0}, {200000}})).size(), 0u);
  // Degrees along the equator that make 1000 km. Scaling by 0.999999 keeps the pair just under
  // that distance; the result is then expected within 2 m of 1000 km.
  const double thousandKm = 1000000.0 / kMetresPerDegree;
  const auto far = Gen::pairFixes(*c, *makeTrack({{0, thousandKm * 0.999999, 0}, {100000, 50, 0}}));
  ASSERT_EQ(far.size(), 1u);
  EXPECT_NEAR(far[0].distance, 1000000, 2);

  // Touching ranges and a single-fix track: no overlap.
  EXPECT_TRUE(Gen::pairFixes(*c, *makeTrack({{100000}, {200000}})).empty());
  // A single fix gives the track no time range, so nothing can pair with it.
  EXPECT_TRUE(Gen::pairFixes(*c, *makeTrack({{50000}})).empty());
}

TEST(TrackDistances, StatisticsColoursAndTexts) {
  // Sorted distances are 1, 2, 3, 5, giving median 3 (odd-sized middle of four?) and mean 11/4 =
  // 2.75. closestTime comes from the minimum-distance sample, at(1, 100, 201).
  const Gen::PairStatistics s = Gen::summarize({at(5, 0, 10), at(1, 100, 201), at(3), at(2)});
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(s.median, 3);
  EXPECT_EQ(s.min, 1);
  EXPECT_EQ(s.max, 5);
  EXPECT_EQ(s.mean, 2.75);
  EXPECT_EQ(s.closestTime, 150);  // the second, (100 + 201) / 2 truncated

  // lo and hi are log10 bounds. 100 m gives log10 = 2, halfway, so the colour is expected to be an
  // even red/green mix.
  const double lo = 1, hi = 3;  // log10 of 10 m and 1000 m
  EXPECT_EQ(Gen::scaleColor(10, lo, hi), QColor(0, 255, 0));
  EXPECT_EQ(Gen::scaleColor(100, lo, hi), QColor::fromRgbF(0.5, 0.5, 0));
  EXPECT_EQ(Gen::scaleColor(1000, lo, hi), QColor(255, 0, 0));
  EXPECT_EQ(Gen::scaleColor(0, lo, hi), QColor(0, 255, 0));     // a 0 m median
  // lo equals hi here, and the colour is still expected to be pure green rather than any mixed
  // value.
  EXPECT_EQ(Gen::scaleColor(50, 1.7, 1.7), QColor(0, 255, 0));  // all medians equal

  const struct {
    double m;
    const char* text;
  } texts[] = {{9999.9, "9999.9m"}, {10000, "10.0km"}, {12345.6, "12.3km"}, {950, "950.0m"}};
  for (const auto& t : texts) EXPECT_EQ(Gen::printNiceDistance(t.m), t.text);
}

TEST(TrackDistances, MatrixSortingAndInspecting) {
  // a and b 100 m apart, a and c 1000 m, b and c about 1100 m; d has no track; e equals a's name.
  const double deg100 = 100 / kMetresPerDegree;
  auto a = makeTrack({{0, 0, 0}, {60000, 0, 0}});
  auto b = makeTrack({{0, deg100, 0}, {60000, deg100, 0}});
  auto c = makeTrack({{0, -10 * deg100, 0}, {60000, -10 * deg100, 0}});
  auto e = makeTrack({{0, 0, 0}, {60000, 0, 0}});
  auto bursts = reporttest::makeBursts({0});
  ReportDataSources sources;
  for (auto [name, track] : {std::pair<const char*, EventSpace*>{"a", a.get()}, {"b", b.get()}, {"c", c.get()},
                             {"d", nullptr}, {"a", e.get()}}) {
    // A source without a track gets bursts instead, so d still has a row but no GPS data.
    sources.sources.push_back({name, track, track ? nullptr : bursts.get()});
    sources.timeFilters.push_back({0, 0});
  }
  std::vector<std::tuple<QString, QString, qint64>> inspected;
  sources.inspectPair = [&](const QString& x, const QString& y, qint64 t) { inspected.emplace_back(x, y, t); };
  std::unique_ptr<QWidget> form(Gen().create(sources));
  EXPECT_EQ(form->findChild<QLabel*>("label_ReportTitle")->text(), "Median Distance Matrix");
  QTableWidget* table = tableOf(form.get());
  ASSERT_EQ(table->rowCount(), 5);
  // Five rows and six columns: one name column plus one distance column per source.
  ASSERT_EQ(table->columnCount(), 6);
  EXPECT_EQ(table->item(1, 0)->text(), "b [2]");
  EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "2");
  EXPECT_EQ(table->horizontalHeaderItem(2)->toolTip(), "b");
  // Distance cells start one column right of the name column, so cell(r, c) addresses the pair
  // (source r, source c).
  auto cell = [&](int r, int c) { return dynamic_cast<DistanceItem*>(table->item(r, c + 1)); };
  EXPECT_EQ(cell(0, 1)->text(), "100.0m");
  EXPECT_EQ(cell(0, 2)->text(), "1000.0m");
  EXPECT_EQ(cell(0, 1)->foreground().color(), QColor(0, 255, 0));
  EXPECT_TRUE(cell(0, 1)->toolTip().startsWith("a / b\nmin=100.0m\nmax=100.0m\nmedian=100.0m\navg=100.0m"));
  EXPECT_EQ(cell(1, 1)->toolTip(), "N/A");
  EXPECT_EQ(cell(0, 3)->toolTip(), "a / d\nNo GPS track");
  // d's cell against a is not valid because d has no track.
  EXPECT_FALSE(cell(3, 0)->valid);
  // Equal names keep their own pairs: a-e is 0 m, a-b stays 100 m.
  EXPECT_EQ(cell(0, 4)->text(), "0.0m");
  EXPECT_EQ(cell(0, 4)->foreground().color(), QColor(0, 255, 0));
  // Row 4 (e) pairs with b at 100 m like a does, so the second "a" is not merged into the first.
  EXPECT_EQ(cell(4, 1)->text(), "100.0m");

  // Sorting column b ascending: a (100 m), e (100 m), c, then b's own cell and d last.
  table->sortItems(2, Qt::AscendingOrder);
  std::vector<int> rows;
  // DistanceItem::row keeps the source index after sorting moves the cells. In column 2 (b), a and
  // e (both 100 m) take the first two places in either order and c comes third. b's own cell and
  // d's cell come last in either order.
  for (int r = 0; r < 5; ++r) rows.push_back(dynamic_cast<DistanceItem*>(table->item(r, 2))->row);
  EXPECT_EQ(rows[2], 2);
  EXPECT_TRUE((rows[3] == 1 && rows[4] == 3) || (rows[3] == 3 && rows[4] == 1));

  // Double-clicking a valid cell inspects the pair; others do nothing; the button follows.
  auto* button = form->findChild<QPushButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Inspect Pair");
  EXPECT_FALSE(button->isEnabled());
  int aRow = -1;
  for (int r = 0; r < 5; ++r)
    if (dynamic_cast<DistanceItem*>(table->item(r, 2))->row == 0) aRow = r;
  // Sorting moved a, so the double-click targets the sorted position found above. Table column 2
  // is b.
  emit table->cellDoubleClicked(aRow, 2);  // a / b
  ASSERT_EQ(inspected.size(), 1u);
  EXPECT_EQ(inspected[0], std::make_tuple(QString("a"), QString("b"), qint64(0)));
  // Column 0 holds names and column 4 is d's column; neither inspects anything.
  for (int c : {0, 4}) emit table->cellDoubleClicked(aRow, c);  // the name and d's column
  // Table column 1 is a against itself.
  table->setCurrentCell(aRow, 1);  // the diagonal
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(inspected.size(), 1u);
  // Table column 3 is c, a valid pair, so the button turns on. Clicking it inspects a / c.
  table->setCurrentCell(aRow, 3);
  EXPECT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(inspected.size(), 2u);
  EXPECT_EQ(std::get<1>(inspected[1]), "c");

  // One source: one row, two columns, the cell only "N/A".
  ReportDataSources single;
  single.sources.push_back({"a", a.get(), nullptr});
  std::unique_ptr<QWidget> one(Gen().create(single));
  // One source gives a name column and one distance column.
  ASSERT_EQ(tableOf(one.get())->columnCount(), 2);
  EXPECT_EQ(tableOf(one.get())->item(0, 1)->toolTip(), "N/A");
  EXPECT_TRUE(tableOf(one.get())->item(0, 1)->text().isEmpty());
}

TEST(ReportKinds, FactoriesFromTheDialogModel) {
  ReportGeneratorFactories kinds(QDir("/tmp"));
  ReportDialogModel magnetic;
  magnetic.reportBasicTrackStatistics = false;
  magnetic.reportMagneticFieldCalibration = true;
  // With basic statistics off, magnetic calibration alone yields no factory.
  EXPECT_TRUE(kinds.create(magnetic).empty());

  ReportDialogModel all;
  // Basic statistics is left at its default and still appears first. The six flags set here,
  // magnetic calibration included, yield six factories in a fixed order.
  all.reportScatterPlots = all.reportTrackOnMap = all.reportActivityPlot = all.reportMagneticFieldCalibration =
      all.reportApplyPendSomModel = all.reportTrackTrackDistances = true;
  all.pendSomModelFilename = "/models/m\xC3\xA4.json";
  const auto list = kinds.create(all);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(typeid(*list[0]), typeid(BasicTrackStatisticsReportGeneratorFactory));
  EXPECT_EQ(typeid(*list[1]), typeid(ScatterPlotReportGeneratorFactory));
  EXPECT_EQ(typeid(*list[2]), typeid(MapOnTrackReportGeneratorFactory));
  EXPECT_EQ(typeid(*list[3]), typeid(ActivityPlotReportGeneratorFactory));
  EXPECT_EQ(typeid(*list[4]), typeid(ApplyPendSomModelReportGeneratorFactory));
  EXPECT_EQ(typeid(*list[5]), typeid(TrackTrackDistancesGeneratorFactory));
  // The model filename holds non-ASCII UTF-8 bytes and must reach the factory unchanged.
  EXPECT_EQ(dynamic_cast<ApplyPendSomModelReportGeneratorFactory&>(*list[4]).modelFilename,
            QString::fromUtf8("/models/m\xC3\xA4.json"));
  // The directory given to the constructor becomes the map factory's tile cache.
  EXPECT_EQ(dynamic_cast<MapOnTrackReportGeneratorFactory&>(*list[2]).tileCacheDir, QDir("/tmp"));
  // All kinds except track-to-track distances work on one source at a time.
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(list[i]->isSingleSource()) << i;
  EXPECT_FALSE(list[5]->isSingleSource());

  // Sources without the data a kind needs: "No Report".
  auto track = makeTrack({{0}, {1000}});
  auto bursts = reporttest::makeBursts({0, 10000});
  const ReportDataSource gpsOnly{"g", track.get(), nullptr}, accOnly{"a", nullptr, bursts.get()};
  // Activity needs burst data, so a GPS-only source gets the empty "No Report" form.
  std::unique_ptr<QWidget> activity(list[3]->create({0, 1000}, gpsOnly));
  EXPECT_NE(qobject_cast<EmptyReportForm*>(activity.get()), nullptr);
  // Basic statistics needs a track, so an acceleration-only source also gets the empty form.
  std::unique_ptr<QWidget> stats(list[0]->create({0, 1000}, accOnly));
  EXPECT_NE(qobject_cast<EmptyReportForm*>(stats.get()), nullptr);
  std::unique_ptr<QWidget> plot(list[3]->create({0, 1000}, accOnly));
  auto* image = qobject_cast<ImageReportForm*>(plot.get());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->findChild<QLabel*>("label_ReportTitle")->text(), "Activity Plot");
  std::unique_ptr<QWidget> page(list[0]->create({0, 1000}, gpsOnly));
  EXPECT_EQ(page->findChild<QLabel*>("label_ReportTitle")->text(), "Basic Track Statistics");
}
