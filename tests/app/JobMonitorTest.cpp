// The job table over a temporary "./jobs" and the monitor driving a real scheduler.
#include "app/JobMonitor.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "JobTestUtil.h"
#include "app/JobScheduler.h"
#include "app/JobTable.h"

// Lets gtest print QString values as quoted text in failure messages.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace jobtest;

namespace {

// Reads a cell's display value as a string.
QString cell(const JobModel& m, int row, int column) { return m.data(m.index(row, column)).toString(); }

// Runs the test inside a temporary working folder, so "./jobs" is never the real one.
class JobTableTest : public ::testing::Test {
 protected:
  // Switching into the temporary folder makes the relative "jobs" root resolve there; TearDown
  // restores the previous folder so later tests are unaffected.
  void SetUp() override {
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  }
  void TearDown() override { QDir::setCurrent(previous_); }
  QString jobs() const { return dir_.path() + "/jobs"; }
  QTemporaryDir dir_;
  QString previous_;
};

}  // namespace

TEST_F(JobTableTest, MissingFolderGivesEmptyTableAndCreatesNothing) {
  JobModel model;
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 5);
  // Building the model over a missing folder must not create it.
  EXPECT_FALSE(QDir("jobs").exists());
  JobMonitor monitor(nullptr);
  // With no scheduler the counters still show running / total as 0 / 0.
  EXPECT_EQ(monitor.findChild<QLabel*>("counters")->text(), "Running: 0 / 0");
}

TEST_F(JobTableTest, ReadsTheFoldersOfDotJobs) {
  const QString a = "aaaaaaaa-0000-4000-8000-000000000000";
  const QString b = "bbbbbbbb-0000-4000-8000-000000000000";
  const QString c = "cccccccc-0000-4000-8000-000000000000";
  writeRecord(jobs(), "incoming", record(a, "render_image"));
  // The same id is filed in two folders; it gives one row, with the status and retries of the
  // "failed" copy.
  writeRecord(jobs(), "failed", record(a, "render_image", 3));  // the later folder wins
  writeRecord(jobs(), "done", record(b, "compress_image", 1, a));
  // A record with broken JSON still gives a row, keyed by its file name; readme.txt does not, so
  // three rows are expected, in the order a, b, c.
  writeFile(jobs() + "/processing/" + c + ".json", "broken");
  writeFile(jobs() + "/done/readme.txt", "not a record");

  JobModel model;  // default root "./jobs" under the working folder
  ASSERT_EQ(model.rowCount(), 3);
  const QStringList titles = {"ID", "Type", "Status", "Retries", "Parent"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(model.headerData(i, Qt::Horizontal).toString(), titles[i]);
  EXPECT_FALSE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());

  EXPECT_EQ(cell(model, 0, 0), a);
  EXPECT_EQ(cell(model, 0, 2), "failed");
  EXPECT_EQ(model.data(model.index(0, 3)).toInt(), 3);
  // A job without a parent shows "-".
  EXPECT_EQ(cell(model, 0, 4), "-");
  EXPECT_EQ(cell(model, 1, 1), "compress_image");
  EXPECT_EQ(cell(model, 1, 2), "done");
  EXPECT_EQ(cell(model, 1, 4), a);
  EXPECT_EQ(cell(model, 2, 0), c);  // unreadable record: a row with an empty type
  EXPECT_EQ(cell(model, 2, 1), "");
  EXPECT_EQ(cell(model, 2, 2), "processing");
  // Cells return nothing for EditRole, so the table is not editable.
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::EditRole).isValid());
}

TEST_F(JobTableTest, ClearFailedAndSchedulerSlots) {
  const QString a = "aaaaaaaa-0000-4000-8000-000000000000";
  const QString b = "bbbbbbbb-0000-4000-8000-000000000000";
  writeRecord(jobs(), "done", record(b, "x"));
  JobModel model(nullptr, "jobs");
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.clearFailed();
  // No failed rows, so clearFailed emits no reset.
  EXPECT_EQ(reset.count(), 0);  // nothing failed: no reset

  model.jobStarted(b);
  model.jobStarted(a);  // no row: ignored
  EXPECT_EQ(model.runningCount(), 1);
  EXPECT_EQ(cell(model, 0, 2), "processing");
  ASSERT_EQ(changed.count(), 1);
  // Only the Status column (2) of the started row is reported changed.
  EXPECT_EQ(changed[0][0].toModelIndex().column(), 2);
  // The first argument is the parent and the second the child: row 0 holds b, and its Parent
  // column becomes a.
  model.subJobCreated(a, b);
  EXPECT_EQ(cell(model, 0, 4), a);
  model.jobFinished(b, false);
  EXPECT_EQ(model.runningCount(), 0);
  EXPECT_EQ(cell(model, 0, 2), "failed");

  // refresh rereads the folders and picks up the new record for a.
  writeRecord(jobs(), "incoming", record(a, "y"));
  model.refresh();
  ASSERT_EQ(model.rowCount(), 2);
  model.jobFinished(a, false);
  reset.clear();
  model.clearFailed();
  EXPECT_EQ(reset.count(), 1);
  // clearFailed drops failed rows from the table only; the file stays in its folder, so the next
  // refresh brings the row back.
  ASSERT_EQ(model.rowCount(), 1);  // only the failed row went; its record stays
  EXPECT_EQ(cell(model, 0, 0), b);
  EXPECT_TRUE(inFolder(jobs(), "incoming", a));
  model.refresh();
  EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(JobTableTest, MonitorPausesRetriesAndFollowsTheScheduler) {
  const QString failed = "ffffffff-0000-4000-8000-000000000000";
  writeRecord(jobs(), "failed", record(failed, "other", 1));
  JobScheduler scheduler("jobs");
  // Zero body durations let the retried job finish quickly.
  scheduler.setBodyDurations(0, 0);
  JobMonitor monitor(&scheduler);
  auto* counters = monitor.findChild<QLabel*>("counters");
  auto* pause = monitor.findChild<QPushButton*>("pauseButton");
  auto* retry = monitor.findChild<QPushButton*>("retryButton");
  // One failed row and nothing running gives 0 / 1.
  EXPECT_EQ(counters->text(), "Running: 0 / 1");
  EXPECT_EQ(pause->text(), "Pause");

  // Retry moves the failed record into "processing" and the table follows at once.
  QTest::mouseClick(retry, Qt::LeftButton);
  EXPECT_TRUE(inFolder(jobs(), "processing", failed));
  EXPECT_EQ(cell(*monitor.model(), 0, 2), "processing");

  QSignalSpy finished(&scheduler, &JobScheduler::jobFinished);
  QTest::mouseClick(pause, Qt::LeftButton);  // stopped scheduler: starts it, recovering the record
  EXPECT_TRUE(scheduler.isRunning());
  EXPECT_EQ(pause->text(), "Pause");
  EXPECT_EQ(counters->text(), "Running: 1 / 1");
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(cell(*monitor.model(), 0, 2), "done");
  EXPECT_EQ(counters->text(), "Running: 0 / 1");
  // The retry and the run it caused raise retry_count from 1 to 2.
  EXPECT_EQ(readRecord(jobs(), "done", failed).value("retry_count").toInt(), 2);

  // With the scheduler running, the same button pauses it and then reads "Resume".
  QTest::mouseClick(pause, Qt::LeftButton);
  EXPECT_FALSE(scheduler.isRunning());
  EXPECT_EQ(pause->text(), "Resume");
}
