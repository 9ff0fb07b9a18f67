// The threaded progress loader: a request on a pool thread behind the modal "Loading"
// dialog, cancel, label texts and the queued hand-back.
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include "loading/ILoaderProgress.h"
#include "loading/StudyInterfaces.h"
#include "loading/abstract_progress_loader.h"

namespace {

// Loaders only hold the window by reference; these tests never hand a study over.
struct NoWindow : OpenGUIStudyInterface {
  void onOpenGui(std::unique_ptr<mbstudy>, std::unique_ptr<ReferenceData>, const LoadProjectContext&) override {}
  void onOpenGui(std::unique_ptr<PendrovaCloudStudy>, std::unique_ptr<ReferenceData>) override {}
  void guiStudyCheckChanged(GuiStudy*) override {}
  void guiGroupingCheckChanged(GuiGrouping*) override {}
  void guiSensorCheckChanged(GuiSensor*) override {}
};
// This single global instance outlives every loader created in these tests.
NoWindow g_noWindow;

// Shared through a shared_ptr so it stays readable after the loader deletes itself.
// workerSawCancel is written on the pool thread, hence atomic.
struct Record {
  int requestsMade = 0;
  int finishedCalls = 0;
  bool wasCanceled = false;
  int value = -1;
  bool gotNull = false;
  std::atomic<int> resultsDeleted{0};
  std::atomic<bool> workerSawCancel{false};
};

struct IntResult : progress_loader_result {
  IntResult(int v, Record& r) : value(v), record(r) {}
  // Counts deletions so each test can prove the result is freed exactly once.
  ~IntResult() override { ++record.resultsDeleted; }
  int value;
  Record& record;
};

struct FnRequest : progress_loader_request {
  std::function<progress_loader_result*(ILoaderProgress&)> fn;
  // Runs on the pool thread and simply calls the lambda the test supplies.
  progress_loader_result* get_result(ILoaderProgress& p) override { return fn(p); }
};

class TestLoader : public abstract_progress_loader {
 public:
  TestLoader(std::shared_ptr<Record> record, std::function<progress_loader_result*(ILoaderProgress&)> fn,
             QWidget* widget)
      : abstract_progress_loader("Test", g_noWindow, widget, nullptr),
        record_(std::move(record)) {
    request_.fn = std::move(fn);
  }

 protected:
  // Returns the member request_, so the request lives as long as the loader. The counter shows
  // whether a request was made at all.
  progress_loader_request* start_loading_intern(const std::vector<LoaderFile>&) override {
    ++record_->requestsMade;
    return &request_;
  }
  // Called once per loading on hand-back. It records the cancel flag, whether the result was null,
  // and its value, then deletes the result, which bumps resultsDeleted.
  void finished_loading_intern(progress_loader_result* result, bool was_canceled) override {
    ++record_->finishedCalls;
    record_->wasCanceled = was_canceled;
    record_->gotNull = result == nullptr;
    if (auto* r = dynamic_cast<IntResult*>(result)) record_->value = r->value;
    delete result;
  }

 private:
  std::shared_ptr<Record> record_;
  FnRequest request_;
};

// The path is never opened, since TestLoader ignores its file list.
const std::vector<LoaderFile> kOneFile{{LoaderFileType::MbStudy, "/nowhere/study.csv"}};

}  // namespace

TEST(ProgressLoader, EmptyFileListOpensNothingAndReleasesTheLoader) {
  auto record = std::make_shared<Record>();
  QWidget parent;
  auto* loader = new TestLoader(record, [](ILoaderProgress&) { return nullptr; }, &parent);
  QSignalSpy destroyed(loader, &QObject::destroyed);
  // With no files, no dialog is created, no request is made, and the loader deletes itself.
  loader->start_loading({});
  EXPECT_EQ(parent.findChild<QProgressDialog*>(), nullptr);
  ASSERT_TRUE(destroyed.wait(5000));
  EXPECT_EQ(record->requestsMade, 0);
  EXPECT_EQ(record->finishedCalls, 0);
}

