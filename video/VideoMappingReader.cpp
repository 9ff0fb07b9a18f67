/*
 * Reads and writes the video mapping file without building a JSON document. Parser walks the bytes
 * once with a single cursor: it decodes only the keys and values of the mapping's own shape and
 * skips the rest. It records the kind of the first failure in fail_, so every false return climbs
 * back to run, which turns it into a ReadResult and empties the content unless it loaded. readFile
 * refuses a file over kMaxFileBytes before reading and maps it into memory when it can. write
 * produces the indented text in pieces that go to a sink once they reach pieceBytes.
 */
#include "video/VideoMappingReader.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace VideoMapping {

namespace {

// Broken means the text is no JSON of the expected form and ends as Incompatible; Refused carries
// a reason; Cancelled comes from progress.
enum class Fail { None, Broken, Refused, Cancelled };

// The length of the UTF-8 sequence at s (before stop), or 0 when it is no well-formed one:
// no overlong forms, no surrogates, nothing above U+10FFFF.
int utf8Length(const unsigned char* s, const unsigned char* stop) {
  // Lead bytes 0x80 to 0xC1 and above 0xF4 are refused at once. Raising the low bound of the
  // second byte after 0xE0 and 0xF0 rules out overlong forms. Lowering the high bound after 0xED
  // excludes the surrogates, and after 0xF4 the code points above U+10FFFF. Example: ED A0 80
  // fails at its second byte.
  const unsigned c = s[0];
  int n = 0;
  unsigned low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is refused rather than read past stop.
  if (stop - s < n) return 0;
  if (s[1] < low || s[1] > high) return 0;
  for (int i = 2; i < n; ++i)
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  return n;
}

// A recursive-descent reader of exactly the mapping's shape; every other value is skipped
// without being built.
class Parser {
 public:
  Parser(const char* data, size_t size, const Progress& progress)
      : begin_(data), p_(data), end_(data + size), progress_(progress) {
    // Editors on some systems begin a UTF-8 file with a byte-order mark.
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
  }

  ReadResult run(Content& out, QString* reason) {
    // out is emptied first so that fields absent from the file keep their defaults.
    out = Content();
    const ReadResult r = top(out);
    if (r != ReadResult::Loaded) out = Content();  // nothing of a file that is not read
    if (r == ReadResult::Refused && reason) *reason = reason_;
    return r;
  }

 private:
  ReadResult top(Content& out) {
    bool versionOk = false;
    // An empty input, or anything but an object at the top, is Incompatible, with no reason.
    if (!skipWs() || *p_ != '{') return ReadResult::Incompatible;
    ++p_;
    if (!skipWs()) return ReadResult::Incompatible;
    if (*p_ == '}') {
      ++p_;
    } else {
      for (;;) {
        std::string key;
        if (!readKey(key)) return failure();
        // A key that appears twice is read again and the last one decides; a later value of the
        // wrong kind clears what an earlier one set.
        if (key == "version") {
          const char c = peek();
          if (c == '-' || (c >= '0' && c <= '9')) {
            QByteArray token;
            if (!number(token)) return failure();
            bool ok = false;
            // The token's value must be exactly 1: "1", "1.0" and "1e0" pass, while "2" fails and
            // so does the string "1", which takes the other branch.
            versionOk = token.toDouble(&ok) == 1.0 && ok;
          } else {
            versionOk = false;
            if (!skipValue()) return failure();
          }
        } else if (key == "mplayer_binary") {
          out.mpvBinary.clear();
          if (peek() == '"') {
            if (!text(&out.mpvBinary, kMaxPathChars, "the player program")) return failure();
          } else if (!skipValue()) {
            return failure();
          }
        } else if (key == "mappings") {
          out.entries.clear();
          if (peek() == '[') {
            if (!mappings(out.entries)) return failure();
          } else if (!skipValue()) {
            return failure();
          }
        } else if (!skipValue()) {
          return failure();
        }
        if (!skipWs()) return ReadResult::Incompatible;
        if (*p_ == ',') {
          ++p_;
          continue;
        }
        if (*p_ != '}') return ReadResult::Incompatible;
        ++p_;
        break;
      }
    }
    // Only white space may follow the object.
    if (skipWs()) return ReadResult::Incompatible;
    // A file without a version key, or with a wrong one, gives nothing, even though its mappings
    // were read.
    if (!versionOk) {
      out = Content();
      return ReadResult::Incompatible;
    }
    return ReadResult::Loaded;
  }

