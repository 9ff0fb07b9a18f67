/*
 * Turns a loaded ShapeFile into a GeometryBuilder file and sorts each polygon's rings into outer
 * rings and holes. classifyRings tests the midpoint of each ring's first edge against the other
 * rings with an even-odd crossing test. RingIndex limits those tests to rings whose bounding box
 * holds the point. The number of containers then decides outer or hole, and each hole is attached
 * to its innermost container. CreateGeometryFile walks the shapes in order, writing one placemark
 * per shape with its attribute values and, for polygons, one builder polygon per outer ring with
 * its holes.
 */
#include "geodata/ShapeFileUtils.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "geodata/GeodataTrace.h"

namespace {

using Ring = ShapeFile::Ring;
using geodata::tracing;

// Even-odd crossing rule over the ring's points as stored, edges from the last point to the
// first and then from each point to the next.
bool inside(const Ring& ring, double tx, double ty) {
  bool in = false;
  const std::vector<Vector4>& pts = ring.points;
  const size_t n = pts.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vector4& p = pts[j];
    const Vector4& q = pts[i];
    // An edge whose ends lie on the same side of the line y = ty cannot cross it, and using >= on
    // both ends counts a vertex on the line once. Example: for the square (0,0),(2,0),(2,2),(0,2)
    // and point (1,1), crossings fall at x = 2 and x = 0. Only the first is at or right of 1, so
    // one toggle leaves the point inside.
    if ((p.y >= ty) == (q.y >= ty)) continue;
    // When both ends lie on the same side of tx the crossing does too, so p.x decides without
    // dividing; otherwise the crossing x is interpolated along the edge.
    const double cx = (p.x >= tx) == (q.x >= tx) ? p.x : q.x - (p.x - q.x) * (q.y - ty) / (p.y - q.y);
    if (cx >= tx) in = !in;
  }
  return in;
}

bool boxHolds(const Ring& r, double x, double y) { return x >= r.minX && x <= r.maxX && y >= r.minY && y <= r.maxY; }

// Candidate containers of a point: the rings whose box holds it. A grid over the polygon's
// extent keeps a record of thousands of rings from testing every pair.
class RingIndex {
 public:
  // rings_ keeps a reference to the caller's vector, which must outlive the index.
  explicit RingIndex(const std::vector<Ring*>& rings) : rings_(rings) {
    // With under 64 rings, or when the combined extent is not finite, cells_ stays empty and
    // forCandidates tests every ring's box.
    if (rings.size() < 64) return;
    for (const Ring* r : rings) {
      minX_ = std::min(minX_, r->minX);
      minY_ = std::min(minY_, r->minY);
      maxX_ = std::max(maxX_, r->maxX);
      maxY_ = std::max(maxY_, r->maxY);
    }
    if (!std::isfinite(minX_) || !std::isfinite(minY_) || !std::isfinite(maxX_) || !std::isfinite(maxY_)) return;
    // The grid is floor(sqrt(n)) cells a side, so 100 rings give 10 x 10 cells. Each ring is
    // listed in every cell its box overlaps.
    side_ = int(std::sqrt(double(rings.size())));
    cellW_ = (maxX_ - minX_) / side_;
    cellH_ = (maxY_ - minY_) / side_;
    cells_.resize(size_t(side_) * size_t(side_));
    for (size_t k = 0; k < rings.size(); ++k) {
      const Ring* r = rings[k];
      const int x0 = cellX(r->minX), x1 = cellX(r->maxX), y0 = cellY(r->minY), y1 = cellY(r->maxY);
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) cells_[size_t(y) * size_t(side_) + size_t(x)].push_back(k);
    }
  }

  template <class F>
  void forCandidates(double x, double y, F&& f) const {
    if (cells_.empty()) {
      for (size_t k = 0; k < rings_.size(); ++k)
        if (boxHolds(*rings_[k], x, y)) f(k);
      return;
    }
    // A point outside the combined extent lies in no ring's box, so there are no candidates.
    if (!(x >= minX_ && x <= maxX_ && y >= minY_ && y <= maxY_)) return;
    for (size_t k : cells_[size_t(cellY(y)) * size_t(side_) + size_t(cellX(x))])
      if (boxHolds(*rings_[k], x, y)) f(k);
  }

 private:
  // Positions are clamped to the grid, so the maximum edge lands in the last cell, and a
  // zero-width extent puts everything in column or row 0.
  int cellX(double x) const { return cellW_ > 0 ? std::clamp(int((x - minX_) / cellW_), 0, side_ - 1) : 0; }
  int cellY(double y) const { return cellH_ > 0 ? std::clamp(int((y - minY_) / cellH_), 0, side_ - 1) : 0; }

  const std::vector<Ring*>& rings_;
  double minX_ = INFINITY, minY_ = INFINITY, maxX_ = -INFINITY, maxY_ = -INFINITY;
  int side_ = 0;
  double cellW_ = 0, cellH_ = 0;
  std::vector<std::vector<size_t>> cells_;
};

}  // namespace

