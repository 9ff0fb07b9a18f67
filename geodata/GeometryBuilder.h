#pragma once
// The in-memory model of every geometry overlay (styles, style maps, folders of placemarks with
// points, line strings and polygons) and the builder that fills it. Shaped after KML; x is the
// longitude and y the latitude in degrees.
//
// The builder keeps at most one open element of each kind. Every operation checks first and
// throws std::logic_error with a fixed text on misuse, so a call that throws changes nothing.
#include <QColor>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Vector2 {
  double x = 0.0;
  double y = 0.0;
};

// A KML style map: key ("normal", "highlight") to style URL.
struct StyleMapPair {
  std::map<std::string, std::string> entries;
};

// GeometryBuilder::GeometryFile; defined after the builder so that holders of a file (the
// overlay list of the application state) can declare it.
struct GeometryBuilderGeometryFile;

class GeometryBuilder {
 public:
  enum RingType : int32_t { outer = 1, inner = 2 };

  struct FieldInfo {
    std::string type;
    std::string name;
  };

  // The three geometry kinds are told apart by their dynamic type.
  struct IGeometry {
    virtual ~IGeometry();
  };
  struct Point : IGeometry {
    double x = 0.0;
    double y = 0.0;
  };
  struct LineString : IGeometry {
    std::vector<Vector2> points;
  };
  struct Ring {
    RingType type = outer;
    // As received: a closing point that repeats the first stays.
    std::vector<Vector2> points;
  };
  struct Polygon : IGeometry {
    std::unique_ptr<Ring> outerRing;
    std::vector<std::unique_ptr<Ring>> innerRings;
  };

  struct Placemark {
    bool hasStyleUrl = false;
    std::string styleUrl;
    bool hasTime = false;
    int64_t time = -1;
    std::string name;
    std::vector<std::string> fieldValues;
    std::vector<std::unique_ptr<IGeometry>> geometries;
  };

  struct Folder {
    std::vector<FieldInfo> fieldInfos;
    std::vector<std::unique_ptr<Placemark>> placemarks;
  };

  struct Style {
    std::string id;
    bool hasLineColor = false;
    QColor lineColor;
    bool hasLineWidth = false;
    double lineWidth = 1.0;
    bool hasPolyColor = false;
    QColor polyColor;
    bool hasOutline = false;
    bool outline = true;
    bool hasFill = false;
    bool fill = false;
  };

  using StyleMaps = std::map<std::string, StyleMapPair>;
  using GeometryFile = GeometryBuilderGeometryFile;

  GeometryBuilder();
  ~GeometryBuilder();
  GeometryBuilder(const GeometryBuilder&) = delete;
  GeometryBuilder& operator=(const GeometryBuilder&) = delete;

  std::unique_ptr<GeometryFile> create();

  void beginStyle(const std::string& id);
  void setStyleLineStyleColor(const QColor& color);
  void setStyleLineStyleWidth(double width);
  void setStylePolyStyleColor(const QColor& color);
  void setStylePolyStyleFill(bool value);
  void setStylePolyStyleOutline(bool value);
  void endStyle();

  void beginFolder();
  void folderAddFieldInfo(const FieldInfo& field);
  void endFolder();

  void beginPlacemark();
  void placemarkSetName(const std::string& name);
  void placemarkSetStyleUrl(const std::string& url);
  void placemarkSetTime(int64_t time);
  void placemarkCreateFields(int count);
  void placemarkSetFieldValue(int index, const std::string& value);
  void endPlacemark();

  void beginPoint();
  void setPointCoordinate(double x, double y);
  void endPoint();

  void beginLineString();
  void addLineStringCoordinate(const Vector2& coordinate);
  void endLineString();

  void beginPolygon();
  void beginRing(RingType type);
  void addRingCoordinate(const Vector2& coordinate);
  void endRing();
  void endPolygon();

  // Open to the readers until create: the KML reader adds style-map entries directly and moves
  // a linked file's folders to the end of the file's folders. Null after create.
  StyleMaps* styleMaps() { return styleMaps_.get(); }
  GeometryFile* file() { return file_.get(); }

 private:
  std::unique_ptr<GeometryFile> file_;
  std::unique_ptr<StyleMaps> styleMaps_;
  std::unique_ptr<Style> style_;
  std::unique_ptr<Folder> folder_;
  std::unique_ptr<Placemark> placemark_;
  std::unique_ptr<Point> point_;
  std::unique_ptr<LineString> lineString_;
  std::unique_ptr<Polygon> polygon_;
  std::unique_ptr<Ring> ring_;
};

struct GeometryBuilderGeometryFile {
  std::vector<std::unique_ptr<GeometryBuilder::Style>> styles;
  std::vector<std::unique_ptr<GeometryBuilder::Folder>> folders;
  // Present in every file that create returned, possibly empty.
  std::unique_ptr<GeometryBuilder::StyleMaps> styleMaps;
};
