/*
 * Writes the GPS fixes of one event space as CSV into an ExportFileWriter's text buffer.
 * doExportGPSAndEvents opens a writer on the path, writeCsv fills it and commit puts the file in
 * place. writeTo instead fills a writer owned by the caller and reports progress through a
 * callback. Each row holds the literal gps, the trimmed, quoted grouping name, a UTC timestamp,
 * latitude and longitude, the fix's index and one column per auxiliary attribute.
 */
#include "tabular/EventSpaceCsvExporter.h"

#include <iostream>

#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/Timestamp.h"
#include "tabular/ExportFileWriter.h"

EventSpaceCsvExporter::EventSpaceCsvExporter(std::string extension_) : EventSpaceExporter(std::move(extension_)) {}
EventSpaceCsvExporter::~EventSpaceCsvExporter() = default;

void EventSpaceCsvExporter::doExport(const QString& folder, const std::string& name, const EventSpace* eventSpace,
                                     Granularity granularity, QWidget* parent, time_range range) {
  doExportWithDialogs(folder, name, eventSpace, granularity, parent, range);
}

void EventSpaceCsvExporter::writeFile(const std::string& name, const EventSpace& eventSpace, time_range range,
                                      const std::string& path) {
  doExportGPSAndEvents(name, eventSpace, range, path, true);
}

namespace {

// How many fixes go by between two reports of a long write.
constexpr int kReportEvery = 4096;

void writeCsv(ExportFileWriter& file, std::string name, const EventSpace& eventSpace, time_range range,
              bool writeHeader, const EventSpaceExporter::FixesWalked& walked) {
  std::string& out = file.out();

  name = exportfmt::replaceByDash(name, ",\"");
  const char* ws = "\t\n\v\f\r ";
  // Trims leading and trailing whitespace; a name of blanks only gives an empty tag id, written as
  // two quotes.
  const size_t first = name.find_first_not_of(ws);
  const std::string tagId =
      first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(ws) - first + 1);

  const auto& attributes = eventSpace.getAuxiliaryAttributes();
  const auto& values = eventSpace.getAuxiliaryValues();
  const auto& valid = eventSpace.getAuxiliaryValid();
  const size_t numSlots = attributes.size();

  if (writeHeader) {
    // Six fixed columns precede the attribute columns. They use underscores, which CsvReader reads
    // back as hyphens.
    std::string header = "sensor_type,tag_id,timestamp,latitude,longitude,idx";
    for (const DoubleAttribute* a : attributes) {
      header += ',';
      header += exportfmt::columnName(a->key_);
    }
    std::cerr << "Exporting data with header:" << header << std::endl;
    out += header;
    out += '\n';
  }

  const std::string quotedTagId = "\"" + tagId + "\"";
  const int n = eventSpace.getNumEvents();
  for (int i = 0; i < n; ++i) {
    const GpsData& fix = eventSpace.getEvent(i);
    // Both ends of the range are included. Skipped fixes keep their place in i, so idx refers to
    // the whole event space.
    if (fix.timestamp < range.min || fix.timestamp > range.max) continue;
    out += "gps,";
    out += quotedTagId;
    out += ',';
    out += Timestamp::printMillisToTimestampUTCQt(fix.timestamp);
    out += ',';
    exportfmt::appendFixed6(out, fix.latitude);
    out += ',';
    exportfmt::appendFixed6(out, fix.longitude);
    out += ',';
    exportfmt::appendInt(out, i);
    // values and valid are indexed first by attribute slot, then by fix index.
    for (size_t k = 0; k < numSlots; ++k) {
      out += ',';
      // A value the loader could not read holds a placeholder; it must not pass for data.
      if (valid[k][size_t(i)]) exportfmt::appendFixed6(out, values[k][size_t(i)]);
    }
    out += '\n';
    file.flushIfLarge();
    // Counts every fix, in range or not; e.g. 10000 fixes report 4096 and 8192, then 10000 after
    // the loop.
    if (walked && (i + 1) % kReportEvery == 0) walked(i + 1);
  }
  // A final report with the full count brings the caller's progress to the end of this event
  // space.
  if (walked) walked(n);
}

}  // namespace

void EventSpaceCsvExporter::doExportGPSAndEvents(std::string name, const EventSpace& eventSpace, time_range range,
                                                 const std::string& path, bool writeHeader) {
  ExportFileWriter file(QString::fromStdString(path));
  writeCsv(file, std::move(name), eventSpace, range, writeHeader, nullptr);
  // Reached only when writing finished; an exception from writeCsv skips the commit.
  file.commit();
}

void EventSpaceCsvExporter::writeTo(ExportFileWriter& file, const std::string& name, const EventSpace& eventSpace,
                                    time_range range, const FixesWalked& walked) {
  // The header is always written, and committing is left to the caller, which owns the writer.
  writeCsv(file, name, eventSpace, range, true, walked);
}
