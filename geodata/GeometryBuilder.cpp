/*
 * Assembles a geometry file step by step from begin, set and end calls, as the readers make them.
 * The builder holds at most one current item of each kind: style, folder, placemark, point, line
 * string, polygon and ring. A begin creates the item, setters fill it, and the matching end moves
 * it into its parent and leaves the slot empty for the next one. The order needed is folder, then
 * placemark, then a geometry (with rings inside a polygon), each ended before its parent, and
 * create() last. Any call out of this order throws std::logic_error naming the call.
 */
#include "geodata/GeometryBuilder.h"

#include <QDebug>

#include <stdexcept>

namespace {
// Every check below relies on this not returning, so the code after a check may use the slot it
// tested.
[[noreturn]] void misuse(const char* text) { throw std::logic_error(text); }
}  // namespace

GeometryBuilder::IGeometry::~IGeometry() = default;

// The file and its style maps exist from the start; create() hands both over.
GeometryBuilder::GeometryBuilder()
    : file_(std::make_unique<GeometryFile>()), styleMaps_(std::make_unique<StyleMaps>()) {}

GeometryBuilder::~GeometryBuilder() = default;

std::unique_ptr<GeometryBuilder::GeometryFile> GeometryBuilder::create() {
  if (!file_) misuse("create: there is no current geometry file");
  // After this, file_ and styleMaps_ are empty, so create() works once and every later call that
  // needs the file throws; items begun but never ended are not in the returned file.
  file_->styleMaps = std::move(styleMaps_);
  return std::move(file_);
}

void GeometryBuilder::beginStyle(const std::string& id) {
  if (!file_) misuse("beginStyle: there is no current geometry file");
  // Styles do not nest; only one may be open at a time.
  if (style_) misuse("beginStyle: there already is a current Style");
  style_ = std::make_unique<Style>();
  style_->id = id;
}

void GeometryBuilder::setStyleLineStyleColor(const QColor& color) {
  if (!style_) misuse("setStyleLineStyleColor: there is no current Style");
  // Every color set is logged through qDebug.
  qDebug() << "setStyleLineStyleColor" << color;
  style_->lineColor = color;
  style_->hasLineColor = true;
}

void GeometryBuilder::setStyleLineStyleWidth(double width) {
  if (!style_) misuse("setStyleLineStyleWidth: there is no current Style");
  style_->lineWidth = width;
  style_->hasLineWidth = true;
}

void GeometryBuilder::setStylePolyStyleColor(const QColor& color) {
  if (!style_) misuse("setStylePolyStyleColor: there is no current Style");
  qDebug() << "setStylePolyStyleColor" << color;
  style_->polyColor = color;
  style_->hasPolyColor = true;
}

void GeometryBuilder::setStylePolyStyleFill(bool value) {
  if (!style_) misuse("setStylePolyStyleFill: there is no current Style");
  style_->fill = value;
  // Each has* flag records that the value was given, so a false fill stays distinct from an unset
  // one.
  style_->hasFill = true;
}

void GeometryBuilder::setStylePolyStyleOutline(bool value) {
  if (!style_) misuse("setStylePolyStyleOutline: there is no current Style");
  style_->outline = value;
  style_->hasOutline = true;
}

void GeometryBuilder::endStyle() {
  if (!style_) misuse("endStyle: there is no current Style");
  if (!file_) misuse("endStyle: there is no current geometry file");
  // Styles are kept in the order in which they are ended.
  file_->styles.push_back(std::move(style_));
}

void GeometryBuilder::beginFolder() {
  if (!file_) misuse("beginFolder: there is no current geometry file");
  if (folder_) misuse("beginFolder: there already is a current folder");
  folder_ = std::make_unique<Folder>();
}

void GeometryBuilder::folderAddFieldInfo(const FieldInfo& field) {
  if (!folder_) misuse("folderAddFieldInfo: there is no current folder");
  folder_->fieldInfos.push_back(field);
}

void GeometryBuilder::endFolder() {
  if (!folder_) misuse("endFolder: there is no current folder");
  if (!file_) misuse("endFolder: there is no current geometry file");
  // A folder joins the file only here; after that, beginFolder may start another one.
  file_->folders.push_back(std::move(folder_));
}

void GeometryBuilder::beginPlacemark() {
  if (!folder_) misuse("beginPlacemark: there is no current folder");
  if (placemark_) misuse("beginPlacemark: there already is a current placemark");
  placemark_ = std::make_unique<Placemark>();
}

void GeometryBuilder::placemarkSetName(const std::string& name) {
  if (!placemark_) misuse("placemarkSetName: there is no current placemark");
  placemark_->name = name;
}

