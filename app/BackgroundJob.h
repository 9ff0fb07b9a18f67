#pragma once
// Long computations that run on a pool thread behind a progress dialog.
#include <exception>
#include <string>

// The progress and cancel channel a running job reports through. Implementations are
// called from the job's thread.
class BackgroundProgress {
 public:
  // True once the user asked to cancel; a job polls this at points of its own choosing.
  virtual bool backgroundProgressCancelled() = 0;
  // A value in the range given to BackgroundProgressDialog::start.
  virtual void backgroundProgressSetProgress(int value) = 0;
  // UTF-8 text shown as the dialog's label.
  virtual void backgroundProgressSetText(const std::string& text) = 0;

 protected:
  ~BackgroundProgress() = default;
};

// A long computation: run() on a pool thread, then onFinished() on the GUI thread.
//
// run() should catch BackgroundAbortedException itself and return; any exception that still
// escapes is caught by the runner, reported to the user as a failed job and followed by
// onFinished(true), so the job must treat "true" as "no usable result" (cancelled or failed).
// The runner neither copies nor frees the job; it must stay valid until
// BackgroundProgressDialog::start has returned.
class BackgroundJob {
 public:
  virtual ~BackgroundJob();
  virtual void run(BackgroundProgress& progress) = 0;
  virtual void onFinished(bool was_canceled) = 0;
};

// Thrown by a computation that finds the cancel flag set, to unwind to the job's run().
class BackgroundAbortedException : public std::exception {};
