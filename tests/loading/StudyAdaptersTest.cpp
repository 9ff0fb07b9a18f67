// The models behind the study-tree rows of a loaded study: their extents, zoom requests to
// the map, and what they report when they have nothing to show.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "app/AppState.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "model/GpsData.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class RecordingMap : public IStudyMapView {
 public:
  void fit_to(const bounding_box& box) override { fits.push_back(box); }
  void center_to(double, double) override {}
  void center_to(int, double, double) override {}
  void scheduleRepaint() override { ++repaints; }
  std::vector<bounding_box> fits;
  int repaints = 0;
};

std::unique_ptr<EventSpace> track(const std::string& name, std::vector<GpsData> fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const GpsData& f : fixes) events.push_back(std::make_unique<GpsData>(f));
  return std::make_unique<EventSpace>(events, name, "t.csv");
}

std::unique_ptr<BurstSpace> bursts(const std::string& name, BurstSpaceType type, std::vector<std::pair<int64_t, int>> b) {
  std::vector<BurstIndexEntry> entries;
  int no = 0;
  for (auto [start, samples] : b) entries.emplace_back(no++, std::streampos(0), start, 10.0, samples, 0, 1, 0, 1, 0, 1);
  return std::make_unique<BurstSpace>(entries, std::shared_ptr<IBurstDataProvider>(), type,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 1}, name, "t.csv");
}

// "gps": a track over two fixes; "acc": bursts only.
std::unique_ptr<mbstudy> study() {
  StudyMaps maps;
  maps.event_spaces["gps"] = track("gps", {{2000, 10.0, 50.0}, {1000, 11.0, 49.0}});
  // An early long burst ends after the later short one: the range ends at the latest end.
  maps.acc_burst_spaces["acc"] = bursts("acc", BurstSpaceType_ACC, {{5000, 100}, {6000, 2}});
  return std::make_unique<mbstudy>(std::move(maps));
}

TEST(StudyAdapters, SensorsReportTheExtentOfTheirData) {
  auto s = study();
  MbStudyGpsSensorImpl gps(nullptr, nullptr, *s, "gps");
  EXPECT_EQ(gps.getTimeRange(), (time_range{1000, 2000}));
  const bounding_box box = gps.getBoundingBox();
  EXPECT_EQ(box.xmin, 10.0);
  EXPECT_EQ(box.ymin, 49.0);
  EXPECT_EQ(box.xmax, 11.0);
  EXPECT_EQ(box.ymax, 50.0);

  MbStudyBurstMbSensorImpl acc(nullptr, *s, "acc", BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY);
  // 100 samples at 10 Hz: the last sample is 9900 ms after the start.
  EXPECT_EQ(acc.getTimeRange(), (time_range{5000, 14900}));
  EXPECT_TRUE(acc.getBoundingBox().isEmpty());
  // The range follows the space when it is moved in time.
  s->get_acc_burst_space("acc")->shiftStartToTimestamp(0);
  EXPECT_EQ(acc.getTimeRange(), (time_range{0, 9900}));
}

TEST(StudyAdapters, AnnotationAndModelSensorsWidenNothing) {
  auto s = study();
  AppStateGang gang;
  MbStudyAnnotationSensorImpl annotations(*s, "gps");
  MbStudyPendSOMModelSensorImpl model(gang, "som-1");
  // A burst sensor whose space is gone reports nothing either.
  MbStudyBurstMbSensorImpl missing(nullptr, *s, "gps", BurstSpaceType_ECG, BurstSpaceGeneration_PRIMARY);
  for (const ISensor* sensor : std::vector<const ISensor*>{&annotations, &model, &missing}) {
    EXPECT_EQ(sensor->getTimeRange(), (time_range{kMax, kMin}));
    const bounding_box b = sensor->getBoundingBox();
    EXPECT_EQ(b.xmin, std::numeric_limits<double>::max());
    EXPECT_EQ(b.xmax, -std::numeric_limits<double>::max());
    EXPECT_TRUE(b.isEmpty());
  }
  EXPECT_EQ(model.getPendSOMModel(), nullptr);
}

TEST(StudyAdapters, ZoomFitsTheMapOnlyWhereThereArePositions) {
  auto s = study();
  RecordingMap map;
  MbStudyGroupingImpl burstOnly(&map, *s, "acc");
  burstOnly.zoom();
  EXPECT_TRUE(map.fits.empty());
  EXPECT_EQ(map.repaints, 0);

  MbStudyGroupingImpl withTrack(&map, *s, "gps");
  withTrack.zoom();
  ASSERT_EQ(map.fits.size(), 1u);
  EXPECT_EQ(map.fits[0].xmin, 10.0);
  EXPECT_EQ(map.repaints, 1);

  MbStudyGpsSensorImpl gps(&map, nullptr, *s, "gps");
  gps.zoom();
  EXPECT_EQ(map.fits.size(), 2u);

  // A study without tracks passes the empty box (the map leaves its view) and still repaints.
  StudyMaps maps;
  maps.acc_burst_spaces["acc"] = bursts("acc", BurstSpaceType_ACC, {{0, 10}});
  mbstudy noTracks(std::move(maps));
  StudyMbStudyImpl studyModel(&map, noTracks);
  studyModel.zoom();
  ASSERT_EQ(map.fits.size(), 3u);
  EXPECT_TRUE(map.fits[2].isEmpty());
  EXPECT_EQ(map.repaints, 3);

  // Without a map, zooming is harmless.
  MbStudyGpsSensorImpl noMap(nullptr, nullptr, *s, "gps");
  noMap.zoom();
}

}  // namespace
