/*
 * Parses a GPX file into a GpxBuilder using Qt's streaming XML reader. GpxReader::read opens the
 * file, refuses any DTD, scans to the gpx element and hands the stream to readGpx, which fills the
 * document's metadata, waypoints and tracks. Each element reader consumes tokens up to its own end
 * tag, so when it returns, the caller's loop resumes just past that element. Tracks nest
 * readGpxTrack, readGpxTrackSegment and readGpxTrackPoint through readChildren. Results go out
 * through the optional status and problem pointers, and a refused or damaged document yields a
 * default-constructed builder rather than partial data.
 */
#include "loading/GpxReader.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QXmlStreamReader>

#include <stdexcept>

#include "model/Timestamp.h"

namespace {

// The qualified name keeps any prefix, so an end tag written as "gpx:wpt" does not match "wpt".
bool isEndOf(const QXmlStreamReader& xml, QLatin1String name) {
  return xml.tokenType() == QXmlStreamReader::EndElement && xml.qualifiedName() == name;
}

double attributeDouble(const QXmlStreamReader& xml, QLatin1String name) {
  return xml.attributes().value(name).toDouble();  // 0 when absent or not a number
}

// Reads the children of the element whose start token was just delivered, up to its end
// token; each child's start token goes to onStart with the child's qualified name.
template <class OnStart>
void readChildren(GpxBuilder& builder, QXmlStreamReader& xml, QLatin1String element, OnStart onStart) {
  // The loop also stops at the document's end, so an unclosed element ends here and the stream
  // error is left for read to report.
  while (!xml.atEnd()) {
    xml.readNext();
    if (isEndOf(xml, element)) break;
    switch (xml.tokenType()) {
      case QXmlStreamReader::StartElement:
        onStart(xml.qualifiedName());
        break;
      case QXmlStreamReader::Characters:
        // checkEmpty has an empty body, so white space between tags is passed over.
        builder.checkEmpty(xml);
        break;
      // The end tags of simple children such as name arrive here, because readText consumes only
      // the text token and leaves the child's end tag in the stream.
      case QXmlStreamReader::EndElement:
        break;
      default:
        qDebug() << "unhandled token type: " << xml.tokenString();
        break;
    }
  }
}

// The children a waypoint and a track point have in common; false for any other tag.
template <class Point>
bool readPointChild(GpxBuilder& builder, QXmlStreamReader& xml, const QStringRef& tag, Point& p) {
  if (tag == QLatin1String("ele"))
    p.elevation = builder.readText(xml).toDouble();
  else if (tag == QLatin1String("time"))
    p.time = GpxBuilder::parseTime(builder.readText(xml));
  else if (tag == QLatin1String("name"))
    p.name = builder.readText(xml);
  else if (tag == QLatin1String("desc"))
    p.description = builder.readText(xml);
  else if (tag == QLatin1String("sym"))
    p.symbol = builder.readText(xml);
  else if (tag == QLatin1String("cmt"))
    p.comment = builder.readText(xml);
  else
    return false;
  return true;
}

}  // namespace

int64_t GpxBuilder::parseTime(const QString& text) {
  const int64_t millis = Timestamp::parseTimestampToMillisUTCStd(text.toUtf8().toStdString());
  // -1 marks a text the first parser could not read; this function returns -1 for every failure.
  if (millis != -1) return millis;
  // GPX times are xsd:dateTime: writers such as Garmin devices add milliseconds before the
  // "Z", others write a zone offset. Only texts that name their zone are taken here, so a
  // time is never read in the machine's local zone.
  const QString trimmed = text.trimmed();
  // The 'T' must follow a ten-character date of the form YYYY-MM-DD (index 10); any other layout
  // is refused before Qt parses it.
  if (trimmed.indexOf(QLatin1Char('T')) != 10) return -1;
  const QDateTime dt = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
  // Qt gives LocalTime only when the text has neither "Z" nor an offset; "Z" yields UTC and
  // "+02:00" yields an offset spec, and both are converted to epoch milliseconds.
  if (!dt.isValid() || dt.timeSpec() == Qt::LocalTime) return -1;
  return dt.toMSecsSinceEpoch();
}

QString GpxBuilder::readText(QXmlStreamReader& xml) {
  // Exactly one token is taken. An empty element such as <name/> delivers its end token here, so
  // an empty string results and that end tag is consumed.
  const QXmlStreamReader::TokenType token = xml.readNext();
  if (token == QXmlStreamReader::Characters) return xml.text().toString();
  if (token == QXmlStreamReader::StartElement)
    qDebug() << "text expected, found" << xml.tokenString() << "element was: " << xml.qualifiedName();
  else
    qDebug() << "text expected, found" << xml.tokenString();
  return QString();
}

