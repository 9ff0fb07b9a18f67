// The PendSom page (pie spans, model-file failures, a model trained here) and the track on a
// map painted off screen over a pre-seeded tile folder and a loopback tile server.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>

#include "annotation/AccSegmentationCalculatorSomNative.h"
#include "annotation/AnnotationCategories.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "annotation/TrainedModelUtils.h"
#include "app/AccSegmentationParameters.h"
#include "map/TileSources.h"
#include "map/mercator_projection.h"
#include "map/tile_cache.h"
#include "reports/ApplyPendSomModelReportGenerator.h"
#include "app/PieChart.h"
#include "reports/ReportDataSource.h"
#include "reports/ReportForms.h"
#include "reports/ReportGeneratorFactories.h"
#include "reports/ReportViewerDialog.h"
#include "reports/TrackOnMapReportGenerator.h"
#include "tests/annotation/SegmentationTestSupport.h"
#include "tests/map/TileTestSupport.h"
#include "tests/reports/ReportTestSupport.h"

using reporttest::makeBursts;
using reporttest::makeTrack;

namespace {
// All times below are milliseconds from this base, so kT + 10000 is ten seconds later.
constexpr int64_t kT = 1552471200000;  // 2019-03-13 10:00:00 UTC

// Standard error while it lives.
class CaptureStderr {
 public:
  // Swaps std::cerr's buffer for out_'s and keeps the old one for the destructor to put back. out_
  // is declared before old_, so it already exists when old_'s initializer takes its buffer.
  CaptureStderr() : old_(std::cerr.rdbuf(out_.rdbuf())) {}
  ~CaptureStderr() { std::cerr.rdbuf(old_); }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::streambuf* old_;
};

// Burst granularity makes pieModel count only the time of the bursts the span covers, while
// timeAnn's timestamp granularity counts the whole span (30000 for "rest" below).
BurstAnnotation burstAnn(const std::string& layer, const std::string& cat, int64_t s, int64_t e) {
  return BurstAnnotation(layer, cat, s, e, BurstAnnotation::GRANULARITY_BURST);
}
BurstAnnotation timeAnn(const std::string& layer, const std::string& cat, int64_t s, int64_t e) {
  return BurstAnnotation(layer, cat, s, e, BurstAnnotation::GRANULARITY_TIMESTAMP);
}

// Searches the parallel labels and values vectors. A missing label records a non-fatal failure and
// returns -1, so the caller's EXPECT fails too instead of the test aborting.
double valueOf(const PieChartModel& m, const std::string& label) {
  for (size_t i = 0; i < m.labels.size(); ++i)
    if (m.labels[i] == label) return m.values[i];
  ADD_FAILURE() << "no slice " << label;
  return -1;
}
}  // namespace

