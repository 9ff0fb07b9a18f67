#pragma once
// Paints what an overlay reader produced, as the map does, into small images: the whole world at
// level 0 and a piece at a deep level, so a coordinate that reaches an integer pixel conversion
// out of range shows as a finding.
#include <QImage>
#include <QPainter>

#include <cstdint>

#include "geodata/GeometryBuilder.h"
#include "geodata/LayerStateGeometryFile.h"
#include "geodata/OverlayLayerGeometryFileImpl.h"
#include "loading/StudyTimeControl.h"
#include "map/mercator_projection.h"

namespace fuzzsupport {

class FixedTime : public IStudyTimeControl {
 public:
  bool setStartTimeAndEndTime(const time_range&) override { return false; }
  void initSettings() override {}
  void set_current_time(const TimeClient*, int64_t) override {}
  int64_t get_current_time() const override { return 0; }
  bool isMapFollowsEnabled() const override { return false; }
  bool isPlaybackEnabled() const override { return false; }
};

inline void paintOverlay(const GeometryBuilder::GeometryFile& file) {
  static FixedTime time;
  LayerStateGeometryFile state;
  state.attachTo(&file);
  OverlayLayerGeometryFileImpl layer(&file, &state, time);
  struct View {
    int level;
    double x0Fraction, y0Fraction;
    int size;
  };
  for (const View& v : {View{0, 0, 0, 256}, View{14, 0.52, 0.35, 64}}) {
    mercator_projection projection;
    projection.level = v.level;
    projection.map_size = mercator_projection::mapSize(v.level);
    QImage image(v.size, v.size, QImage::Format_ARGB32);
    image.fill(0);
    QPainter painter(&image);
    layer.paint(painter, nullptr, projection, int64_t(v.x0Fraction * double(projection.map_size)),
                int64_t(v.y0Fraction * double(projection.map_size)));
  }
}

}  // namespace fuzzsupport
