#include "map/RectangleOverlayLayer.h"

#include <QPainter>
#include <QPen>
#include <QRectF>

RectangleOverlayLayer::RectangleOverlayLayer(std::vector<bounding_box> boxes, QColor lineColor, QColor fillColor)
    : boxes_(std::move(boxes)), lineColor_(lineColor), fillColor_(fillColor) {}

RectangleOverlayLayer::~RectangleOverlayLayer() = default;

void RectangleOverlayLayer::paint(QPainter& painter, QImage*, mercator_projection const& projection, int64_t x,
                                  int64_t y) {
  painter.setPen(QPen(lineColor_, 1));
  painter.setBrush(fillColor_);
  const QRectF view(0, 0, painter.device() ? painter.device()->width() : 0,
                    painter.device() ? painter.device()->height() : 0);
  for (const bounding_box& b : boxes_) {
    if (b.isEmpty()) continue;
    // North is up: the northern edge has the smaller world row.
    const double left = projection.lon_to_x(b.xmin) - double(x);
    const double right = projection.lon_to_x(b.xmax) - double(x);
    const double top = projection.lat_to_y(b.ymax) - double(y);
    const double bottom = projection.lat_to_y(b.ymin) - double(y);
    const QRectF r(QPointF(left, top), QPointF(right, bottom));
    // A box far off screen is not handed to the painter (its coordinates may be huge).
    if (!view.isEmpty() && !r.adjusted(-1, -1, 1, 1).intersects(view)) continue;
    painter.drawRect(r);
  }
}
