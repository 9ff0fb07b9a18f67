/*
 * Reads a BORIS export row by row through the reader of its detected layout and turns each row's
 * event into interval annotations. handleRow builds an item key from subject, group, behaviour and
 * modifier, and keeps each START time in ImportState's open map until the matching STOP arrives.
 * read checks the version-7 preamble date before the first row is handled and, after the rows,
 * turns any early end the reader reports into an error. The seconds helpers convert the decimal
 * text digit by digit, so interval ends keep the file's exact digits.
 */
#include "annotation/BorisAnnotationImport.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <iostream>
#include <map>
#include <memory>

#include "annotation/BorisExportReader.h"
#include "model/Timestamp.h"

// Parses an optional sign, digits and at most one dot by hand. Digits past the third decimal are
// dropped, so "-1.2345" gives whole 1 and frac 234 and returns -1234. Any other character, or an
// integer part too large to scale by 1000, sends the text to the double path below.
int64_t BorisAnnotationImport::secondsToMillis(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t whole = 0;
  int fracDigits = 0;
  int64_t frac = 0;
  bool digits = false, dot = false, plain = true;
  for (; i < text.size() && plain; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (!dot) {
        // Keeps whole below INT64_MAX / 1000 once this digit is added, so whole * 1000 + frac
        // below cannot overflow.
        if (whole > (INT64_MAX / 1000 - 9) / 10) plain = false;
        else whole = whole * 10 + (c - '0');
      } else if (fracDigits < 3) {
        frac = frac * 10 + (c - '0');
        ++fracDigits;
      }
    } else if (c == '.' && !dot) {
      dot = true;
    } else {
      plain = false;
    }
  }
  if (plain && digits) {
    // Pads the fraction to milliseconds: "12.5" has frac 5 with one digit, padded to 500, so the
    // result is 12 * 1000 + 500 = 12500.
    while (fracDigits < 3) {
      frac *= 10;
      ++fracDigits;
    }
    const int64_t ms = whole * 1000 + frac;
    return negative ? -ms : ms;
  }
  // Exponents and the like: the nearest double, truncated.
  bool ok = false;
  const double v = QLocale::c().toDouble(QString::fromStdString(text), &ok);
  // The bound of 9e12 seconds keeps v * 1000 under 9e15, inside the int64 range.
  if (!ok || !std::isfinite(v) || std::fabs(v) > 9.0e12) return 0;
  return static_cast<int64_t>(v * 1000.0);
}

// The double parse here only checks syntax and range. The value stored comes from secondsToMillis,
// so the result keeps its decimal exactness.
bool BorisAnnotationImport::secondsToMillisChecked(const std::string& text, int64_t& ms) {
  bool ok = false;
  const double v = QLocale::c().toDouble(QString::fromStdString(text), &ok);
  if (!ok || !std::isfinite(v) || std::fabs(v) > 1e10) return false;
  ms = secondsToMillis(text);
  return true;
}

