#pragma once
// Draws one geometry file over the map: polygons filled and outlined (holes cut out), line
// strings as thick lines, points as discs. Rasterised in software into a reused overlay image;
// only the touched 64 x 64 blocks are copied onto the map and cleared again. Placemarks with a
// time show from that time on.
#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

#include "geodata/GeometryBuilder.h"
#include "geodata/LayerStateGeometryFile.h"
#include "map/layer.h"

class IStudyTimeControl;
class WindPainter;

class OverlayLayerGeometryFileImpl : public layer {
 public:
  // The file and the state must outlive the layer.
  OverlayLayerGeometryFileImpl(const GeometryBuilder::GeometryFile* file, const LayerStateGeometryFile* state,
                               const IStudyTimeControl& timeWidget);
  ~OverlayLayerGeometryFileImpl() override;

  // Views wider or taller than 4096 pixels are painted in pieces of at most 4096 x 4096.
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x0, int64_t y0) override;

  static constexpr int maxPiece = 4096;

 private:
  struct PlacemarkCache {
    size_t firstVertex = 0;  // into the normalised vertex lists
    double minU = 0, minV = 0, maxU = 0, maxV = 0;
    const GeometryBuilder::Style* style = nullptr;
  };

  void normalise(mercator_projection const& projection);
  void resolveStyles();
  void paintPiece(QPainter& painter, mercator_projection const& projection, int64_t x0, int64_t y0, int px, int py,
                  int w, int h);

  std::unique_ptr<QImage> overlayImage_;
  std::unique_ptr<WindPainter> windPainter_;
  const GeometryBuilder::GeometryFile* geometryFile_;
  const LayerStateGeometryFile* layerState_;
  const IStudyTimeControl& timeWidget_;

  // Every vertex of the file projected once onto the unit square (world pixels divided by the
  // map size), in file order, and per placemark its first vertex, its box and its style. The map
  // size is a power of two, so scaling to a level gives the projection's own pixels bit for bit:
  // a repaint, at any level, only scales, culls and rasterises.
  double normalisedFor_[4] = {0, 0, 0, 0};
  bool normalised_ = false;
  std::vector<double> unitX_, unitY_;
  std::vector<PlacemarkCache> placemarks_;
};
