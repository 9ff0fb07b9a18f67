/*
 * Checks a downloaded event answer file and rewrites it when some of its rows must be dropped.
 * checkEventAnswer first rejects bodies that are unreadable, web pages or cut off, using the first
 * bytes and the last byte. It then makes one counting pass with readRecords. Only when foreign or
 * duplicate rows turn up does it make a second pass that streams the header and the kept rows into
 * a QSaveFile replacing the original. Each pass works on its own copy of the start-boundary rows,
 * and only the first pass fills the caller's atEnd.
 */
#include "movebank/EventAnswer.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

#include "model/Timestamp.h"
#include "movebank/rest_response_csvreader.h"

bool looksLikeWebPage(const QByteArray& head) {
  for (char c : head) {
    // Only space, tab, CR and LF are skipped; an empty or all-blank head is not a web page.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '<';
  }
  return false;
}

bool isNoDataAvailable(const QByteArray& head) {
  // Both tests look only at the bytes given, so a marker beyond the head is not found.
  return looksLikeWebPage(head) && head.contains("No data available");
}

QString webPageText(const QByteArray& body) {
  // Only the first 2000 bytes are used. Each tag becomes a space, whitespace runs collapse, and
  // text longer than 300 characters is cut to 300 plus an ellipsis.
  QString text = QString::fromUtf8(body.left(2000));
  text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
  text = text.simplified();
  if (text.size() > 300) text = text.left(300) + QStringLiteral("…");
  return text;
}

QByteArray firstLineEnd(const QByteArray& head) {
  for (int i = 0; i < head.size(); ++i) {
    if (head[i] == '\n') return "\n";
    // A CR that is the last byte of the head gives "\r", even if the next byte in the file is LF.
    if (head[i] == '\r') return i + 1 < head.size() && head[i + 1] == '\n' ? "\r\n" : "\r";
  }
  return "\n";
}

namespace {

EventAnswer failure(EventAnswer::Kind kind, const QString& detail) {
  EventAnswer a;
  a.kind = kind;
  a.detail = detail;
  return a;
}

// Kept rows, rows of other entities, and rows dropped as start-boundary duplicates.
struct Pass {
  long long rows = 0, foreign = 0, duplicates = 0;
};

// One pass over the records; `keep` gets every record that stays. Throws std::logic_error
// (with the record number) for a record that does not match the header.
template <class Keep>
Pass readRecords(const QString& path, const EventEntity& entity, ChunkEdges* edges, std::string* header, Keep&& keep) {
  rest_response_csvreader reader(path.toStdString());
  if (header) *header = reader.getHeaderLine();
  // With an entity column named, a header that lacks it is an error instead of keeping every row.
  const int column = entity.column.empty() ? -1 : reader.getHeaderField(entity.column);
  if (!entity.column.empty() && column < 0)
    throw std::logic_error("the answer has no column '" + entity.column + "' to check its rows against");
  const int time = edges ? reader.getHeaderField("timestamp") : -1;
  const std::string id = std::to_string(entity.id);
  // A local copy: each stored row cancels one matching row. Example: if line L was stored once and
  // this answer has L twice at the start instant, the first is dropped as a duplicate and the
  // second is kept.
  std::multiset<std::string> atStart = edges ? edges->atStart : std::multiset<std::string>{};
  Pass pass;
  long long record = 0;
  for (;;) {
    bool more = false;
    try {
      more = reader.nextLine();
    } catch (const std::logic_error& e) {
      // A blank line is no record; anything else that does not fit the header is damage.
      if (!reader.getCurrentLine().empty())
        throw std::logic_error("record " + std::to_string(record + 1) + ": " + e.what());
      // Blank lines still advance the count, so the record numbers in error messages include them.
      ++record;
      continue;
    }
    if (!more) break;
    ++record;
    const std::string& line = reader.getCurrentLine();
    // Rows of other entities are neither kept nor checked against the window edges.
    if (column >= 0 && reader.get(column) != id) {
      ++pass.foreign;
      continue;
    }
    if (time >= 0) {
      const long long t = Timestamp::parseTimestampToMillisUTCStd(reader.get(time));
      if (t == edges->start) {
        const auto seen = atStart.find(line);
        if (seen != atStart.end()) {
          atStart.erase(seen);
          ++pass.duplicates;
          continue;
        }
      }
      // A row at the end instant is kept here and also recorded for the next window.
      if (t == edges->end) edges->atEnd.insert(line);
    }
    ++pass.rows;
    keep(line);
  }
  return pass;
}

}  // namespace

