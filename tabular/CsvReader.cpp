/*
 * Reads delimited text files line by line through a BufferedLineSource. CsvReaderCommon::open
 * measures the file, reads and repairs the header, then guesses or checks the separator. It splits
 * the header into field names, builds a StringSplitter sized to them and records where data
 * begins. nextLine reads each following line through readSourceLine, which counts line numbers and
 * turns source errors into loader exceptions; it skips blank lines when there are several columns
 * and hands the line to the splitter. The two readers differ only in the source they open (an
 * std::ifstream or a C FILE*) and in how they accept a jump to an offset, after which noteSeek
 * keeps line numbers right when the target is known.
 */
#include "tabular/CsvReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <algorithm>
#include <system_error>

#include "tabular/LoaderExceptions.h"

namespace {

// Feeds the shared line buffering from an std::ifstream. It remembers where the stream stands so
// that sequential block reads need no seek.
class IfstreamSource : public BufferedLineSource {
 public:
  explicit IfstreamSource(const std::string& path, const std::string& displayPath) {
    in_.rdbuf()->pubsetbuf(nullptr, 0);  // blocks go straight into our buffer
    in_.open(path, std::ios::in | std::ios::binary);
    if (!in_.is_open())
      throw LoaderFileAccessException("can not open file: " + displayPath + " (" + std::strerror(errno) + ")",
                                      displayPath);
    // The size is measured once, by seeking to the end and back, and stored in the base class's
    // size_.
    const std::streampos begin = in_.tellg();
    in_.seekg(0, std::ios::end);
    size_ = static_cast<int64_t>(in_.tellg() - begin);
    in_.seekg(0, std::ios::beg);
    // A failed seek leaves the stream failed, and that is checked here, after both seeks.
    if (!in_) throw LoaderFileAccessException("can not read file: " + displayPath, displayPath);
    path_ = displayPath;
  }

 protected:
  int64_t readAt(int64_t pos, char* dst, int64_t n) override {
    // Seeks only when the requested position differs from where the last read ended, so
    // consecutive blocks are read straight on.
    if (pos != streamPos_) {
      // A previous short read at end of file leaves failbit set, which would make seekg fail, so
      // the state is cleared first.
      in_.clear();
      in_.seekg(static_cast<std::streamoff>(pos), std::ios::beg);
      streamPos_ = pos;
    }
    in_.read(dst, static_cast<std::streamsize>(n));
    // gcount gives the bytes actually read: fewer than n at end of file, and 0 at the end itself.
    const int64_t got = static_cast<int64_t>(in_.gcount());
    if (in_.bad()) throw LoaderFileAccessException("can not read file: " + path_, path_);
    // A short read sets eof and fail; clearing them keeps the next read or seek working, so only
    // bad() counts as an error.
    in_.clear();
    streamPos_ += got;
    return got;
  }

