#include "geodata/OverlayLayerGeometryFileImpl.h"

#include <QPainter>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "geodata/GeodataTrace.h"
#include "loading/StudyTimeControl.h"
#include "map/WindPainter.h"
#include "map/mercator_projection.h"

namespace {

using GB = GeometryBuilder;

uint32_t argb(const QColor& c) { return c.rgba(); }
uint32_t opaque(const QColor& c) { return c.rgba() | 0xff000000u; }

constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kMagenta = 0xffff00ffu;
// Green at alpha 0.5, the default fill.
const uint32_t kDefaultFill = [] {
  QColor c(0, 255, 0);
  c.setAlphaF(0.5);
  return c.rgba();
}();

// Outline discs reach a few pixels beyond a geometry's box.
constexpr double kCullMargin = 8;

}  // namespace

OverlayLayerGeometryFileImpl::OverlayLayerGeometryFileImpl(const GB::GeometryFile* file,
                                                           const LayerStateGeometryFile* state,
                                                           const IStudyTimeControl& timeWidget)
    : geometryFile_(file), layerState_(state), timeWidget_(timeWidget) {
  std::cerr << "OverlayLayerGeometryFileImpl::OverlayLayerGeometryFileImpl():" << std::endl;
}

OverlayLayerGeometryFileImpl::~OverlayLayerGeometryFileImpl() {
  windPainter_.reset();
  overlayImage_.reset();
  std::cerr << "OverlayLayerGeometryFileImpl::~OverlayLayerGeometryFileImpl" << std::endl;
}

void OverlayLayerGeometryFileImpl::resolveStyles() {
  stylesResolved_ = true;
  const auto findStyle = [&](const std::string& id) -> const GB::Style* {
    for (const auto& s : geometryFile_->styles)
      if (s->id == id) return s.get();
    return nullptr;
  };
  size_t p = 0;
  for (const auto& folder : geometryFile_->folders)
    for (const auto& placemark : folder->placemarks) {
      const GB::Style* style = nullptr;
      if (placemark->hasStyleUrl) {
        style = findStyle(placemark->styleUrl);
        if (!style) {
          const auto* maps = geometryFile_->styleMaps.get();
          const auto it = maps ? maps->find(placemark->styleUrl) : GB::StyleMaps::const_iterator();
          if (!maps || it == maps->end()) {
            std::cerr << "no such styleMap: " << placemark->styleUrl << std::endl;
          } else {
            const auto normal = it->second.entries.find("normal");
            if (normal != it->second.entries.end() && !normal->second.empty()) style = findStyle(normal->second);
          }
        }
      }
      placemarks_[p++].style = style;
    }
}

void OverlayLayerGeometryFileImpl::project(mercator_projection const& projection) {
  if (projection.level == projectedLevel_ && projection.map_size == projectedMapSize_) return;
  projectedLevel_ = projection.level;
  projectedMapSize_ = projection.map_size;
  worldX_.clear();
  worldY_.clear();
  const bool keepStyles = stylesResolved_;
  std::vector<const GB::Style*> styles;
  for (const PlacemarkCache& c : placemarks_) styles.push_back(c.style);
  placemarks_.clear();
  const auto add = [&](PlacemarkCache& box, double lon, double lat) {
    const double x = projection.lon_to_x(lon), y = projection.lat_to_y(lat);
    worldX_.push_back(x);
    worldY_.push_back(y);
    box.minX = std::min(box.minX, x);
    box.maxX = std::max(box.maxX, x);
    box.minY = std::min(box.minY, y);
    box.maxY = std::max(box.maxY, y);
  };
  for (const auto& folder : geometryFile_->folders)
    for (const auto& placemark : folder->placemarks) {
      PlacemarkCache box;
      box.firstVertex = worldX_.size();
      box.minX = box.minY = DBL_MAX;
      box.maxX = box.maxY = -DBL_MAX;
      for (const auto& geometry : placemark->geometries) {
        if (const auto* polygon = dynamic_cast<const GB::Polygon*>(geometry.get())) {
          if (polygon->outerRing)
            for (const Vector2& v : polygon->outerRing->points) add(box, v.x, v.y);
          for (const auto& ring : polygon->innerRings)
            for (const Vector2& v : ring->points) add(box, v.x, v.y);
        } else if (const auto* line = dynamic_cast<const GB::LineString*>(geometry.get())) {
          for (const Vector2& v : line->points) add(box, v.x, v.y);
        } else if (const auto* point = dynamic_cast<const GB::Point*>(geometry.get())) {
          add(box, point->x, point->y);
        }
      }
      placemarks_.push_back(box);
    }
  if (keepStyles) {
    for (size_t i = 0; i < placemarks_.size() && i < styles.size(); ++i) placemarks_[i].style = styles[i];
  } else {
    resolveStyles();
  }
}

void OverlayLayerGeometryFileImpl::paint(QPainter& painter, QImage*, mercator_projection const& projection, int64_t x0,
                                         int64_t y0) {
  if (geodata::tracing()) std::cerr << "OverlayLayerGeometryFileImpl::paint:" << std::endl;
  const QRect window = painter.window();
  const int W = window.width(), H = window.height();
  if (W <= 0 || H <= 0 || !geometryFile_) return;
  const int iw = std::min(W, maxPiece), ih = std::min(H, maxPiece);
  if (!overlayImage_ || overlayImage_->width() != iw || overlayImage_->height() != ih) {
    if (overlayImage_) std::cerr << "delete overlayImage_" << std::endl;
    windPainter_.reset();
    overlayImage_.reset();
    std::cerr << "create overlayImage_" << std::endl;
    auto image = std::make_unique<QImage>(iw, ih, QImage::Format_ARGB32);
    auto rasteriser = std::make_unique<WindPainter>(*image);
    image->fill(0);
    overlayImage_ = std::move(image);
    windPainter_ = std::move(rasteriser);
  }
  project(projection);
  for (int py = 0; py < H; py += maxPiece)
    for (int px = 0; px < W; px += maxPiece) paintPiece(painter, x0, y0, px, py, std::min(maxPiece, W - px), std::min(maxPiece, H - py));
}