std::vector<Ring*> ShapeFileUtils::classifyRings(ShapeFile::Polygon& polygon) {
  std::vector<Ring*> rings;
  for (const auto& part : polygon.parts) {
    auto* ring = dynamic_cast<Ring*>(part.get());
    if (!ring) continue;
    // Every ring's classification is reset, including rings skipped below, so a second call keeps
    // no stale children.
    ring->type_ = 0;
    ring->countInner = 0;
    ring->children.clear();
    // Without a first edge there is no test point.
    if (ring->points.size() >= 2) {
      rings.push_back(ring);
    } else if (tracing()) {
      std::cerr << "ring of " << ring->points.size() << " points skipped" << std::endl;
    }
  }
  const RingIndex index(rings);
  std::vector<std::vector<size_t>> containers(rings.size());
  for (size_t a = 0; a < rings.size(); ++a) {
    const Ring& A = *rings[a];
    // The midpoint of the first edge.
    const double tx = (A.points[0].x + A.points[1].x) / 2, ty = (A.points[0].y + A.points[1].y) / 2;
    // A ring's containers are the other rings whose box and even-odd test both hold the test
    // point. type_ 1 marks an outer ring and type_ 2 a hole.
    index.forCandidates(tx, ty, [&](size_t b) {
      if (b != a && inside(*rings[b], tx, ty)) containers[a].push_back(b);
    });
    rings[a]->countInner = int(containers[a].size());
    rings[a]->type_ = containers[a].size() % 2 == 0 ? 1 : 2;
  }
  std::vector<Ring*> outer;
  for (size_t a = 0; a < rings.size(); ++a) {
    Ring* A = rings[a];
    if (A->type_ == 1) {
      outer.push_back(A);
      continue;
    }
    // The ring that holds it directly is the innermost of its containers.
    Ring* holder = nullptr;
    for (size_t b : containers[a])
      if (!holder || rings[b]->countInner > holder->countInner) holder = rings[b];
    if (holder && holder->type_ == 1) {
      holder->children.push_back(A);
    } else if (tracing()) {
      std::cerr << "illegal ring: type_=" << A->type_ << ", children=" << A->children.size()
                << ", countInner=" << A->countInner << std::endl;
    }
  }
  return outer;
}

std::unique_ptr<GeometryBuilder::GeometryFile> ShapeFileUtils::CreateGeometryFile(
    ShapeFile* file, const std::function<void(int permille)>& progress) {
  GeometryBuilder builder;
  builder.beginFolder();
  for (const ShapeFile::FieldInfo& f : file->fieldInfos) builder.folderAddFieldInfo(GeometryBuilder::FieldInfo{f.type, f.name});
  const size_t fields = file->fieldInfos.size();
  static const std::string empty;
  for (size_t i = 0; i < file->shapes.size(); ++i) {
    // Progress runs from 0 toward 1000 in thousandths, once every 2048 shapes; 1000 itself is not
    // sent here.
    if (progress && i % 2048 == 0) progress(int(i * 1000 / file->shapes.size()));
    builder.beginPlacemark();
    // Every placemark gets one value per field, and a missing value becomes the empty string.
    if (fields > 0) {
      builder.placemarkCreateFields(int(fields));
      for (size_t f = 0; f < fields; ++f) {
        const std::string* value = file->fieldValue(i, f);
        builder.placemarkSetFieldValue(int(f), value ? *value : empty);
      }
    }
    ShapeFile::IShape* shape = file->shapes[i].get();
    if (const auto* point = dynamic_cast<const ShapeFile::Point*>(shape)) {
      // Only x and y reach the builder; Z and M are dropped, as for the ring vertices below.
      builder.beginPoint();
      builder.setPointCoordinate(point->x, point->y);
      builder.endPoint();
    } else if (auto* polygon = dynamic_cast<ShapeFile::Polygon*>(shape)) {
      // classifyRings rewrites the polygon's rings on each call. A shape that is neither a point
      // nor a polygon leaves a placemark holding only its fields.
      for (const Ring* ring : classifyRings(*polygon)) {
        if (tracing()) std::cerr << "outer ring with " << ring->children.size() << " inner rings" << std::endl;
        builder.beginPolygon();
        builder.beginRing(GeometryBuilder::outer);
        for (const Vector4& p : ring->points) builder.addRingCoordinate(Vector2{p.x, p.y});
        builder.endRing();
        for (const Ring* hole : ring->children) {
          builder.beginRing(GeometryBuilder::inner);
          for (const Vector4& p : hole->points) builder.addRingCoordinate(Vector2{p.x, p.y});
          builder.endRing();
        }
        builder.endPolygon();
      }
    }
    builder.endPlacemark();
  }
  builder.endFolder();
  return builder.create();
}
