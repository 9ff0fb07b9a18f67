// The folder job queue on a temporary root: take-up, sub-jobs, recovery, retries, failures,
// and record ids that try to leave the root.
#include "app/JobScheduler.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

#include "JobTestUtil.h"
#include "common/FullDisk.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace jobtest;

namespace {

// A scheduler with two extra job types: "boom" throws, "hold" reports that it runs and then
// takes a moment, so a test can stop the scheduler while it runs.
class TestScheduler : public JobScheduler {
 public:
  explicit TestScheduler(const QString& root) : JobScheduler(root) { setBodyDurations(0, 0); }
  ~TestScheduler() override { stop(); }
  QSemaphore holdStarted;

 protected:
  void runJobBody(const Job& job) override {
    if (job.type() == "boom") throw std::runtime_error("body failed");
    if (job.type() == "hold") {
      holdStarted.release();
      QThread::msleep(400);
      return;
    }
    JobScheduler::runJobBody(job);
  }
};

class JobSchedulerTest : public ::testing::Test {
 protected:
  QString root() const { return dir_.path() + "/root"; }
  // Waits until the spy holds n emissions.
  static bool waitFor(QSignalSpy& spy, int n) {
    while (spy.count() < n)
      if (!spy.wait(10000)) return false;
    return true;
  }
  QTemporaryDir dir_;
};

}  // namespace

TEST(JobRecord, ReadsRecordsAndIssuesLowercaseUuids) {
  const Job fresh;
  EXPECT_TRUE(JobScheduler::isValidJobId(fresh.id())) << fresh.id().toStdString();
  EXPECT_NE(Job().id(), fresh.id());

  const Job odd(QJsonObject{{"id", 5}, {"type", "t"}, {"data", "x"}, {"parent_id", "p"}});
  EXPECT_TRUE(JobScheduler::isValidJobId(odd.id()));  // a non-string id counts as missing
  EXPECT_TRUE(odd.data().isEmpty());
  EXPECT_EQ(odd.retryCount(), 0);

  const Job j(record("0a1b2c3d-0000-4000-8000-00000000000f", "render_image", 2, "p"));
  const QJsonObject out = j.toJson();
  EXPECT_EQ(out.value("retry_count").toInt(), 2);
  EXPECT_EQ(out.value("parent_id").toString(), "p");
  EXPECT_TRUE(QDateTime::fromString(out.value("created_at").toString(), "yyyy-MM-ddTHH:mm:ssZ").isValid());

  for (const char* bad : {"../../x", "0A1B2C3D-0000-4000-8000-00000000000F", "{0a1b2c3d-0000-4000-8000-00000000000f}",
                          "0a1b2c3d-0000-4000-8000-00000000000f/..", ""})
    EXPECT_FALSE(JobScheduler::isValidJobId(bad)) << bad;
}

