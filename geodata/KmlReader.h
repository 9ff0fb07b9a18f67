#pragma once
// Reads the subset of KML that geometry overlays use: one Document with styles, style maps,
// folders and placemarks (points, line strings, polygons, multi-geometries of polygons), and
// network links to KML files beside it, whose folders are merged in. An element outside the
// subset ends the read with UnhandledKMLTag.
#include <QDir>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <string>

#include "geodata/GeometryBuilder.h"

class QXmlStreamReader;

class UnhandledKMLTag : public std::logic_error {
 public:
  // what() is the context, ":" and the element's name.
  UnhandledKMLTag(const std::string& context, const std::string& name);
};

class KmlReader {
 public:
  // Linked files nest at most this deep; deeper links are skipped like a missing file.
  static constexpr int maxLinkDepth = 8;

  std::unique_ptr<GeometryBuilder::GeometryFile> read(const std::string& path);

 private:
  void readDocument(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readFolder(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readPlacemark(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readPoint(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readLineString(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readBoundary(QXmlStreamReader& xml, GeometryBuilder& builder, GeometryBuilder::RingType type);
  void readLinearRing(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readPolygon(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readMultiGeometry(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readStyle(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readLineStyle(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readPolyStyle(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readStyleMap(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readNetworkLink(QXmlStreamReader& xml, GeometryBuilder& builder);
  void readLink(QXmlStreamReader& xml, GeometryBuilder& builder);

  // Network-link references are resolved against the folder of the file being read.
  QDir directory_;
  // The file being read, for messages.
  QString file_;
  // Canonical paths of the files being read along the current chain of links, this one last:
  // a link back into the chain would never end.
  QStringList chain_;
};
