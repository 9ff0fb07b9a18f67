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
    size_t firstVertex = 0;  // into the projected vertex lists
    double minX = 0, minY = 0, maxX = 0, maxY = 0;  // world pixels
    const GeometryBuilder::Style* style = nullptr;
  };

  void project(mercator_projection const& projection);
  void resolveStyles();
  void paintPiece(QPainter& painter, int64_t x0, int64_t y0, int px, int py, int w, int h);

  std::unique_ptr<QImage> overlayImage_;
  std::unique_ptr<WindPainter> windPainter_;
  const GeometryBuilder::GeometryFile* geometryFile_;
  const LayerStateGeometryFile* layerState_;
  const IStudyTimeControl& timeWidget_;

  // Projected vertices of the whole file at one level, in file order, and per placemark its
  // first vertex, its box and its style: repaints at the same level only cull and rasterise.
  int projectedLevel_ = -1;
  int64_t projectedMapSize_ = 0;
  std::vector<double> worldX_, worldY_;
  std::vector<PlacemarkCache> placemarks_;
  bool stylesResolved_ = false;
};
