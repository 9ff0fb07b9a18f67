#pragma once
// A background job that reports as a loader does: ILoaderProgress calls made on the job's
// thread go to the progress dialog that runs it (BackgroundProgressDialog) and out as signals.
#include <QObject>
#include <QString>

#include <atomic>
#include <string>

#include "app/BackgroundJob.h"
#include "loading/ILoaderProgress.h"

class LoaderProgressJob : public QObject, public BackgroundJob, public ILoaderProgress {
  Q_OBJECT
 public:
  bool loaderProgressCancelled() override;
  void loaderProgressSetProgress(int value) override;
  void loaderProgressSetText(const std::string& text) override;

  // Runs work() with the dialog's channel as the place to report to.
  void run(BackgroundProgress& progress) final;

 signals:
  void text_changed(const QString& text);
  void progress(int value);

 protected:
  virtual void work() = 0;
  // Asks the job to stop at its next check; safe from any thread.
  void requestCancel() { cancelled_.store(true); }

 private:
  std::atomic<bool> cancelled_{false};
  BackgroundProgress* channel_ = nullptr;
};
