#include "tabular/EventSpaceExportJob.h"

#include <QFileInfo>

#include <memory>

#include "model/EventSpace.h"
#include "tabular/ExportFileWriter.h"

EventSpaceExportJob::EventSpaceExportJob(EventSpaceExporter& exporter, std::vector<File> files, time_range range)
    : exporter_(exporter), files_(std::move(files)), range_(range) {}

EventSpaceExportJob::~EventSpaceExportJob() = default;

void EventSpaceExportJob::run(BackgroundProgress& progress) {
  written_.clear();
  failures_.clear();
  double total = 0;
  for (const File& f : files_) total += f.eventSpace ? f.eventSpace->getNumEvents() : 0;
  double before = 0;  // fixes of the files already written
  int shown = -1;
  // Written and closed files wait here, uncommitted, until all are done.
  std::vector<std::pair<std::unique_ptr<ExportFileWriter>, size_t>> done;
  try {
    for (size_t i = 0; i < files_.size(); ++i) {
      const File& f = files_[i];
      if (progress.backgroundProgressCancelled()) throw BackgroundAbortedException();
      progress.backgroundProgressSetText("Exporting " + QFileInfo(f.path).fileName().toStdString() + " (" +
                                         std::to_string(i + 1) + " of " + std::to_string(files_.size()) + ")");
      const auto walked = [&](int fixes) {
        if (progress.backgroundProgressCancelled()) throw BackgroundAbortedException();
        const int value = total > 0 ? int((before + fixes) / total * kProgressMax) : kProgressMax;
        if (value != shown) progress.backgroundProgressSetProgress(shown = value);
      };
      try {
        if (!f.eventSpace) throw std::invalid_argument("Cannot export null event space.");
        auto file = std::make_unique<ExportFileWriter>(f.path);
        exporter_.writeTo(*file, f.name, *f.eventSpace, range_, walked);
        // Closed at once: a study of more groupings than the process may open files still
        // exports every one of them.
        file->close();
        done.emplace_back(std::move(file), i);
      } catch (const BackgroundAbortedException&) {
        throw;
      } catch (const std::exception& e) {
        failures_.push_back({f.name, e.what()});
      }
      if (f.eventSpace) before += f.eventSpace->getNumEvents();
    }
    for (auto& [file, i] : done) {
      try {
        file->commit();
        written_.push_back(files_[i].path);
      } catch (const std::exception& e) {
        failures_.push_back({files_[i].name, e.what()});
      }
    }
  } catch (const BackgroundAbortedException&) {
    // The writers go with `done`, and their temporary files with them.
    cancelled_ = true;
  }
}

void EventSpaceExportJob::onFinished(bool wasCancelled) {
  // A cancel that came after the files were put in place changes nothing.
  if (wasCancelled && written_.empty()) cancelled_ = true;
}
