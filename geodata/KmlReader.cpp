/*
 * Reads one KML file with QXmlStreamReader by recursive descent: read checks the kml and Document
 * elements, and each reader method handles one element, turning its children into GeometryBuilder
 * begin, set and end calls that nest the way the elements do. Numbers, colours and coordinate
 * tuples are parsed by the "C" rules with std::from_chars, and each position must lie on the
 * world. A NetworkLink is read by a fresh KmlReader that gets a copy of the chain of files being
 * read, and the folders it returns are moved into this builder's file. An element outside the
 * handled set throws UnhandledKMLTag, and an XML error throws std::logic_error once parsing stops.
 */
#include "geodata/KmlReader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <charconv>
#include <cstdint>
#include <string_view>

#include "geodata/GeodataNumbers.h"
#include "geodata/GeodataTrace.h"

UnhandledKMLTag::UnhandledKMLTag(const std::string& context, const std::string& name)
    : std::logic_error(context + ":" + name) {}

namespace {

using geodata::trace;
using geodata::tracing;

using geodata::isCSpace;

// Removes every leading and trailing character that isCSpace accepts, so " 1.5\n" becomes "1.5"
// and an all-blank text becomes empty.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isCSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isCSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A number by the "C" rules: optional sign, digits with "." as decimal point, optional
// exponent, white space around it. Anything else reads as 0.
double readNumber(std::string_view text) {
  std::string_view s = trimmed(text);
  // std::from_chars takes no leading '+', so one is removed here; a sign right after it ("+-1",
  // "++1") is refused, because from_chars would otherwise accept the "-1".
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return 0.0;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // Parsing must reach the end of the trimmed text: " +2.5e1 " gives 25, but "1,5" gives 0 because
  // it stops at the comma, and an empty text or a value outside the double's range gives 0 as
  // well.
  if (ec != std::errc() || end != s.data() + s.size()) return 0.0;
  return value;
}

// A decimal integer; anything else reads as 0.
long long readInteger(std::string_view text) {
  std::string_view s = trimmed(text);
  // Same sign rule as readNumber: "+7" gives 7, while "7.0" and "true" give 0 because parsing
  // stops before the end.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return 0;
  }
  long long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return value;
}

// One "lon,lat[,alt]" tuple; the altitude is optional (most tools leave it out) and unread.
Vector2 readTuple(std::string_view tuple) {
  // Trace "10,20,5": first is 2 and second is 5, with no third comma, so the tuple is accepted and
  // the latitude is "20"; "10" and "1,2,3,4" throw.
  const size_t first = tuple.find(',');
  const size_t second = first == std::string_view::npos ? first : tuple.find(',', first + 1);
  if (first == std::string_view::npos ||
      (second != std::string_view::npos && tuple.find(',', second + 1) != std::string_view::npos))
    throw std::logic_error("expected 2 or 3 components in coordinate");
  // Without an altitude the latitude runs to the end of the tuple; white space around either
  // component is trimmed by readNumber.
  const size_t latEnd = second == std::string_view::npos ? tuple.size() : second;
  return Vector2{readNumber(tuple.substr(0, first)), readNumber(tuple.substr(first + 1, latEnd - first - 1))};
}

// A tuple whose longitude and latitude lie on the world; any other is refused naming the file
// and the line where its <coordinates> end.
Vector2 readPosition(std::string_view tuple, const QString& file, qint64 line) {
  // A component that is not a number has already become 0 here, so only the world check below can
  // still refuse the tuple.
  const Vector2 v = readTuple(tuple);
  // This is a std::invalid_argument, not an UnhandledKMLTag, and it ends the whole read including
  // any linking file's read.
  if (!geodata::isOnTheWorld(v.x, v.y))
    throw std::invalid_argument("KML file " + file.toStdString() + " line " + std::to_string(line) + ": coordinate '" +
                                std::string(trimmed(tuple)) + "' is not a longitude and latitude on the world");
  return v;
}

