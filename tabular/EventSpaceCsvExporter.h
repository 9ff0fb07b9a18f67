#pragma once
#include "tabular/EventSpaceExporter.h"

// GPS fixes as a CSV table: sensor type, grouping, time, position, the fix's index in the
// whole event space and one column per auxiliary attribute.
class EventSpaceCsvExporter : public EventSpaceExporter {
 public:
  explicit EventSpaceCsvExporter(std::string extension_ = ".csv");
  ~EventSpaceCsvExporter() override;

  void doExport(const QString& folder, const std::string& name, const EventSpace* eventSpace,
                Granularity granularity, QWidget* parent, time_range range) override;

  // Writes the fixes with min <= timestamp <= max to path (UTF-8), replacing the file only
  // once all of it is written. An auxiliary value whose validity flag is off is written as
  // an empty field. Throws ExportFailedException.
  void doExportGPSAndEvents(std::string name, const EventSpace& eventSpace, time_range range,
                            const std::string& path, bool writeHeader);

  void writeTo(ExportFileWriter& file, const std::string& name, const EventSpace& eventSpace, time_range range,
               const FixesWalked& walked) override;

 protected:
  void writeFile(const std::string& name, const EventSpace& eventSpace, time_range range,
                 const std::string& path) override;
};
