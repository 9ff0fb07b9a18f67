// Background jobs behind the progress dialog: normal end, progress and text, cancelling
// (the dialog waits for the job to stop), a throwing job, and a parent that goes away.
#include "app/BackgroundProgressDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// A one-shot latch the GUI thread opens for a job waiting on a pool thread.
class Gate {
 public:
  // The flag is set under the mutex, so a waiter cannot check it, miss the notify and then sleep;
  // once opened, the gate stays open.
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // False when nobody opened it in time (the test then fails rather than hangs).
  bool wait() {
    std::unique_lock<std::mutex> lock(m_);
    // The predicate form returns true at once if open() already ran, so an open before the wait is
    // not lost; after 20 seconds it returns false.
    return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Runs `action` on the GUI thread once `ready` holds; polled from the event loop that
// BackgroundProgressDialog::start runs.
void whenReady(std::function<bool()> ready, std::function<void()> action) {
  // The timer has no parent and the lambdas are captured by value, so polling outlives this call;
  // the timer deletes itself with deleteLater after running action once.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, ready, action] {
    if (!ready())
      return;
    // Stopping before action matters because an action that spins the event loop (processEvents)
    // would otherwise let the timer fire again and run action a second time.
    timer->stop();
    timer->deleteLater();
    action();
  });
  timer->start();
}

QProgressDialog* findDialog(QWidget* parent) {
  const auto list = parent->findChildren<QProgressDialog*>();
  // Returns the most recently created progress dialog under parent, or nullptr when there is none.
  return list.isEmpty() ? nullptr : list.last();
}

// Records how the dialog drives a job: runReturned is atomic because run writes it on a worker
// thread while the GUI thread reads it; the other fields are written in onFinished and checked
// after start returns.
struct RecordingJob : BackgroundJob {
  std::function<void(BackgroundProgress&)> body;
  std::function<void()> atFinish;
  std::atomic<bool> runReturned{false};
  int finishedCalls = 0;
  bool lastCancelled = false;
  bool finishedOnGuiThread = false;
  bool runHadReturnedAtFinish = false;

  void run(BackgroundProgress& p) override {
    if (body)
      body(p);
    runReturned = true;
  }
  void onFinished(bool was_canceled) override {
    ++finishedCalls;
    lastCancelled = was_canceled;
    finishedOnGuiThread = QThread::currentThread() == qApp->thread();
    runHadReturnedAtFinish = runReturned;
    if (atFinish)
      atFinish();
  }
};

TEST(BackgroundProgressDialogTest, JobFinishingAtOnceGetsOnFinishedFalseOnceBehindBusyDialog) {
  QWidget parent;
  RecordingJob job;
  int minimum = -1, maximum = -1;
  QString title;
  // Reads the dialog from inside onFinished, while it still exists, to check its busy range 0..0
  // and its title.
  job.atFinish = [&] {
    if (QProgressDialog* d = findDialog(&parent)) {
      minimum = d->minimum();
      maximum = d->maximum();
      title = d->windowTitle();
    }
  };
  BackgroundProgressDialog::start(&parent, &job);
  EXPECT_EQ(job.finishedCalls, 1);
  EXPECT_FALSE(job.lastCancelled);
  EXPECT_TRUE(job.finishedOnGuiThread);
  EXPECT_TRUE(job.runHadReturnedAtFinish);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 0);  // busy indicator
  EXPECT_EQ(title, QString("Process in Background..."));
  // Runs the event loop once and flushes deferred deletes, so a dialog released with deleteLater
  // is gone before the check.
  QTest::qWait(0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(findDialog(&parent), nullptr);  // the dialog was deleted
}

TEST(BackgroundProgressDialogTest, ReportedProgressAndTextAppearInTheDialog) {
  QWidget parent;
  RecordingJob job;
  Gate reported;
  job.body = [&](BackgroundProgress& p) {
    // Non-ASCII UTF-8 bytes, checked below against QString::fromUtf8 of the same bytes.
    p.backgroundProgressSetText("Training map \xc3\xa4");  // UTF-8
    p.backgroundProgressSetProgress(42);
    // The job blocks until the GUI side has read the dialog, so the dialog cannot close before the
    // value and label are seen.
    reported.wait();
  };
  int seenValue = -1;
  QString seenLabel;
  whenReady(
      [&] {
        QProgressDialog* d = findDialog(&parent);
        return d && d->value() == 42 && d->labelText().startsWith("Training");
      },
      [&] {
        QProgressDialog* d = findDialog(&parent);
        seenValue = d->value();
        seenLabel = d->labelText();
        reported.open();
      });
  // The range 0..100 lets value 42 show; the default start in the first test gives a busy range
  // 0..0.
  BackgroundProgressDialog::start(&parent, &job, 0, 100);
  EXPECT_EQ(seenValue, 42);
  EXPECT_EQ(seenLabel, QString::fromUtf8("Training map \xc3\xa4"));
  EXPECT_EQ(job.finishedCalls, 1);
  EXPECT_FALSE(job.lastCancelled);
}

enum class CancelBy { Button, Close, Escape };

class BackgroundCancelTest : public ::testing::TestWithParam<CancelBy> {};