TEST(PendSomReport, PieSpansPerCategory) {
  // Bursts of 10 samples at 10 Hz (1 s) every 10 s from kT.
  std::vector<int64_t> starts;
  for (int i = 0; i < 8; ++i) starts.push_back(kT + i * 10000);
  auto bursts = makeBursts(starts);
  // Worked spans: walk over starts[3]..starts[5] is three 1 s bursts. The second walk starts 4 s
  // into the gap after burst 6, which ends at starts[6] + 1000, so only burst 7 counts, giving
  // 4000 in all. "a" clips to bursts 0 and 1. "zzz" ends before burst 0 and gets no slice.
  BurstSpaceAnnotations set({
      timeAnn("L1", "rest", kT, kT + 30000),                    // 30 s
      burstAnn("L1", "walk", starts[3], starts[5]),             // bursts 3, 4 and 5
      burstAnn("L1", "walk", starts[6] + 4000, starts[7]),      // starts in a gap: burst 7
      burstAnn("L2", "a", kT - 50000, starts[1]),               // starts before the bursts: 0 and 1
      burstAnn("L1", "zzz", kT - 90000, kT - 50000),            // wholly before: not counted
  });
  // Must exist before pieModel runs so the out-of-range warning for "zzz" lands in the capture.
  CaptureStderr err;
  const PieChartModel m = ApplyPendSomModelReportGenerator::pieModel(set, *bursts);
  EXPECT_NE(err.text().find("annotation not in burst range"), std::string::npos);
  ASSERT_EQ(m.labels, (std::vector<std::string>{"L1 | rest", "L1 | walk", "L2 | a"}));
  EXPECT_EQ(valueOf(m, "L1 | rest"), 30000);
  // A burst annotation counts its bursts' own time, not the gaps between them.
  EXPECT_EQ(valueOf(m, "L1 | walk"), 3 * 1000 + 1000);
  EXPECT_EQ(valueOf(m, "L2 | a"), 2 * 1000);
  for (size_t i = 0; i < m.labels.size(); ++i) {
    // substr(5) strips the five characters of "L1 | " or "L2 | ", and only the third slice belongs
    // to layer L2. Each category must be registered and keep its registered colour.
    const AnnotationCategory c(i == 2 ? "L2" : "L1", m.labels[i].substr(5));
    EXPECT_GE(AnnotationCategories::findCategoryName(c), 0) << m.labels[i];
    EXPECT_EQ(m.colors[i], AnnotationCategories::getColorByCategoryName(c));
  }

  // Sample granularity is refused; the chart of an empty set is still a picture.
  BurstSpaceAnnotations samples({BurstAnnotation("L1", "x", kT, kT + 5, BurstAnnotation::GRANULARITY_SAMPLE)});
  // GRANULARITY_SAMPLE annotations are rejected with an exception rather than counted.
  EXPECT_THROW(ApplyPendSomModelReportGenerator().createPieChart(&samples, bursts.get()), std::invalid_argument);
  BurstSpaceAnnotations none({});
  // The caller owns the returned image. An empty annotation set still yields a 300 by 300 picture,
  // not null.
  std::unique_ptr<QImage> blank(ApplyPendSomModelReportGenerator().createPieChart(&none, bursts.get()));
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->size(), QSize(300, 300));
}

// 900 bursts of 2 s once a minute, three behaviours of 300 bursts each: one annotated as one
// run, the other two as lone bursts in turn. Each gets a third of the recorded time.
TEST(PendSomReport, SharesAreSharesOfTheRecordedTime) {
  std::vector<int64_t> starts;
  for (int i = 0; i < 900; ++i) starts.push_back(kT + int64_t(i) * 60000);
  // 20 samples at 10 Hz give the 2 s bursts named above.
  auto bursts = makeBursts(starts, 20, 10.0);
  std::vector<BurstAnnotation> list = {burstAnn("B", "rest", starts[0], starts[299])};
  // Odd i becomes walk and even i becomes run. Each annotation starts and ends on the same burst
  // start, so it covers exactly one burst: 300 each.
  for (int i = 300; i < 900; ++i) list.push_back(burstAnn("B", i % 2 ? "walk" : "run", starts[size_t(i)], starts[size_t(i)]));
  BurstSpaceAnnotations set(list);
  const PieChartModel m = ApplyPendSomModelReportGenerator::pieModel(set, *bursts);
  ASSERT_EQ(m.labels, (std::vector<std::string>{"B | rest", "B | run", "B | walk"}));
  // 300 bursts × 2000 ms = 600000 per slice, so the gaps between bursts never enter a share.
  for (double v : m.values) EXPECT_EQ(v, 300 * 2000.0);
}

TEST(PendSomReport, ModelFileFailuresGiveNoReport) {
  QTemporaryDir dir;
  auto bursts = makeBursts({kT, kT + 10000});
  auto track = makeTrack({{kT}});
  const QString broken = dir.filePath("broken.json");
  {
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
  }
  // A null line means the error output must not mention a trained model at all. The first case has
  // track data and no bursts, and gives the empty form silently.
  const struct {
    QString file;
    ReportDataSource source;
    const char* line;  // nullptr: nothing is written
  } cases[] = {{dir.filePath("missing.json"), {"gps", track.get(), nullptr}, nullptr},
               {QString(), {"acc", nullptr, bursts.get()}, "Can not load trained model file: \n"},
               {broken, {"acc", nullptr, bursts.get()}, "Can not parse trained model file: "}};
  for (const auto& c : cases) {
    // A fresh capture per case keeps one case's messages from satisfying the next.
    CaptureStderr err;
    std::unique_ptr<QWidget> form(ApplyPendSomModelReportGenerator().create(c.file, c.source));
    EXPECT_NE(qobject_cast<EmptyReportForm*>(form.get()), nullptr) << c.file.toStdString();
    if (c.line)
      EXPECT_NE(err.text().find(c.line), std::string::npos) << err.text();
    else
      EXPECT_TRUE(err.text().find("trained model") == std::string::npos) << err.text();
  }
}

