#pragma once
// GPX 1.0 / 1.1 documents read into plain value types. Tracks, their segments and points,
// waypoints and the document header are kept; routes are skipped.
#include <QString>
#include <QStringList>

#include <cfloat>
#include <cstdint>
#include <vector>

class QXmlStreamReader;

struct GpxWaypoint {
  double latitude = 0.;
  double longitude = 0.;
  double elevation = 0.;
  int64_t time = 0;  // ms since 1970-01-01 UTC; -1 for an unreadable time text
  QString name;
  QString comment;
  QString description;
  QString symbol;
  QString type;
};

struct GpxTrackPoint {
  double latitude = 0.;
  double longitude = 0.;
  double elevation = 0.;
  int64_t time = 0;  // as GpxWaypoint::time
  QString comment;
  QString symbol;
  QString name;
  QString description;
};

struct GpxTrackSegment {
  std::vector<GpxTrackPoint> points;
};

struct GpxTrack {
  QString name;
  QString description;
  int number = 0;
  QString color;
  std::vector<GpxTrackSegment> segments;
};

// Layout of bounding_box: xmin (min longitude), ymin, xmax, ymax.
struct GpxBounds {
  double xmin = DBL_MAX;
  double ymin = DBL_MAX;
  double xmax = -DBL_MAX;
  double ymax = -DBL_MAX;
};

struct GpxTopLevel {
  int64_t time = 0;
  QString name;
  QString author;
  QString description;
  QString email;
  QString url;
  QString urlName;
  QStringList keywords;
  GpxBounds bounds;
  std::vector<GpxWaypoint> waypoints;
  std::vector<GpxTrack> tracks;
};

// The element readers. Each is called right after the reader delivered the element's start
// token and fills this object. Reading is flat: an unknown element is logged, not skipped,
// so its children meet the caller's table (GPX 1.1 "metadata" children land on the document,
// and unprefixed children of a point's "extensions" on the point). Only "rte" and a track's
// "extensions" are skipped whole.
class GpxBuilder : public GpxTopLevel {
 public:
  void readGpx(QXmlStreamReader& xml);
  GpxBounds readBounds(QXmlStreamReader& xml);
  GpxWaypoint readGpxWaypoint(QXmlStreamReader& xml);
  GpxTrack readGpxTrack(QXmlStreamReader& xml);
  void readGpxTrackSegment(QXmlStreamReader& xml, GpxTrack& track);
  void readGpxTrackPoint(QXmlStreamReader& xml, GpxTrackSegment& segment);
  // The text of exactly the next token when it is character data, else empty.
  QString readText(QXmlStreamReader& xml);
  // Reads up to the end token of `name`. Throws std::logic_error "no closing tag found for
  // <name>" when the input ends first.
  void skipTag(const QString& name, QXmlStreamReader& xml);
  // Character data between elements carries nothing.
  void checkEmpty(QXmlStreamReader& xml);

  // A "time" text: "YYYY-MM-DDTHH:MM:SS" with or without "Z" as UTC, also with a decimal
  // fraction or a "+hh:mm" / "-hh:mm" offset as GPX writers produce them; -1 when unreadable.
  static int64_t parseTime(const QString& text);
};

class GpxReader {
 public:
  enum class Status {
    Read,          // a "gpx" root was found and the whole document is well-formed
    CannotOpen,    // the file could not be opened
    NoGpxElement,  // not XML, or XML without a "gpx" element
    Refused,       // a document type declaration: refused before anything is expanded
    Malformed,     // an XML error after the root (a cut-off or damaged file)
  };
  // Never throws for unreadable input: it returns the empty document and says why through
  // `status` and, for Refused and Malformed, `problem` ("line N: <the parser's reason>"). The
  // only exception is skipTag's std::logic_error for a cut-off "rte" or track "extensions".
  // A DTD is refused because its entities can expand a small file into gigabytes.
  static GpxBuilder read(const QString& path, Status* status = nullptr, QString* problem = nullptr);
};
