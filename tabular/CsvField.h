#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tabular/StringSplitter.h"

class ICsvReader;
class CsvReader;

// Binding of one logical field to the header columns that carry it, in the order of the
// field's accepted names. A line's value is the first non-empty one among those columns.
class CsvField2 {
 public:
  CsvField2() = default;
  CsvField2(ICsvReader& reader, std::string name);

  // Binds the column whose header name equals name; silently nothing when there is none.
  void add(ICsvReader& reader, std::string name);

  std::string get(const StringSplitter& splitter, const std::string& line) const;
  // As get(), without allocating where a view into the line will do (see
  // StringSplitter::getView for how long the view stays valid).
  // Inline: a large file asks for a dozen fields of each of its rows.
  std::string_view getView(const StringSplitter& splitter, const std::string& line,
                           std::string& scratch) const {
    for (const int32_t col : ofs_) {
      const std::string_view v = splitter.getView(line, col, scratch);
      if (!v.empty()) return v;
    }
    return std::string_view();
  }

  // "name:index" entries joined by ", ".
  std::string getNames() const;
  // The column of a binding with exactly one column; std::logic_error otherwise.
  int getOfs() const;

  bool isBound() const { return !ofs_.empty(); }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<int32_t>& columns() const { return ofs_; }

 private:
  std::vector<std::string> names_;
  std::vector<int32_t> ofs_;
};

// Binding of exactly one named header column (-1 when the header lacks it).
class CsvField {
 public:
  CsvField(CsvReader& reader, std::string name);
  std::string name;
  int32_t ofs = -1;
};

// A text that may be absent.
class OptionalString {
 public:
  // The text; std::logic_error "not present" when absent.
  std::string get() const;
  std::string text;
  bool present = false;
};

// Bytes from first up to last (exclusive); negative positions count from the end, positions
// are clamped to the text, and the result is empty unless first lies before last.
std::string U_RangeString(const std::string& text, int64_t first, int64_t last);
