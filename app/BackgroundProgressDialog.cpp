/*
 * Runs a job on a pool thread and keeps a modal progress dialog up until it has stopped. The
 * runner turns escaping exceptions into failed, then emits finished and finished_with_result, in
 * that order. startWithDialog connects these to the dialog and to a local event loop through
 * queued connections, then blocks in that loop. The handler for finished_with_result calls
 * onFinished and quits the loop. The Cancel button, closing the dialog and Escape all go through
 * one lambda, which sets the shared cancel flag.
 */
#include "app/BackgroundProgressDialog.h"

#include <QDebug>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>

#include <functional>
#include <iostream>

const char* const BackgroundProgressDialog::CANCELLING_TEXT = "Cancelling...";
const char* const BackgroundProgressDialog::FAILED_TITLE = "Background job failed";

BackgroundRunnable::BackgroundRunnable(BackgroundJob* job)
    : job_(job), cancelled_(std::make_shared<std::atomic<bool>>(false)) {
  // The pool deletes the runner once run() returns, which is why nothing else keeps its address.
  setAutoDelete(true);
  std::cerr << "BackgroundRunnable" << std::endl;
}

BackgroundRunnable::~BackgroundRunnable() { std::cerr << "~BackgroundRunnable" << std::endl; }

void BackgroundRunnable::run() {
  qDebug() << "BackgroundRunnable::run: " << QThread::currentThread();
  std::cerr << "BackgroundRunnable::run" << std::endl;
  bool failedRun = false;
  // No exception may leave a pool thread: it would end the process.
  try {
    job_->run(*this);
  } catch (const BackgroundAbortedException&) {
    std::cerr << "BackgroundRunnable::run: job cancelled" << std::endl;
  } catch (const std::exception& e) {
    failedRun = true;
    qWarning() << "BackgroundRunnable::run: job failed:" << e.what();
    emit failed(QString::fromUtf8(e.what()));
  } catch (...) {
    failedRun = true;
    qWarning() << "BackgroundRunnable::run: job failed with an unknown exception";
    emit failed(QStringLiteral("unknown error"));
  }
  // Only the flag or a failure makes the result true; a BackgroundAbortedException thrown while
  // the flag is clear reports false.
  const bool wasCancelled = cancelled_->load(std::memory_order_relaxed) || failedRun;
  std::cerr << "BackgroundRunnable::run emit finish" << std::endl;
  // The queued finished resets the dialog; finished_with_result then ends the wait in
  // startWithDialog.
  emit finished();
  std::cerr << "BackgroundRunnable::run emit finished_with_result, was_cancelled_=" << (wasCancelled ? 1 : 0)
            << std::endl;
  emit finished_with_result(wasCancelled);
}

// A relaxed load is enough, because the flag guards no other data.
bool BackgroundRunnable::backgroundProgressCancelled() { return cancelled_->load(std::memory_order_relaxed); }

void BackgroundRunnable::backgroundProgressSetProgress(int value) { emit progress(value); }