EventAnswer checkEventAnswer(const QString& path, const EventEntity& entity, ChunkEdges* edges) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return failure(EventAnswer::Unreadable, QStringLiteral("%1: %2").arg(path, file.errorString()));
  const qint64 size = file.size();
  // An empty file counts as an answer with no rows and is left as it is.
  if (size == 0) return {};
  // peek leaves the read position at the start, so the later reads return these same bytes.
  const QByteArray head = file.peek(4096);
  // Tested before looksLikeWebPage, because the no-permission page is itself a web page.
  if (isNoDataAvailable(head))
    return failure(EventAnswer::NoPermission, webPageText(file.read(4096)));
  if (looksLikeWebPage(head))
    return failure(EventAnswer::WebPage, webPageText(file.read(4096)));
  char last = 0;
  if (!file.seek(size - 1) || !file.getChar(&last))
    return failure(EventAnswer::Unreadable, QStringLiteral("%1: %2").arg(path, file.errorString()));
  // Closed before readRecords, which opens the file again by its path.
  file.close();
  // Every record of the service ends with a line end; without one the body was cut off.
  if (last != '\n' && last != '\r')
    return failure(EventAnswer::CutOff, QStringLiteral("the answer ends in the middle of a line"));

  // Cleared so that it holds only the end-instant rows of this answer.
  if (edges) edges->atEnd.clear();
  EventAnswer out;
  Pass pass;
  try {
    pass = readRecords(path, entity, edges, nullptr, [](const std::string&) {});
  } catch (const std::logic_error& e) {
    // Header mismatches and a missing entity column arrive as logic_error; any other exception is
    // reported with only the path.
    return failure(EventAnswer::Malformed, QString::fromUtf8(e.what()));
  } catch (const std::exception&) {
    return failure(EventAnswer::Unreadable, path);
  }
  out.kind = pass.rows > 0 ? EventAnswer::Rows : EventAnswer::NoRows;
  out.rows = pass.rows;
  out.foreign = pass.foreign;
  out.duplicates = pass.duplicates;
  // With nothing to drop, the file is not touched.
  if (pass.foreign == 0 && pass.duplicates == 0) return out;

  // Rows must go: the kept ones into a complete new file that replaces the answer.
  const QByteArray lineEnd = firstLineEnd(head);
  QSaveFile save(path);
  if (!save.open(QIODevice::WriteOnly))
    return failure(EventAnswer::Unreadable, QStringLiteral("%1: %2").arg(path, save.errorString()));
  bool ok = true;
  auto put = [&save, &ok, &lineEnd](const std::string& line) {
    if (!ok) return;
    const QByteArray bytes = QByteArray::fromStdString(line) + lineEnd;
    ok = save.write(bytes) == bytes.size();
  };
  try {
    std::string header;
    // A fresh copy gives the second pass the same start rows as the first, and keeps it from
    // adding the end rows to the caller's atEnd a second time.
    ChunkEdges again;
    if (edges) {
      again.start = edges->start;
      again.end = edges->end;
      again.atStart = edges->atStart;
    }
    bool first = true;
    readRecords(path, entity, edges ? &again : nullptr, &header, [&](const std::string& line) {
      // The header goes out just before the first kept row, or after the pass when no row was
      // kept. An answer whose rows are all foreign is therefore reduced to its header line.
      if (first) put(header);
      first = false;
      put(line);
    });
    if (first) put(header);
  } catch (const std::exception&) {
    // A read failure in this pass is handled like a write failure: the new file is discarded
    // below.
    ok = false;
  }
  if (!ok || !save.flush()) {
    const QString reason = save.errorString();
    save.cancelWriting();
    return failure(EventAnswer::Unreadable, QStringLiteral("%1: %2").arg(path, reason));
  }
  // Only commit replaces the original answer; until then the file on disk is unchanged.
  if (!save.commit()) return failure(EventAnswer::Unreadable, QStringLiteral("%1: %2").arg(path, save.errorString()));
  return out;
}