// Tuples separated by U+0020 only; empty pieces are passed over.
template <class Add>
void readCoordinateList(std::string_view text, const QString& file, qint64 line, Add&& add) {
  // Trace "1,2  3,4": the pieces are "1,2", an empty one between the two spaces, and "3,4"; the
  // empty one is skipped, and after the last piece pos passes the end and the loop stops. Tabs and
  // newlines do not separate tuples.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    if (end > pos) add(readPosition(text.substr(pos, end - pos), file, line));
    pos = end + 1;
  }
}

// KML colours are aabbggrr. Other texts give an invalid colour; the caller sets the flag anyway.
QColor readColor(std::string_view text) {
  const std::string_view s = trimmed(text);
  uint32_t v = 0;
  // Exactly eight hex digits are required, which always fit in 32 bits; from_chars with base 16
  // takes no "0x" prefix and no sign.
  if (s.size() != 8) return QColor();
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return QColor();
  // Trace "ff0000ff": alpha is 0xff, blue and green 0, red 0xff, so the colour is opaque red.
  return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff), int(v >> 24));
}

// Leaves the reader on the element's end tag, so the caller's readNextStartElement loop goes on
// with the next sibling.
std::string text(QXmlStreamReader& xml) { return xml.readElementText().toStdString(); }

// A child that is only noted: its text goes to the debug log.
void logChild(QXmlStreamReader& xml) {
  // The name is copied first because a QStringRef points into the reader's buffer, which reading
  // the text may change.
  const QString name = xml.name().toString();
  const QString value = xml.readElementText();
  if (tracing()) qDebug().noquote() << name << "=" << value;
}

void skipChild(QXmlStreamReader& xml) {
  if (tracing()) qDebug().noquote() << "skipping" << xml.name();
  // Consumes the element and its whole subtree, so nothing inside it is checked.
  xml.skipCurrentElement();
}

[[noreturn]] void unhandled(const char* context, QXmlStreamReader& xml) {
  // The message is the context, ":" and the local name of the offending element.
  throw UnhandledKMLTag(context, xml.name().toString().toStdString());
}

// Compares local names exactly and case-sensitively, so "folder" does not match "Folder".
bool is(const QStringRef& name, const char* expected) { return name == QLatin1String(expected); }

bool isAnyOf(const QStringRef& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == QLatin1String(n)) return true;
  return false;
}

}  // namespace

std::unique_ptr<GeometryBuilder::GeometryFile> KmlReader::read(const std::string& path) {
  const QString qpath = QString::fromStdString(path);
  QFile file(qpath);
  // A failed open is only logged; parsing goes on with the unopened device and is left to
  // QXmlStreamReader's own error handling.
  if (!file.open(QIODevice::ReadOnly))
    qWarning().noquote() << "KML file" << qpath << "cannot be read:" << file.errorString();
  // Set on every call, so links are resolved against the folder of the file this call reads.
  directory_ = QFileInfo(qpath).absoluteDir();
  file_ = qpath;
  // Only a top-level reader seeds the chain with its own file; a linked reader arrives with a
  // chain that already ends in its file.
  if (chain_.isEmpty()) chain_.append(QFileInfo(qpath).canonicalFilePath());
  QXmlStreamReader xml(&file);
  GeometryBuilder builder;
  // Only the root and its first child are examined: the root must be kml, the child Document, and
  // nothing after the Document element is read. A stream with no start element builds nothing
  // here.
  if (xml.readNextStartElement()) {
    if (!is(xml.name(), "kml")) throw std::logic_error("expected 'kml' tag");
    trace("KmlReader::readKml");
    if (xml.readNextStartElement()) {
      if (!is(xml.name(), "Document")) throw std::logic_error("expected 'Document' tag");
      readDocument(xml, builder);
    }
  }
  // readNextStartElement returns false on a parse error just as at an element's end, so every
  // nested loop stops quietly; this check turns such a stop into an exception instead of a partly
  // filled file.
  if (xml.hasError()) {
    qWarning().noquote() << "KML file" << qpath << "line" << xml.lineNumber() << ":" << xml.errorString();
    throw std::logic_error("xml stream reader error");
  }
  return builder.create();
}

