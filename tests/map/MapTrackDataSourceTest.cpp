// The track data source over a loaded study: which groupings are tracks, reads through the
// modification stacks, and the colouring modes and smoothing reaching the track data.
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "annotation/AnnotationCategories.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "map/TrackSourceTestSupport.h"
#include "loading/mbstudy.h"
#include "map/OptimizedDrawData.h"
#include "model/BurstSpace.h"
#include "model/EventSpace.h"
#include "model/EventSpaceModificationLayerSmoothingImpl.h"
#include "model/EventSpaceModificationStack.h"
#include "model/vocabulary.h"

namespace {

struct Fix {
  long long t;
  double lon;
  double lat;
};

std::unique_ptr<EventSpace> track(const std::string& grouping, const std::vector<Fix>& fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const Fix& f : fixes) events.push_back(std::make_unique<GpsData>(GpsData{f.t, f.lon, f.lat}));
  auto space = std::make_unique<EventSpace>(events, grouping, "test.csv");
  std::vector<double> speed;
  for (size_t i = 0; i < fixes.size(); ++i) speed.push_back(double(i) * 3.0);
  space->addOrReplaceAuxiliaryData(vocabulary::speedOverGround, speed);
  return space;
}

std::unique_ptr<BurstSpace> accBursts(const std::string& grouping, const std::vector<int64_t>& starts) {
  std::vector<BurstIndexEntry> entries;
  int no = 0;
  for (int64_t s : starts) entries.emplace_back(no++, std::streampos(0), s, 10.0, 10, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f);
  return std::make_unique<BurstSpace>(entries, std::shared_ptr<IBurstDataProvider>(), BurstSpaceType_ACC,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, grouping,
                                      "test.csv");
}

using maptest::FakeStudies;

using G = BurstAnnotation::AnnotationGranularity;

class TrackDataSource : public ::testing::Test {
 protected:
  void SetUp() override {
    AnnotationCategories::resetForTesting();
    AnnotationCategories::findOrCreateCategoryName({"behaviour", "rest"});
    AnnotationCategories::setColorByCategoryName({"behaviour", "rest"}, QColor(0, 200, 0));

    StudyMaps maps;
    // "ann": GPS, acceleration bursts and annotations; "plain": GPS only, but annotated;
    // "bursts": no GPS, so no track.
    maps.event_spaces["ann"] = track("ann", {{0, 8.0, 47.0}, {1000, 8.1, 47.1}, {2000, 8.2, 47.3}, {3000, 8.4, 47.2}});
    maps.event_spaces["plain"] = track("plain", {{500, -3.0, 50.0}, {1500, -2.0, 51.0}, {2500, -2.5, 50.5}});
    maps.acc_burst_spaces["ann"] = accBursts("ann", {0, 2000});
    maps.acc_burst_spaces["bursts"] = accBursts("bursts", {0});
    maps.burst_space_annotations["ann"] = std::make_unique<BurstSpaceAnnotations>(
        std::vector<BurstAnnotation>{{"behaviour", "rest", 900, 2100, G::GRANULARITY_TIMESTAMP}});
    maps.burst_space_annotations["plain"] = std::make_unique<BurstSpaceAnnotations>(
        std::vector<BurstAnnotation>{{"behaviour", "rest", 0, 5000, G::GRANULARITY_TIMESTAMP}});
    study = std::make_unique<mbstudy>(std::move(maps));
    studies.colours[space("ann")->getIdentity().value()] = QColor(255, 0, 0);
    studies.colours[space("plain")->getIdentity().value()] = QColor(0, 0, 255);
    source = std::make_unique<MapTrackDataSourceMbStudySmoothingImpl>(*study, &studies, &settings);
  }
  void TearDown() override {
    OptimizedDrawDataCache::global().clear();
    AnnotationCategories::resetForTesting();
  }

  EventSpace* space(const std::string& name) { return study->get_event_space(name); }
  EventSpaceModificationStack* stack(const std::string& name) { return space(name)->getModificationStack(); }
  // The per-point colours the stack's top layer holds, made opaque.
  std::vector<QRgb> stackColours(const std::string& name) {
    EventSpaceModificationStackAccess access(stack(name));
    std::vector<QRgb> out;
    for (int i = 0; i < space(name)->getNumEvents(); ++i)
      out.push_back(QRgb(access.getInt64AttributeValue(&vocabulary::color, i)) | 0xFF000000u);
    return out;
  }
  std::vector<QRgb> sourceColours(int track) {
    std::vector<QRgb> out;
    for (int i = 0; i < source->getTrackNumPoints(track); ++i) out.push_back(source->getTrackPointColor(track, i).rgba());
    return out;
  }