  ReadResult failure() const {
    // Only Refused and Cancelled keep their kind; a Broken or unset failure becomes Incompatible.
    if (fail_ == Fail::Cancelled) return ReadResult::Cancelled;
    return fail_ == Fail::Refused ? ReadResult::Refused : ReadResult::Incompatible;
  }

  bool broken() {
    // A Broken after a Refused or Cancelled does not hide the earlier kind.
    if (fail_ == Fail::None) fail_ = Fail::Broken;
    return false;
  }
  bool refuse(const QString& why) {
    fail_ = Fail::Refused;
    reason_ = why;
    return false;
  }

  // False at the end of the input.
  bool skipWs() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    return p_ < end_;
  }
  // At the end of the input peek gives '\0', which matches no expected character, so callers fail
  // there without reading past end_.
  char peek() { return skipWs() ? *p_ : '\0'; }

  // A key and its colon; the value follows.
  bool readKey(std::string& key) {
    if (peek() != '"') return broken();
    const char* begin = nullptr;
    const char* stop = nullptr;
    if (!scanString(begin, stop)) return false;
    // The keys we know are short; a long key is skipped without decoding.
    if (stop - begin <= 32) {
      if (!decode(begin, stop, key)) return false;
    } else {
      key.clear();
    }
    if (peek() != ':') return broken();
    ++p_;
    if (!skipWs()) return broken();
    return true;
  }

