#pragma once
// Runs the GPS row road over a small CSV file written into a temporary folder.
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "loading/GpsFixReader.h"
#include "model/Attribute.h"
#include "tabular/CsvReader.h"
#include "tabular/SynonymManager.h"

namespace gpstest {

struct Run {
  GpsFixLists fixes;
  GpsEventsBuilders attributes;
  std::vector<GpsFixReader::Outcome> outcomes;
  std::ostringstream log;
  std::unique_ptr<GpsFixReader> reader;

  const std::vector<std::unique_ptr<GpsData>>& list(const std::string& g = "g") { return fixes[g]; }
  // Entries of one attribute of grouping "g" in add order; empty when it has none.
  std::vector<GpsEventsBuilder::AttributeArray::Data> values(const DoubleAttribute& a, const std::string& g = "g") {
    const auto* arr = attributes[g].find(a);
    return arr ? arr->data : std::vector<GpsEventsBuilder::AttributeArray::Data>{};
  }
};

enum class RowKind { Gps, Radio };

// Reads every record of `csv` as a row of grouping "g". `utmAvailable` stands for the header
// trait the study reader derives.
inline std::unique_ptr<Run> readRows(const std::string& csv, const GpsFilterOptions& options = {},
                                     bool utmAvailable = false, RowKind kind = RowKind::Gps,
                                     bool decimalLocation = false) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/study.csv";
  {
    std::ofstream out(path, std::ios::binary);
    out << csv;
  }
  auto run = std::make_unique<Run>();
  CsvReader reader(path);
  static const std::unique_ptr<SynonymManager> synonyms = CSVFieldDefaults::createDefaultSynonymManager();
  std::vector<CsvField2> bound(FieldDefinition::kMaxFieldId + 1);
  for (int id = 1; id <= FieldDefinition::kMaxFieldId; ++id) {
    bound[size_t(id)] =
        synonyms->createCsvField(reader, FieldDefinition::unifiedName(FieldDefinition::Field_Id(id)));
  }
  run->reader = std::make_unique<GpsFixReader>(
      options, [&](FieldDefinition::Field_Id id) -> const CsvField2& { return bound[size_t(id)]; }, utmAvailable,
      run->log);
  uint32_t row = 0;
  while (reader.nextLine()) {
    const auto* splitter = reader.getCurrentSplitter();
    const std::string& line = reader.getCurrentLine();
    if (kind == RowKind::Gps) {
      run->outcomes.push_back(
          run->reader->readGpsRow(*splitter, line, row, "g", decimalLocation, run->fixes, run->attributes));
    } else {
      run->outcomes.push_back(
          run->reader->readRadioTransmitterRow(*splitter, line, row, "g", run->fixes, run->attributes));
    }
    ++row;
  }
  return run;
}

}  // namespace gpstest
