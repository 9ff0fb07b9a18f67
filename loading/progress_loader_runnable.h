#pragma once
// One load on a pool thread: the request does the work and reports through the runnable,
// which is also its progress and cancel channel. No widgets here.
#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

#include "loading/ILoaderProgress.h"

// The payload a request hands back; concrete results carry it.
class progress_loader_result {
 public:
  virtual ~progress_loader_result();
};

// One whole job, run on the worker thread. get_result reports every failure inside the
// result (never by exception) and returns a new result owned by the caller.
class progress_loader_request {
 public:
  virtual ~progress_loader_request();
  virtual progress_loader_result* get_result(ILoaderProgress& progress) = 0;
};

Q_DECLARE_METATYPE(progress_loader_result*)

// Runs one request on the pool. The QObject stays in the thread that made it (the GUI
// thread), so its signals reach GUI receivers queued, in emission order: finished() before
// finished_with_result(). Deleted by the pool after run() (auto-delete).
class progress_loader_runnable : public QObject, public QRunnable, public ILoaderProgress {
  Q_OBJECT
 public:
  // The request is not owned; it must stay alive until run() has returned.
  explicit progress_loader_runnable(progress_loader_request* request);
  ~progress_loader_runnable() override;

  void run() override;

  bool loaderProgressCancelled() override;
  void loaderProgressSetProgress(int value) override;
  void loaderProgressSetText(const std::string& text) override;

  // The cancel flag, shared so that a canceller need not outlive or race with the runnable
  // (the pool deletes the runnable on its own thread).
  std::shared_ptr<std::atomic<bool>> cancelFlag() const { return cancel_requested; }

 signals:
  void text_changed(const QString& text);
  void progress(int value);
  void finished();
  // The result (owned by the receiver) and whether cancel was requested.
  void finished_with_result(progress_loader_result* res, bool was_canceled);

 public slots:
  void cancel();

 private:
  progress_loader_request* request;
  std::shared_ptr<std::atomic<bool>> cancel_requested;
};
