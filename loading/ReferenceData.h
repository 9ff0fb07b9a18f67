#pragma once
#include <string>
#include <vector>

// A study's reference table (one line per deployment or animal), read whole into memory.
// Every line gets the grouping name of the study grouping it describes, by the study
// reader's rule, from the columns "individual-id" / "animal-id" (the individual's local
// identifier) and "tag-id" (the tag's local identifier). Nothing else is interpreted.
// Built on any one thread, then only read.
class ReferenceData {
 public:
  // Reads the whole file. Throws LoaderFileAccessException for a file that cannot be read,
  // LoaderWrongHeaderException for a header whose separator cannot be guessed, and
  // std::logic_error for a line with fewer fields than the header.
  explicit ReferenceData(const std::string& filePath);
  ~ReferenceData();
  ReferenceData(const ReferenceData&) = delete;
  ReferenceData& operator=(const ReferenceData&) = delete;

  // "grouping-name", then the file's header names ('_' read as '-').
  std::vector<std::string> header;
  // Per data line: its grouping name, then its values in header order.
  std::vector<std::vector<std::string>> rows;
  // The grouping name of each row.
  std::vector<std::string> groupingNames;
};
