#pragma once
// Map interactions on a cloud scene's baked tracks: dragging a shown track's current position
// along the track, and selecting the track with the most fixes inside a rectangle.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "map/layer.h"
#include "model/bounding_box.h"
#include "projects/BakedTrack.h"

class IStudies;
class map_widget;
class time_widget;

// ISO 8601 in UTC with seconds, e.g. "2019-05-01T12:00:00Z".
std::string toISODate(int64_t ms);

// The candidate points of [a, b] when they are at least 2 and at most 20,000; else empty.
std::pair<int64_t, int64_t> limitedPointRange(const BakedIndex& index, int64_t a, int64_t b);

class BakedTrackPickObject : public IPickObject {
 public:
  BakedTrackPickObject(const BakedTrack& track, const time_widget& time) : track_(track), time_(time) {}
  ~BakedTrackPickObject() override;
  void findClosestPoint(int64_t x, int64_t y, mercator_projection const& projection, double& distanceSquared,
                        int64_t& timestamp, double& px, double& py) override;

 private:
  const BakedTrack& track_;
  const time_widget& time_;
};

class BakedTracksPickLayer : public PickLayer {
 public:
  BakedTracksPickLayer(const BakedTracks& tracks, const time_widget& time, IStudies& studies)
      : tracks_(tracks), time_(time), studies_(studies) {}
  ~BakedTracksPickLayer() override;
  void pick(mercator_projection const&, int64_t, int64_t, PickState&) override {}
  void pick(mercator_projection const& projection, int64_t x, int64_t y, DragStartPickState& state) override;

 private:
  BakedTracks tracks_;
  const time_widget& time_;
  IStudies& studies_;
};

class BakedTracksRectangleSelectionHandler : public IRectangleSelectionHandler {
 public:
  struct Candidate {
    int track = 0;
    int count = 0;
    int64_t earliest = INT64_MAX;
    int64_t latest = INT64_MIN;
    bounding_box box;
  };

  BakedTracksRectangleSelectionHandler(map_widget* map, const BakedTracks& tracks, time_widget* time,
                                       IStudies& studies)
      : map_(map), tracks_(tracks), time_(time), studies_(studies) {}
  ~BakedTracksRectangleSelectionHandler() override;
  void select(bounding_box const& box, MapSelectionPolicy policy, MapSelectionType type) override;
  // The candidates of a rectangle, by track position.
  std::map<int, Candidate> candidates(bounding_box const& box);

 private:
  map_widget* map_;
  BakedTracks tracks_;
  time_widget* time_;
  IStudies& studies_;
};