TEST(PendSomReport, ATrainedModelGivesOneSlicePerCategory) {
  QTemporaryDir dir;
  // Levels (i / 5) % 3 * 20 give runs of five bursts at 0, 20 and 40, repeating, for the model to
  // separate.
  auto space = segtest::makeLevels(30, [](int i) { return (i / 5) % 3 * 20.0; });
  AccSegmentationCalculatorSomNative calc;
  AccSegmentationCalculator2Input input;
  input.parameters = AccSegmentationParameters::applicationDefaults();
  input.parameters.saveModelAfterTraining_ = true;
  input.parameters.saveModelAfterTrainingFile_ = dir.filePath("model.json").toStdString();
  input.parameters.level1Iterations = 2.5;
  input.accBurstSpace_ = space.get();
  input.selectedBursts_.assign(30, 1);
  segtest::TestProgress progress;
  calc.calculate(input, progress);

  // The model applied as the page applies it: from the file, all bursts.
  AccSegmentationCalculator2Input apply;
  // Starts from default-constructed parameters, not applicationDefaults, so everything else comes
  // from the saved file through updateFromJson.
  apply.parameters.useTrainedModel_ = true;
  apply.parameters.useTrainedModelFile_ = input.parameters.saveModelAfterTrainingFile_;
  TrainedModelUtils::updateFromJson(
      QJsonDocument::fromJson([&] {
        QFile f(dir.filePath("model.json"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
      }()).object(),
      apply.parameters);
  apply.accBurstSpace_ = space.get();
  apply.selectedBursts_.assign(30, 1);
  AccSegmentationCalculator2Output out = calc.calculate(apply, progress);
  ASSERT_GT(out.annotations->getNumAnnotations(), 0);
  std::set<std::string> categories;
  double annotated = 0;
  // Sums, for each annotation, the duration of every burst from the one holding its start to the
  // one holding its end. This is the total the pie's slices must add up to.
  for (int i = 0; i < out.annotations->getNumAnnotations(); ++i) {
    const BurstAnnotation* a = out.annotations->getAnnotation(i);
    categories.insert(a->getCategory().displayText());
    // Each annotation runs from a burst's start to a burst's start: its bursts' own time.
    for (int b = space->findBurstNoByTimestamp(a->start); b <= space->findBurstNoByTimestamp(a->end); ++b)
      annotated += double(space->entries_[size_t(b)].getEndTimestampEndExclusive() -
                          space->entries_[size_t(b)].getStartTimestamp());
  }
  const PieChartModel m = ApplyPendSomModelReportGenerator::pieModel(*out.annotations, *space);
  // Each category becomes exactly one slice: same set of names and no duplicate labels.
  EXPECT_EQ(std::set<std::string>(m.labels.begin(), m.labels.end()), categories);
  EXPECT_EQ(m.labels.size(), categories.size());
  EXPECT_DOUBLE_EQ(std::accumulate(m.values.begin(), m.values.end(), 0.0), annotated);

  std::unique_ptr<QWidget> form(ApplyPendSomModelReportGenerator().create(dir.filePath("model.json"),
                                                                          {"acc", nullptr, space.get()}));
  auto* page = qobject_cast<MultiReportForm*>(form.get());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->findChild<QLabel*>("label_ReportTitle")->text(), "PendSOM");
  std::unique_ptr<QImage> expected(ApplyPendSomModelReportGenerator().createPieChart(out.annotations.get(), space.get()));
  QLabel* chart = nullptr;
  // The chart is the label inside the scroll area that carries a pixmap. If several do, the last
  // one found is used.
  for (QLabel* l : page->findChild<QScrollArea*>("scrollArea")->widget()->findChildren<QLabel*>())
    if (l->pixmap()) chart = l;
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->pixmap()->toImage().convertToFormat(QImage::Format_ARGB32), *expected);

  // Through the viewer's factory: the segmentation runs once per report run, on a pool thread
  // behind the progress dialog; showing the page again draws the same chart.
  {
    // runJob is replaced by the recording runner, so the test can count how often the segmentation
    // job runs and on which thread.
    ApplyPendSomModelReportGeneratorFactory factory(dir.filePath("model.json"));
    reporttest::RecordingRunner record;
    factory.runJob = record.runner();
    for (int show = 0; show < 2; ++show) {
      std::unique_ptr<QWidget> shown(factory.create({0, 0}, {"acc", nullptr, space.get()}));
      QLabel* picture = nullptr;
      for (QLabel* l : shown->findChild<QScrollArea*>("scrollArea")->widget()->findChildren<QLabel*>())
        if (l->pixmap()) picture = l;
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->pixmap()->toImage().convertToFormat(QImage::Format_ARGB32), *expected) << show;
    }
    // Two shows, one run: the second page reuses the first run's result.
    EXPECT_EQ(record.runs, 1);
    ASSERT_EQ(record.threads.size(), 1u);
    EXPECT_NE(record.threads[0], QThread::currentThread());
    EXPECT_FALSE(record.progress.empty());
  }

  // A model whose map state is missing reads as settings but fails the segmentation: the
  // viewer shows the failure in place of the page.
  QFile f(dir.filePath("model.json"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
  // Removing this key leaves the settings readable but makes the segmentation fail when the report
  // is built.
  root.remove("som-training-state");
  QFile g(dir.filePath("stateless.json"));
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write(QJsonDocument(root).toJson());
  g.close();
  std::vector<std::unique_ptr<ReportGeneratorFactory>> factories;
  factories.push_back(std::make_unique<ApplyPendSomModelReportGeneratorFactory>(dir.filePath("stateless.json")));
  ReportDataSources sources;
  sources.sources.push_back({"acc", nullptr, space.get()});
  // The {0, 0} filter matches the one passed to factory.create above.
  sources.timeFilters.push_back({0, 0});
  ReportViewerDialog viewer(factories, sources);
  QLayout* area = viewer.findChild<QWidget*>("widget_ViewReport")->layout();
  // The failure replaces the page, so the report area holds a single widget.
  ASSERT_EQ(area->count(), 1);
  auto* failure = qobject_cast<DummyReportForm*>(area->itemAt(0)->widget());
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->findChild<QLabel*>("label")->text().startsWith("Report failed: "));
}

