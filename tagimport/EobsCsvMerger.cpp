/*
 * Merges the time-ordered rows of several decoded CSV files into one output. merge clears the
 * state of any earlier run, then openAndSelectReaders drops inputs that are missing, cannot be
 * opened or lack the time column, ranks the rest and builds the union header. merge maps each
 * union column to each input's own column, writes the header and primes the heap with the first
 * timed row of each input. drain then takes the earliest row again and again, writes it or counts
 * it against the row last written, and calls advanceCursor to refill the heap; the output is
 * committed only at the end.
 */
#include "tagimport/EobsCsvMerger.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

#include "model/SaveFile.h"
#include "model/Timestamp.h"
#include "tabular/CsvReader.h"
#include "tabular/LoaderExceptions.h"
#include "tabular/StringSplitter.h"

namespace {
// Output is handed to the file in pieces of this size.
constexpr size_t OUT_CHUNK = 1 << 20;
}  // namespace

EobsCsvMerger::EobsCsvMerger(QStringList inputs_, QString outputPath_, QString timestampColumn_, char separator_,
                             QStringList excludedColumns_)
    : inputs(std::move(inputs_)),
      outputPath(std::move(outputPath_)),
      timestampColumn(std::move(timestampColumn_)),
      separator(separator_) {
  // Excluded columns take no part in the duplicate key built in drain; they are still written to
  // the output.
  for (const QString& c : excludedColumns_) excludedColumns.insert(c.toStdString());
}

EobsCsvMerger::~EobsCsvMerger() = default;

// Example with ',': a"b becomes "a""b" and a,b becomes "a,b"; a value with none of the four
// characters is copied as it is.
void EobsCsvMerger::appendEncoded(std::string& out, std::string_view value, char sep) {
  bool quote = false;
  for (char c : value)
    if (c == sep || c == '"' || c == '\n' || c == '\r') {
      quote = true;
      break;
    }
  if (!quote) {
    out.append(value.data(), value.size());
    return;
  }
  out.push_back('"');
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void EobsCsvMerger::openAndSelectReaders() {
  const std::string timeColumn = timestampColumn.toStdString();
  struct Usable {
    std::shared_ptr<ICsvReader> reader;
    QString path;
  };
  std::vector<Usable> usable;
  for (const QString& input : inputs) {
    if (!QFileInfo(input).isFile()) {
      qWarning() << "EobsCsvMerger: input does not exist, skipping:" << input;
      result.skippedInputs << input;
      continue;
    }
    std::shared_ptr<ICsvReader> reader;
    try {
      reader = std::make_shared<CsvReader>(input.toStdString());
    } catch (const std::exception& e) {
      qWarning() << "EobsCsvMerger: failed to open, skipping:" << input << e.what();
      result.skippedInputs << input;
      continue;
    }
    if (reader->getHeaderField(timeColumn) < 0) {
      qWarning() << "EobsCsvMerger: no" << timestampColumn << "column, skipping file:" << input;
      result.skippedInputs << input;
      continue;
    }
    usable.push_back({std::move(reader), input});
  }
  // The input with the most columns ranks first, then the lower path.
  std::stable_sort(usable.begin(), usable.end(), [](const Usable& a, const Usable& b) {
    const size_t na = a.reader->getNumHeaderFields(), nb = b.reader->getNumHeaderFields();
    if (na != nb) return na > nb;
    return QString::compare(a.path, b.path, Qt::CaseSensitive) < 0;
  });
  // Columns are collected in rank order, each name once: inputs of 5 and 3 columns give the 5
  // names of the first, then any new names of the second.
  for (const Usable& u : usable)
    for (size_t i = 0; i < u.reader->getNumHeaderFields(); ++i) {
      const std::string& name = u.reader->getHeaderFieldAt(static_cast<int>(i));
      if (std::find(unionHeader.begin(), unionHeader.end(), name) == unionHeader.end()) unionHeader.push_back(name);
    }
  // excludedFlags runs parallel to unionHeader, one flag per union column.
  for (const std::string& name : unionHeader) excludedFlags.push_back(excludedColumns.count(name) > 0);
  int order = 0;
  for (Usable& u : usable) {
    MergeCursor c;
    c.reader = std::move(u.reader);
    c.path = u.path.toStdString();
    // order is the rank and the heap's tie-break: at equal times the higher-ranked input's row is
    // written and the others are checked against it.
    c.order = order++;
    cursors.push_back(std::move(c));
  }
}

// Reads on to the next row with a time above 0 and stores that time; returns false at the end of
// the input or when it can no longer be read, and the caller then leaves the cursor out of the
// heap.
bool EobsCsvMerger::advanceCursor(int index) {
  MergeCursor& c = cursors[static_cast<size_t>(index)];
  for (;;) {
    // The std::logic_error handler must stay ahead of the std::exception one, which would
    // otherwise catch it; rejected rows are counted with the untimed ones.
    try {
      if (!c.reader->nextLine()) return false;
    } catch (const std::logic_error& e) {
      // A row the reader rejects (too few fields, an unclosed quote): left out, read on.
      qWarning() << "EobsCsvMerger: malformed row in" << QString::fromStdString(c.path) << ":" << e.what()
                 << "(skipped)";
      ++result.skippedNoTimestamp;
      continue;
    } catch (const std::exception& e) {
      // The file can no longer be read (an I/O error, an over-long line): the rest of this
      // input is lost, the merge goes on with the others.
      qWarning() << "EobsCsvMerger: cannot read on, skipping the rest of" << QString::fromStdString(c.path) << ":"
                 << e.what();
      const QString path = QString::fromStdString(c.path);
      if (!result.skippedInputs.contains(path)) result.skippedInputs << path;
      return false;
    }
    std::string_view field;
    try {
      field = c.reader->getCurrentSplitter()->getView(c.reader->getCurrentLine(), c.timestampIndex, scratch_);
    } catch (const std::exception&) {
      ++result.skippedNoTimestamp;
      continue;
    }
    if (field.empty()) {
      ++result.skippedNoTimestamp;
      continue;
    }
    // A time that parses to 0 or below counts as missing, like an empty field.
    const int64_t t = Timestamp::parseTimestampToMillisUTCStd(field);
    if (t <= 0) {
      ++result.skippedNoTimestamp;
      continue;
    }
    c.timestamp = t;
    return true;
  }
}

void EobsCsvMerger::flushBuffer(QSaveFile& out, bool force) {
  // Unless forced, bytes are held until they reach OUT_CHUNK (1 MiB), so the file is written in
  // few large calls.
  if (outBuffer_.empty() || (!force && outBuffer_.size() < OUT_CHUNK)) return;
  QString error;
  if (!SaveFile::writeAll(out, outBuffer_.data(), static_cast<qint64>(outBuffer_.size()), &error))
    throw std::runtime_error("EobsCsvMerger: cannot write output file: " + outputPath.toStdString() + " (" +
                             error.toStdString() + ")");
  outBuffer_.clear();
}

// The key is built from the non-excluded union columns, each followed by the separator even when
// the input lacks the column, so values stay in place. Since nothing is written for a repeated
// time, the second and third rows at one time are each compared with the first row written for it.
void EobsCsvMerger::drain(QSaveFile& out) {
  bool haveLast = false;
  int64_t lastTime = 0;
  std::string lastKey;
  std::string key;
  std::string lastPath;
  std::string value;
  const size_t columns = unionHeader.size();
  HeapCmp cmp{&cursors};
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), cmp);
    const int index = heap.back();
    heap.pop_back();
    MergeCursor& c = cursors[static_cast<size_t>(index)];
    const std::string& line = c.reader->getCurrentLine();
    const StringSplitter* splitter = c.reader->getCurrentSplitter();

    key.clear();
    for (size_t i = 0; i < columns; ++i) {
      if (excludedFlags[i]) continue;
      const int col = c.columnMap[i];
      if (col >= 0) appendEncoded(key, splitter->getView(line, col, value), separator);
      key.push_back(separator);
    }

    if (haveLast && c.timestamp == lastTime) {
      if (key == lastKey)
        ++result.duplicatesRemoved;
      else
        result.conflicts.push_back({c.timestamp, {QString::fromStdString(lastPath), QString::fromStdString(c.path)}});
    } else {
      for (size_t i = 0; i < columns; ++i) {
        if (i) outBuffer_.push_back(separator);
        const int col = c.columnMap[i];
        if (col >= 0) appendEncoded(outBuffer_, splitter->getView(line, col, value), separator);
      }
      outBuffer_.push_back('\n');
      ++result.rowsWritten;
      haveLast = true;
      lastTime = c.timestamp;
      // swap hands the key over without copying; key is cleared at the next row anyway.
      lastKey.swap(key);
      lastPath = c.path;
      flushBuffer(out, false);
    }

    // The popped row has been used, so reading on is possible now; the cursor re-enters the heap
    // only when another timed row exists.
    if (advanceCursor(index)) {
      heap.push_back(index);
      std::push_heap(heap.begin(), heap.end(), cmp);
    }
  }
  flushBuffer(out, true);
}

