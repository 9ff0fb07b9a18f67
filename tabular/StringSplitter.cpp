/*
 * Splits delimited lines into field positions and returns field text on demand. update() clears
 * the position table. When the line has no double quote, it scans only separators with memchr.
 * Otherwise it walks the line byte by byte, tracking quoted sections and doubled quotes. get() and
 * getView() read those positions against the same line, and one splitter is reused line after
 * line, so each update replaces the previous line's record.
 */
#include "tabular/StringSplitter.h"

#include <cstring>
#include <stdexcept>

namespace {
[[noreturn]] void throwTooManyFields(const std::string& line, int numFields) {
  throw std::logic_error("Error while parsing line: " + line +
                         " - too many fields encountered (Expected fields :" +
                         std::to_string(numFields) + ")");
}

[[noreturn]] void throwWrongFieldCount(int found, int numFields) {
  throw std::logic_error("wrong number of fields " + std::to_string(found) + ", expected " +
                         std::to_string(numFields));
}
}  // namespace

// At least one field is required because update writes field 0 and takes numFields - 1 as the last
// index.
StringSplitter::StringSplitter(int numFields, char separator, bool stripQuotes,
                               bool unescapeDoubledQuotes, bool throwOnTooManyFields)
    : numFields_(numFields),
      separator_(separator),
      stripQuotes_(stripQuotes),
      unescapeDoubledQuotes_(unescapeDoubledQuotes),
      throwOnTooManyFields_(throwOnTooManyFields) {
  if (numFields < 1) throw std::invalid_argument("a splitter needs at least one field");
  pos_.assign(static_cast<size_t>(numFields), FieldPos{0, 0, 0, 0, 0, 0});
}

void StringSplitter::update(const std::string& line) {
  // Positions are stored as int32_t, so longer lines are refused before any are recorded.
  if (line.size() > static_cast<size_t>(INT32_MAX)) throw std::logic_error("line too long");
  FieldPos* const f = pos_.data();
  // Clearing each record first keeps quote flags from the previous line out of this one and gives
  // fields that are never reached zero positions.
  std::memset(f, 0, sizeof(FieldPos) * pos_.size());
  const char* const s = line.data();
  const int32_t n = static_cast<int32_t>(line.size());
  const char sep = separator_;
  const int last = numFields_ - 1;
  if (!std::memchr(s, '"', static_cast<size_t>(n))) {
    // Most lines hold no quote at all: only the separators matter then.
    int32_t start = 0;
    // Example with separator ',' and 3 fields: "a,b,c" gives [0,1), [2,3), [4,5) and found 3; with
    // 2 fields the comma at 3 is met on the last field, which ends there, so "c" is dropped or the
    // too-many error is thrown.
    for (int j = 0;; ++j) {
      const void* hit = std::memchr(s + start, sep, static_cast<size_t>(n - start));
      const int32_t i = hit ? static_cast<int32_t>(static_cast<const char*>(hit) - s) : n;
      f[j].start = start;
      f[j].end = i;
      if (i == n) {
        found_ = j + 1;
        if (found_ != numFields_) {
          throwWrongFieldCount(found_, numFields_);
        }
        return;
      }
      if (j == last) {
        if (throwOnTooManyFields_) {
          throwTooManyFields(line, numFields_);
        }
        found_ = numFields_;
        return;
      }
      start = i + 1;
    }
  }
  int j = 0;
  bool inQuotes = false;
  int32_t i = 0;
  while (i < n) {
    const char c = s[i];
    // An opening quote marks the field quoted; inside quotes a pair is skipped whole and flagged
    // for unescaping, and a lone quote closes the section.
    if (c == '"') {
      if (!inQuotes) {
        f[j].quoted = 1;
        f[j].quoteOpen = i;
        inQuotes = true;
      } else if (i + 1 < n && s[i + 1] == '"') {
        f[j].doubled = 1;
        i += 2;
        continue;
      } else {
        f[j].quoteClose = i;
        inQuotes = false;
      }
    } else if (c == sep && !inQuotes) {
      f[j].end = i;
      if (j < last) {
        ++j;
        f[j].start = i + 1;
      } else {
        if (throwOnTooManyFields_) {
          throwTooManyFields(line, numFields_);
        }
        found_ = numFields_;
        return;
      }
    }
    ++i;
  }
  f[j].end = n;
  // The quote check comes before the count check, so a line with an unclosed quote reports that
  // even when its field count is also wrong.
  if (inQuotes) throw std::logic_error("unclosed quotes");
  found_ = j + 1;
  if (found_ != numFields_) {
    throwWrongFieldCount(found_, numFields_);
  }
}

void StringSplitter::throwBadIndex(int index) {
  throw std::logic_error("invalid field index " + std::to_string(index));
}

std::string_view StringSplitter::unescaped(const std::string& line, int index, std::string& scratch) const {
  const std::string_view raw = rawView(line, index);
  scratch.clear();
  for (size_t k = 0; k < raw.size(); ++k) {
    scratch.push_back(raw[k]);
    // Example: the raw text a""b becomes a"b in scratch.
    if (raw[k] == '"' && k + 1 < raw.size() && raw[k + 1] == '"') ++k;  // a pair is consumed whole
  }
  return scratch;
}

std::string StringSplitter::get(const std::string& line, int index) const {
  std::string scratch;
  const std::string_view v = getView(line, index, scratch);
  // Equal pointers mean the text was unescaped into scratch, which is returned itself; otherwise
  // the view into line is copied.
  if (v.data() == scratch.data()) return scratch;
  return std::string(v);
}
