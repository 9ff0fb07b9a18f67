#pragma once
// Window tests of work done behind the progress dialog: which progress dialogs were shown,
// and a job runner that cancels a job at a chosen poll of its cancel flag.
#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QStringList>

#include <functional>
#include <string>

#include "app/BackgroundProgressDialog.h"

// Notes the title of every progress dialog shown while it lives.
class ShownProgressDialogs : public QObject {
 public:
  ShownProgressDialogs() { qApp->installEventFilter(this); }
  ~ShownProgressDialogs() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* d = qobject_cast<QProgressDialog*>(watched)) titles << d->windowTitle();
    return false;
  }
  QStringList titles;
};

// Runs a job behind the real progress dialog as if Cancel had been pressed just before its
// poll number `cancelAt` (1 the first); 0 never. Counts the polls into `polls`.
inline std::function<void(QWidget*, BackgroundJob*, int, int)> cancellingRunner(int cancelAt, int* polls) {
  return [cancelAt, polls](QWidget* parent, BackgroundJob* job, int minimum, int maximum) {
    struct Progress : BackgroundProgress {
      BackgroundProgress* inner = nullptr;
      int cancelAt = 0;
      int* polls = nullptr;
      bool backgroundProgressCancelled() override {
        ++*polls;
        return inner->backgroundProgressCancelled() || (cancelAt > 0 && *polls >= cancelAt);
      }
      void backgroundProgressSetProgress(int value) override { inner->backgroundProgressSetProgress(value); }
      void backgroundProgressSetText(const std::string& text) override { inner->backgroundProgressSetText(text); }
    };
    struct Wrapped : BackgroundJob {
      BackgroundJob* job = nullptr;
      Progress progress;
      void run(BackgroundProgress& p) override {
        progress.inner = &p;
        job->run(progress);
      }
      void onFinished(bool wasCancelled) override { job->onFinished(wasCancelled || progress.cancelAt > 0 &&
                                                                                       *progress.polls >= progress.cancelAt); }
    } wrapped;
    *polls = 0;
    wrapped.job = job;
    wrapped.progress.cancelAt = cancelAt;
    wrapped.progress.polls = polls;
    BackgroundProgressDialog::start(parent, &wrapped, minimum, maximum);
  };
}
