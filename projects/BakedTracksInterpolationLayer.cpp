#include "projects/BakedTracksInterpolationLayer.h"

#include <QPainter>

#include "loading/StudyInterfaces.h"
#include "timeviews/time_widget.h"

BakedTracksInterpolationLayer::BakedTracksInterpolationLayer(const BakedTracks& tracks, time_widget* time,
                                                             IStudies* studies)
    : tracks_(&tracks), time_(time), studies_(studies) {}

BakedTracksInterpolationLayer::~BakedTracksInterpolationLayer() = default;

bool BakedTracksInterpolationLayer::currentPosition(const BakedTrack& track, int64_t t,
                                                    mercator_projection const& projection, double& x, double& y) {
  const int n = track.index().findByStartTimestamp(t);
  if (n < 0) return false;
  const int64_t start = track.index().entries[size_t(n)].chunkNumber * BakedIndex::kChunkPoints;
  // The first pair (p, q) from the chunk's start with tp <= t <= tq: q is the first point
  // after the start whose time is not before t (the chunk starts at or before t).
  int64_t lo = start + 1, hi = track.size();
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (track.point(mid).time < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo >= track.size()) return false;
  const BakedPoint p = track.point(lo - 1), q = track.point(lo);
  if (p.time > t) return false;
  // Equal times give the fraction 0, and so does a gap of more than an hour.
  const int64_t gap = q.time - p.time;
  const double f = gap > kMaxGap || gap <= 0 ? 0. : (double(t) - double(p.time)) / double(gap);
  const double px = projection.lon_to_x(p.lon), py = projection.lat_to_y(p.lat);
  x = px + (projection.lon_to_x(q.lon) - px) * f;
  y = py + (projection.lat_to_y(q.lat) - py) * f;
  return true;
}

void BakedTracksInterpolationLayer::paint(QPainter& painter, QImage*, mercator_projection const& projection,
                                          int64_t x0, int64_t y0) {
  painter.save();
  const int64_t t = time_->get_current_time();
  const QColor blue(0, 0, 255, 255);
  painter.setPen(blue);
  painter.setBrush(QBrush(blue, Qt::SolidPattern));
  for (const BakedTrack* track : *tracks_) {
    if (!track || !studies_->isSensorEnabled(track->identity())) continue;
    double wx, wy;
    if (!currentPosition(*track, t, projection, wx, wy)) continue;
    const double x = wx - double(x0), y = wy - double(y0);
    if (x > -100000 && x < 100000 && y > -100000 && y < 100000) painter.drawEllipse(int(x - 2), int(y - 2), 4, 4);
  }
  painter.restore();
}