  FakeStudies studies;
  MapTrackSettings settings;
  std::unique_ptr<mbstudy> study;
  std::unique_ptr<MapTrackDataSourceMbStudySmoothingImpl> source;
};

}  // namespace

TEST_F(TrackDataSource, TracksAreTheGroupingsWithGpsInStudyOrder) {
  ASSERT_EQ(source->getNumTracks(), 2);
  EXPECT_EQ(source->getTrackName(0), "ann");
  EXPECT_EQ(source->getTrackName(1), "plain");
  EXPECT_EQ(source->getTrackIndexByName("plain"), 1);
  EXPECT_EQ(source->getTrackIndexByName("bursts"), -1);
  EXPECT_EQ(source->getTrackIndexByName("Plain"), -1);
  EXPECT_EQ(source->getTrackNumPoints(1), 3);

  double lon = 0, lat = 0, height = -1;
  long long t = 0;
  source->getTrackPoint(1, 2, lon, lat, t);
  EXPECT_EQ(t, 2500);
  EXPECT_EQ(lon, -2.5);
  EXPECT_EQ(lat, 50.5);
  source->getTrackPoint3D(0, 1, lon, lat, height, t);
  EXPECT_EQ(t, 1000);
  EXPECT_EQ(lon, 8.1);
  EXPECT_TRUE(std::isnan(height));  // no heights in this study: NaN, not an exception
  std::vector<double> lons(3), lats(3);
  std::vector<long long> ts(3);
  source->getTrackPoints(0, 1, 3, lons.data(), lats.data(), ts.data());
  EXPECT_EQ(lons, (std::vector<double>{8.1, 8.2, 8.4}));
  EXPECT_EQ(ts, (std::vector<long long>{1000, 2000, 3000}));

  // Enabled state and colour come from the study tree, by the event space's identity.
  EXPECT_EQ(source->getTrackColor(1), QColor(0, 0, 255));
  EXPECT_TRUE(source->isTrackEnabled(1));
  studies.off.push_back(space("plain")->getIdentity());
  EXPECT_FALSE(source->isTrackEnabled(1));
  EXPECT_TRUE(source->isTrackEnabled(0));

  EXPECT_TRUE(source->isTrackPointAttributeAvailable(0, &vocabulary::speedOverGround));
  EXPECT_FALSE(source->isTrackPointAttributeAvailable(0, &vocabulary::envdataWindU));
  EXPECT_EQ(source->getTrackPointDoubleAttributeValue(0, 2, &vocabulary::speedOverGround), 6.0);
  EXPECT_EQ(source->getTrackPointSizeColored(0), 7.f);
  EXPECT_NE(source->getTrackCacheToken(0), source->getTrackCacheToken(1));
}

TEST(TrackDataSourceEmpty, AStudyWithoutGroupingsHasNoTracks) {
  mbstudy empty{StudyMaps{}};
  FakeStudies studies;
  MapTrackSettings settings;
  MapTrackDataSourceMbStudySmoothingImpl source(empty, &studies, &settings);
  source.prepare();
  EXPECT_EQ(source.getNumTracks(), 0);
  EXPECT_EQ(source.getTrackIndexByName(""), -1);
}