  // Moves past a string; [begin, stop) is its raw content between the quotes.
  bool scanString(const char*& begin, const char*& stop) {
    ++p_;  // the opening quote
    begin = p_;
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        stop = p_;
        ++p_;
        return true;
      }
      if (c == '\\') {
        // Qt's reader took any other ASCII character after a backslash as itself, but "\u"
        // only with four hex digits.
        if (end_ - p_ < 2 || static_cast<unsigned char>(p_[1]) >= 0x80) return broken();
        if (p_[1] == 'u') {
          unsigned cp = 0;
          if (!hex4(p_ + 2, end_, cp)) return broken();
          p_ += 4;
        }
        p_ += 2;
        continue;
      }
      if (c >= 0x80) {
        const int n = utf8Length(reinterpret_cast<const unsigned char*>(p_), reinterpret_cast<const unsigned char*>(end_));
        if (n == 0) return broken();
        p_ += n;
        continue;
      }
      ++p_;
    }
    // Reaching the end before a closing quote is broken.
    return broken();
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  static bool hex4(const char* s, const char* stop, unsigned& value) {
    if (stop - s < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(s[i]);
      if (h < 0) return false;
      value = value * 16 + unsigned(h);
    }
    return true;
  }
  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  // The UTF-8 text of a raw string content, escapes resolved.
  bool decode(const char* s, const char* stop, std::string& out) {
    out.clear();
    // Every escape decodes to no more bytes than it takes, so the decoded text never exceeds the
    // raw content and one reservation is enough.
    out.reserve(size_t(stop - s));
    while (s < stop) {
      if (*s != '\\') {
        out += *s++;
        continue;
      }
      ++s;  // scanString made sure a character follows
      const char e = *s++;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = 0;
          if (!hex4(s, stop, cp)) return broken();
          s += 4;
          if (cp >= 0xD800 && cp < 0xDC00) {
            unsigned low = 0;
            if (stop - s >= 6 && s[0] == '\\' && s[1] == 'u' && hex4(s + 2, stop, low) && low >= 0xDC00 &&
                low < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
              s += 6;
            } else {
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          appendUtf8(out, cp);
          break;
        }
        // An unknown escape such as "\q" yields the character itself.
        default: out += e; break;  // as Qt's reader did
      }
    }
    return true;
  }

  // A string value of at most maxChars characters; a longer one refuses the file.
  bool text(QString* out, int maxChars, const char* what) {
    const char* begin = nullptr;
    const char* stop = nullptr;
    if (!scanString(begin, stop)) return false;
    // An escape takes at most six bytes for one character, UTF-8 at most four.
    if (stop - begin > int64_t(maxChars) * 6)
      return refuse(QStringLiteral("%1 is %2 bytes long").arg(what).arg(qint64(stop - begin)));
    std::string bytes;
    if (!decode(begin, stop, bytes)) return false;
    *out = QString::fromUtf8(bytes.data(), int(bytes.size()));
    // Characters are counted in UTF-16 units of the QString, so one above U+FFFF counts as two.
    if (out->size() > maxChars) return refuse(QStringLiteral("%1 is %2 characters long").arg(what).arg(out->size()));
    return true;
  }

  // A JSON number token.
  // Its forms are those Qt's reader took: "1." and ".5" as well, no leading zeros.
  bool number(QByteArray& token) {
    const char* begin = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    const char* digits = p_;
    while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    // A leading zero followed by more digits, such as "012", is broken; "0" and "0.5" pass.
    if (p_ - digits > 1 && *digits == '0') return broken();
    ptrdiff_t count = p_ - digits;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      const char* frac = p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      count += p_ - frac;
    }
    // At least one digit is needed before or after the point: "." and "-" alone are broken, while
    // "1." and ".5" pass.
    if (count == 0) return broken();
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      const char* exp = p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      if (p_ == exp) return broken();
    }
    // A token over 64 bytes is broken, which keeps each conversion short.
    if (p_ - begin > 64) return broken();
    token = QByteArray(begin, int(p_ - begin));
    bool ok = false;
    if (!std::isfinite(token.toDouble(&ok)) || !ok) return broken();  // 1e400 is none
    return true;
  }

  bool literal(const char* word) {
    // A mismatch, or the end of the input inside the word, is broken: "tru" at the very end fails
    // at the missing 'e'.
    for (const char* w = word; *w; ++w, ++p_)
      if (p_ >= end_ || *p_ != *w) return broken();
    return true;
  }

  // A key and its colon inside a skipped object.
  bool memberKey() {
    if (peek() != '"') return broken();
    const char* b = nullptr;
    const char* s = nullptr;
    if (!scanString(b, s)) return false;
    if (peek() != ':') return broken();
    ++p_;
    return true;
  }

  // Any value, walked without building it; nesting deeper than Qt's own reader allows is broken.
  bool skipValue() {
    // The nesting is kept in a vector instead of by recursion, so a deep value cannot exhaust the
    // call stack; 1024 open containers is the limit.
    std::vector<char> open;  // the containers we are in, '{' or '['
    for (;;) {
      if (!skipWs()) return broken();
      const char c = *p_;
      if (c == '{' || c == '[') {
        if (open.size() >= 1024) return broken();
        ++p_;
        if (!skipWs()) return broken();
        // An empty container is a complete value at once and never enters open.
        if (*p_ == (c == '{' ? '}' : ']')) {
          ++p_;  // empty: a complete value
        } else {
          open.push_back(c);
          // The first key of a new object is read here, so that the loop starts again at the
          // member's value.
          if (c == '{' && !memberKey()) return false;
          continue;
        }
      } else if (c == '"') {
        const char* b = nullptr;
        const char* s = nullptr;
        if (!scanString(b, s)) return false;
      } else if (c == 't') {
        if (!literal("true")) return false;
      } else if (c == 'f') {
        if (!literal("false")) return false;
      } else if (c == 'n') {
        if (!literal("null")) return false;
      } else {
        QByteArray token;
        if (!number(token)) return false;
      }
      // After a complete value: close containers, or go on to the next element or member.
      for (;;) {
        // With nothing open, one complete value has been walked: a scalar returns right after
        // itself, a container after its last closing bracket.
        if (open.empty()) return true;
        if (!skipWs()) return broken();
        const char close = open.back() == '{' ? '}' : ']';
        // Several containers can close in a row, as in "]}]".
        if (*p_ == close) {
          ++p_;
          open.pop_back();
          continue;
        }
        if (*p_ != ',') return broken();
        ++p_;
        if (open.back() == '{' && !memberKey()) return false;
        break;
      }
    }
  }

  // A start or length given as a decimal text. Other texts read as 0, as they always have; a
  // decimal number beyond the times a recording can have refuses the file.
  bool millis(int64_t& value, bool isStart, int entry) {
    const char* what = isStart ? "start_utc" : "duration_s";
    // A start or length that is not a string, a number included, reads as 0 and is skipped.
    if (peek() != '"') {
      value = 0;
      return skipValue();
    }
    const char* begin = nullptr;
    const char* stop = nullptr;
    if (!scanString(begin, stop)) return false;
    // Raw content over 64 bytes refuses the file, whatever it holds.
    if (stop - begin > 64)
      return refuse(QStringLiteral("entry %1: \"%2\" is no time").arg(entry).arg(what));
    std::string bytes;
    if (!decode(begin, stop, bytes)) return false;
    const QString t = QString::fromUtf8(bytes.data(), int(bytes.size())).trimmed();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok, 10);
    // After trimming, only an optional sign followed by digits counts as decimal: " 42 " reads 42,
    // while "1.5" and "12ms" read 0. A lone "+" counts as decimal but fails toLongLong, and so
    // refuses the file.
    bool decimal = !t.isEmpty();
    for (int i = 0; i < t.size() && decimal; ++i)
      decimal = t[i].isDigit() || (i == 0 && (t[i] == '-' || t[i] == '+'));
    if (!decimal) {
      value = 0;
      return true;
    }
    // A length has no lower bound here; mappings sets a negative one to 0.
    const int64_t low = isStart ? kMinStartMs : std::numeric_limits<int64_t>::min();
    const int64_t high = isStart ? kMaxStartMs : kMaxLengthMs;
    // A decimal text beyond the range of int64 also refuses, because ok is false.
    if (!ok || n < low || n > high)
      return refuse(QStringLiteral("entry %1: \"%2\" %3 is out of range").arg(entry).arg(what, t));
    value = n;
    return true;
  }

  bool mapping(Entry& e, int entry) {
    ++p_;  // '{'
    if (!skipWs()) return broken();
    if (*p_ == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      std::string key;
      if (!readKey(key)) return false;
      bool ok = true;
      if (key == "resource") {
        // A repeated key replaces the earlier value; a value that is not a string leaves the field
        // empty.
        e.path.clear();
        ok = peek() == '"' ? text(&e.path, kMaxPathChars, "a resource path") : skipValue();
      } else if (key == "notes") {
        e.notes.clear();
        // The note goes through the same size checks as a path, with its own limit.
        ok = peek() == '"' ? text(&e.notes, kMaxNotesBytes, "a note") : skipValue();
      } else if (key == "start_utc") {
        ok = millis(e.startUtcMs, true, entry);
      } else if (key == "duration_s") {
        ok = millis(e.lengthMs, false, entry);
      } else {
        ok = skipValue();
      }
      if (!ok) return false;
      if (!skipWs()) return broken();
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != '}') return broken();
      ++p_;
      return true;
    }
  }

  bool mappings(std::vector<Entry>& entries) {
    ++p_;  // '['
    if (!skipWs()) return broken();
    if (*p_ == ']') {
      ++p_;
      return true;
    }
    // index counts every element, skipped ones included, so entry numbers in reasons are array
    // positions starting at 0.
    int index = 0;
    for (;;) {
      if (!skipWs()) return broken();
      if (*p_ == '{') {
        Entry e;
        if (!mapping(e, index)) return false;
        // A negative length is kept as 0; a start is left as read, within the range millis allows.
        if (e.lengthMs < 0) e.lengthMs = 0;
        // An entry without a resource path, or with an empty one, is dropped but still counts in
        // index.
        if (e.path.isEmpty())
          qDebug() << "skipping empty resource";
        else
          entries.push_back(std::move(e));
      } else if (!skipValue()) {
        return false;
      }
      ++index;
      // Progress is asked every 4096 elements and given the share of input bytes passed, so byte
      // 500000 of 2000000 gives 25. A false answer cancels the read.
      if ((index & 4095) == 0 && progress_ && !progress_(int((p_ - begin_) * 100 / std::max<ptrdiff_t>(1, end_ - begin_)))) {
        fail_ = Fail::Cancelled;
        return false;
      }
      if (!skipWs()) return broken();
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return broken();
      ++p_;
      return true;
    }
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  // A reference: the Progress given to parse must outlive the Parser, which lives only within
  // parse.
  const Progress& progress_;
  Fail fail_ = Fail::None;
  QString reason_;
};

}  // namespace