// --- the track on a map ---

namespace {

class TrackOnMapTest : public ::testing::Test {
 protected:
  // Each test starts from empty application settings.
  void SetUp() override { QSettings().clear(); }
  TileServer local() const { return TileServer{server.base(), "k"}; }

  // Seeds every tile the view touches with a fresh picture of `colour`.
  void seed(const TrackOnMapReportGenerator::View& v, const QColor& colour) {
    tile_cache cache{QDir(dir.path())};
    TileSourceOSMImpl source("osm-xx", local());
    // Covers the 512 by 512 view around the origin in 256-pixel tiles, so every tile the painter
    // will look up is put in the cache.
    const tiled_window w = tiled_window::make(512, 512, v.originX, v.originY, 256);
    // 2^level tiles per axis: 1048576 at level 20, one at level 0.
    const int64_t n = int64_t(1) << v.level;
    for (int64_t y = w.y1; y <= w.y2; ++y)
      for (int64_t x = w.x1; x <= w.x2; ++x)
        if (y >= 0 && y < n) {
          TileCoordinate c;
          // Columns wrap around the world. With n = 4, x = -1 becomes ((-1 % 4) + 4) % 4 = 3. Rows
          // outside 0..n-1 have no tile and are skipped above.
          c.x = int(((x % n) + n) % n);
          c.y = int(y);
          c.level = v.level;
          // On failure ASSERT returns from seed only, so the test goes on and fails later on
          // missing tiles.
          ASSERT_TRUE(cache.put("osm-xx", source.getKey(c), tiletest::rgbPng(colour)));
        }
  }