void GpxBuilder::checkEmpty(QXmlStreamReader& /*xml*/) {}

void GpxBuilder::skipTag(const QString& name, QXmlStreamReader& xml) {
  qDebug() << "GpsBuilder::skipTag - " << name;
  while (!xml.atEnd()) {
    xml.readNext();
    // The first end tag with this name ends the skip.
    if (xml.tokenType() == QXmlStreamReader::EndElement && xml.qualifiedName() == name) return;
  }
  // read does not catch this, so it propagates to read's caller.
  throw std::logic_error(QStringLiteral("no closing tag found for %1").arg(name).toStdString());
}

GpxBounds GpxBuilder::readBounds(QXmlStreamReader& xml) {
  GpxBounds b;
  const QXmlStreamAttributes attributes = xml.attributes();
  // Only attributes that are present overwrite the GpxBounds defaults; a present but non-numeric
  // value becomes 0.
  if (attributes.hasAttribute(QLatin1String("minlat"))) b.ymin = attributes.value(QLatin1String("minlat")).toDouble();
  if (attributes.hasAttribute(QLatin1String("maxlat"))) b.ymax = attributes.value(QLatin1String("maxlat")).toDouble();
  if (attributes.hasAttribute(QLatin1String("minlon"))) b.xmin = attributes.value(QLatin1String("minlon")).toDouble();
  if (attributes.hasAttribute(QLatin1String("maxlon"))) b.xmax = attributes.value(QLatin1String("maxlon")).toDouble();
  return b;
}

void GpxBuilder::readGpx(QXmlStreamReader& xml) {
  qDebug() << "GpxBuilder::readGpx";
  // Children of elements not matched below, such as a metadata wrapper, are still seen by this
  // loop, so a name or time nested inside them is picked up as the document's own.
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement: {
        const QStringRef tag = xml.qualifiedName();
        if (tag == QLatin1String("name")) {
          name = readText(xml);
          qDebug() << "found name: " << name;
        } else if (tag == QLatin1String("desc")) {
          description = readText(xml);
          qDebug() << "description: " << description;
        } else if (tag == QLatin1String("author")) {
          author = readText(xml);
          qDebug() << "author: " << author;
        } else if (tag == QLatin1String("email")) {
          email = readText(xml);
          qDebug() << "email: " << email;
        } else if (tag == QLatin1String("url")) {
          url = readText(xml);
          qDebug() << "url: " << url;
        } else if (tag == QLatin1String("urlname")) {
          urlName = readText(xml);
          qDebug() << "url_name: " << urlName;
        } else if (tag == QLatin1String("keywords")) {
          // Empty parts are kept, so "a,,b" adds "a", an empty keyword and "b", each trimmed.
          const QStringList parts = readText(xml).split(QLatin1Char(','), Qt::KeepEmptyParts);
          for (const QString& part : parts) keywords.append(part.trimmed());
          qDebug() << parts.size() << " keywords found";
        } else if (tag == QLatin1String("bounds")) {
          bounds = readBounds(xml);
        } else if (tag == QLatin1String("time")) {
          time = parseTime(readText(xml));
        } else if (tag == QLatin1String("wpt")) {
          // The waypoint reader consumes everything up to its end tag, so the waypoint's name or
          // time never reaches the document-level branches above.
          waypoints.push_back(readGpxWaypoint(xml));
        } else if (tag == QLatin1String("trk")) {
          tracks.push_back(readGpxTrack(xml));
        } else if (tag == QLatin1String("rte")) {
          qInfo() << "planned routes are not yet supported";
          // Skipping the whole route keeps its points and names from being taken as document
          // fields.
          skipTag(QStringLiteral("rte"), xml);
        } else {
          qDebug() << "unhandled start tagName: " << tag;
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        break;
      case QXmlStreamReader::Characters:
        checkEmpty(xml);
        break;
      case QXmlStreamReader::EndDocument:
        qDebug() << "document end";
        break;
      default:
        qDebug() << "unhandled token: " << xml.tokenString();
        break;
    }
  }
}

GpxWaypoint GpxBuilder::readGpxWaypoint(QXmlStreamReader& xml) {
  qDebug() << "GpxBuilder::readGpxWaypoint";
  GpxWaypoint w;
  // A missing or non-numeric lat or lon gives 0, so the waypoint is kept at that coordinate rather
  // than dropped.
  w.latitude = attributeDouble(xml, QLatin1String("lat"));
  w.longitude = attributeDouble(xml, QLatin1String("lon"));
  while (!xml.atEnd()) {
    xml.readNext();
    if (isEndOf(xml, QLatin1String("wpt"))) break;
    if (xml.tokenType() != QXmlStreamReader::StartElement) continue;
    const QStringRef tag = xml.qualifiedName();
    if (readPointChild(*this, xml, tag, w)) continue;
    // Only waypoints read a type element; track points log it as unhandled.
    if (tag == QLatin1String("type"))
      w.type = readText(xml);
    else
      qWarning() << "unhandled waypoint element: " << tag;
  }
  return w;
}