 private:
  std::ifstream in_;
  std::string path_;
  int64_t streamPos_ = 0;
};

// A folder opens fine as a stream on Linux and only fails on reading; say so up front.
void rejectFolder(const std::string& path) {
  // With the error_code overload a failed status check does not throw; it returns false and open
  // then reports the real problem.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw LoaderFileAccessException("can not open file (it is a folder): " + path, path);
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool blankOnly(const std::string& line) { return csvLineIsBlank(line.data(), line.size()); }

// The UTF-8 byte-order mark that spreadsheet programs put in front of a CSV file's first line.
bool dropByteOrderMark(std::string& line) {
  // A line starting with the three mark bytes loses them and true is returned; lines shorter than
  // three bytes are left alone.
  if (line.size() < 3 || line.compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
  line.erase(0, 3);
  return true;
}

// Splits the header at every separator, quotes ignored; a separator at the very end adds
// no field. Pieces are trimmed and freed of one pair of surrounding double quotes.
std::vector<std::string> splitHeader(const std::string& header, char sep) {
  std::vector<std::string> fields;
  size_t begin = 0;
  // The loop stops once begin passes the last byte. So "a,b," gives two fields, "a,,b" gives three
  // with an empty middle one, and an empty header gives none.
  while (begin < header.size()) {
    size_t end = header.find(sep, begin);
    if (end == std::string::npos) end = header.size();
    size_t a = begin, b = end;
    while (a < b && isBlank(header[a])) ++a;
    while (b > a && isBlank(header[b - 1])) --b;
    // At least two bytes are needed, so a lone quote stays as it is. Inner quotes are kept, e.g.
    // "x"y" becomes x"y.
    if (b - a > 1 && header[a] == '"' && header[b - 1] == '"') {
      ++a;
      --b;
    }
    fields.emplace_back(header, a, b - a);
    // When no separator was found, end is the size and this steps past it, ending the loop.
    begin = end + 1;
  }
  return fields;
}

}  // namespace

ICsvReader::~ICsvReader() = default;

bool csvLineIsBlank(const char* p, size_t n) {
  if (n == 0) return true;
  // Most data lines start with a non-blank byte and leave here after one compare.
  if (!isBlank(p[0])) return false;
  for (size_t i = 0; i < n; ++i)
    if (!isBlank(p[i])) return false;
  return true;
}

std::string printableHeaderText(const std::string& text, size_t maxBytes) {
  std::string out;
  // Counts bytes, so a multi-byte UTF-8 character may be cut at maxBytes.
  const size_t n = std::min(text.size(), maxBytes);
  out.reserve(n + 16);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\0')
      out += "\\0";
    else
      out += text[i];
  }
  // The suffix gives the full length; e.g. a 5000-byte text at the default 4096 ends in "... (5000
  // bytes)".
  if (text.size() > maxBytes) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::vector<std::string> describeHeaderProblems(const ICsvReader& reader) {
  std::vector<std::string> out;
  const int n = static_cast<int>(reader.getNumHeaderFields());
  // Each name maps to its 0-based column indexes in ascending order, so the first entry is the
  // column getHeaderField returns.
  std::map<std::string, std::vector<int>> columns;
  for (int i = 0; i < n; ++i) {
    const std::string& name = reader.getHeaderFieldAt(i);
    columns[name].push_back(i);
    if (name.find('\0') != std::string::npos)
      out.push_back("header name " + std::to_string(i + 1) + " '" + printableHeaderText(name, 200) +
                    "' holds a NUL byte");
  }
  for (int i = 0; i < n; ++i) {
    const std::vector<int>& at = columns[reader.getHeaderFieldAt(i)];
    // Reports each repeated name once, at its first column. E.g. names a,b,a give "column 'a'
    // appears 2 times (columns 1 3); only column 1 is read".
    if (at.size() < 2 || at.front() != i) continue;
    std::string text = "column '" + printableHeaderText(reader.getHeaderFieldAt(i), 200) + "' appears " +
                       std::to_string(at.size()) + " times (columns";
    for (int c : at) text += " " + std::to_string(c + 1);
    text += "); only column " + std::to_string(at.front() + 1) + " is read";
    out.push_back(std::move(text));
  }
  return out;
}

CsvReaderCommon::CsvReaderCommon(Flavour flavour) : flavour_(flavour) {}
CsvReaderCommon::~CsvReaderCommon() = default;

void CsvReaderCommon::open(const std::string& path, bool hasHeader, int numHeaderParts,
                           char separator) {
  path_ = path;
  hasHeader_ = hasHeader;
  nextLineNo_ = 1;
  std::cerr << "loading file: " << path << std::endl;
  rejectFolder(path);
  source_ = openSource(path);
  std::cerr << "filesize: " << source_->fileSize() << std::endl;

  if (hasHeader) {
    bool got = false;
    try {
      // A read error on the header is logged and passed on unchanged.
      got = readSourceLine(headerLine_);
    } catch (const std::exception&) {
      std::cerr << "getline failed for header" << std::endl;
      throw;
    }
    // Only the C flavour rejects a file without any line. The stream flavour goes on with an empty
    // header, which fails the separator guess, or yields no fields when a separator is given.
    if (!got && flavour_ == Flavour::StdC) {
      std::cerr << "getline failed for header" << std::endl;
      throw LoaderWrongHeaderException("the file is empty");
    }
    if (dropByteOrderMark(headerLine_)) std::cerr << "header starts with a UTF-8 byte-order mark, dropped" << std::endl;
    std::cerr << "header: '" << printableHeaderText(headerLine_) << "'" << std::endl;
    // Underscores become hyphens before splitting, so field names and the separator guess see the
    // hyphenated text; e.g. location_long becomes location-long.
    if (headerLine_.find('_') != std::string::npos) {
      for (char& c : headerLine_)
        if (c == '_') c = '-';
      std::cerr << "header needs fixing: convert '_' to '-'" << std::endl;
      std::cerr << "fixed header: '" << printableHeaderText(headerLine_) << "'" << std::endl;
    }
    // Position of the first occurrence, or -1 when absent; only its sign drives the guess, and the
    // values are logged.
    auto posOf = [this](char c) {
      const size_t p = headerLine_.find(c);
      return p == std::string::npos ? int64_t(-1) : static_cast<int64_t>(p);
    };
    const int64_t comma = posOf(','), tab = posOf('\t'), semicolon = posOf(';');
    std::cerr << "hasComma: " << comma << std::endl;
    std::cerr << "hasSemicolon: " << semicolon << std::endl;
    if (flavour_ == Flavour::Stream) std::cerr << "hasTab: " << tab << std::endl;
    if (separator == 0) {
      // Tab is chosen only by the stream flavour, and only when neither comma nor semicolon
      // occurs. Comma is chosen when no semicolon occurs, and semicolon when no comma occurs. A
      // header with both, e.g. "a;b,c", or with none of them, is rejected.
      if (flavour_ == Flavour::Stream && tab >= 0 && comma < 0 && semicolon < 0)
        separator = '\t';
      else if (comma >= 0 && semicolon < 0)
        separator = ',';
      else if (semicolon >= 0 && comma < 0)
        separator = ';';
      else {
        std::cerr << "failed to guess field separator" << std::endl;
        throw LoaderWrongHeaderException(
            headerLine_.empty() ? std::string("the first line (the header) is empty")
                                : "no field separator (comma, semicolon or tab) could be told from the header line");
      }
    }
    std::cerr << "field separator: '" << separator << "'" << std::endl;
    headerFields_ = splitHeader(headerLine_, separator);
    for (size_t i = 0; i < headerFields_.size(); ++i)
      std::cerr << i << ": " << printableHeaderText(headerFields_[i], 1024) << std::endl;
    // A nonzero numHeaderParts must equal the split count exactly; zero accepts any count and
    // takes it from the header.
    if (numHeaderParts != 0 && static_cast<size_t>(numHeaderParts) != headerFields_.size()) {
      std::cerr << "wrong number of header fields" << std::endl;
      throw LoaderWrongHeaderException("the header has " + std::to_string(headerFields_.size()) + " fields, expected " +
                                       std::to_string(numHeaderParts));
    }
    numHeaderParts = static_cast<int>(headerFields_.size());
    if (numHeaderParts == 0) {  // e.g. an empty first line with the separator given
      std::cerr << "header has no fields" << std::endl;
      throw LoaderWrongHeaderException("the first line (the header) is empty");
    }
  } else if (numHeaderParts == 0 || separator == 0) {
    static const char* const msg =
        "without header line to guess 'numHeaderParts' and 'separator', they must be specified != 0";
    std::cerr << msg << std::endl;
    throw std::invalid_argument(msg);
  }

  // The splitter is sized to the header's field count, or to the given count for a headerless
  // file.
  splitter_ = std::make_unique<StringSplitter>(numHeaderParts, separator, true, true, false);
  // The source's position after the header read is where data lines start. setFileOfsToFirstLine
  // returns here and noteSeek recognises it.
  firstLineOfs_ = source_->position();
  if (flavour_ == Flavour::StdC)
    std::cerr << "offset of first data line: " << firstLineOfs_ << std::endl;
}

bool CsvReaderCommon::readSourceLine(std::string& line) {
  try {
    // The number is taken before reading, since the source may throw, and it is assigned only when
    // a line arrives.
    const int64_t number = nextLineNo_;
    const bool got = source_->readLine(line);
    if (got) {
      currentLineNo_ = number;
      // An unknown number (-1) stays unknown until continueAt or a jump to a known place sets it.
      if (nextLineNo_ > 0) ++nextLineNo_;
    }
    return got;
  } catch (const LineTooLongError& e) {
    // nextLineNo_ was not advanced, so it names the line that failed.
    const std::string where = nextLineNo_ > 0 ? "line " + std::to_string(nextLineNo_) : std::string("a line");
    line.clear();
    // The partial line may be huge; this releases its memory before the error travels up.
    line.shrink_to_fit();
    // The limit is shown in whole MiB, e.g. the default 64 MiB prints 64.
    throw std::runtime_error(where + " is too long (more than " + std::to_string(e.limit() / (1024 * 1024)) +
                             " MB)");
  } catch (const LoaderFileAccessException&) {
    throw;
  } catch (const std::runtime_error& e) {
    // Other runtime errors from the source, such as SimpleStreamReader's seek and read errors,
    // become file access errors naming the path.
    throw LoaderFileAccessException("can not read file: " + path_ + " (" + e.what() + ")", path_);
  }
}

bool CsvReaderCommon::nextLine() {
  // After a negative offset was given to the stream flavour, nothing is read until a valid jump or
  // continueAt clears the flag.
  if (seekFailed_) {
    currentLine_.clear();
    return false;
  }
  // In a single-column file a blank line is returned as a record, not skipped.
  const bool severalColumns = splitter_->getNumFields() > 1;
  for (;;) {
    // The offset is taken before each read, so getFileOfsOfCurrentLine points at the start of the
    // returned line even after skipped blank lines.
    currentLineOfs_ = source_->position();
    if (!readSourceLine(currentLine_)) return false;
    // Offset 0 holds a data line only when there is no header, so the mark is dropped there just
    // as it is from a header.
    if (currentLineOfs_ == 0) dropByteOrderMark(currentLine_);  // a headerless file's first line
    // An empty line or one of blanks only (often a trailing one) carries no record in a file
    // of several columns.
    if (severalColumns && blankOnly(currentLine_)) continue;
    splitter_->update(currentLine_);
    return true;
  }
}

// With a header, a jump to firstLineOfs_ makes the next number 2. A jump back to the current
// line's start repeats its number, and any other offset makes numbers unknown (-1).
void CsvReaderCommon::noteSeek(int64_t ofs) {
  if (ofs == firstLineOfs_)
    nextLineNo_ = hasHeader_ ? 2 : 1;
  else if (ofs == currentLineOfs_ && currentLineNo_ > 0)
    nextLineNo_ = currentLineNo_;
  else
    nextLineNo_ = -1;
}

void CsvReaderCommon::continueAt(int64_t ofs, int64_t lineNumber) {
  // Clears any earlier negative-offset state so nextLine reads again.
  seekFailed_ = false;
  source_->seek(ofs);
  nextLineNo_ = lineNumber;
}

std::streampos CsvReaderCommon::getFileSize() const {
  return std::streampos(static_cast<std::streamoff>(source_->fileSize()));
}

std::streampos CsvReaderCommon::getFileOfsOfCurrentLine() {
  return std::streampos(static_cast<std::streamoff>(currentLineOfs_));
}

void CsvReaderCommon::setFileOfsToFirstLine() {
  setFileOfsOfNextLine(std::streampos(static_cast<std::streamoff>(firstLineOfs_)));
}

// Linear search; with duplicate names the first one wins, as describeHeaderProblems reports.
int CsvReaderCommon::getHeaderField(std::string name) {
  for (size_t i = 0; i < headerFields_.size(); ++i)
    if (headerFields_[i] == name) return static_cast<int>(i);
  return -1;
}

// ---- CsvReader

CsvReader::CsvReader(const std::string& path) : CsvReader(path, true, 0, 0) {}

CsvReader::CsvReader(const std::string& path, bool hasHeader, int numHeaderParts, char separator)
    : CsvReaderCommon(Flavour::Stream) {
  open(path, hasHeader, numHeaderParts, separator);
}

CsvReader::~CsvReader() = default;

std::unique_ptr<BufferedLineSource> CsvReader::openSource(const std::string& path) {
  return std::make_unique<IfstreamSource>(path, path);
}

void CsvReader::setFileOfsOfNextLine(std::streampos ofs) {
  const int64_t o = static_cast<int64_t>(static_cast<std::streamoff>(ofs));
  // A stream refuses a negative offset and then reads nothing; beyond the end reads nothing too.
  seekFailed_ = o < 0;
  if (!seekFailed_) {
    noteSeek(o);
    source_->seek(o);
  }
}

void CsvReader::print() {
  std::cerr << "@" << currentLineOfs_ << ": " << currentLine_ << std::endl;
  // Prints only the fields the splitter found on this line, which may be fewer or more than the
  // header has.
  for (int i = 0; i < splitter_->getFoundFields(); ++i)
    std::cerr << splitter_->get(currentLine_, i) << std::endl;
}

// ---- CsvReaderStdCFileStream

CsvReaderStdCFileStream::CsvReaderStdCFileStream(const std::string& path)
    : CsvReaderStdCFileStream(path, true, 0, 0) {}

CsvReaderStdCFileStream::CsvReaderStdCFileStream(const std::string& path, bool hasHeader,
                                                 int numHeaderParts, char separator)
    : CsvReaderCommon(Flavour::StdC) {
  open(path, hasHeader, numHeaderParts, separator);
}

CsvReaderStdCFileStream::~CsvReaderStdCFileStream() = default;

std::unique_ptr<BufferedLineSource> CsvReaderStdCFileStream::openSource(const std::string& path) {
  // Binary mode, so offsets are byte positions and line endings are not translated.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f)
    throw LoaderFileAccessException(
        "can not open file: " + path + " (" + std::strerror(errno) + ")", path);
  try {
    // From here SimpleStreamReader owns f and closes it in its destructor. If its constructor
    // throws, no destructor runs, so f is closed below.
    return std::make_unique<SimpleStreamReader<FILE*>>(f);
  } catch (const std::exception&) {
    std::fclose(f);
    throw LoaderFileAccessException("can not read file: " + path, path);
  }
}

void CsvReaderStdCFileStream::setFileOfsOfNextLine(std::streampos ofs) {
  const int64_t o = static_cast<int64_t>(static_cast<std::streamoff>(ofs));
  // Unlike the stream flavour, a bad offset throws, and an offset equal to the size is refused
  // too; e.g. a 100-byte file accepts 0 to 99.
  if (o < 0 || o >= source_->fileSize()) throw std::invalid_argument("invalid file position");
  noteSeek(o);
  source_->seek(o);
}
