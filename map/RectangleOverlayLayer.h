#pragma once
// A map layer of geographic rectangles, each filled with one colour and outlined with
// another (translucent colours let the map show through). The episode overlay draws its
// episodes' boxes with it.
#include <QColor>

#include <vector>

#include "model/bounding_box.h"
#include "map/layer.h"

class RectangleOverlayLayer : public layer {
 public:
  // Boxes hold longitudes in x and latitudes in y (degrees); empty boxes are skipped.
  RectangleOverlayLayer(std::vector<bounding_box> boxes, QColor lineColor, QColor fillColor);
  ~RectangleOverlayLayer() override;

  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x,
             int64_t y) override;

  std::vector<bounding_box> const& boxes() const { return boxes_; }

 private:
  std::vector<bounding_box> boxes_;
  QColor lineColor_;
  QColor fillColor_;
};
