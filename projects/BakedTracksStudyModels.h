#pragma once
// Models of a cloud scene's rows in the study tree: ticking changes nothing in the scene (the
// layers ask whether a track is shown), zooming fits the map to the scene or to one track.
#include "loading/StudyInterfaces.h"
#include "projects/BakedTrack.h"

class IStudyMapView;

// The extent of a track's index, empty for a track without records.
bounding_box bakedTrackBox(const BakedTrack& track);

class StudyBakedTracksImpl : public IStudy {
 public:
  StudyBakedTracksImpl(IStudyMapView* map, const BakedTracks& tracks) : map_(map), tracks_(tracks) {}
  ~StudyBakedTracksImpl() override;
  void check(bool) override {}
  // Fits the map to every track, shown or not.
  void zoom() override;
  bounding_box sceneBox() const;

 private:
  IStudyMapView* map_;
  BakedTracks tracks_;
};

class BakedTracksGroupingImpl : public IGrouping {
 public:
  BakedTracksGroupingImpl(IStudyMapView* map, const BakedTrack& track) : map_(map), track_(track) {}
  ~BakedTracksGroupingImpl() override;
  void check(bool) override {}
  void zoom() override;

 private:
  IStudyMapView* map_;
  const BakedTrack& track_;
};

class BakedTracksGpsSensorImpl : public ISensor {
 public:
  explicit BakedTracksGpsSensorImpl(const BakedTrack& track) : track_(track) {}
  ~BakedTracksGpsSensorImpl() override;
  void check(bool) override {}
  void zoom() override {}
  time_range getTimeRange() const override;
  bounding_box getBoundingBox() const override;

 private:
  const BakedTrack& track_;
};