TEST_F(JobSchedulerTest, RenderJobFilesChildAndEachJobFinishesOnceInDone) {
  TestScheduler s(root());
  for (const char* f : {"incoming", "processing", "done", "failed"}) EXPECT_TRUE(QDir(root() + "/" + f).exists());

  QSignalSpy started(&s, &JobScheduler::jobStarted);
  QSignalSpy finished(&s, &JobScheduler::jobFinished);
  QSignalSpy created(&s, &JobScheduler::subJobCreated);
  // When a job is reported finished its record must already be in "done".
  QStringList filedAtFinish;
  QObject::connect(&s, &JobScheduler::jobFinished, [&](const QString& id, bool) {
    if (inFolder(root(), "done", id)) filedAtFinish << id;
  });

  Job parent(QJsonObject{{"type", "render_image"}, {"data", QJsonObject{{"output", "a.png"}}}});
  ASSERT_TRUE(s.submitJob(parent));
  s.start();  // not needed for take-up, but the periodic scan runs too
  ASSERT_TRUE(waitFor(finished, 2));
  ASSERT_EQ(created.count(), 1);
  EXPECT_EQ(created[0][0].toString(), parent.id());
  const QString childId = created[0][1].toString();

  EXPECT_EQ(started.count(), 2);
  EXPECT_EQ(started[0][0].toString(), parent.id());
  EXPECT_EQ(started[1][0].toString(), childId);
  ASSERT_EQ(finished.count(), 2);  // once per job
  EXPECT_EQ(finished[0][0].toString(), parent.id());
  EXPECT_TRUE(finished[0][1].toBool());
  EXPECT_EQ(finished[1][0].toString(), childId);
  EXPECT_EQ(filedAtFinish, (QStringList{parent.id(), childId}));

  const QJsonObject child = readRecord(root(), "done", childId);
  EXPECT_EQ(child.value("type").toString(), "compress_image");
  EXPECT_EQ(child.value("parent_id").toString(), parent.id());
  EXPECT_EQ(child.value("data").toObject(), (QJsonObject{{"input", "a.png"}, {"output", "compressed_a.png"}}));
  EXPECT_TRUE(QDir(root() + "/incoming").entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QDir(root() + "/processing").entryList(QDir::Files).isEmpty());
}

TEST_F(JobSchedulerTest, RecordPutIntoIncomingBeforeStartIsTakenUpOneAtATime) {
  TestScheduler s(root());
  QSignalSpy started(&s, &JobScheduler::jobStarted);
  QSignalSpy finished(&s, &JobScheduler::jobFinished);
  const QString a = newId(), b = newId();
  writeRecord(root(), "incoming", record(a, "hold"));
  ASSERT_TRUE(waitFor(started, 1));  // the folder watcher is live without start()
  ASSERT_TRUE(s.holdStarted.tryAcquire(1, 10000));
  writeRecord(root(), "incoming", record(b, "other"));
  s.triggerProcessing();
  EXPECT_EQ(started.count(), 1);  // one run at a time
  ASSERT_TRUE(waitFor(finished, 2));
  EXPECT_EQ(started.count(), 2);
  EXPECT_EQ(started[1][0].toString(), b);
  EXPECT_TRUE(inFolder(root(), "done", a));
  EXPECT_TRUE(inFolder(root(), "done", b));
  EXPECT_FALSE(s.isRunning());
}

TEST_F(JobSchedulerTest, RecoveryRetriesUpToTheLimitAndStartsAllAtOnce) {
  const QString two = newId(), three = newId(), fresh = newId();
  writeRecord(root(), "processing", record(two, "other", 2));
  writeRecord(root(), "processing", record(three, "other", 3));
  writeRecord(root(), "processing", record(fresh, "hold"));
  TestScheduler s(root());
  QSignalSpy started(&s, &JobScheduler::jobStarted);
  QSignalSpy finished(&s, &JobScheduler::jobFinished);
  s.start();
  // Both recoverable records start at once, beyond the limit of one run.
  EXPECT_EQ(started.count(), 2);
  EXPECT_FALSE(started.contains(QVariantList{three}));
  ASSERT_GE(finished.count(), 1);
  EXPECT_EQ(finished[0], (QVariantList{three, false}));
  EXPECT_TRUE(inFolder(root(), "failed", three));
  EXPECT_EQ(readRecord(root(), "failed", three).value("retry_count").toInt(), 3);

  ASSERT_TRUE(waitFor(finished, 3));
  EXPECT_EQ(readRecord(root(), "done", two).value("retry_count").toInt(), 3);
  EXPECT_EQ(readRecord(root(), "done", fresh).value("retry_count").toInt(), 1);
}