void KmlReader::readDocument(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readDocument");
  // Runs until the end of Document; any child not listed below throws, ending the read.
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "Style")) {
      readStyle(xml, builder);
    } else if (is(name, "Folder")) {
      readFolder(xml, builder);
    } else if (is(name, "Placemark")) {
      // A placemark directly in the document gets a folder of its own.
      builder.beginFolder();
      readPlacemark(xml, builder);
      builder.endFolder();
    } else if (is(name, "StyleMap")) {
      readStyleMap(xml, builder);
    } else if (isAnyOf(name, {"name", "visibility"})) {
      logChild(xml);
    } else if (isAnyOf(name, {"Schema", "Snippet"})) {
      skipChild(xml);
    } else {
      unhandled("unhandled kml tag in <Document>", xml);
    }
  }
}

void KmlReader::readFolder(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readFolder");
  builder.beginFolder();
  // A Folder nested in a Folder is not handled and throws.
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "Placemark")) {
      readPlacemark(xml, builder);
    } else if (is(name, "NetworkLink")) {
      readNetworkLink(xml, builder);
    } else if (isAnyOf(name, {"name", "description"})) {
      logChild(xml);
    } else if (isAnyOf(name, {"LookAt", "Snippet", "open"})) {
      skipChild(xml);
    } else {
      unhandled("unhandled kml tag in <Folder>", xml);
    }
  }
  builder.endFolder();
}

void KmlReader::readPlacemark(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readPlacemark");
  builder.beginPlacemark();
  // Each geometry child adds one more geometry to the same open placemark. TimeSpan is skipped, so
  // no placemark read here gets a time.
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "name")) {
      builder.placemarkSetName(text(xml));
    } else if (is(name, "styleUrl")) {
      builder.placemarkSetStyleUrl(text(xml));
    } else if (is(name, "Polygon")) {
      readPolygon(xml, builder);
    } else if (is(name, "MultiGeometry")) {
      readMultiGeometry(xml, builder);
    } else if (is(name, "LineString")) {
      readLineString(xml, builder);
    } else if (is(name, "Point")) {
      readPoint(xml, builder);
    } else if (isAnyOf(name, {"visibility", "description"})) {
      logChild(xml);
    } else if (isAnyOf(name, {"ExtendedData", "TimeSpan", "Snippet"})) {
      skipChild(xml);
    } else {
      unhandled("unhandled kml tag in <Placemark>: ", xml);
    }
  }
  builder.endPlacemark();
}

void KmlReader::readPoint(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readPoint");
  builder.beginPoint();
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "coordinates")) {
      const std::string value = text(xml);
      // A Point's coordinates are one tuple and are not split on spaces; lineNumber is taken after
      // the text is read, so messages name the line of the end of coordinates.
      const Vector2 v = readPosition(value, file_, xml.lineNumber());
      builder.setPointCoordinate(v.x, v.y);
    } else if (is(name, "extrude")) {
      logChild(xml);
    } else {
      unhandled("unhandled kml tag in <Point>: ", xml);
    }
  }
  builder.endPoint();
}

void KmlReader::readLineString(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readLineString");
  builder.beginLineString();
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "coordinates")) {
      const std::string value = text(xml);
      // Read as a ring's list is: white space around the list is no tuple.
      readCoordinateList(trimmed(value), file_, xml.lineNumber(), [&](const Vector2& v) { builder.addLineStringCoordinate(v); });
    } else if (is(name, "tessellate")) {
      logChild(xml);
    } else {
      unhandled("unhandled kml tag in <LineString>: ", xml);
    }
  }
  builder.endLineString();
}

void KmlReader::readBoundary(QXmlStreamReader& xml, GeometryBuilder& builder, GeometryBuilder::RingType type) {
  const bool outer = type == GeometryBuilder::outer;
  trace(outer ? "KmlReader::readOuterBoundaryIs" : "KmlReader::readInnerBoundaryIs");
  while (xml.readNextStartElement()) {
    if (is(xml.name(), "LinearRing")) {
      // The ring is opened and closed here rather than in readLinearRing so that one ring reader
      // serves both kinds; each LinearRing in a boundary becomes its own ring of that type.
      builder.beginRing(type);
      readLinearRing(xml, builder);
      builder.endRing();
    } else {
      unhandled(outer ? "unhandled kml tag in <OuterBoundaryIs>: " : "unhandled kml tag in <InnerBoundaryIs>: ", xml);
    }
  }
}

