#pragma once
#include "tabular/EventSpaceExporter.h"

// GPS fixes as a KML 2.2 document of time-stamped placemarks for a virtual globe.
class EventSpaceKMLExporter : public EventSpaceExporter {
 public:
  // The KML 2.2 namespace as Google Earth first published it, and the placemark icon.
  static const char* const KML_NAMESPACE;
  static const char* const ICON_HREF;

  explicit EventSpaceKMLExporter(std::string extension_ = ".kml");
  ~EventSpaceKMLExporter() override;

  void doExport(const QString& folder, const std::string& name, const EventSpace* eventSpace,
                Granularity granularity, QWidget* parent, time_range range) override;

  // Writes the fixes with min <= timestamp <= max to path (UTF-8) as one document. A height
  // slot adds a third coordinate where its value is valid. Throws ExportFailedException.
  void doExportGPSAndEvents(std::string name, const EventSpace& eventSpace, time_range range,
                            const std::string& path);

  void writeTo(ExportFileWriter& file, const std::string& name, const EventSpace& eventSpace, time_range range,
               const FixesWalked& walked) override;

 protected:
  void writeFile(const std::string& name, const EventSpace& eventSpace, time_range range,
                 const std::string& path) override;
};
