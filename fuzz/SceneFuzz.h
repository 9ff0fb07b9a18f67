#pragma once
// Shared parts of the cloud-scene fuzz targets: writing scene folders from the input, and a walk
// over an opened scene as the map does it: every layer painted at a coarse and a deep level,
// picking and rectangle selection, so a number that reaches arithmetic or an integer conversion
// unchecked shows as a finding.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "loading/StudyInterfaces.h"
#include "map/mercator_projection.h"
#include "projects/BakedTracksDensityLayer.h"
#include "projects/BakedTracksInterpolationLayer.h"
#include "projects/BakedTracksLayer.h"
#include "projects/BakedTracksPicking.h"
#include "projects/PendrovaCloudStudy.h"
#include "projects/TileCacheData.h"
#include "timeviews/time_widget.h"

// Qt's font database, filled once when the heat map's legend is drawn, keeps fontconfig's
// allocations until the process ends; that is not a leak of the scene readers.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace scenefuzz {

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "fuzz_scene";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}
inline void writeFile(const std::string& path, const std::string& text) {
  writeFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// "<temp>/<name>" with its "mb-track" and "mb-tilecache" folders.
inline std::string sceneFolder(const std::string& name) {
  const std::string folder = fuzzsupport::tempDir() + "/" + name;
  mkdir(folder.c_str(), 0700);
  mkdir((folder + "/mb-track").c_str(), 0700);
  mkdir((folder + "/mb-tilecache").c_str(), 0700);
  return folder;
}

// A tile cache of 16 groups: group 0 from the given index and data bytes, the rest empty.
inline void writeTileCache(const std::string& folder, const uint8_t* log, size_t logSize, const uint8_t* index,
                           size_t indexSize, const uint8_t* data, size_t dataSize) {
  const std::string dir = folder + "/mb-tilecache/";
  writeFile(dir + "actions0.data", log, logSize);
  for (int g = 0; g < 16; ++g) {
    char name[16];
    std::snprintf(name, sizeof name, "ag%02d", g);
    writeFile(dir + name + ".index", g == 0 ? index : nullptr, g == 0 ? indexSize : 0);
    writeFile(dir + name + ".data", g == 0 ? data : nullptr, g == 0 ? dataSize : 0);
  }
}

// Splits the input into n parts: n - 1 two-byte lengths first, the rest in turn.
struct Parts {
  const uint8_t* data[8] = {};
  size_t size[8] = {};
};
inline Parts split(const uint8_t* data, size_t size, int n) {
  Parts p;
  size_t header = size_t(2 * (n - 1));
  if (size < header) header = size;
  const uint8_t* rest = data + header;
  size_t left = size - header;
  for (int i = 0; i < n; ++i) {
    size_t len = left;
    if (i < n - 1 && size_t(2 * i + 1) < header) len = std::min(left, size_t(data[2 * i]) | size_t(data[2 * i + 1]) << 8);
    p.data[i] = rest;
    p.size[i] = len;
    rest += len;
    left -= len;
  }
  return p;
}

class AllShown : public IStudies {
 public:
  bool isSensorEnabled(const Identity&) override { return true; }
  QColor getSensorColor(Identity) override { return QColor(255, 0, 0); }
  std::string getSensorGroupingKey(Identity) override { return {}; }
  std::vector<Identity> getEnabledSensorIdentities() override { return {}; }
  void highlightSensor(Identity) override {}
};

inline void paintAt(layer& l, int level, double fx, double fy) {
  mercator_projection p;
  p.level = level;
  p.map_size = mercator_projection::mapSize(level);
  QImage image(96, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  QPainter painter(&image);
  l.paint(painter, nullptr, p, int64_t(fx * double(p.map_size)) - 48, int64_t(fy * double(p.map_size)) - 32);
}

// Paints, picks and selects on the tracks at a few times and windows around them.
inline void walkTracks(const BakedTracks& tracks) {
  if (tracks.empty()) return;
  application();
  static AllShown studies;
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (const BakedTrack* t : tracks) {
    if (t->index().entries.empty()) continue;
    lo = std::min(lo, t->index().earliestStart);
    hi = std::max(hi, t->index().latestEnd);
  }
  if (lo > hi) lo = hi = 0;
  // One time hub for every input (a widget is costly to build); its range is set anew.
  static time_widget& hub = *new time_widget(INT64_MAX, INT64_MIN);
  hub.setStartTimeAndEndTime({lo, hi});
  BakedTracksLayer trail(tracks, &hub, &studies);
  BakedTracksDensityLayer density(tracks, &hub, &studies);
  BakedTracksInterpolationLayer dots(tracks, &hub, &studies);
  BakedTracksPickLayer picks(tracks, hub, studies);
  BakedTracksRectangleSelectionHandler selection(nullptr, tracks, nullptr, studies);
  const BakedTrack& first = *tracks.front();
  const double fx = first.size() > 0 ? mercator_projection().lon_to_fraction(first.point(0).lon) : 0.5;
  const double fy = first.size() > 0 ? mercator_projection().lat_to_fraction(first.point(0).lat) : 0.5;
  for (const int window : {0, 4}) {
    hub.findChild<QComboBox*>("comboBox_time_window")->setCurrentIndex(window);
    for (const int64_t now : {lo, lo + (hi - lo) / 2, hi}) {
      hub.set_current_time(nullptr, now);
      for (const int level : {2, 14}) {
        paintAt(trail, level, fx, fy);
        paintAt(density, level, fx, fy);
        paintAt(dots, level, fx, fy);
        mercator_projection p;
        p.level = level;
        p.map_size = mercator_projection::mapSize(level);
        DragStartPickState state;
        const int64_t x = int64_t(fx * double(p.map_size)), y = int64_t(fy * double(p.map_size));
        picks.pick(p, x, y, state);
        for (const auto& o : state.objects) {
          double d2 = 0, px = 0, py = 0;
          int64_t at = 0;
          o->findClosestPoint(x, y, p, d2, at, px, py);
        }
      }
    }
  }
  bounding_box box;
  box.xmin = -180;
  box.xmax = 180;
  box.ymin = -90;
  box.ymax = 90;
  selection.select(box, MapSelectionPolicy(0), MapSelectionType(0));
}

// Draws every tile the index names, with its ancestors, as the tile-cache layer asks for them.
inline void walkTileCache(tile_cache_ns::TileCacheData& cache) {
  using namespace tile_cache_ns;
  std::set<std::string> keys;
  for (const auto& [key, uuid] : cache.actionLog.current) keys.insert(key);
  SetKeyTest test;
  test.keys = keys;
  int tiles = 0;
  for (const AllocationGroupIndex& index : cache.indexes)
    for (const auto& [id, entry] : index.entries) {
      if (++tiles > 64) return;
      if (id.level < 0 || id.level > 22) continue;
      TileCacheQueryDefaultVisitor visitor;
      TileCacheQuery query(id.x, id.y, id.level, 1, cache, test, visitor);
      for (int l = id.level, x = id.x, y = id.y; l >= 0; --l, x /= 2, y /= 2) query.path.push_back({x, y, l});
      query.collect();
      volatile double sink = 0;
      for (const TileDataPointArray* p : visitor.pointArrays)
        for (size_t i = 0; i < p->x.size(); ++i) sink = sink + p->x[i] + p->y[i];
      for (const TileDataIntegerRaster* r : visitor.rasters)
        for (size_t i = 0; i < r->dx.size(); ++i) sink = sink + r->dx[i] + r->dy[i];
      (void)sink;
    }
}

// Opens the scene in `folder` as the main window does, names every grouping and walks its tracks
// (and its tile cache, when `tiles`). A refused folder is a correct answer.
inline void openAndWalk(const std::string& folder, bool tiles) {
  try {
    PendrovaCloudStudy study(folder);
    volatile size_t sink = 0;
    for (int i = 0; i < int(study.groupings().size()); ++i) sink = sink + study.getGroupingName(i).size();
    (void)sink;
    walkTracks(study.bakedTracks());
    if (tiles && study.tileCache()) walkTileCache(*study.tileCache());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
}

}  // namespace scenefuzz