void KmlReader::readLinearRing(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readLinearRing");
  // A LinearRing without coordinates still leaves an opened ring, which readBoundary ends.
  while (xml.readNextStartElement()) {
    if (is(xml.name(), "coordinates")) {
      const std::string value = text(xml);
      readCoordinateList(trimmed(value), file_, xml.lineNumber(), [&](const Vector2& v) { builder.addRingCoordinate(v); });
    } else {
      unhandled("unhandled kml tag in <LinearRing>: ", xml);
    }
  }
}

void KmlReader::readPolygon(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readPolygon");
  builder.beginPolygon();
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "outerBoundaryIs")) {
      readBoundary(xml, builder, GeometryBuilder::outer);
    } else if (is(name, "innerBoundaryIs")) {
      readBoundary(xml, builder, GeometryBuilder::inner);
    } else if (isAnyOf(name, {"extrude", "tessellate", "altitudeMode"})) {
      logChild(xml);
    } else {
      unhandled("unhandled kml tag in <Polygon>: ", xml);
    }
  }
  builder.endPolygon();
}

void KmlReader::readMultiGeometry(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readMultiGeometry");
  // Only polygons are handled: each becomes a separate geometry of the enclosing placemark, with
  // no grouping kept, while a Point or LineString here throws.
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "Polygon")) {
      readPolygon(xml, builder);
    } else if (isAnyOf(name, {"extrude", "tessellate", "altitudeMode"})) {
      logChild(xml);
    } else {
      unhandled("unhandled kml tag in <MultiGeometry>: ", xml);
    }
  }
}

void KmlReader::readStyle(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readStyle");
  // A style without an id is dropped with all its children; no style is begun in the builder.
  if (!xml.attributes().hasAttribute(QLatin1String("id"))) {
    qWarning() << "Ignoring style element without 'id'";
    xml.skipCurrentElement();
    return;
  }
  const QString id = xml.attributes().value(QLatin1String("id")).toString();
  if (tracing()) qDebug().noquote() << "id=" + id;
  // The "#" makes the stored id match a placemark's styleUrl, which refers to a style as "#"
  // followed by its id.
  builder.beginStyle("#" + id.toStdString());
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "LineStyle")) {
      readLineStyle(xml, builder);
    } else if (is(name, "PolyStyle")) {
      readPolyStyle(xml, builder);
    } else if (isAnyOf(name, {"LabelStyle", "IconStyle"})) {
      skipChild(xml);
    } else {
      unhandled("unhandled kml tag in <Style>", xml);
    }
  }
  builder.endStyle();
}

void KmlReader::readLineStyle(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readLineStyle");
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "color")) {
      // The setter is called even when readColor returns an invalid colour.
      builder.setStyleLineStyleColor(readColor(text(xml)));
    } else if (is(name, "width")) {
      // A width that is not a number, such as "thick", becomes 0.
      builder.setStyleLineStyleWidth(readNumber(text(xml)));
    } else {
      unhandled("unhandled kml tag in <LineStyle>", xml);
    }
  }
}

void KmlReader::readPolyStyle(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readPolyStyle");
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "color")) {
      builder.setStylePolyStyleColor(readColor(text(xml)));
    } else if (is(name, "outline")) {
      // "1" gives true and "0" false; "true" is not an integer, reads as 0 and so gives false. The
      // same holds for fill below.
      builder.setStylePolyStyleOutline(readInteger(text(xml)) != 0);
    } else if (is(name, "fill")) {
      builder.setStylePolyStyleFill(readInteger(text(xml)) != 0);
    } else {
      unhandled("unhandled kml tag in <PolyStyle>", xml);
    }
  }
}

