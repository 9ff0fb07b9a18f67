#pragma once
// Runs one BackgroundJob on the global thread pool behind a modal progress dialog.
//
//   MyJob job(...);                                   // implements BackgroundJob
//   BackgroundProgressDialog::start(mainWindow, &job, 0, 100);
//   // here job.run() has returned and job.onFinished(wasCancelled) has run
//
// start() returns only when the job has really stopped: after Cancel the dialog stays up,
// shows "Cancelling..." and waits for the job's next poll of the cancel flag.
#include "app/BackgroundJob.h"

#include <QObject>
#include <QRunnable>
#include <QString>

#include <atomic>
#include <memory>

class QProgressDialog;
class QWidget;

// The pool task that runs a job and reports its text, progress and end through queued
// signals. Created by startWithDialog; the thread pool deletes it after run().
class BackgroundRunnable : public QObject, public QRunnable, public BackgroundProgress {
  Q_OBJECT
 public:
  explicit BackgroundRunnable(BackgroundJob* job);
  ~BackgroundRunnable() override;

  void run() override;

  bool backgroundProgressCancelled() override;
  void backgroundProgressSetProgress(int value) override;
  void backgroundProgressSetText(const std::string& text) override;

 public slots:
  void cancel();

 signals:
  void text_changed(QString text);
  void progress(int value);
  void finished();
  void finished_with_result(bool was_canceled);
  // An exception escaped the job's run(); emitted before finished().
  void failed(QString message);

 public:
  // The cancel flag, shared so the dialog can set it without touching the runner, which the
  // pool may delete at any time after run().
  std::shared_ptr<std::atomic<bool>> cancelFlag() const { return cancelled_; }

 private:
  BackgroundJob* job_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
};

class BackgroundProgressDialog {
 public:
  BackgroundProgressDialog() = delete;

  // Shows a modal "Process in Background..." dialog with the range [minimum, maximum]
  // (0, 0 shows a busy indicator) and returns when the job has ended and its onFinished
  // has run. If the parent is destroyed meanwhile, onFinished is not called.
  static void start(QWidget* parent, BackgroundJob* job, int minimum, int maximum);
  static void start(QWidget* parent, BackgroundJob* job);
  // The same with a dialog the caller made (a child of parent); the dialog is deleted later.
  static void startWithDialog(QWidget* parent, BackgroundJob* job, QProgressDialog* dialog);

  // The label shown while a cancelled job winds down, and the title of the failure message.
  static const char* const CANCELLING_TEXT;
  static const char* const FAILED_TITLE;
};