void BackgroundRunnable::backgroundProgressSetText(const std::string& text) {
  std::cerr << "emit text_changed: " << text << std::endl;
  emit text_changed(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void BackgroundRunnable::cancel() { cancelled_->store(true, std::memory_order_relaxed); }

namespace {

// While a job runs, closing the dialog or pressing Escape asks for a cancel instead of
// hiding the dialog: it must stay up until the job has stopped.
class CancelInterceptor : public QObject {
 public:
  // The dialog is the parent, so the interceptor is deleted along with it.
  CancelInterceptor(QProgressDialog* dialog, std::function<void()> requestCancel)
      : QObject(dialog), requestCancel_(std::move(requestCancel)) {}

  // The Close event is ignored and consumed, so the dialog stays open; an Escape key press is
  // swallowed before QProgressDialog can treat it as a cancel. Every other event passes through
  // unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      requestCancel_();
      return true;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
      requestCancel_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> requestCancel_;
};

}  // namespace

void BackgroundProgressDialog::start(QWidget* parent, BackgroundJob* job, int minimum, int maximum) {
  qDebug() << "BackgroundProgressDialog::start: " << QThread::currentThread();
  auto* dialog = new QProgressDialog(parent);
  dialog->setWindowTitle(QStringLiteral("Process in Background..."));
  dialog->setModal(true);
  // With auto-reset off, reaching the maximum does not reset the dialog; only the runner's
  // finished does.
  dialog->setAutoReset(false);
  dialog->setRange(minimum, maximum);
  dialog->setValue(0);
  startWithDialog(parent, job, dialog);
}

// A 0..0 range shows a busy indicator.
void BackgroundProgressDialog::start(QWidget* parent, BackgroundJob* job) { start(parent, job, 0, 0); }

void BackgroundProgressDialog::startWithDialog(QWidget* parent, BackgroundJob* job, QProgressDialog* dialog) {
  qDebug() << "BackgroundProgressDialog::start: " << QThread::currentThread();
  auto* runner = new BackgroundRunnable(job);
  // The runner may be deleted by the pool as soon as run() returns, so nothing here keeps
  // its address; the cancel flag is shared instead.
  const std::shared_ptr<std::atomic<bool>> cancelFlag = runner->cancelFlag();
  // The guard turns null if the parent is destroyed; hadParent tells that case apart from a call
  // with no parent.
  const QPointer<QWidget> parentGuard(parent);
  const bool hadParent = parent != nullptr;
  QPointer<QProgressDialog> dlg(dialog);
  // The lambdas below capture this loop by reference; start() leaves its scope only after the loop
  // has quit.
  QEventLoop loop;

  auto requestCancel = [cancelFlag, dlg]() {
    // exchange lets only the first request change the label and disable the buttons; later clicks
    // do nothing.
    if (cancelFlag->exchange(true, std::memory_order_relaxed))
      return;
    qDebug() << "BackgroundProgressDialog: cancel requested, waiting for the job to stop";
    if (dlg) {
      dlg->setLabelText(QString::fromLatin1(CANCELLING_TEXT));
      for (QPushButton* button : dlg->findChildren<QPushButton*>())
        button->setEnabled(false);
    }
  };

  // QProgressDialog hides itself on canceled(); here it stays up until the job has stopped.
  QObject::disconnect(dialog, SIGNAL(canceled()), dialog, SLOT(cancel()));
  QObject::connect(runner, &BackgroundRunnable::finished, dialog, &QProgressDialog::reset, Qt::QueuedConnection);
  QObject::connect(dialog, &QProgressDialog::canceled, dialog, requestCancel);
  dialog->installEventFilter(new CancelInterceptor(dialog, requestCancel));
  QObject::connect(
      runner, &BackgroundRunnable::text_changed, dialog,
      [dlg, cancelFlag](const QString& text) {
        // Once cancelling, the label keeps saying so.
        if (dlg && !cancelFlag->load(std::memory_order_relaxed))
          dlg->setLabelText(text);
      },
      Qt::QueuedConnection);
  QObject::connect(runner, &BackgroundRunnable::progress, dialog, &QProgressDialog::setValue, Qt::QueuedConnection);
  // The failure box is parented to the parent when it still exists, or has no parent otherwise; it
  // deletes itself on close.
  QObject::connect(
      runner, &BackgroundRunnable::failed, &loop,
      [parentGuard, hadParent](const QString& message) {
        if (hadParent && !parentGuard)
          return;
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(FAILED_TITLE),
                                    QStringLiteral("The background job failed: %1").arg(message), QMessageBox::Ok,
                                    parentGuard.data());
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
      },
      Qt::QueuedConnection);
  QObject::connect(
      runner, &BackgroundRunnable::finished_with_result, &loop,
      [job, parentGuard, hadParent, &loop](bool wasCanceled) {
        qDebug() << "BackgroundProgressDialog::finished_with_result: " << QThread::currentThread();
        // Nothing is called on behalf of a window that is gone.
        if (!hadParent || parentGuard) {
          // Exceptions from onFinished are caught here, so loop.quit still runs and start()
          // returns.
          try {
            job->onFinished(wasCanceled);
          } catch (const std::exception& e) {
            qWarning() << "BackgroundProgressDialog: onFinished failed:" << e.what();
          } catch (...) {
            qWarning() << "BackgroundProgressDialog: onFinished failed with an unknown exception";
          }
        }
        loop.quit();
      },
      Qt::QueuedConnection);

  // From here on the pool owns the runner; the queued signals reach the GUI thread only while the
  // loop below runs.
  QThreadPool::globalInstance()->start(runner, 0);
  dialog->show();
  loop.exec();

  // dlg is null if the dialog went with its parent; otherwise deletion waits for the event loop.
  if (dlg) {
    dlg->hide();
    dlg->deleteLater();
  }
}