EobsCsvMerger::Result EobsCsvMerger::merge() {
  // Every member a run fills is reset, so one merger can run merge more than once.
  result = Result();
  cursors.clear();
  unionHeader.clear();
  excludedFlags.clear();
  heap.clear();
  outBuffer_.clear();

  openAndSelectReaders();
  if (cursors.empty())
    throw std::runtime_error("EobsCsvMerger: no input file with a '" + timestampColumn.toStdString() + "' column");

  const std::string timeColumn = timestampColumn.toStdString();
  for (MergeCursor& c : cursors) {
    c.columnMap.clear();
    for (const std::string& name : unionHeader) c.columnMap.push_back(c.reader->getHeaderField(name));
    c.timestampIndex = c.reader->getHeaderField(timeColumn);
  }

  QDir().mkpath(QFileInfo(outputPath).absolutePath());
  // The merged file replaces the old one only once it is complete.
  QSaveFile out(outputPath);
  if (!out.open(QIODevice::WriteOnly))
    throw std::runtime_error("EobsCsvMerger: cannot open output file: " + outputPath.toStdString());

  // The header goes into the buffer and reaches the file with the first flush.
  for (size_t i = 0; i < unionHeader.size(); ++i) {
    if (i) outBuffer_.push_back(separator);
    appendEncoded(outBuffer_, unionHeader[i], separator);
  }
  outBuffer_.push_back('\n');

  for (size_t i = 0; i < cursors.size(); ++i)
    if (advanceCursor(static_cast<int>(i))) heap.push_back(static_cast<int>(i));
  std::make_heap(heap.begin(), heap.end(), HeapCmp{&cursors});

  drain(out);
  QString error;
  // A throw before this point skips commit, and QSaveFile then discards its temporary file,
  // leaving the old output in place.
  if (!SaveFile::commit(out, &error))
    throw std::runtime_error("EobsCsvMerger: cannot write output file: " + outputPath.toStdString() + " (" +
                             error.toStdString() + ")");

  // inputsUsed counts every input that passed the opening checks, including those cut short while
  // reading, which also appear in skippedInputs.
  result.inputsUsed = static_cast<int>(cursors.size());
  for (const std::string& name : unionHeader) result.unionHeader << QString::fromStdString(name);
  // Clearing the cursors releases their readers once the result is built.
  cursors.clear();
  return result;
}
