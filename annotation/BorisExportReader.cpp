/*
 * Detects the layout of a BORIS export and reads its rows. detect guesses the separator from the
 * first line, then tries each layout's reader in turn until one finds a line that holds all of its
 * required header names. A reader made by createReader must run detectHeader first: it fixes the
 * column map and column count and leaves the stream on the first data row. readNextLine then
 * splits each following line and stops at the first empty line or line of the wrong length,
 * recording in endProblem_ whether text came after it. The version-7 reader can seek back to the
 * preamble for the date and then return to where it was.
 */
#include "annotation/BorisExportReader.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include "model/utils.h"

// A name must appear as a whole trimmed field of the header line; extra columns are allowed.
const std::set<std::string> BorisFormat::headers_BORIS7 = {"Behavior", "Behavioral category", "Status", "Subject"};
const std::set<std::string> BorisFormat::headers_BORIS8_FULL = {"Behavior", "Behavior type", "Behavioral category",
                                                                "Observation date", "Subject"};
const std::set<std::string> BorisFormat::headers_BORIS_SHORT = {"Behavior", "Observation date", "Subject"};
const std::string AbstractBorisReader::NA = "NA";

namespace {

// The six C-locale white-space characters, tested directly so no locale is consulted.
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isTrimmed(s[a])) ++a;
  while (b > a && isTrimmed(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// One line without its line end; a byte-order mark at the start of the file is dropped.
bool readLine(std::istream& in, std::string& line) {
  // Only a read from stream position 0 strips the UTF-8 byte-order mark, so a later line that
  // starts with those bytes is kept whole.
  const bool atStart = in.tellg() == std::streampos(0);
  if (!std::getline(in, line)) {
    line.clear();
    return false;
  }
  // Lines ending in CR LF lose the CR here, since getline stops at the LF only.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (atStart && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
  return true;
}

// At every separator, no quoting; an empty last field is kept.
std::vector<std::string> splitPlain(const std::string& line, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t sep = line.find(separator, start);
    // Example: "a,,b," splits into "a", "", "b" and "".
    parts.push_back(line.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
  return parts;
}

}  // namespace

const char* BorisFormat::versionName(Version version) {
  switch (version) {
    case BORIS7: return "v7";
    case BORIS8_FULL: return "v8-full";
    case BORIS8_SHORT: return "v8-short";
    case BORIS_UNKNOWN: break;
  }
  return "unknown";
}

char BorisFormat::guessSeparator(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gets ','; detect then fails to open it in every reader and
  // returns BORIS_UNKNOWN.
  if (!in.is_open()) return ',';
  std::string line;
  readLine(in, line);
  if (line.find('\t') != std::string::npos) return '\t';
  if (line.find(';') != std::string::npos) return ';';
  // This case is only logged; ',' is still returned, so such a header splits into a single field.
  if (line.find(',') == std::string::npos) std::cerr << "no evidence for a field separator found" << std::endl;
  return ',';
}

BorisFormat BorisFormat::detect(std::string& path) {
  std::cerr << "BorisFormat::detect: " << path << std::endl;
  const char separator = guessSeparator(path);
  // Each candidate reader opens its own stream and scans from the file start; createReader returns
  // a reader for each of these three versions.
  for (Version v : {BORIS8_FULL, BORIS8_SHORT, BORIS7}) {
    BorisFormat candidate{v, separator};
    std::unique_ptr<AbstractBorisReader> reader(AbstractBorisReader::createReader(path, candidate));
    if (reader->detectHeader()) {
      // The detected reader is closed, and the caller builds a fresh one with createReader.
      reader->close();
      std::cerr << "detected: " << versionName(v) << std::endl;
      return candidate;
    }
  }
  return BorisFormat{BORIS_UNKNOWN, separator};
}

AbstractBorisReader* AbstractBorisReader::createReader(std::string& path, BorisFormat format) {
  switch (format.version) {
    case BorisFormat::BORIS7: return new BorisV7Reader(path, format);
    case BorisFormat::BORIS8_FULL:
    case BorisFormat::BORIS8_SHORT: return new BorisV8Reader(path, format);
    case BorisFormat::BORIS_UNKNOWN: break;
  }
  return nullptr;
}

AbstractBorisReader::AbstractBorisReader(std::string& path_, BorisFormat format)
    : path(path_), separator(format.separator) {}

AbstractBorisReader::~AbstractBorisReader() = default;

// The base reader has no layout of its own; both readers here override this, and detectHeader uses
// it only for the version name in the log.
BorisFormat AbstractBorisReader::getFormat() { throw std::logic_error("abstract call"); }

bool AbstractBorisReader::openIfNeeded() {
  if (file.is_open()) return true;
  std::cerr << "opening BORIS file" << std::endl;
  file.open(path, std::ios::binary);
  return file.is_open();
}

bool AbstractBorisReader::detectHeader() {
  const std::set<std::string>& required = requiredHeaders();
  const char* version = BorisFormat::versionName(getFormat().version);
  std::cerr << "BorisReader::detectHeader: " << version << std::endl;
  // valid ends false unless a header line is found.
  valid = true;
  if (!openIfNeeded()) {
    valid = false;
    return false;
  }
  // Collects every required name absent from at least one scanned line, so the log lists each name
  // any scanned line lacked.
  std::set<std::string> missing;
  std::string line;
  lineNumber_ = 0;
  endProblem_.clear();
  while (readLine(file, line)) {
    ++lineNumber_;
    std::vector<std::string> parts = splitPlain(line, separator);
    for (std::string& p : parts) p = trim(p);
    bool all = true;
    for (const std::string& name : required) {
      bool found = false;
      for (const std::string& p : parts) found = found || p == name;
      if (!found) {
        all = false;
        missing.insert(name);
      }
    }
    if (!all) continue;
    std::cerr << "version " << version << " header found: " << line << std::endl;
    // The offset of the first data row; rows are then read from the stream's current position.
    dataStart = file.tellg();
    fieldIndex.clear();
    // emplace keeps the first index of a repeated column name, so getField reads the leftmost such
    // column, while numColumns still counts every column.
    for (size_t i = 0; i < parts.size(); ++i) fieldIndex.emplace(parts[i], static_cast<int32_t>(i));
    numColumns = parts.size();
    return valid;
  }
  std::cerr << "header not found or incomplete: " << std::endl;
  for (const std::string& name : missing) std::cerr << "'" << name << "' not found" << std::endl;
  valid = false;
  return false;
}

bool AbstractBorisReader::readNextLine() {
  std::string line;
  bool gotLine = false;
  if (file.is_open()) gotLine = readLine(file, line);
  if (gotLine) ++lineNumber_;
  fields = U_SplitString_JoinDoubleQuotes(line, separator);
  // The shared splitter drops an empty last field; exports often end their rows with one
  // (an empty comment), and the row must still count as complete.
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  // A reader whose header was never found reports no rows; the line is still read and counted
  // first.
  if (!valid) {
    std::cerr << "'" << line << "' invalid" << std::endl;
    return false;
  }
  bool anyText = false;
  for (std::string& f : fields) {
    f = trim(f);
    anyText = anyText || !f.empty();
  }
  // A row counts only if it has some text and exactly the header's column count; a line of blanks
  // or bare separators is treated as empty.
  if (anyText && fields.size() == numColumns) return true;
  if (anyText) {
    // Example: with a header of 10 columns, a cut-off last row of 6 fields gives "line N has 6
    // fields where the header has 10".
    endProblem_ = "line " + std::to_string(lineNumber_) + " has " + std::to_string(fields.size()) +
                  " fields where the header has " + std::to_string(numColumns);
  } else if (gotLine) {
    // Rows after an empty line would be lost without a word.
    const long long empty = lineNumber_;
    // Reads on past the empty line; trailing blank lines up to the end of the file leave
    // endProblem_ empty.
    while (readLine(file, line)) {
      ++lineNumber_;
      if (!trim(line).empty()) {
        endProblem_ = "line " + std::to_string(empty) + " is empty, but line " + std::to_string(lineNumber_) +
                      " after it holds more";
        break;
      }
    }
  }
  if (!endProblem_.empty()) std::cerr << "rows end early: " << endProblem_ << std::endl;
  std::cerr << "closing boris file: " << path << std::endl;
  // Every end of the rows closes the file, so later calls read no line, set no problem and return
  // false again.
  close();
  return false;
}

bool AbstractBorisReader::hasField(std::string const& name) const { return fieldIndex.count(name) != 0; }

std::string AbstractBorisReader::getField(std::string const& name) const {
  auto it = fieldIndex.find(name);
  if (it == fieldIndex.end()) return NA;
  const size_t i = static_cast<size_t>(it->second);
  // An index past the end of the row, as before the first row is read, gives an empty string
  // rather than NA.
  return i < fields.size() ? fields[i] : std::string();
}

void AbstractBorisReader::resetFile() {
  if (!file.is_open()) return;
  // Clears the stream's error flags before seeking back to the file start; lineNumber_, the column
  // map and the header position keep their values.
  file.clear();
  file.seekg(0);
}

void AbstractBorisReader::close() {
  if (file.is_open()) file.close();
}

BorisV8Reader::BorisV8Reader(std::string& path, BorisFormat format_) : AbstractBorisReader(path, format_), format(format_) {}

const std::set<std::string>& BorisV8Reader::requiredHeaders() const {
  // The short layout shares this reader; only the required header set differs.
  return format.version == BorisFormat::BORIS8_FULL ? BorisFormat::headers_BORIS8_FULL
                                                    : BorisFormat::headers_BORIS_SHORT;
}

BorisV7Reader::BorisV7Reader(std::string& path, BorisFormat format_) : AbstractBorisReader(path, format_), format(format_) {}

const std::set<std::string>& BorisV7Reader::requiredHeaders() const { return BorisFormat::headers_BORIS7; }

std::string BorisV7Reader::getObservationDate() {
  // An empty result is not cached, so a file without the line is scanned again on every call.
  if (observationDate.empty()) readObservationDate();
  return observationDate;
}

void BorisV7Reader::readObservationDate() {
  if (!openIfNeeded()) return;
  file.clear();  // a reader at the end of its rows stays there afterwards
  // The position is saved and restored so that a reader already on its data rows continues from
  // the same row.
  const std::streampos back = file.tellg();
  file.seekg(0);
  std::string line;
  while (readLine(file, line)) {
    // 16 is the length of "Observation date"; the line must start with it, with no leading blanks.
    if (line.compare(0, 16, "Observation date") != 0) continue;
    const std::vector<std::string> parts = splitPlain(line, separator);
    if (parts.size() < 2) continue;
    // The second field is kept as it stands; a date that contains the separator is cut at it.
    observationDate = parts[1];
    break;
  }
  file.clear();
  file.seekg(back);
}