void GeometryBuilder::placemarkSetStyleUrl(const std::string& url) {
  if (!placemark_) misuse("placemarkSetStyleUrl: there is no current placemark");
  // An empty url is ignored: hasStyleUrl stays as it was and an earlier url is kept.
  if (url.empty()) return;
  placemark_->styleUrl = url;
  placemark_->hasStyleUrl = true;
}

void GeometryBuilder::placemarkSetTime(int64_t time) {
  if (!placemark_) misuse("placemarkSetTime: there is no current placemark");
  placemark_->time = time;
  placemark_->hasTime = true;
}

void GeometryBuilder::placemarkCreateFields(int count) {
  if (!placemark_) misuse("placemarkCreateFields: there is no current placemark");
  // A negative count gives no fields; calling again resizes, keeping values at indices below the
  // new size and filling new slots with empty text.
  placemark_->fieldValues.resize(count < 0 ? 0 : static_cast<size_t>(count));
}

void GeometryBuilder::placemarkSetFieldValue(int index, const std::string& value) {
  if (!placemark_) misuse("placemarkSetFieldValue: there is no current placemark");
  // Indices must lie below the count given to placemarkCreateFields, so that call has to come
  // first.
  if (index < 0 || static_cast<size_t>(index) >= placemark_->fieldValues.size())
    misuse("placemarkSetFieldValue: field index out of range");
  placemark_->fieldValues[static_cast<size_t>(index)] = value;
}

void GeometryBuilder::endPlacemark() {
  if (!placemark_) misuse("endPlacemark: there is no current placemark");
  if (!folder_) misuse("endPlacemark: there is no current folder");
  folder_->placemarks.push_back(std::move(placemark_));
}

void GeometryBuilder::beginPoint() {
  if (!placemark_) misuse("beginPoint: there is no current placemark");
  if (point_) misuse("beginPoint: there already is a current Point");
  point_ = std::make_unique<Point>();
}

void GeometryBuilder::setPointCoordinate(double x, double y) {
  if (!point_) misuse("setPointCoordinate: there is no current Point");
  point_->x = x;
  point_->y = y;
}

void GeometryBuilder::endPoint() {
  if (!point_) misuse("endPoint: there is no current Point");
  if (!placemark_) misuse("endPoint: there is no current placement");
  // Points, line strings and polygons share one geometry list, kept in the order they are ended.
  placemark_->geometries.push_back(std::move(point_));
}

void GeometryBuilder::beginLineString() {
  if (!placemark_) misuse("beginLineString: there is no current placemark");
  if (lineString_) misuse("beginLineString: there already is a current LineString");
  lineString_ = std::make_unique<LineString>();
}

void GeometryBuilder::addLineStringCoordinate(const Vector2& coordinate) {
  if (!lineString_) misuse("addLineStringCoordinate: there is no current LineString");
  lineString_->points.push_back(coordinate);
}

void GeometryBuilder::endLineString() {
  if (!lineString_) misuse("endLineString: there is no current LineString");
  if (!placemark_) misuse("endLineString: there is no current placement");
  placemark_->geometries.push_back(std::move(lineString_));
}

void GeometryBuilder::beginPolygon() {
  if (!placemark_) misuse("beginPolygon: there is no current placemark");
  if (polygon_) misuse("beginPolygon: there already is a current polygon");
  polygon_ = std::make_unique<Polygon>();
}

void GeometryBuilder::beginRing(RingType type) {
  if (!polygon_) misuse("beginRing: there is no current polygon");
  if (ring_) misuse("beginRing: there already is a current ring");
  ring_ = std::make_unique<Ring>();
  ring_->type = type;
}

void GeometryBuilder::addRingCoordinate(const Vector2& coordinate) {
  if (!ring_) misuse("addRingCoordinate: there is no current ring");
  ring_->points.push_back(coordinate);
}

void GeometryBuilder::endRing() {
  if (!ring_) misuse("endRing: there is no current ring");
  if (!polygon_) misuse("endRing: there is not current polygon");
  // Inner rings are appended in order; a polygon takes one outer ring, and a second one throws.
  if (ring_->type == inner) {
    polygon_->innerRings.push_back(std::move(ring_));
  } else if (ring_->type == outer) {
    if (polygon_->outerRing) misuse("endRing: there already is a outer ring in polygon");
    polygon_->outerRing = std::move(ring_);
  } else {
    // Reached only for a RingType value that is neither inner nor outer.
    misuse("endRing: unhandled ring type");
  }
}

void GeometryBuilder::endPolygon() {
  if (!polygon_) misuse("endPolygon: there is no current polygon");
  if (!placemark_) misuse("endPolygon: there is no current placement");
  // The polygon is added even when it has no outer ring.
  placemark_->geometries.push_back(std::move(polygon_));
}
