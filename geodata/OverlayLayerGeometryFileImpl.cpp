/*
 * Rasterises a geometry file over the map in software. paint sizes a reused overlay image and its
 * WindPainter, then calls normalise. normalise reprojects every vertex only when the projection's
 * bounds change. paint then splits the view into pieces for paintPiece, which culls, colours,
 * rasterises and copies out the blocks it touched. Vertices and placemark caches are stored in
 * file order: folders, placemarks, geometries, rings. paintPiece reads them back in exactly that
 * order and counts geometries the same way as LayerStateGeometryFile's indices, so both traversals
 * must stay identical.
 */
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

// argb keeps the colour's alpha and opaque forces it to 255: alpha 0x80 gives 0x80rrggbb against
// 0xffrrggbb.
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

// Nothing is projected here; the first paint fills the caches.
OverlayLayerGeometryFileImpl::OverlayLayerGeometryFileImpl(const GB::GeometryFile* file,
                                                           const LayerStateGeometryFile* state,
                                                           const IStudyTimeControl& timeWidget)
    : geometryFile_(file), layerState_(state), timeWidget_(timeWidget) {
  std::cerr << "OverlayLayerGeometryFileImpl::OverlayLayerGeometryFileImpl():" << std::endl;
}

OverlayLayerGeometryFileImpl::~OverlayLayerGeometryFileImpl() {
  // The WindPainter was built on a reference to the overlay image, so it is destroyed first, while
  // the image still exists.
  windPainter_.reset();
  overlayImage_.reset();
  std::cerr << "OverlayLayerGeometryFileImpl::~OverlayLayerGeometryFileImpl" << std::endl;
}