  QImage picture(QWidget* form) {
    auto* image = qobject_cast<ImageReportForm*>(form);
    EXPECT_NE(image, nullptr);
    // A form of any other type gives an empty image after recording the failure.
    if (!image) return {};
    auto* label = qobject_cast<QLabel*>(image->findChild<QScrollArea*>("scrollArea")->widget());
    return label && label->pixmap() ? label->pixmap()->toImage() : QImage();
  }

  QTemporaryDir dir;
  tiletest::TileServerStandIn server;
};

// Masks off alpha and compares the RGB value with pure red, the track's colour.
bool isRed(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xffffff) == 0xff0000; }
int redPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += isRed(img, x, y);
  return n;
}
}  // namespace

TEST_F(TrackOnMapTest, OneFixAtLevelTwentyWithoutRequests) {
  auto track = makeTrack({{kT, 8.5, 47.3}});
  const ReportTimeFilter period{kT - 1000, kT + 1000};
  TrackOnMapTrackDataSource data(track.get(), period);
  const auto view = TrackOnMapReportGenerator::fit(data);
  // A single fix has no extent, so fit goes to its deepest level, 20.
  EXPECT_EQ(view.level, 20);
  seed(view, QColor(0, 200, 0));
  // Every tile is already in the cache, so no request is made, as checked at 312. The last
  // argument is a wait limit in milliseconds, as the timing checks in the last test show.
  std::unique_ptr<QWidget> form(TrackOnMapReportGenerator(QDir(dir.path()), local(), 5000).create(period, {"g", track.get(), nullptr}));
  const QImage img = picture(form.get());
  ASSERT_EQ(img.size(), QSize(512, 512));
  // The lone fix lies at the view's centre.
  EXPECT_TRUE(isRed(img, 256, 256));
  // Away from the track the seeded tile shows through: (0, 200, 0) is 0x00c800.
  EXPECT_EQ(img.pixel(100, 100) & 0xffffff, 0x00c800u);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(form->findChild<QLabel*>("label_ReportTitle")->text(), "Track");

  // The data source: one red track named [track 0], the window's fixes only.
  EXPECT_EQ(data.getTrackNumPoints(0), 1);
  EXPECT_EQ(data.getTrackName(0), "[track 0]");
  double lon, lat;
  long long t;
  // Index 1 is past the one fix inside the window, so the call throws.
  EXPECT_THROW(data.getTrackPoint(0, 1, lon, lat, t), std::invalid_argument);
  TrackOnMapTrackDataSource other(track.get(), period);
  // Two sources over the same track still get distinct cache tokens.
  EXPECT_NE(other.getTrackCacheToken(0), data.getTrackCacheToken(0));
}

TEST_F(TrackOnMapTest, FitLevels) {
  auto equator = makeTrack({{kT, 0, 0}, {kT + 1000, 5, 0}, {kT + 2000, 10, 0}});
  // Fixes across 10 degrees of longitude on the equator fit level 6.
  EXPECT_EQ(TrackOnMapReportGenerator::fit(TrackOnMapTrackDataSource(equator.get(), {kT, kT + 2000})).level, 6);
  // An empty window: the whole world at level 0.
  const auto none = TrackOnMapReportGenerator::fit(TrackOnMapTrackDataSource(equator.get(), {0, 1000}));
  EXPECT_EQ(none.level, 0);
  EXPECT_EQ(none.originX, 128);
  EXPECT_EQ(none.originY, 128);
}