ReadResult parse(const char* data, size_t size, Content& out, QString* reason, const Progress& progress) {
  return Parser(data, size, progress).run(out, reason);
}

ReadResult readFile(const QString& path, Content& out, QString* reason, const Progress& progress) {
  out = Content();
  QFile file(path);
  // A file that cannot be opened counts as Missing, whatever the reason.
  if (!file.open(QIODevice::ReadOnly)) return ReadResult::Missing;
  const qint64 size = file.size();
  if (size > kMaxFileBytes) {
    // The size is given in whole megabytes rounded down: 52428800 bytes are 50 MB.
    if (reason) *reason = QStringLiteral("the file is %1 MB large").arg(size / (1024 * 1024));
    return ReadResult::Refused;
  }
  // An empty file goes through the parser as well and ends as Incompatible at the first skipWs.
  if (size == 0) return parse("", 0, out, reason, progress);
  // Mapped, not copied: the bytes are read once, by the parser.
  if (uchar* bytes = file.map(0, size)) {
    const ReadResult r = parse(reinterpret_cast<const char*>(bytes), size_t(size), out, reason, progress);
    file.unmap(bytes);
    return r;
  }
  const QByteArray all = file.readAll();
  return parse(all.constData(), size_t(all.size()), out, reason, progress);
}