void KmlReader::readStyleMap(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readStyleMap");
  // Unlike readStyle, a missing id is not refused; the key is then "#" alone.
  const std::string id = "#" + xml.attributes().value(QLatin1String("id")).toString().toStdString();
  while (xml.readNextStartElement()) {
    if (!is(xml.name(), "Pair")) {
      // Contributes nothing to the model.
      skipChild(xml);
      continue;
    }
    trace("KmlReader::readStyleMapPair");
    std::string key;
    std::string url;
    // A key or styleUrl that is absent stays empty, and a repeated one keeps the last value; any
    // other child is skipped.
    while (xml.readNextStartElement()) {
      if (is(xml.name(), "key")) {
        key = text(xml);
      } else if (is(xml.name(), "styleUrl")) {
        url = text(xml);
      } else {
        skipChild(xml);
      }
    }
    // Every Pair writes one entry even with an empty key; a later Pair with the same key replaces
    // the URL, and StyleMaps with the same id share one map.
    if (tracing()) qDebug().noquote() << QString::fromStdString("add style mapping: " + id + ":" + key + "->" + url);
    (*builder.styleMaps())[id].entries[key] = url;
  }
}

void KmlReader::readNetworkLink(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readNetworkLink");
  // Each Link child is read in turn, so one NetworkLink may contribute several files.
  while (xml.readNextStartElement()) {
    const QStringRef name = xml.name();
    if (is(name, "Link")) {
      readLink(xml, builder);
    } else if (isAnyOf(name, {"name", "visibility", "description", "open", "flyToView"})) {
      logChild(xml);
    } else {
      unhandled("unhandled kml tag in <NetworkLink>: ", xml);
    }
  }
}

void KmlReader::readLink(QXmlStreamReader& xml, GeometryBuilder& builder) {
  trace("KmlReader::readLink");
  while (xml.readNextStartElement()) {
    // Any child other than href throws; each href is resolved and read on its own.
    if (!is(xml.name(), "href")) unhandled("unhandled kml tag in <NetworkLink>: ", xml);
    // Always relative to the folder of the file being read.
    const QString href = xml.readElementText();
    // With the folder "/data/kml" and href "sub/a.kml" the path is "/data/kml/sub/a.kml"; an href
    // beginning with "/" is appended as well, so it is still taken under the folder.
    const QString linked = directory_.absolutePath() + "/" + href;
    const QFileInfo info(linked);
    // A skipped link leaves nothing in the model, and the loop moves on to the next child; the
    // checks below do the same.
    if (!info.isFile()) {
      qInfo().noquote() << "missing linked file!" << linked;
      continue;
    }
    const QString canonical = info.canonicalFilePath();
    // The link is data: it may only name a file in the linking file's folder or below, never
    // one elsewhere on the disk ("../../secret.kml").
    const QString folder = directory_.canonicalPath();
    // Canonical paths have ".." and symbolic links resolved before the comparison; the trailing
    // '/' keeps the folder "/data/kml" from admitting "/data/kmlx/a.kml", and a folder that
    // already ends in '/' is used as it is.
    if (!canonical.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))) {
      qWarning().noquote() << "KML file" << file_ << ": refusing the linked file" << href
                           << "outside the file's folder:" << linked;
      continue;
    }
    // The chain holds canonical paths, so a cycle is found however the link spells the path.
    if (chain_.contains(canonical)) {
      qWarning().noquote() << "skipping linked file that links back to itself:" << linked;
      continue;
    }
    // The top file's chain has one entry, and each linked read adds one; a reader whose chain has
    // nine entries refuses further links, so eight levels of links below the top file are read.
    if (chain_.size() > maxLinkDepth) {
      qWarning().noquote() << "skipping linked file nested deeper than" << maxLinkDepth << "links:" << linked;
      continue;
    }
    qInfo().noquote() << "reading linked file" << linked;
    // A fresh reader gets its own folder and file name from its read; its chain is this chain plus
    // the linked file.
    KmlReader linkedReader;
    linkedReader.chain_ = chain_;
    linkedReader.chain_.append(canonical);
    // Any exception from the linked read, whether an unhandled tag, a bad coordinate or an XML
    // error, ends this read too.
    std::unique_ptr<GeometryBuilder::GeometryFile> linkedFile = linkedReader.read(linked.toStdString());
    qInfo().noquote() << "merging" << linkedFile->folders.size() << "folders of linked file" << linked;
    // Only folders are moved, straight into the file's folder list rather than into a folder still
    // open in the builder; the linked file's styles and style maps are dropped with linkedFile.
    for (auto& folder : linkedFile->folders) builder.file()->folders.push_back(std::move(folder));
    qInfo().noquote() << "done with linked file" << linked;
  }
}
