#pragma once
// Draws each shown track of a cloud scene as a fading trail over the visible time window up to
// the current time: transparent at the window start, opaque at the current position, in the
// track's sensor colour. The trail is rasterised in software into a 32-bit image that is then
// drawn over the map in one call.
#include <QImage>

#include <cstdint>
#include <vector>

#include "map/layer.h"
#include "projects/BakedTrack.h"
#include "projects/BakedTrackFractions.h"

class IStudies;
class WindPainter;
class time_widget;

class BakedTracksLayer : public layer {
 public:
  // None of the three is owned; the scene, the time hub and the studies outlive the layer.
  BakedTracksLayer(const BakedTracks& tracks, time_widget* time, IStudies* studies);
  ~BakedTracksLayer() override;

  // Throws std::logic_error "painter not active".
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x0,
             int64_t y0) override;

  // A trail vertex. Consecutive vertices on one pixel are merged into one; to draw the same
  // picture it keeps the alpha the incoming line ends with, the alpha the pixel is left with
  // between them and the alpha the outgoing line starts with.
  struct Vertex {
    int64_t x;
    int64_t y;
    float alphaIn;
    float alphaStay;
    float alphaOut;
    int count;
  };
  // The trail vertices of one track for the window [ws, t] (screen pixels from the origin).
  void trailVertices(const BakedTrack& track, int64_t ws, int64_t t, mercator_projection const& projection,
                     int64_t x0, int64_t y0, std::vector<Vertex>& out);
  // Draws (x0, y0, a0)-(x1, y1, a1) clipped to the painter's image, the alpha interpolated at
  // the clipped ends; a line the clipping cannot bring inside is reported and skipped.
  static void drawClippedLine(WindPainter& painter, int64_t x0, int64_t y0, float a0, int64_t x1, int64_t y1, float a1);

  // Off: every vertex is kept as emitted and every point projected afresh, one segment after
  // the other (the plain road, to compare the pictures).
  void setMergeSamePixel(bool on) { merge_ = on; }
  // Views wider or higher than this are painted in pieces (the rasteriser's limit).
  static constexpr int kMaxPiece = 4096;

 private:
  const BakedTracks* tracks_;
  time_widget* time_;
  IStudies* studies_;
  BakedTrackPixels pixels_;
  bool merge_ = true;
  // Kept between paints: a fresh image costs a page fault per page.
  QImage image_;

  // Hands each trail vertex of the track to `take`, merged with its neighbours on one pixel.
  template <class Take>
  void walkTrail(const BakedTrack& track, int64_t ws, int64_t t, mercator_projection const& projection, int64_t x0,
                 int64_t y0, Take&& take);
};