TEST(ProgressLoader, WorkerTextReachesLabelAndResultArrivesOnceAfterDialogCloses) {
  auto record = std::make_shared<Record>();
  QSemaphore gate;
  QWidget parent;
  auto* loader = new TestLoader(
      record,
      [&](ILoaderProgress& p) -> progress_loader_result* {
        p.loaderProgressSetProgress(57);
        p.loaderProgressSetText("reading gps.csv \xC3\xBC");  // UTF-8
        // The worker blocks until the poll has inspected the dialog, so the checks run while the
        // request is still running. The 20 s timeout returns null instead of hanging.
        if (!gate.tryAcquire(1, 20000)) return nullptr;
        return new IntResult(42, *record);
      },
      &parent);
  QSignalSpy destroyed(loader, &QObject::destroyed);

  bool labelSeen = false;
  QString windowTitle;
  int shownValue = -2;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = parent.findChild<QProgressDialog*>();
    if (!dialog || labelSeen) return;
    if (dialog->labelText() == QString::fromUtf8("reading gps.csv \xC3\xBC")) {
      labelSeen = true;
      windowTitle = dialog->windowTitle();
      shownValue = dialog->value();
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_TRUE(dialog->isModal());
      EXPECT_EQ(dialog->minimum(), 0);
      // A range of 0..0 makes the dialog a busy indicator, which is why the 57 set by the worker
      // is not shown.
      EXPECT_EQ(dialog->maximum(), 0);
      EXPECT_EQ(record->finishedCalls, 0);
      gate.release();
    }
  });
  poll.start(5);
  // Returns only once the modal dialog has closed, so polling can stop right after.
  loader->start_loading(kOneFile);
  poll.stop();

  EXPECT_TRUE(labelSeen);
  EXPECT_EQ(windowTitle, "Loading");
  EXPECT_EQ(shownValue, 0) << "progress values are not shown";
  // The loader may already be gone before the wait starts, so a count of 1 is also accepted.
  ASSERT_TRUE(destroyed.wait(5000) || destroyed.count() == 1);
  EXPECT_EQ(record->requestsMade, 1);
  EXPECT_EQ(record->finishedCalls, 1);
  EXPECT_FALSE(record->wasCanceled);
  EXPECT_EQ(record->value, 42);
  EXPECT_EQ(record->resultsDeleted, 1);
}

TEST(ProgressLoader, CancelClosesDialogAtOnceAndResultArrivesLaterOnceCancelled) {
  auto record = std::make_shared<Record>();
  QSemaphore gate;
  QWidget parent;
  auto* loader = new TestLoader(
      record,
      [&](ILoaderProgress& p) -> progress_loader_result* {
        p.loaderProgressSetText("working");
        // Keeps running after the cancel, as a loader without checkpoints would.
        gate.tryAcquire(1, 20000);
        record->workerSawCancel = p.loaderProgressCancelled();
        return new IntResult(7, *record);
      },
      &parent);
  QSignalSpy destroyed(loader, &QObject::destroyed);

  bool clicked = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = parent.findChild<QProgressDialog*>();
    if (!dialog || clicked || dialog->labelText() != "working") return;
    auto* button = dialog->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    clicked = true;
    QTest::mouseClick(button, Qt::LeftButton);
  });
  poll.start(5);
  loader->start_loading(kOneFile);
  poll.stop();

  // The dialog is gone while the worker is still blocked: nothing handed back yet.
  EXPECT_TRUE(clicked);
  EXPECT_EQ(parent.findChild<QProgressDialog*>(), nullptr);
  // The dialog is already gone but finished_loading_intern has not run: hand-back waits for the
  // worker.
  EXPECT_EQ(record->finishedCalls, 0);
  gate.release();
  // Once released, the worker sees the cancel flag and still returns its result, which is handed
  // back marked as cancelled.
  ASSERT_TRUE(destroyed.wait(5000));
  EXPECT_TRUE(record->workerSawCancel);
  EXPECT_EQ(record->finishedCalls, 1);
  EXPECT_TRUE(record->wasCanceled);
  EXPECT_EQ(record->value, 7);
  EXPECT_EQ(record->resultsDeleted, 1);
}

TEST(ProgressLoader, ExceptionEscapingRequestStillHandsBackOnce) {
  auto record = std::make_shared<Record>();
  QWidget parent;
  auto* loader = new TestLoader(
      record, [](ILoaderProgress&) -> progress_loader_result* { throw std::runtime_error("boom"); }, &parent);
  QSignalSpy destroyed(loader, &QObject::destroyed);
  loader->start_loading(kOneFile);
  ASSERT_TRUE(destroyed.wait(5000) || destroyed.count() == 1);
  EXPECT_EQ(record->finishedCalls, 1);
  EXPECT_TRUE(record->gotNull);
  EXPECT_FALSE(record->wasCanceled);
}

TEST(ProgressLoader, DefaultProgressIsNeverCancelled) {
  LoaderProgressDefaultImpl progress;
  progress.loaderProgressSetText("x");
  progress.loaderProgressSetProgress(3);
  EXPECT_FALSE(progress.loaderProgressCancelled());
}