namespace {

// Holds the completed intervals and, per item key, the start time of a START still waiting for its
// STOP. A key holds at most one open start.
struct ImportState {
  std::vector<BurstAnnotation> annotations;
  std::map<std::string, int64_t> open;  // item key -> start time
};

void traceInterval(const std::string& key, int64_t start, int64_t end) {
  std::cerr << "annotation '" << key << "': " << Timestamp::printMillisToTimestampUTCQt(start) << " to "
            << Timestamp::printMillisToTimestampUTCQt(end) << std::endl;
}

// Always throws. The message carries the path and the reader's current line, so the user can find
// the row.
[[noreturn]] void refuse(const std::string& path, long long line, const std::string& what) {
  throw BorisImportError("BORIS export " + path + " line " + std::to_string(line) + ": " + what);
}

// The seconds of a field the row's event uses.
int64_t seconds(const AbstractBorisReader& reader, const std::string& path, const char* field) {
  // Refuses the whole import rather than reading an unreadable or out-of-range time as 0.
  const std::string text = reader.getField(field);
  int64_t ms = 0;
  if (!BorisAnnotationImport::secondsToMillisChecked(text, ms))
    refuse(path, reader.lineNumber(), std::string("\"") + field + "\" '" + text + "' is not a time in seconds");
  return ms;
}

// Example: a version-8 row with Subject "s1", Behavioral category "move", Behavior "walk",
// Modifier #1 "NA", type START and Time "12.5" opens key "s1_move_walk" at the row's observation
// date plus 12500 ms. A later STOP row with the same key closes it into one annotation.
void handleRow(AbstractBorisReader& reader, const std::string& path, int64_t baseTime, ImportState& state) {
  const std::string modifier = reader.getField("Modifier #1");
  std::string category = reader.getField("Behavior");
  if (!modifier.empty() && modifier != AbstractBorisReader::NA) category += "[" + modifier + "]";
  std::string group = reader.getField("Behavioral category");
  // Layouts without the column (the short one) have no group either.
  if (group.empty() || group == AbstractBorisReader::NA) group = "default";
  const std::string layer = reader.getField("Subject") + "_" + group;
  const std::string key = layer + "_" + category;

  std::string type = reader.getField("Behavior type");
  // A column the header lacks reads as NA, so version-7 files, which carry "Status" instead, fall
  // through to that column.
  if (type == AbstractBorisReader::NA) type = reader.getField("Status");
  // Only the times the event uses are read: a point's stop may be "NA".
  const bool known = type == "START" || type == "STOP" || type == "POINT" || type == "STATE";

  int64_t t = baseTime;
  // Rows of an unknown type skip the date, so an unreadable date on such a row is no error.
  if (reader.hasField("Observation date") && known) {
    const std::string date = reader.getField("Observation date");
    t = Timestamp::parseTimestampToMillisUTCStd(date);
    // An unreadable date would put the events in 1970.
    if (t == -1) refuse(path, reader.lineNumber(), "the observation date '" + date + "' cannot be read");
  }
  int64_t s = t, e = t;
  // An unknown type keeps every time at the base; such rows are only logged below.
  if (!known) {
  } else if (reader.hasField("Time")) {
    t += seconds(reader, path, "Time");
  } else if (reader.hasField("Start (s)") && reader.hasField("Stop (s)")) {
    s += seconds(reader, path, "Start (s)");
    // Stop is read only for STATE rows. For the other types e stays at the date and is not used.
    if (type == "STATE") e += seconds(reader, path, "Stop (s)");
    // Without a "Time" column an event happens at its start, not at the observation's.
    t = s;
  }

  auto it = state.open.find(key);
  const auto add = [&](int64_t start, int64_t end) {
    state.annotations.emplace_back(layer, category, start, end, BurstAnnotation::GRANULARITY_TIMESTAMP);
  };
  // An open key accepts only STOP; a second START leaves the first start time in place.
  if (it != state.open.end()) {
    if (type == "STOP") {
      add(it->second, t);
      traceInterval(key, it->second, t);
      state.open.erase(it);
    } else if (type == "START") {
      std::cerr << "ignoring " << type << " event on open item: " << key << std::endl;
    } else {
      std::cerr << "unhandled event: " << reader.getField("Behavior type") << std::endl;
    }
    return;
  }
  if (type == "START") {
    state.open.emplace(key, t);
  } else if (type == "STOP") {
    std::cerr << "ignoring " << type << " event on closed item: " << key << std::endl;
  } else if (type == "POINT") {
    // A POINT has no duration in the file, so it gets a fixed 500 ms.
    add(t, t + 500);
  } else if (type == "STATE") {
    add(s, e);
    traceInterval(key, s, e);
  } else {
    std::cerr << "unhandled event: " << reader.getField("Behavior type") << std::endl;
  }
}

}  // namespace

BorisAnnotationImport BorisAnnotationImport::read(const std::string& path) {
  std::cerr << "BorisAnnotationImport::read: " << path << std::endl;
  BorisAnnotationImport result;
  std::string p = path;
  // detect and createReader take a non-const reference, so a local copy is passed. detect closes
  // its own reader, so the header must be found again on the new one.
  const BorisFormat format = BorisFormat::detect(p);
  std::unique_ptr<AbstractBorisReader> reader(AbstractBorisReader::createReader(p, format));
  if (!reader) return result;
  result.recognised = true;
  reader->detectHeader();

  // For version 8 the base stays 0, and each row supplies its own date.
  int64_t baseTime = 0;
  bool baseTimeRead = true;
  std::string date;
  if (format.version == BorisFormat::BORIS7) {
    date = static_cast<BorisV7Reader&>(*reader).getObservationDate();
    std::cerr << "global obs date: " << date << std::endl;
    // A result of -1 marks an unreadable date. The error is raised only once a data row exists, so
    // a file without rows still reads as empty.
    baseTime = Timestamp::parseTimestampToMillisUTCStd(date);
    baseTimeRead = baseTime != -1;
  }
  ImportState state;
  while (reader->readNextLine()) {
    // Version 7 names one date for every row; without it each event would lie in 1970.
    if (!baseTimeRead)
      throw BorisImportError("BORIS export " + path + ": the observation date '" + date +
                             "' in the lines above the header cannot be read");
    ++result.rows;
    handleRow(*reader, path, baseTime, state);
  }
  // An early end (a row of the wrong length, or text after an empty line) throws even though the
  // rows before it were handled, so no partial import is returned.
  if (!reader->endProblem().empty()) throw BorisImportError("BORIS export " + path + ": " + reader->endProblem());
  std::cerr << "total annotations: " << state.annotations.size() << std::endl;
  // Open starts are counted, but they produce no annotation.
  result.unstopped = int(state.open.size());
  if (!state.open.empty()) std::cerr << "items never stopped: " << state.open.size() << std::endl;
  result.annotations = std::move(state.annotations);
  return result;
}