// Every colouring mode, as the menu sets it, reaches the stacks and the per-point colours.
TEST_F(TrackDataSource, ColourModesReachTheTrackData) {
  EXPECT_FALSE(source->isTrackPointColorEnabled(0));
  EXPECT_EQ(sourceColours(0), std::vector<QRgb>(4, QColor(255, 0, 0).rgba()));

  for (int mode = 0; mode <= 8; ++mode) {
    SCOPED_TRACE(mode);
    const MapTrackCacheToken before = source->getTrackCacheToken(0);
    source->setColorTrackBy(ColorTrackBy(mode));
    EXPECT_EQ(source->getNumTracks(), 0);  // emptied until the next paint prepares
    source->prepare();
    ASSERT_EQ(source->getNumTracks(), 2);
    EXPECT_EQ(source->getColorTrackBy(), mode);

    const bool attribute = mode >= 1 && mode <= 7;
    for (const char* name : {"ann", "plain"}) {
      EXPECT_EQ(stack(name)->hasLayer("Coloring"), attribute) << name;
      // Only "ann" has both acceleration bursts and annotations.
      EXPECT_EQ(stack(name)->hasLayer("Coloring by annotation"), mode == 8 && std::string(name) == "ann") << name;
    }
    EXPECT_EQ(source->isTrackPointColorEnabled(0), mode != 0);
    EXPECT_EQ(source->isTrackPointColorEnabled(1), mode != 0);
    if (mode != 0) {
      EXPECT_NE(source->getTrackCacheToken(0), before);
    }

    if (attribute) {
      EXPECT_EQ(sourceColours(0), stackColours("ann"));
      EXPECT_EQ(sourceColours(1), stackColours("plain"));
    } else if (mode == 8) {
      // Fixes inside the annotation take its colour, the others black; the grouping without
      // acceleration bursts keeps its own colour.
      const QRgb green = QColor(0, 200, 0).rgba();
      const QRgb black = QColor(0, 0, 0).rgba();
      EXPECT_EQ(sourceColours(0), (std::vector<QRgb>{black, green, green, black}));
      EXPECT_EQ(sourceColours(1), std::vector<QRgb>(3, QColor(0, 0, 255).rgba()));
    } else {
      EXPECT_EQ(sourceColours(1), std::vector<QRgb>(3, QColor(0, 0, 255).rgba()));
    }
  }
  // Colouring by index gives the fixes colours of their own, and they reach the draw data's
  // record under a new token.
  source->setColorTrackBy(ColorPointIndex);
  source->prepare();
  const std::vector<QRgb> byIndex = sourceColours(0);
  EXPECT_NE(byIndex.front(), byIndex.back());
}

TEST_F(TrackDataSource, PrepareReconfiguresStacksOnlyWhenTheListsWereEmptied) {
  const MapTrackCacheToken token = source->getTrackCacheToken(0);
  source->prepare();
  EXPECT_EQ(source->getTrackCacheToken(0), token);  // unchanged study: stacks untouched

  // Settings changed without invalidate: not applied.
  settings.smoothingEnabled = true;
  settings.smoothingWindowSize = 3;
  source->prepare();
  EXPECT_FALSE(stack("ann")->hasLayer("Smoothing"));
  EXPECT_EQ(source->getTrackCacheToken(0), token);

  source->invalidate();
  source->prepare();
  ASSERT_TRUE(stack("ann")->hasLayer("Smoothing"));
  EXPECT_EQ(dynamic_cast<EventSpaceModificaitonLayerSmoothingImpl*>(stack("ann")->getLayer("Smoothing"))->getWindowSize(),
            3);
  EXPECT_NE(source->getTrackCacheToken(0), token);
  // Positions now come through the smoothing layer.
  double lon = 0, lat = 0;
  long long t = 0;
  source->getTrackPoint(0, 2, lon, lat, t);
  EXPECT_NE(lon, 8.2);
  EXPECT_EQ(t, 2000);

  settings.smoothingEnabled = false;
  source->invalidate();
  source->prepare();
  EXPECT_FALSE(stack("ann")->hasLayer("Smoothing"));
  source->getTrackPoint(0, 2, lon, lat, t);
  EXPECT_EQ(lon, 8.2);
}

// The draw data follow the stack: a colouring change gives a new token, so the next paint
// builds a new record instead of reusing the old one.
TEST_F(TrackDataSource, DrawDataFollowTheStackThroughItsToken) {
  mercator_projection p;
  p.level = 14;
  p.map_size = mercator_projection::mapSize(14);
  OptimizedDrawData* plain = get_optimized_draw_data(p, *source, 0);
  EXPECT_EQ(get_optimized_draw_data(p, *source, 0), plain);
  EXPECT_EQ(plain->indices, (std::vector<int>{0, 1, 2, 3}));

  settings.smoothingEnabled = true;
  source->invalidate();
  source->prepare();
  OptimizedDrawData* smoothed = get_optimized_draw_data(p, *source, 0);
  EXPECT_NE(smoothed, plain);
  EXPECT_NE(smoothed->xs, plain->xs);
}
