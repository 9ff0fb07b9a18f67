/*
 * Opens the stored answer, measures it, reads and splits the header and builds a StringSplitter
 * sized to the column count. nextLine then reads records with the quote-aware safeGetline, feeds
 * each to the splitter and reports progress every 4096 records. setFileOfsToFirstLine returns to
 * the record after the header for another pass.
 */
#include "movebank/rest_response_csvreader.h"

#include <algorithm>
#include <iostream>
#include <sstream>

rest_response_csvreader::rest_response_csvreader(const std::string& path) {
  // Binary mode hands CR bytes to safeGetline unchanged, so it decides what ends a record.
  file_.open(path, std::ios::in | std::ios::binary);
  if (!file_.is_open()) {
    std::cerr << "File does not exist" << std::endl;
    throw RestCorruptedFileException();
  }
  file_.seekg(0, std::ios::end);
  // The size is the total that progress reports are measured against.
  file_size_ = file_.tellg();
  file_.seekg(0, std::ios::beg);
  std::cerr << "filesize: " << file_size_ << std::endl;
  internalGetline(header_line_);
  if (file_.fail() || file_.bad()) {
    std::cerr << "getline failed for header" << std::endl;
    throw RestResponseWrongHeaderException();
  }
  std::cerr << "header: '" << header_line_ << "'" << std::endl;
  // The header is split on every comma regardless of quotes; each name then loses one pair of
  // enclosing quotes.
  for (const std::string& name : splitString(header_line_, ',')) header_fields_.push_back(removeQuotes(name));
  for (size_t i = 0; i < header_fields_.size(); ++i) std::cerr << i << ": " << header_fields_[i] << std::endl;
  // An empty answer has no names; the splitter still needs one field to exist.
  const int fields = std::max(1, static_cast<int>(header_fields_.size()));
  splitter_ = std::make_unique<StringSplitter>(fields, ',', true, true, true);
  // Clears only eof so tellg gives a real position and later reads can still run.
  file_.clear(file_.rdstate() & ~std::ios::eofbit);
  first_line_pos_ = file_.tellg();
  // An empty file is marked ended again, so the first nextLine finds nothing.
  if (header_line_.empty() && file_size_ == 0) file_.setstate(std::ios::eofbit);
}

rest_response_csvreader::~rest_response_csvreader() { file_.close(); }

std::istream& rest_response_csvreader::safeGetline(std::istream& is, std::string& line) {
  line.clear();
  // With noskipws set, leading spaces stay in the record; a stream not in good state returns an
  // empty line.
  std::istream::sentry guard(is, true);
  if (!guard) return is;
  std::streambuf* sb = is.rdbuf();
  bool inQuotes = false;
  int p1 = -1;  // the last stored character; -1 when none yet
  int p2 = -1;  // the one before
  auto store = [&](int c) {
    line.push_back(static_cast<char>(c));
    p2 = p1;
    p1 = c;
  };
  for (;;) {
    const int c = sb->sbumpc();
    if (c == std::streambuf::traits_type::eof()) {
      // A last record without a line end is returned normally; eof is only set on the next call,
      // when nothing is left.
      if (line.empty()) is.setstate(std::ios::eofbit);
      return is;
    }
    if (c == '\n' && !inQuotes) return is;
    if (c == '\r' && !inQuotes) {
      // CR LF is taken as one line end; a lone CR also ends the record.
      if (sb->sgetc() == '\n') sb->sbumpc();
      return is;
    }
    // A quote opens a section only at the start of the record or after a comma. Inside, a quote
    // followed by another stays open, and a quote after a quote closes only after a comma, start
    // or third quote: "a""b" stays open across the doubled quote, while ,"", opens and then
    // closes.
    if (c == '"') {
      const int n = sb->sgetc();
      if (!inQuotes) {
        if (p1 == -1 || p1 == ',') inQuotes = true;
      } else if (n == '"') {
        // a doubled quote: the section stays open
      } else if (p1 != '"') {
        inQuotes = false;
      } else if (p2 == -1 || p2 == ',' || p2 == '"') {
        inQuotes = false;
      }
    }
    store(c);
  }
}

bool rest_response_csvreader::nextLine() {
  internalGetline(current_line_);
  // Only a read that hits the end with nothing collected ends the records; a blank line before the
  // end still goes to the splitter.
  if (file_.eof() && current_line_.empty()) return false;
  splitter_->update(current_line_);
  // Counts every record; the mask hits zero on records 4096, 8192 and so on.
  if (progress_ && (++records_ & 4095u) == 0) {
    const std::streamoff at = file_.tellg();
    // A failed tellg reports the whole size as read.
    if (!progress_(at < 0 ? file_size_ : static_cast<qint64>(at), static_cast<qint64>(file_size_)))
      throw ReadingCancelled();
  }
  return true;
}

void rest_response_csvreader::setFileOfsToFirstLine() {
  file_.clear();
  file_.seekg(first_line_pos_);
}

// Exact, case-sensitive match; the first of duplicate names wins, and -1 means absent.
int rest_response_csvreader::indexOf(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

std::string rest_response_csvreader::removeQuotes(const std::string& s) {
  // Strips just one enclosing pair; doubled quotes inside stay as they are.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

std::vector<std::string> rest_response_csvreader::splitString(const std::string& s, char separator) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string part;
  while (std::getline(in, part, separator)) out.push_back(part);
  return out;
}
