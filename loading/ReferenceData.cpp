/*
 * Reads a reference CSV line by line. Each line's grouping name is computed with the same
 * MovebankGrouping rule the study reader uses. The name is stored both as the first cell of the
 * row and in groupingNames, so a reference line can be matched to a study grouping by equal names.
 */
#include "loading/ReferenceData.h"

#include <iostream>

#include "loading/MovebankGrouping.h"
#include "tabular/CsvField.h"
#include "tabular/CsvReader.h"

namespace {

// Builds one CsvField2 from several candidate column names, added in the given order, so one field
// can stand for alternative header spellings.
CsvField2 bind(CsvReader& reader, std::initializer_list<const char*> names) {
  CsvField2 field;
  for (const char* name : names) field.add(reader, name);
  return field;
}

}  // namespace

ReferenceData::ReferenceData(const std::string& filePath) {
  std::cerr << "ReferenceData: filename=" << filePath << std::endl;
  CsvReader reader(filePath);

  // The grouping-name column comes first, so header index i+1 matches row index i+1 and file field
  // i.
  header.push_back("grouping-name");
  const int numFields = static_cast<int>(reader.getNumHeaderFields());
  for (int i = 0; i < numFields; ++i) {
    std::cerr << "field: " << reader.getHeaderFieldAt(i) << std::endl;
    header.push_back(reader.getHeaderFieldAt(i));
  }

  // The reader turns '_' into '-', so "individual_id" and "tag_id" are never present as
  // such; they are kept so the lists read like the study reader's.
  const CsvField2 individualLocalIdentifier = bind(reader, {"individual-id", "individual_id", "animal-id"});
  // The remaining identifiers are bound to the name "UNUSED", leaving the name to come from the
  // individual and tag local identifiers.
  const CsvField2 individualId = bind(reader, {"UNUSED"});
  const CsvField2 tagLocalIdentifier = bind(reader, {"tag-id", "tag_id"});
  const CsvField2 tagId = bind(reader, {"UNUSED"});
  const CsvField2 deploymentId = bind(reader, {"UNUSED"});
  const CsvField2 tagSerialNumber = bind(reader, {"UNUSED"});

  while (reader.nextLine()) {
    const StringSplitter& splitter = *reader.getCurrentSplitter();
    const std::string& line = reader.getCurrentLine();
    MovebankGrouping grouping;
    grouping.individualLocalIdentifier = individualLocalIdentifier.get(splitter, line);
    grouping.individualId = individualId.get(splitter, line);
    grouping.tagLocalIdentifier = tagLocalIdentifier.get(splitter, line);
    grouping.tagId = tagId.get(splitter, line);
    grouping.deploymentId = deploymentId.get(splitter, line);
    grouping.tagSerialNumber = tagSerialNumber.get(splitter, line);
    // Example: individual-id Bob and an empty tag-id give individual|Bob, since empty tag and
    // deployment parts are skipped.
    const std::string name = grouping.getGroupingName();
    std::cerr << "groupingName: " << name << std::endl;

    std::vector<std::string> row;
    // numFields + 1 covers the grouping name plus every header field, so filling the row never
    // reallocates.
    row.reserve(static_cast<size_t>(numFields) + 1);
    row.push_back(name);
    // Values are read by header position, so each value lands under its own header name.
    for (int i = 0; i < numFields; ++i) row.push_back(splitter.get(line, i));
    rows.push_back(std::move(row));
    // groupingNames repeats the first cell of each row, so rows and groupingNames have the same
    // length and order.
    groupingNames.push_back(name);
  }
  std::cerr << "rows: " << rows.size() << std::endl;
  std::cerr << "columns: " << header.size() << std::endl;
}

ReferenceData::~ReferenceData() { std::cerr << "~ReferenceData" << std::endl; }