// Expects placemarks_ to hold one entry per placemark in file order, which normalise guarantees by
// calling this right after rebuilding it. A style is found by exact id, else through the style
// map's "normal" entry. A missing map is logged and leaves the style null.
void OverlayLayerGeometryFileImpl::resolveStyles() {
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
          // The default iterator is never compared, because !maps short-circuits the test below.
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

// The cache is keyed only on the four clip bounds, not on the map size, because the unit
// coordinates are scaled to a level later in paintPiece.
void OverlayLayerGeometryFileImpl::normalise(mercator_projection const& projection) {
  const double bounds[4] = {projection.lon_min, projection.lon_max, projection.lat_min, projection.lat_max};
  if (normalised_ && std::equal(bounds, bounds + 4, normalisedFor_)) return;
  std::copy(bounds, bounds + 4, normalisedFor_);
  normalised_ = true;
  // The level-free part of the projection: the projection at map size 1, before its clip.
  const double kPi = 3.14159265358979323846;
  // Longitude -180 gives 0, 0 gives 0.5 and 180 gives 1.
  const auto unitX = [&](double lon) {
    return (mercator_projection::clip(lon, projection.lon_min, projection.lon_max) + 180.) / 360.;
  };
  // Spherical Mercator: latitude 0 gives 0.5 and northern latitudes give smaller values, nearer
  // the top.
  const auto unitY = [&](double lat) {
    const double s = std::sin(mercator_projection::clip(lat, projection.lat_min, projection.lat_max) * kPi / 180.);
    return 0.5 - std::log((1. + s) / (1. - s)) / (4. * kPi);
  };
  unitX_.clear();
  unitY_.clear();
  placemarks_.clear();
  const auto add = [&](PlacemarkCache& box, double lon, double lat) {
    const double u = unitX(lon), v = unitY(lat);
    unitX_.push_back(u);
    unitY_.push_back(v);
    box.minU = std::min(box.minU, u);
    box.maxU = std::max(box.maxU, u);
    box.minV = std::min(box.minV, v);
    box.maxV = std::max(box.maxV, v);
  };
  for (const auto& folder : geometryFile_->folders)
    for (const auto& placemark : folder->placemarks) {
      PlacemarkCache box;
      box.firstVertex = unitX_.size();
      // The box starts inverted so the first vertex sets all four sides; a placemark with no
      // vertices keeps the inverted box.
      box.minU = box.minV = DBL_MAX;
      box.maxU = box.maxV = -DBL_MAX;
      for (const auto& geometry : placemark->geometries) {
        // Outer ring first, then the inner rings, one vertex per point; paintPiece consumes them
        // in the same order. Geometry types other than the three handled here add no vertex.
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
  // Clearing placemarks_ above dropped the resolved styles, so they are resolved again on each
  // renormalisation.
  resolveStyles();
}

void OverlayLayerGeometryFileImpl::paint(QPainter& painter, QImage*, mercator_projection const& projection, int64_t x0,
                                         int64_t y0) {
  if (geodata::tracing()) std::cerr << "OverlayLayerGeometryFileImpl::paint:" << std::endl;
  const QRect window = painter.window();
  const int W = window.width(), H = window.height();
  if (W <= 0 || H <= 0 || !geometryFile_) return;
  // The overlay image is capped per side at maxPiece and recreated only when that size changes.
  // For example a 5000 x 3000 window gives a 4096 x 3000 image and two pieces, at px 0 (4096 wide)
  // and px 4096 (904 wide).
  const int iw = std::min(W, maxPiece), ih = std::min(H, maxPiece);
  if (!overlayImage_ || overlayImage_->width() != iw || overlayImage_->height() != ih) {
    if (overlayImage_) std::cerr << "delete overlayImage_" << std::endl;
    // The WindPainter holds a reference to the old image, so it is dropped before the image and
    // rebuilt on the new one. The fill makes the image start transparent, because blocks are
    // cleared only after they are copied.
    windPainter_.reset();
    overlayImage_.reset();
    std::cerr << "create overlayImage_" << std::endl;
    auto image = std::make_unique<QImage>(iw, ih, QImage::Format_ARGB32);
    auto rasteriser = std::make_unique<WindPainter>(*image);
    image->fill(0);
    overlayImage_ = std::move(image);
    windPainter_ = std::move(rasteriser);
  }
  normalise(projection);
  for (int py = 0; py < H; py += maxPiece)
    for (int px = 0; px < W; px += maxPiece)
      paintPiece(painter, projection, x0, y0, px, py, std::min(maxPiece, W - px), std::min(maxPiece, H - py));
}

void OverlayLayerGeometryFileImpl::paintPiece(QPainter& painter, mercator_projection const& projection, int64_t x0,
                                              int64_t y0, int px, int py, int w, int h) {
  WindPainter& wp = *windPainter_;
  // ox and oy are the piece's origin in world pixels; a vertex's pixel is its clipped world
  // coordinate minus this origin, truncated.
  const double ox = double(x0 + px), oy = double(y0 + py);
  // What lon_to_x and lat_to_y give: the unit coordinate times the map size, clipped.
  const double m = double(projection.map_size), last = m - 1.;
  const auto world = [&](double unit) { return mercator_projection::clip(unit * m, 0., last); };
  const auto pixelX = [&](size_t v) { return int(std::trunc(world(unitX_[v]) - ox)); };
  const auto pixelY = [&](size_t v) { return int(std::trunc(world(unitY_[v]) - oy)); };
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
  // Draws count - 1 segments joining consecutive points.
  const auto chain = [&](size_t count) {
    for (size_t i = 0; i + 1 < count; ++i) wp.draw_clipped_line(xs[i], ys[i], xs[i + 1], ys[i + 1]);
  };

  size_t p = 0;
  int g = 0;
  for (const auto& folder : geometryFile_->folders) {
    for (const auto& placemark : folder->placemarks) {
      // p and g advance before the time and cull checks, so a skipped placemark still keeps the
      // indices aligned with placemarks_ and the layer state.
      const PlacemarkCache& cache = placemarks_[p++];
      const int g0 = g;
      g += int(placemark->geometries.size());
      if (placemark->hasTime && now < placemark->time) continue;
      // Culls with a margin in world pixels: a box whose maxU lands at world 100, tested against
      // ox 120, gives 108 < 120, so it is skipped.
      if (world(cache.maxU) + kCullMargin < ox || world(cache.minU) - kCullMargin > ox + w ||
          world(cache.maxV) + kCullMargin < oy || world(cache.minV) - kCullMargin > oy + h)
        continue;
      // Tree colouring is decided by the placemark's first geometry and its colour drives every
      // fill and line of the placemark; points still take their own geometry's colour.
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
      // v starts at the placemark's first vertex and advances by exactly as many vertices as
      // normalise added for each geometry.
      size_t v = cache.firstVertex;
      for (size_t k = 0; k < placemark->geometries.size(); ++k) {
        const int gi = g0 + int(k);
        const bool highlight = layerState_->isHighlightingActive(gi);
        const GB::IGeometry* geometry = placemark->geometries[k].get();
        if (const auto* polygon = dynamic_cast<const GB::Polygon*>(geometry)) {
          // Outer rings are scanned with the fill colour; inner rings are scanned afterwards with
          // colour 0, which is fully transparent in ARGB.
          const auto ring = [&](const GB::Ring& r) {
            const size_t n = r.points.size();
            convert(v, n);
            v += n;
            // An empty ring consumes no vertices and draws nothing.
            if (n == 0) return;
            wp.color = r.type == GB::outer ? fill : 0;
            wp.ConcaveScan(vertices);
            if (!outline) return;
            // A highlighted outline is drawn magenta and 3 wide instead of in the line colour at
            // width 1.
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
          // The point is drawn only when its centre lies inside this piece.
          if (x >= 0 && x < w && y >= 0 && y < h) wp.draw_point(x, y);
        } else {
          throw std::logic_error("unhandled IGeometry type");
        }
      }
    }
  }

  // Copy the touched blocks, column by column, then clear them.
  QImage& image = *overlayImage_;
  // The WindPainter flags each 64 x 64 block it drew into; only flagged blocks are copied and
  // cleared. A 3000-pixel-tall image gives 47 rows of blocks, and the last one is cut to 56 pixels
  // by the intersection.
  for (int bx = 0; bx * 64 < image.width(); ++bx)
    for (int by = 0; by * 64 < image.height(); ++by) {
      uint8_t& flag = wp.blocks[WindPainter::blockIndex(bx * 64, by * 64)];
      if (!flag) continue;
      const QRect block = QRect(bx * 64, by * 64, 64, 64).intersected(image.rect());
      // The block is placed at the piece's offset in the view plus its own position.
      painter.drawImage(QPoint(px + block.x(), py + block.y()), image, block);
      for (int y = block.top(); y <= block.bottom(); ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(image.scanLine(y)) + block.x(), block.width(), 0u);
      flag = 0;
    }
}
