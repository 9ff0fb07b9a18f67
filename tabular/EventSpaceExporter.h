#pragma once
// Export of a grouping's GPS fixes into a result folder, one file per grouping.
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "model/utils.h"

class EventSpace;
class ExportFileWriter;
class QWidget;

class EventSpaceExporter {
 public:
  enum Granularity : int32_t {
    GPS_EVENTS = 0,  // one row or placemark per fix
  };

  enum class OverwriteAnswer { Yes, YesAll, No };
  // Asked with the target's path when it exists and no "Yes, all further" was given yet.
  using OverwriteQuestion = std::function<OverwriteAnswer(const QString& path)>;

  // Writes the fixes of `eventSpace` inside `range` (both ends included) to
  // <folder>/<name>-gps_events<extension>, asking before an existing file is replaced.
  // Message boxes report a null event space and a failed write; a granularity other than
  // GPS_EVENTS throws std::invalid_argument "Undefined granularity".
  virtual void doExport(const QString& folder, const std::string& name, const EventSpace* eventSpace,
                        Granularity granularity, QWidget* parent, time_range range) = 0;
  virtual ~EventSpaceExporter();

  // The same without message boxes: returns the path written, or an empty text when the
  // answer was No. Throws std::invalid_argument for a null event space or another
  // granularity, ExportFailedException when the name gives no file inside the folder or the
  // file cannot be written (an existing file is then left as it was).
  // A `number` above 1 goes into the file name ("<name>-<number>-gps_events"), so groupings
  // whose names clean alike get files of their own; the name written inside stays as it is.
  QString exportGrouping(const QString& folder, const std::string& name, const EventSpace* eventSpace,
                         Granularity granularity, time_range range, const OverwriteQuestion& ask, int number = 1);

  // The first half of exportGrouping, for an export that writes its files elsewhere (on a
  // job's thread): the checks, the target path and the overwrite question. Returns the path
  // to write, or an empty text when the answer was No. Throws as exportGrouping does.
  QString planGrouping(const QString& folder, const std::string& name, const EventSpace* eventSpace,
                       Granularity granularity, const OverwriteQuestion& ask, int number = 1);

  // Called while a file is written with the number of the event space's fixes walked so far
  // (every few thousand fixes and at the end). It may throw to stop the write, which then
  // leaves the target as it was.
  using FixesWalked = std::function<void(int walked)>;
  // The class's writer: the file's whole text into `file`, without committing it. Touches no
  // widget and no process-wide state, so it may run on any thread.
  virtual void writeTo(ExportFileWriter& file, const std::string& name, const EventSpace& eventSpace,
                       time_range range, const FixesWalked& walked) = 0;

  // The target path of a grouping: the name cleaned to one file name (ExportUtils::
  // cleanupDataName), "-<number>" when the number is above 1, "-gps_events" and the extension,
  // inside the folder. Throws ExportFailedException when it would not lie inside the folder.
  QString targetPath(const QString& folder, const std::string& name, int number = 1) const;

  const std::string& getExtension() const { return extension; }
  bool getOverwriteAll() const { return overwriteAll; }

 protected:
  explicit EventSpaceExporter(std::string extension_);
  // The class's writer of one whole file, replacing the target only once all is written.
  virtual void writeFile(const std::string& name, const EventSpace& eventSpace, time_range range,
                         const std::string& path) = 0;
  // Shared body of doExport with the real message boxes.
  void doExportWithDialogs(const QString& folder, const std::string& name, const EventSpace* eventSpace,
                           Granularity granularity, QWidget* parent, time_range range);

  bool overwriteAll = false;
  std::string extension;  // with the dot: ".csv", ".kml"
};
