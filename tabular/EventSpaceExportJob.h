#pragma once
// The files of one GPS event export, written on a pool thread behind the progress dialog.
#include <QString>

#include <string>
#include <vector>

#include "app/BackgroundJob.h"
#include "model/utils.h"
#include "tabular/EventSpaceExporter.h"

class EventSpace;

// Writes every planned file (paths settled and overwrite questions answered beforehand on the
// GUI thread, EventSpaceExporter::planGrouping) to a temporary file beside its target, and
// puts them all in place only when every one is written: a cancelled job leaves each target
// as it was. A file that cannot be written is reported and does not stop the others.
// The event spaces must not change while the job runs (the dialog is modal).
class EventSpaceExportJob : public BackgroundJob {
 public:
  struct File {
    std::string name;  // the grouping's name, as written inside the file
    const EventSpace* eventSpace;
    QString path;
  };
  struct Failure {
    std::string name;
    std::string message;
  };

  EventSpaceExportJob(EventSpaceExporter& exporter, std::vector<File> files, time_range range);
  ~EventSpaceExportJob() override;

  void run(BackgroundProgress& progress) override;
  void onFinished(bool wasCancelled) override;

  // The progress range given to the dialog.
  static constexpr int kProgressMax = 1000;

  // After the job: whether it was cancelled (or failed as a whole), the paths put in place,
  // and the files that could not be written.
  bool cancelled() const { return cancelled_; }
  const std::vector<QString>& written() const { return written_; }
  const std::vector<Failure>& failures() const { return failures_; }

 private:
  EventSpaceExporter& exporter_;
  std::vector<File> files_;
  time_range range_;
  bool cancelled_ = false;
  std::vector<QString> written_;
  std::vector<Failure> failures_;
};