TEST_F(TrackOnMapTest, EachReportShowsItsOwnTrackAndAnEmptyWindowTheWorld) {
  // One east-west and one north-south track of the same extent: the same level.
  auto east = makeTrack({{kT, 8.0, 47.0}, {kT + 1000, 8.2, 47.0}});
  auto north = makeTrack({{kT, 8.0, 47.0}, {kT + 1000, 8.0, 47.1364}});
  const ReportTimeFilter period{kT, kT + 1000};
  const auto ve = TrackOnMapReportGenerator::fit(TrackOnMapTrackDataSource(east.get(), period));
  const auto vn = TrackOnMapReportGenerator::fit(TrackOnMapTrackDataSource(north.get(), period));
  ASSERT_EQ(ve.level, vn.level);
  seed(ve, Qt::white);
  seed(vn, Qt::white);
  TrackOnMapReportGenerator gen(QDir(dir.path()), local(), 5000);
  std::unique_ptr<QWidget> a(gen.create(period, {"a", east.get(), nullptr}));
  std::unique_ptr<QWidget> b(gen.create(period, {"b", north.get(), nullptr}));
  const QImage ia = picture(a.get()), ib = picture(b.get());
  // The track may be rasterised on either of the two central rows or columns, so both are
  // accepted.
  EXPECT_TRUE(isRed(ia, 200, 256) || isRed(ia, 200, 255));
  EXPECT_FALSE(isRed(ia, 256, 200) || isRed(ia, 255, 200));
  EXPECT_TRUE(isRed(ib, 256, 200) || isRed(ib, 255, 200));
  EXPECT_FALSE(isRed(ib, 200, 256) || isRed(ib, 200, 255));

  // Before the track: the level-0 world without a track.
  const auto world = TrackOnMapReportGenerator::fit(TrackOnMapTrackDataSource(east.get(), {0, 1000}));
  seed(world, QColor(0, 0, 200));
  std::unique_ptr<QWidget> w(gen.create({0, 1000}, {"a", east.get(), nullptr}));
  const QImage iw = picture(w.get());
  EXPECT_EQ(iw.pixel(256, 256) & 0xffffff, 0x0000c8u);
  EXPECT_EQ(redPixels(iw), 0);
  EXPECT_TRUE(server.requests().empty());

  // A source with neither track nor bursts gives the empty form.
  std::unique_ptr<QWidget> noTrack(gen.create(period, {"acc", nullptr, nullptr}));
  EXPECT_NE(qobject_cast<EmptyReportForm*>(noTrack.get()), nullptr);
}

// Judged by the timing checks below, the tiles do not arrive within the generator's 600 ms wait.
TEST_F(TrackOnMapTest, ASilentServerEndsTheWaitAndUserInputWaitsForThePicture) {
  auto track = makeTrack({{kT, 8.0, 47.0}, {kT + 1000, 8.2, 47.1}});
  const ReportTimeFilter period{kT, kT + 1000};
  const auto view = TrackOnMapReportGenerator::fit(TrackOnMapTrackDataSource(track.get(), period));
  const tiled_window w = tiled_window::make(512, 512, view.originX, view.originY, 256);
  for (int64_t y = w.y1; y <= w.y2; ++y)
    for (int64_t x = w.x1; x <= w.x2; ++x)
      server.answer(QString("/hot/%1/%2/%3.png").arg(view.level).arg(x).arg(y),
                    tiletest::TileServerStandIn::Answer{200, tiletest::rgbPng(Qt::blue), 60000});

  QPushButton button("next");
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  int clicks = 0, clicksDuringBuild = -1;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  // Fires while create is running. The click it sends must leave the counter at 0 until events are
  // processed after create returns.
  QTimer::singleShot(100, &button, [&] {
    QTest::mouseClick(&button, Qt::LeftButton);
    clicksDuringBuild = clicks;
  });

  QElapsedTimer elapsed;
  elapsed.start();
  std::unique_ptr<QWidget> form(
      TrackOnMapReportGenerator(QDir(dir.path()), local(), 600).create(period, {"g", track.get(), nullptr}));
  EXPECT_LT(elapsed.elapsed(), 5000);
  // The build gives up near its 600 ms limit: not much before it, and well under the 5000 ms
  // bound.
  EXPECT_GE(elapsed.elapsed(), 550);
  EXPECT_FALSE(server.requests().empty());
  // Missing tiles still leave a picture with the track drawn.
  EXPECT_GT(redPixels(picture(form.get())), 50);
  EXPECT_EQ(clicksDuringBuild, 0);
  EXPECT_EQ(clicks, 0);
  QCoreApplication::processEvents();
  // One click, handled once the picture was done.
  EXPECT_EQ(clicks, 1);  // handled once the picture was done
}