TEST_F(JobSchedulerTest, StopFilesRunningJobAsCancelledAndStartRecoversIt) {
  const QString held = newId(), worn = newId();
  writeRecord(root(), "processing", record(held, "hold", 0));
  {
    TestScheduler s(root());
    QSignalSpy finished(&s, &JobScheduler::jobFinished);
    s.start();
    ASSERT_TRUE(s.holdStarted.tryAcquire(1, 10000));
    s.stop();  // waits for the running body
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0], (QVariantList{held, false}));
    EXPECT_TRUE(inFolder(root(), "processing", held));
    EXPECT_EQ(readRecord(root(), "processing", held).value("retry_count").toInt(), 2);

    // A later start on the same scheduler takes it up again.
    QSignalSpy started(&s, &JobScheduler::jobStarted);
    s.start();
    EXPECT_EQ(started.count(), 1);
    ASSERT_TRUE(waitFor(finished, 2));
    EXPECT_TRUE(inFolder(root(), "done", held));
    EXPECT_EQ(readRecord(root(), "done", held).value("retry_count").toInt(), 3);
  }
  // A cancelled run whose count goes above the limit ends in "failed".
  writeRecord(root(), "processing", record(worn, "hold", 2));
  TestScheduler s(root());
  QSignalSpy finished(&s, &JobScheduler::jobFinished);
  s.start();
  ASSERT_TRUE(s.holdStarted.tryAcquire(1, 10000));
  s.stop();
  ASSERT_EQ(finished.count(), 1);
  EXPECT_EQ(finished[0], (QVariantList{worn, false}));
  EXPECT_EQ(readRecord(root(), "failed", worn).value("retry_count").toInt(), 4);
}

TEST_F(JobSchedulerTest, ThrowingBodyFailsOnlyItsJob) {
  TestScheduler s(root());
  QSignalSpy finished(&s, &JobScheduler::jobFinished);
  const QString boom = newId(), ok = newId();
  writeRecord(root(), "incoming", record(boom, "boom"));
  s.start();
  ASSERT_TRUE(waitFor(finished, 1));
  EXPECT_EQ(finished[0], (QVariantList{boom, false}));
  EXPECT_TRUE(inFolder(root(), "failed", boom));
  writeRecord(root(), "incoming", record(ok, "other"));
  s.triggerProcessing();
  ASSERT_TRUE(waitFor(finished, 2));
  EXPECT_EQ(finished[1], (QVariantList{ok, true}));
  EXPECT_TRUE(s.isRunning());
}

TEST_F(JobSchedulerTest, CraftedIdsTouchNothingOutsideTheRoot) {
  // "root/processing/../../x.json" is dir/x.json: it must be neither read, replaced nor moved.
  const QString outside = dir_.path() + "/x.json";
  const QByteArray outsideBytes = QJsonDocument(record("../../x", "other")).toJson();
  writeFile(outside, outsideBytes);

  TestScheduler s(root());
  const QString named = newId();
  writeRecord(root(), "incoming", record("../../x", "other"), named);         // id differs from name
  writeRecord(root(), "incoming", record("notes", "other"), "notes");          // name is no job id
  writeRecord(root(), "processing", record("../../x", "other", 0), newId());   // recovery path
  QSignalSpy started(&s, &JobScheduler::jobStarted);
  s.start();
  EXPECT_EQ(started.count(), 0);
  EXPECT_TRUE(inFolder(root(), "failed", named));
  EXPECT_TRUE(inFolder(root(), "failed", "notes"));
  EXPECT_EQ(QDir(root() + "/failed").entryList(QDir::Files).size(), 3);
  EXPECT_EQ(readRecord(root(), "failed", named), record("../../x", "other"));  // moved untouched

  Job crafted;
  crafted.setId("../../x");
  EXPECT_FALSE(s.submitJob(crafted));
  EXPECT_FALSE(s.saveJob(crafted, "done"));
  EXPECT_FALSE(s.moveJobFile("../../x", "incoming", "done"));
  EXPECT_FALSE(s.saveJob(Job(), "../.."));
  EXPECT_TRUE(JobScheduler::loadStatic(root(), "incoming", "../../x").id().isEmpty());
  EXPECT_TRUE(s.loadJob("../..", "x").id().isEmpty());

  QFile f(outside);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), outsideBytes);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"x.json"});
}