void OverlayLayerGeometryFileImpl::paintPiece(QPainter& painter, int64_t x0, int64_t y0, int px, int py, int w, int h) {
  WindPainter& wp = *windPainter_;
  const double ox = double(x0 + px), oy = double(y0 + py);
  const auto pixelX = [&](size_t v) { return int(std::trunc(worldX_[v] - ox)); };
  const auto pixelY = [&](size_t v) { return int(std::trunc(worldY_[v] - oy)); };
  const int64_t now = timeWidget_.get_current_time();
  std::vector<WindPainter::Vertex> vertices;
  std::vector<int> xs, ys;

  // Converts `count` vertices from `first` into the integer pixel form.
  const auto convert = [&](size_t first, size_t count) {
    xs.resize(count);
    ys.resize(count);
    vertices.resize(count);
    for (size_t i = 0; i < count; ++i) {
      xs[i] = pixelX(first + i);
      ys[i] = pixelY(first + i);
      vertices[i] = WindPainter::Vertex{double(xs[i]), double(ys[i])};
    }
  };
  const auto chain = [&](size_t count) {
    for (size_t i = 0; i + 1 < count; ++i) wp.draw_clipped_line(xs[i], ys[i], xs[i + 1], ys[i + 1]);
  };

  size_t p = 0;
  int g = 0;
  for (const auto& folder : geometryFile_->folders) {
    for (const auto& placemark : folder->placemarks) {
      const PlacemarkCache& cache = placemarks_[p++];
      const int g0 = g;
      g += int(placemark->geometries.size());
      if (placemark->hasTime && now < placemark->time) continue;
      if (cache.maxX + kCullMargin < ox || cache.minX - kCullMargin > ox + w || cache.maxY + kCullMargin < oy ||
          cache.minY - kCullMargin > oy + h)
        continue;
      const bool tree = !placemark->geometries.empty() && layerState_->isTreeColoringActive(g0);
      const GB::Style* style = tree ? nullptr : cache.style;
      uint32_t fill = kDefaultFill;
      uint32_t lineColor = kBlack;
      bool outline = true;
      uint32_t lineStringColor = kBlack;
      if (tree) {
        QColor c = layerState_->shapeColors_[size_t(g0)];
        lineStringColor = opaque(c);
        c.setAlphaF(0.5);
        fill = argb(c);
      } else if (style) {
        if (style->hasPolyColor) fill = argb(style->polyColor);
        if (style->hasLineColor) lineColor = argb(style->lineColor);
        if (style->hasOutline) {
          outline = style->outline;
          lineStringColor = opaque(style->polyColor);
        }
      }
      size_t v = cache.firstVertex;
      for (size_t k = 0; k < placemark->geometries.size(); ++k) {
        const int gi = g0 + int(k);
        const bool highlight = layerState_->isHighlightingActive(gi);
        const GB::IGeometry* geometry = placemark->geometries[k].get();
        if (const auto* polygon = dynamic_cast<const GB::Polygon*>(geometry)) {
          const auto ring = [&](const GB::Ring& r) {
            const size_t n = r.points.size();
            convert(v, n);
            v += n;
            if (n == 0) return;
            wp.color = r.type == GB::outer ? fill : 0;
            wp.ConcaveScan(vertices);
            if (!outline) return;
            wp.color = highlight ? kMagenta : lineColor;
            wp.size = highlight ? 3 : 1;
            chain(n);
          };
          if (polygon->outerRing) ring(*polygon->outerRing);
          for (const auto& inner : polygon->innerRings) ring(*inner);
        } else if (const auto* line = dynamic_cast<const GB::LineString*>(geometry)) {
          const size_t n = line->points.size();
          convert(v, n);
          v += n;
          wp.color = highlight ? kMagenta : lineStringColor;
          wp.size = 7;
          chain(n);
        } else if (dynamic_cast<const GB::Point*>(geometry)) {
          const int x = pixelX(v), y = pixelY(v);
          ++v;
          wp.color = highlight ? kMagenta : opaque(layerState_->shapeColors_[size_t(gi)]);
          wp.size = 7;
          if (x >= 0 && x < w && y >= 0 && y < h) wp.draw_point(x, y);
        } else {
          throw std::logic_error("unhandled IGeometry type");
        }
      }
    }
  }

  // Copy the touched blocks, column by column, then clear them.
  QImage& image = *overlayImage_;
  for (int bx = 0; bx * 64 < image.width(); ++bx)
    for (int by = 0; by * 64 < image.height(); ++by) {
      uint8_t& flag = wp.blocks[WindPainter::blockIndex(bx * 64, by * 64)];
      if (!flag) continue;
      const QRect block = QRect(bx * 64, by * 64, 64, 64).intersected(image.rect());
      painter.drawImage(QPoint(px + block.x(), py + block.y()), image, block);
      for (int y = block.top(); y <= block.bottom(); ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(image.scanLine(y)) + block.x(), block.width(), 0u);
      flag = 0;
    }
}
