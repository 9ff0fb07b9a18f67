/*
 * Derives map extents and time ranges for baked-track rows from each track's index. bakedTrackBox
 * turns an index extent into a box. The scene box is the union of the non-empty track boxes, and
 * the zoom methods fit the map to these boxes.
 */
#include "projects/BakedTracksStudyModels.h"

#include "loading/StudyMbStudyImpl.h"

bounding_box bakedTrackBox(const BakedTrack& track) {
  const BakedIndex& i = track.index();
  bounding_box box;
  // An index with max below min on either axis has no records, and the box is then left
  // default-constructed.
  if (i.xMax >= i.xMin && i.yMax >= i.yMin) {
    box.xmin = i.xMin;
    box.ymin = i.yMin;
    box.xmax = i.xMax;
    box.ymax = i.yMax;
  }
  return box;
}

StudyBakedTracksImpl::~StudyBakedTracksImpl() = default;

bounding_box StudyBakedTracksImpl::sceneBox() const {
  bounding_box box;
  for (const BakedTrack* t : tracks_) {
    const bounding_box b = bakedTrackBox(*t);
    // Empty boxes are skipped so that a track with no records does not add its default corners to
    // the union.
    if (b.isEmpty()) continue;
    box.extend(b.xmin, b.ymin);
    box.extend(b.xmax, b.ymax);
  }
  return box;
}

void StudyBakedTracksImpl::zoom() { fitAndRepaint(map_, sceneBox()); }

BakedTracksGroupingImpl::~BakedTracksGroupingImpl() = default;

void BakedTracksGroupingImpl::zoom() { fitAndRepaint(map_, bakedTrackBox(track_)); }

BakedTracksGpsSensorImpl::~BakedTracksGpsSensorImpl() = default;

time_range BakedTracksGpsSensorImpl::getTimeRange() const {
  // The sensor's span runs from the index's earliest start to its latest end.
  return time_range{track_.index().earliestStart, track_.index().latestEnd};
}

bounding_box BakedTracksGpsSensorImpl::getBoundingBox() const { return bakedTrackBox(track_); }