// Links named like job records, in "incoming" and in "processing", whether their target exists
// or not: moved to "failed" as links, never read or run, their targets untouched.
TEST_F(JobSchedulerTest, SymbolicLinksAreMovedToFailedUntouched) {
  const QString target = dir_.path() + "/elsewhere.json";
  const QString linkedId = newId(), danglingId = newId(), recoveredId = newId();
  const QByteArray targetBytes = QJsonDocument(record(linkedId, "other")).toJson();
  writeFile(target, targetBytes);
  TestScheduler s(root());
  ASSERT_TRUE(QFile::link(target, root() + "/incoming/" + linkedId + ".json"));
  ASSERT_TRUE(QFile::link(dir_.path() + "/gone.json", root() + "/incoming/" + danglingId + ".json"));
  ASSERT_TRUE(QFile::link(target, root() + "/processing/" + recoveredId + ".json"));
  QSignalSpy started(&s, &JobScheduler::jobStarted);
  s.start();
  EXPECT_EQ(started.count(), 0);
  for (const QString& id : {linkedId, danglingId, recoveredId}) {
    const QFileInfo moved(root() + "/failed/" + id + ".json");
    EXPECT_TRUE(moved.isSymLink()) << id.toStdString();
    EXPECT_FALSE(QFileInfo(root() + "/incoming/" + id + ".json").isSymLink());
    EXPECT_FALSE(QFileInfo(root() + "/processing/" + id + ".json").isSymLink());
  }
  EXPECT_EQ(QFileInfo(root() + "/failed/" + linkedId + ".json").symLinkTarget(), target);
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), targetBytes);
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"elsewhere.json"});
}

// A move replaces the record in the target folder in one step: a move that fails leaves it.
TEST_F(JobSchedulerTest, MoveReplacesTheTargetAndAFailedMoveKeepsIt) {
  TestScheduler s(root());
  const QString id = newId();
  writeRecord(root(), "done", record(id, "old"));
  writeRecord(root(), "processing", record(id, "new"));
  EXPECT_TRUE(s.moveJobFile(id, "processing", "done"));
  EXPECT_EQ(readRecord(root(), "done", id), record(id, "new"));
  EXPECT_FALSE(inFolder(root(), "processing", id));
  EXPECT_FALSE(s.moveJobFile(id, "processing", "done"));  // nothing left to move
  EXPECT_EQ(readRecord(root(), "done", id), record(id, "new"));
}

// A full disk while a record is rewritten: reported, and the record that was there stays.
TEST_F(JobSchedulerTest, SaveOntoAFullDiskKeepsTheOldRecord) {
  TestScheduler s(root());
  Job job(record(newId(), "other", 1));
  ASSERT_TRUE(s.saveJob(job, "processing"));
  const QJsonObject before = readRecord(root(), "processing", job.id());
  QJsonObject grown = job.toJson();
  grown.insert("data", QJsonObject{{"output", QString(300, 'o')}});
  const Job bigger(grown);
  for (rlim_t left : {rlim_t(0), rlim_t(100), rlim_t(200)}) {
    testenv::FullDisk full(left);
    EXPECT_FALSE(s.saveJob(bigger, "processing")) << left;
  }
  EXPECT_EQ(readRecord(root(), "processing", job.id()), before);
  EXPECT_EQ(QDir(root() + "/processing").entryList(QDir::Files).size(), 1);
}

TEST_F(JobSchedulerTest, UnreadableRecordStaysInIncoming) {
  TestScheduler s(root());
  const QString id = newId();
  writeFile(root() + "/incoming/" + id + ".json", "{ not json");
  QSignalSpy started(&s, &JobScheduler::jobStarted);
  s.triggerProcessing();
  EXPECT_EQ(started.count(), 0);
  EXPECT_TRUE(inFolder(root(), "incoming", id));
  EXPECT_TRUE(s.loadJob("incoming", id).id().isEmpty());
}
