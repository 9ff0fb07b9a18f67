#pragma once
#include <QObject>

#include <memory>
#include <vector>

#include "loading/MbStudyRequest.h"
#include "loading/abstract_progress_loader.h"

class QWidget;

// The progress loader every opening road starts for a study: one MbStudyRequest on a pool
// thread, then, on the GUI thread, the study to the window or an "Open failed" warning.
// Make it with new (no parent object) and call start_loading with the files; it deletes itself
// after the hand-back.
class ProgressLoaderMbstudy : public abstract_progress_loader {
  Q_OBJECT
 public:
  ProgressLoaderMbstudy(OpenGUIStudyInterface& window, const LoaderMbstudyParameters& parameters,
                        const LoadProjectContext& context, QWidget* parentWidget, QObject* parent);
  ~ProgressLoaderMbstudy() override;

 protected:
  progress_loader_request* start_loading_intern(const std::vector<LoaderFile>& files) override;
  void finished_loading_intern(progress_loader_result* result, bool was_canceled) override;

 private:
  LoaderMbstudyParameters parameters_;
  LoadProjectContext context_;
  std::shared_ptr<MbStudyRequest> request_;
};
