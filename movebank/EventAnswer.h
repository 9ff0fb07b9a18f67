#pragma once
// The check of a downloaded event answer before anything is saved from it: a web page in
// place of CSV (among them the service's "No data available" for a study without download
// rights), a body cut off in the middle of a line, records that do not match the header, an
// answer without rows, and rows of entities other than the one asked for (a service that
// ignores the entity filter). No widget code: the connector turns the outcome into messages.
#include <QByteArray>
#include <QString>

#include <set>
#include <string>

struct EventAnswer {
  enum Kind { Rows, NoRows, NoPermission, WebPage, CutOff, Malformed, Unreadable };
  Kind kind = NoRows;
  long long rows = 0;        // rows kept
  long long foreign = 0;     // rows of other entities, left out
  long long duplicates = 0;  // rows already in the previous time window, left out
  QString detail;            // why the answer is no download, for the user
  bool failed() const { return kind != Rows && kind != NoRows; }
};

// The entity every row must belong to: the column that names it and its id. An empty column
// keeps every row (a whole study).
struct EventEntity {
  std::string column;
  long long id = -1;
};

// Consecutive time windows share their boundary instant, and a service may send the rows at
// that instant in both: the rows of the previous window at this window's start are left out
// here, and this window's rows at its end are collected for the next one.
struct ChunkEdges {
  long long start = -1, end = -1;
  std::multiset<std::string> atStart;  // in
  std::multiset<std::string> atEnd;    // out
};

// Checks the answer in the file and, when rows must go, rewrites it in place (complete or not
// at all) with the line end of its header line throughout.
EventAnswer checkEventAnswer(const QString& path, const EventEntity& entity, ChunkEdges* edges = nullptr);

// The service's answer to a request for a study whose owner has not granted download rights.
bool isNoDataAvailable(const QByteArray& head);
// An HTML answer: its first non-blank byte opens a tag.
bool looksLikeWebPage(const QByteArray& head);
// The readable text of a short web page, without markup, for a message.
QString webPageText(const QByteArray& body);
// The line end of the first line of a text ("\n" when it has none).
QByteArray firstLineEnd(const QByteArray& head);
