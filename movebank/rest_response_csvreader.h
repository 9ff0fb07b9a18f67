#pragma once
// Reads one CSV answer of the Movebank REST service line by line. The line reader knows
// quoted fields, so a line break inside quotes stays inside its record; columns are found
// by exact header name.
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtGlobal>

#include "tabular/StringSplitter.h"

class RestCorruptedFileException : public std::exception {};
class RestResponseWrongHeaderException : public std::exception {};
// The user stopped the reading; no error of the answer.
struct ReadingCancelled {};

class rest_response_csvreader {
 public:
  // Throws RestCorruptedFileException when the file cannot be opened and
  // RestResponseWrongHeaderException when its header cannot be read.
  explicit rest_response_csvreader(const std::string& path);
  ~rest_response_csvreader();
  rest_response_csvreader(const rest_response_csvreader&) = delete;
  rest_response_csvreader& operator=(const rest_response_csvreader&) = delete;

  // The next record into the current line; false at the end. Throws std::logic_error for a
  // record the splitter refuses.
  bool nextLine();
  std::string& getCurrentLine() { return current_line_; }
  StringSplitter& getCurrentSplitter() { return *splitter_; }
  // The text of a column of the current record (std::logic_error for a bad index).
  std::string get(int index) const { return splitter_->get(current_line_, index); }
  void setFileOfsToFirstLine();
  int getHeaderField(const std::string& name) const { return indexOf(header_fields_, name); }
  const std::vector<std::string>& getHeaderFields() const { return header_fields_; }
  const std::string& getHeaderLine() const { return header_line_; }

  // Called every few thousand records with the bytes read so far and the file's size; when it
  // returns false, nextLine throws ReadingCancelled. A large list is read with progress shown.
  void setProgress(std::function<bool(qint64, qint64)> progress) { progress_ = std::move(progress); }

  static int indexOf(const std::vector<std::string>& names, const std::string& name);
  static std::string removeQuotes(const std::string& s);
  static std::vector<std::string> splitString(const std::string& s, char separator);
  // One record: ends at LF, CR LF or a lone CR outside quotes. Sets eof when nothing was read.
  static std::istream& safeGetline(std::istream& is, std::string& line);

 private:
  std::istream& internalGetline(std::string& line) { return safeGetline(file_, line); }

  std::ifstream file_;
  std::streamoff file_size_ = 0;
  std::string header_line_;
  std::vector<std::string> header_fields_;
  std::unique_ptr<StringSplitter> splitter_;
  std::streampos first_line_pos_;
  std::string current_line_;
  std::function<bool(qint64, qint64)> progress_;
  unsigned records_ = 0;
};