TEST_P(BackgroundCancelTest, StartReturnsOnlyAfterTheJobStoppedThenOnFinishedTrue) {
  QWidget parent;
  RecordingJob job;
  Gate started, mayPoll;
  // Stays 0 only if the cancel flag was already set when the first poll ran after mayPoll opened.
  std::atomic<int> pollsAfterGate{0};
  job.body = [&](BackgroundProgress& p) {
    started.open();
    mayPoll.wait();
    try {
      while (true) {  // a computation that unwinds on the cancel request
        if (p.backgroundProgressCancelled())
          throw BackgroundAbortedException();
        ++pollsAfterGate;
        QThread::yieldCurrentThread();
      }
    } catch (const BackgroundAbortedException&) {
    }
  };

  bool visibleWhileCancelling = false;
  bool buttonDisabled = false;
  QString labelWhileCancelling;
  int finishedBeforeStop = -1;
  bool runReturnedBeforeGate = true;
  std::atomic<bool> jobStarted{false};
  // Turns the blocking Gate wait into an atomic flag that the GUI timer can poll without stalling
  // the event loop.
  std::thread waiter([&] {
    started.wait();
    jobStarted = true;
  });
  whenReady(
      [&] {
        QProgressDialog* d = findDialog(&parent);
        return jobStarted.load() && d && d->isVisible();
      },
      [&] {
        QProgressDialog* d = findDialog(&parent);
        switch (GetParam()) {
          case CancelBy::Button: {
            auto buttons = d->findChildren<QPushButton*>();
            ASSERT_FALSE(buttons.isEmpty());
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
            break;
          }
          case CancelBy::Close: d->close(); break;
          case CancelBy::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
        }
        // Lets the cancel request (click, close or Escape) be handled before the dialog's state is
        // read.
        QCoreApplication::processEvents();
        visibleWhileCancelling = d->isVisible();
        labelWhileCancelling = d->labelText();
        buttonDisabled = true;
        for (QPushButton* b : d->findChildren<QPushButton*>())
          buttonDisabled = buttonDisabled && !b->isEnabled();
        // The job is still held on mayPoll here, so onFinished must not have run and run must not
        // have returned while the dialog shows the cancelling text.
        finishedBeforeStop = job.finishedCalls;
        runReturnedBeforeGate = job.runReturned;
        // Releases the job; its first poll sees the cancel flag and it unwinds through
        // BackgroundAbortedException.
        mayPoll.open();
      });
  BackgroundProgressDialog::start(&parent, &job, 0, 100);
  // started was opened by the job, so the waiter thread has finished or is about to.
  waiter.join();

  EXPECT_TRUE(visibleWhileCancelling);
  EXPECT_EQ(labelWhileCancelling, QString(BackgroundProgressDialog::CANCELLING_TEXT));
  EXPECT_TRUE(buttonDisabled);
  EXPECT_EQ(finishedBeforeStop, 0);
  EXPECT_FALSE(runReturnedBeforeGate);
  // start returned: the job had stopped and onFinished(true) had run.
  EXPECT_TRUE(job.runReturned);
  EXPECT_EQ(job.finishedCalls, 1);
  EXPECT_TRUE(job.lastCancelled);
  EXPECT_TRUE(job.runHadReturnedAtFinish);
  EXPECT_EQ(pollsAfterGate.load(), 0);  // the first poll after the gate saw the flag
}

INSTANTIATE_TEST_SUITE_P(Ways, BackgroundCancelTest,
                         ::testing::Values(CancelBy::Button, CancelBy::Close, CancelBy::Escape));

TEST(BackgroundProgressDialogTest, ThrowingJobIsReportedNotFatal) {
  QWidget parent;
  RecordingJob job;
  // The message contains markup, so the box text checks below show that it is displayed as plain
  // text.
  job.body = [](BackgroundProgress&) { throw std::runtime_error("disk <b>full</b>"); };
  BackgroundProgressDialog::start(&parent, &job, 0, 100);
  EXPECT_EQ(job.finishedCalls, 1);
  EXPECT_TRUE(job.lastCancelled);  // no usable result
  // Lets the failure message box be created before it is searched for.
  QTest::qWait(0);
  const auto boxes = parent.findChildren<QMessageBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.first()->windowTitle(), QString(BackgroundProgressDialog::FAILED_TITLE));
  EXPECT_TRUE(boxes.first()->text().contains("disk <b>full</b>"));
  EXPECT_EQ(boxes.first()->textFormat(), Qt::PlainText);
  boxes.first()->close();
}

TEST(BackgroundProgressDialogTest, ParentDestroyedBeforeTheJobEndsSkipsOnFinished) {
  // On the heap so it can be deleted while the job runs; the QPointer guard confirms the deletion.
  auto* parent = new QWidget;
  RecordingJob job;
  Gate started, mayEnd;
  job.body = [&](BackgroundProgress&) {
    started.open();
    mayEnd.wait();
  };
  std::atomic<bool> jobStarted{false};
  std::thread waiter([&] {
    started.wait();
    jobStarted = true;
  });
  QPointer<QWidget> guard(parent);
  whenReady([&] { return jobStarted.load(); },
            [&] {
              // Deletes the parent while the job is blocked, then releases the job; onFinished is
              // then expected not to run at all.
              delete parent;
              mayEnd.open();
            });
  BackgroundProgressDialog::start(parent, &job, 0, 100);
  waiter.join();
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(job.runReturned);
  EXPECT_EQ(job.finishedCalls, 0);
}

}  // namespace
