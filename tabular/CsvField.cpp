/*
 * Binds logical fields to the header columns of a CSV reader and reads their values from split
 * lines, with small helpers for optional texts and substrings.
 */
#include "tabular/CsvField.h"

#include <iostream>
#include <stdexcept>

#include "tabular/CsvReader.h"
#include "tabular/StringSplitter.h"

CsvField2::CsvField2(ICsvReader& reader, std::string name) { add(reader, std::move(name)); }

void CsvField2::add(ICsvReader& reader, std::string name) {
  // A name the header lacks is dropped, so names_ and ofs_ keep the same length and only bound
  // columns are tried.
  const int idx = reader.getHeaderField(name);
  if (idx < 0) return;
  names_.push_back(std::move(name));
  ofs_.push_back(idx);
}

std::string CsvField2::get(const StringSplitter& splitter, const std::string& line) const {
  std::string scratch;
  const std::string_view v = getView(splitter, line, scratch);
  // When the value was built in scratch, scratch itself is returned; a view into the line is
  // copied instead.
  if (!v.empty() && v.data() == scratch.data()) return scratch;
  return std::string(v);
}

std::string CsvField2::getNames() const {
  std::string out;
  for (size_t k = 0; k < names_.size(); ++k) {
    if (k) out += ", ";
    out += names_[k];
    out += ':';
    out += std::to_string(ofs_[k]);
  }
  return out;
}

int CsvField2::getOfs() const {
  if (ofs_.size() > 1) throw std::logic_error("more than one column!");
  // Asking an unbound field for its column is a caller's error; never hand out a bogus index.
  if (ofs_.empty()) throw std::logic_error("no column!");
  return ofs_.front();
}

CsvField::CsvField(CsvReader& reader, std::string n) : name(std::move(n)) {
  ofs = reader.getHeaderField(name);
  // This is only a warning: ofs stays -1.
  if (ofs < 0) std::cerr << "warning: can not find header field '" << name << "'" << std::endl;
}

std::string OptionalString::get() const {
  if (!present) throw std::logic_error("not present");
  return text;
}

std::string U_RangeString(const std::string& text, int64_t first, int64_t last) {
  const int64_t n = static_cast<int64_t>(text.size());
  // For "abcdef" (n 6), first -2 and last -1 become 4 and 5 and give "e". Any last above 5 becomes
  // 6, so first 1 with last 100 gives "bcdef".
  if (first < 0) first += n;
  if (last < 0) last += n;
  if (first < 0) first = 0;
  if (first > n - 1) return std::string();
  if (last < 0) last = 0;
  if (last > n - 1) last = n;
  if (last > first) return text.substr(static_cast<size_t>(first), static_cast<size_t>(last - first));
  return std::string();
}