GpxTrack GpxBuilder::readGpxTrack(QXmlStreamReader& xml) {
  qDebug() << "GpxBuilder::readGpxTrack";
  GpxTrack track;
  readChildren(*this, xml, QLatin1String("trk"), [&](const QStringRef& tag) {
    if (tag == QLatin1String("name"))
      track.name = readText(xml);
    else if (tag == QLatin1String("desc"))
      track.description = readText(xml);
    else if (tag == QLatin1String("color"))
      track.color = readText(xml);
    else if (tag == QLatin1String("number"))
      track.number = readText(xml).toInt(nullptr, 10);
    else if (tag == QLatin1String("trkseg"))
      readGpxTrackSegment(xml, track);
    else if (tag == QLatin1String("extensions"))
      skipTag(QStringLiteral("extensions"), xml);
    else
      qDebug() << "unhandled start tag: " << tag;
  });
  return track;
}

void GpxBuilder::readGpxTrackSegment(QXmlStreamReader& xml, GpxTrack& track) {
  qDebug() << "GpxBuilder::readGpxTrackSegment";
  GpxTrackSegment segment;
  readChildren(*this, xml, QLatin1String("trkseg"), [&](const QStringRef& tag) {
    if (tag == QLatin1String("trkpt"))
      readGpxTrackPoint(xml, segment);
    else
      qDebug() << "unhandled start tag: " << xml.name();
  });
  // The segment is appended after its end tag, even when it holds no points.
  track.segments.push_back(std::move(segment));
}

void GpxBuilder::readGpxTrackPoint(QXmlStreamReader& xml, GpxTrackSegment& segment) {
  qDebug() << "GpxBuilder::readGpxTrackPoint";
  GpxTrackPoint p;
  // As with waypoints, missing coordinates read as 0 and the point is still appended.
  p.latitude = attributeDouble(xml, QLatin1String("lat"));
  p.longitude = attributeDouble(xml, QLatin1String("lon"));
  readChildren(*this, xml, QLatin1String("trkpt"), [&](const QStringRef& tag) {
    if (!readPointChild(*this, xml, tag, p)) qDebug() << "unhandled start tag: " << tag;
  });
  segment.points.push_back(std::move(p));
}

GpxBuilder GpxReader::read(const QString& path, Status* status, QString* problem) {
  qDebug() << "GpxReader::read" << path;
  GpxBuilder document;
  // Either pointer may be null, in which case that output is simply not written.
  auto say = [&](Status s, const QString& why) {
    if (status) *status = s;
    if (problem) *problem = why;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug() << "failed to open " << path;
    // The returned document is default-constructed, with no data read.
    say(Status::CannotOpen, file.errorString());
    return document;
  }
  QXmlStreamReader xml(&file);
  bool found = false;
  while (!xml.atEnd()) {
    xml.readNext();
    // The declaration comes before the root; entities it defines are expanded only later, in
    // the content, so stopping here costs nothing whatever the DTD holds.
    if (xml.tokenType() == QXmlStreamReader::DTD) {
      qDebug() << "document type declaration refused";
      say(Status::Refused, QStringLiteral("the file declares a document type (DTD), which GPX files do not have"));
      // A fresh builder is returned, so nothing read before the DTD survives.
      return GpxBuilder();
    }
    // The local name is compared here, so a root written as "gpx:gpx" is also found, unlike the
    // child tags, which are matched by qualified name.
    if (xml.tokenType() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("gpx")) {
      qDebug() << "found gpx tag";
      found = true;
      break;
    }
  }
  if (!found) {
    if (xml.hasError()) qDebug() << "xml reading error: " << xml.errorString();
    qDebug() << "no gpx tag found";
    // The parser's message is preferred; the fixed text covers a well-formed document that simply
    // has no gpx element.
    say(Status::NoGpxElement, xml.hasError() ? xml.errorString() : QStringLiteral("no gpx element"));
    return document;
  }
  document.readGpx(xml);
  if (xml.hasError()) {
    // A cut-off or damaged document: the points read so far are not the track.
    qDebug() << "xml reading error: " << xml.errorString();
    say(Status::Malformed, QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    return GpxBuilder();
  }
  // Success clears problem to an empty string.
  say(Status::Read, QString());
  return document;
}