namespace {

// A lower-case hex digit for a value from 0 to 15.
char hexDigit(unsigned v) { return char(v < 10 ? '0' + v : 'a' + v - 10); }

// A JSON string as Qt writes it: quotes, backslashes and control characters escaped, the rest
// as UTF-8; a lone surrogate as its \u escape.
void appendString(QByteArray& out, const QString& text) {
  out += '"';
  const QChar* c = text.constData();
  const QChar* const stop = c + text.size();
  for (; c < stop; ++c) {
    const char16_t u = c->unicode();
    if (u < 0x80) {
      if (u >= 0x20 && u != '"' && u != '\\') {
        out += char(u);
        continue;
      }
      out += '\\';
      switch (u) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '\b': out += 'b'; break;
        case '\f': out += 'f'; break;
        case '\n': out += 'n'; break;
        case '\r': out += 'r'; break;
        case '\t': out += 't'; break;
        default:
          out += "u00";
          out += hexDigit(u >> 4);
          out += hexDigit(u & 0xF);
      }
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else if (QChar::isHighSurrogate(u) && c + 1 < stop && QChar::isLowSurrogate(c[1].unicode())) {
      const unsigned cp = QChar::surrogateToUcs4(u, c[1].unicode());
      ++c;
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else if (QChar::isSurrogate(u)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hexDigit((u >> shift) & 0xF);
    } else {
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  out += '"';
}

void appendNumberText(QByteArray& out, int64_t v) {
  // 24 bytes hold any int64 in decimal, at most 20 characters with the sign.
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  // Numbers are written as quoted decimal text, the form millis reads back.
  out += '"';
  out.append(digits, int(r.ptr - digits));
  out += '"';
}

}  // namespace

bool write(const QString& mpvBinary, size_t count, const std::function<const VideoResource*(size_t)>& at,
           const std::function<bool(const QByteArray&)>& sink, int pieceBytes) {
  QByteArray out;
  // The extra room is for the resource that carries the buffer past pieceBytes, so the buffer need
  // rarely grow.
  out.reserve(pieceBytes + 4096);
  // Keys in sorted order, four blanks a level, as QJsonDocument::Indented writes them.
  out += "{\n    \"mappings\": [\n";
  for (size_t i = 0; i < count; ++i) {
    const VideoResource* r = at(i);
    out += "        {\n            \"duration_s\": ";
    appendNumberText(out, r->lengthMs);
    out += ",\n            \"notes\": ";
    appendString(out, r->notes);
    out += ",\n            \"resource\": ";
    appendString(out, r->path);
    out += ",\n            \"start_utc\": ";
    appendNumberText(out, r->startUtcMs);
    // Every entry but the last is followed by a comma.
    out += i + 1 < count ? "\n        },\n" : "\n        }\n";
    if (out.size() >= pieceBytes) {
      if (!sink(out)) return false;
      // After each piece the buffer starts again. A sink that returns false ends the write with
      // false, and nothing more is produced.
      out.resize(0);  // keeps the reserved piece
    }
  }
  out += "    ],\n    \"mplayer_binary\": ";
  appendString(out, mpvBinary);
  out += ",\n    \"version\": 1\n}\n";
  // The tail, or the whole text of a short list, goes to the sink in one last call, whose answer
  // is the result.
  return sink(out);
}

}  // namespace VideoMapping
