#pragma once
// Reader of the tabular event exports of the observation software BORIS: the version-7 layout
// (a preamble above the header, the observation date in a preamble line, the event type in
// "Status"), and the version-8 full and short layouts (the observation date per row). Finds the
// layout and the separator (tab, ';' or ','), skips the preamble to the header line and hands
// out the data rows with field access by column name. Knows nothing of annotations.
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

struct BorisFormat {
  enum Version : int32_t { BORIS7 = 0, BORIS8_FULL = 1, BORIS8_SHORT = 2, BORIS_UNKNOWN = 3 };
  Version version = BORIS_UNKNOWN;
  char separator = ',';

  // The header names each layout must have.
  static const std::set<std::string> headers_BORIS7;
  static const std::set<std::string> headers_BORIS8_FULL;
  static const std::set<std::string> headers_BORIS_SHORT;

  // "v7", "v8-full", "v8-short", "unknown".
  static const char* versionName(Version version);
  // The layout whose header the file holds (full before short before version 7: a full header
  // holds every short name); BORIS_UNKNOWN when none, also for a file that cannot be opened.
  static BorisFormat detect(std::string& path);
  // From the first line: tab when it holds one, else ';' when it holds one, else ','.
  static char guessSeparator(std::string const& path);
};

class AbstractBorisReader {
 public:
  // The value of a field whose column does not exist.
  static const std::string NA;

  // A new reader for the layout (the caller owns it); null for BORIS_UNKNOWN.
  static AbstractBorisReader* createReader(std::string& path, BorisFormat format);

  virtual ~AbstractBorisReader();
  // Opens the file when needed and moves on to the line that holds every required name of the
  // layout, which becomes the header; the reader then stands on the first data row. False (and
  // the reader invalid) when the file cannot be opened or no such line is found.
  virtual bool detectHeader();
  virtual BorisFormat getFormat();

  // The next data row; false at the end of the data: the end of the file, an empty line or a
  // row whose field count differs from the header's (the file is closed then).
  bool readNextLine();
  // The line number (from 1) of the current row, or of the header before the first row.
  long long lineNumber() const { return lineNumber_; }
  // Why the rows ended before the end of the file, naming the line: a row whose field count
  // differs from the header's (a cut-off file ends in one), or an empty line with more text
  // after it. Empty when the rows ran to the end of the file (trailing empty lines included).
  const std::string& endProblem() const { return endProblem_; }
  bool hasField(std::string const& name) const;
  // The current row's field (trimmed of blanks), NA when the header has no such column.
  std::string getField(std::string const& name) const;
  bool isValid() const { return valid; }
  void resetFile();
  void close();

 protected:
  AbstractBorisReader(std::string& path, BorisFormat format);
  virtual const std::set<std::string>& requiredHeaders() const = 0;
  bool openIfNeeded();

  bool valid = true;
  std::map<std::string, int32_t> fieldIndex;
  std::vector<std::string> fields;
  std::ifstream file;
  std::string path;
  char separator;
  std::streampos dataStart = 0;
  // Number of header columns: what a data row must have (a repeated name counts too).
  size_t numColumns = 0;
  long long lineNumber_ = 0;
  std::string endProblem_;
};

// Both version-8 layouts.
class BorisV8Reader : public AbstractBorisReader {
 public:
  BorisV8Reader(std::string& path, BorisFormat format);
  BorisFormat getFormat() override { return format; }

 protected:
  const std::set<std::string>& requiredHeaders() const override;

 private:
  BorisFormat format;
};

class BorisV7Reader : public AbstractBorisReader {
 public:
  BorisV7Reader(std::string& path, BorisFormat format);
  BorisFormat getFormat() override { return format; }
  // The text after "Observation date" and the separator in the preamble (untrimmed), read on
  // the first call; empty when the file has no such line.
  std::string getObservationDate();

 protected:
  const std::set<std::string>& requiredHeaders() const override;

 private:
  void readObservationDate();
  BorisFormat format;
  std::string observationDate;
};
