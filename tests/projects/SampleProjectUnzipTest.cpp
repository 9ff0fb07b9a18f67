#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ZipFixture.h"
#include "common/FullDisk.h"
#include "projects/BatchUnzipRunnable.h"
#include "projects/SampleProjectUnzip.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One run with every signal recorded.
struct UnzipRun {
  QStringList infos;
  QList<double> progress;
  QStringList results;  // "complete:<id>", "failed:<id>", "cleanup:<id>:<tmpOnly>"

  void run(SampleProjectUnzip& u) {
    QObject::connect(&u, &SampleProjectUnzip::provideInfoText, [this](const QString& s) { infos << s; });
    QObject::connect(&u, &SampleProjectUnzip::provideProgress, [this](double p) { progress << p; });
    QObject::connect(&u, &SampleProjectUnzip::unzipComplete, [this](const QString& id) { results << "complete:" + id; });
    QObject::connect(&u, &SampleProjectUnzip::unzipFailed, [this](const QString& id) { results << "failed:" + id; });
    QObject::connect(&u, &SampleProjectUnzip::requestCleanup, [this](const QString& id, bool tmp) {
      results << QString("cleanup:%1:%2").arg(id).arg(tmp);
    });
    u.run();
  }
};

// Everything under a folder, as "relative path=content" lines, to see that nothing changed.
QStringList snapshot(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    out << QDir(root).relativeFilePath(p) + "=" + (QFileInfo(p).isFile() ? readAll(p) : QByteArray("<dir>"));
  }
  out.sort();
  return out;
}

class UnzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A sibling folder beside the target and a file in the parent, which no archive may touch.
    QDir(tmp_.path()).mkpath("sibling/inner");
    QFile f(tmp_.path() + "/sibling/keep.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    before_ = outsideTarget();
  }
  void TearDown() override {
    QStringList now = outsideTarget();
    EXPECT_EQ(now, before_) << "something was written outside the target folder";
  }
  // The parent folder and the sibling, minus the target and the archives the test made.
  QStringList outsideTarget() const {
    QStringList all = snapshot(tmp_.path());
    QStringList out;
    for (const QString& e : all)
      if (!e.startsWith("out") && !e.section('=', 0, 0).endsWith(".zip")) out << e;
    return out;
  }
  QStringList before_;
  QTemporaryDir tmp_;
  QString zipPath() const { return tmp_.path() + "/in.zip"; }
  QDir target() const {
    QDir(tmp_.path()).mkpath("out");
    return QDir(tmp_.path() + "/out");
  }
};

TEST_F(UnzipTest, FourEntriesAreWrittenWithTheirPercentagesAndFolders) {
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"top.txt", "T"}, {"d/", ""}, {"a/b/c.txt", "deep"}, {"d/e.bin", QByteArray(100000, 'x')}}));
  SampleProjectUnzip u(target(), zipPath(), "p1", 4096);
  UnzipRun r;
  r.run(u);
  EXPECT_EQ(r.results, QStringList{"complete:p1"});
  EXPECT_EQ(r.progress, (QList<double>{0, 25, 50, 75, 0}));
  EXPECT_EQ(r.infos, (QStringList{"unzip: " + zipPath(), "unzip: done: 0.00%", "unzip: done: 25.00%",
                                  "unzip: done: 50.00%", "unzip: done: 75.00%", "unzip: project ready at: " + zipPath()}));
  EXPECT_EQ(readAll(target().filePath("top.txt")), "T");
  EXPECT_EQ(readAll(target().filePath("a/b/c.txt")), "deep");
  EXPECT_EQ(readAll(target().filePath("d/e.bin")), QByteArray(100000, 'x'));
  EXPECT_TRUE(QFile::exists(zipPath())) << "the archive is its owner's to delete";
}

TEST_F(UnzipTest, MissingEmptyAndUnreadableArchivesFailWithTheirCleanup) {
  struct Case {
    const char* what;
    QByteArray bytes;  // null: no file
    QStringList infos;
  };
  const std::vector<Case> cases = {
      {"missing", QByteArray(), {"unzip: failed to unzip id: p2"}},
      {"zero bytes", QByteArray(""), {"unzip: failed to unzip id: p2"}},
      {"not a zip", QByteArray("this is no archive"), {"unzip: " + zipPath(), "unzip: failed"}},
  };
  for (const auto& c : cases) {
    QFile::remove(zipPath());
    if (!c.bytes.isNull()) {
      QFile f(zipPath());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.bytes);
    }
    SampleProjectUnzip u(target(), zipPath(), "p2", 4096);
    UnzipRun r;
    r.run(u);
    EXPECT_EQ(r.infos, c.infos) << c.what;
    EXPECT_EQ(r.results, (QStringList{"cleanup:p2:1", "failed:p2"})) << c.what;
    EXPECT_TRUE(r.progress.isEmpty()) << c.what;
  }
}

TEST_F(UnzipTest, AnArchiveWithoutEntriesCompletes) {
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"x", "1"}}));
  // libzip writes no file for an archive without entries; take the one entry out by hand.
  int err = 0;
  zip_t* z = zip_open(zipPath().toUtf8().constData(), 0, &err);
  ASSERT_TRUE(z);
  zip_delete(z, 0);
  zip_close(z);
  if (!QFile::exists(zipPath())) {
    // An empty archive is just its end record.
    QFile f(zipPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
  }
  SampleProjectUnzip u(target(), zipPath(), "p3", 4096);
  UnzipRun r;
  r.run(u);
  EXPECT_EQ(r.results, QStringList{"complete:p3"});
  EXPECT_EQ(r.infos.last(), "unzip: project ready at: " + zipPath());
}

TEST_F(UnzipTest, UnsafeEntryNamesStopTheRunBeforeTheyAreWritten) {
  for (const QString bad : {"../x", "/etc/x", "a/../b", "..x"}) {
    ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"first.txt", "1"}, {bad, "evil"}, {"after.txt", "2"}})) << bad.toStdString();
    QDir(tmp_.path() + "/out").removeRecursively();
    SampleProjectUnzip u(target(), zipPath(), "p4", 4096);
    UnzipRun r;
    r.run(u);
    EXPECT_EQ(r.results, (QStringList{"cleanup:p4:0", "failed:p4"})) << bad.toStdString();
    EXPECT_TRUE(r.infos.contains("unzip: this zip contains spurious files. This may be a security issue."));
    EXPECT_EQ(r.infos.last(), "unzip: canceling");
    EXPECT_EQ(r.progress.last(), 0);
    EXPECT_TRUE(QFile::exists(target().filePath("first.txt")));
    EXPECT_FALSE(QFile::exists(target().filePath("after.txt")));
    EXPECT_FALSE(QFile::exists(tmp_.path() + "/x"));
    EXPECT_FALSE(QFile::exists(target().filePath("b")));
  }
  EXPECT_TRUE(SampleProjectUnzip::isSafeFilename("a/b..c/d"));
}

TEST_F(UnzipTest, CleanedPathsMustStayInsideTheTarget) {
  EXPECT_TRUE(SampleProjectUnzip::staysInside(target(), "a/b/c.txt"));
  EXPECT_TRUE(SampleProjectUnzip::staysInside(target(), "a/./b"));
  EXPECT_FALSE(SampleProjectUnzip::staysInside(target(), "a/../../x"));
  EXPECT_FALSE(SampleProjectUnzip::staysInside(target(), "a/../../out-x/y"));
}

// Symbolic links, from libzip's own writer and from Debian's zip with -y, become plain files
// holding the link's target text: no link is ever created.
TEST_F(UnzipTest, SymbolicLinkEntriesBecomeRegularFiles) {
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"link", "/etc/passwd"}, {"plain.txt", "p"}}));
  int err = 0;
  zip_t* z = zip_open(zipPath().toUtf8().constData(), 0, &err);
  ASSERT_TRUE(z);
  ASSERT_EQ(zip_file_set_external_attributes(z, 0, 0, ZIP_OPSYS_UNIX, (0120777u) << 16), 0);
  ASSERT_EQ(zip_close(z), 0);
  {
    SampleProjectUnzip u(target(), zipPath(), "s1", 4096);
    UnzipRun r;
    r.run(u);
    EXPECT_EQ(r.results, QStringList{"complete:s1"});
    const QFileInfo link(target().filePath("link"));
    EXPECT_FALSE(link.isSymLink());
    EXPECT_EQ(readAll(link.filePath()), "/etc/passwd");
  }

  const QString src = tmp_.path() + "/src";
  QDir().mkpath(src);
  ASSERT_TRUE(QFile::link("../sibling/keep.txt", src + "/alias"));
  QFile::remove(zipPath());
  QProcess zipProc;
  zipProc.setWorkingDirectory(src);
  zipProc.start("zip", {"-q", "-y", zipPath(), "alias"});
  ASSERT_TRUE(zipProc.waitForFinished(30000));
  ASSERT_EQ(zipProc.exitCode(), 0) << zipProc.readAllStandardError().toStdString();
  QDir(src).removeRecursively();
  SampleProjectUnzip u(target(), zipPath(), "s2", 4096);
  UnzipRun r;
  r.run(u);
  EXPECT_EQ(r.results, QStringList{"complete:s2"});
  EXPECT_FALSE(QFileInfo(target().filePath("alias")).isSymLink());
  EXPECT_EQ(readAll(target().filePath("alias")), "../sibling/keep.txt");
}

TEST_F(UnzipTest, CancelBeforeTheStartWritesNothingAndOverwriteReplaces) {
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"f.txt", "new"}}));
  {
    SampleProjectUnzip u(target(), zipPath(), "p5", 4096);
    u.cancelUnzip();
    UnzipRun r;
    r.run(u);
    EXPECT_EQ(r.infos, (QStringList{"unzip: " + zipPath(), "unzip: canceling"}));
    EXPECT_EQ(r.results, (QStringList{"cleanup:p5:0", "failed:p5"}));
    EXPECT_FALSE(QFile::exists(target().filePath("f.txt")));
  }
  QFile old(target().filePath("f.txt"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("an older and longer content");
  old.close();
  SampleProjectUnzip u(target(), zipPath(), "p5", 4096);
  UnzipRun r;
  r.run(u);
  EXPECT_EQ(r.results, QStringList{"complete:p5"});
  EXPECT_EQ(readAll(target().filePath("f.txt")), "new");
}

TEST_F(UnzipTest, ACorruptEntryOrAFullDiskFailsTheRun) {
  // A stored entry whose bytes were changed after writing: its checksum no longer matches.
  const QByteArray payload(20000, 'q');
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"data.bin", payload}}, /*store=*/true));
  QFile f(zipPath());
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  const int at = bytes.indexOf(payload.left(64));
  ASSERT_GE(at, 0);
  bytes[at + 10000] = 'Z';
  f.seek(0);
  f.write(bytes);
  f.close();
  {
    SampleProjectUnzip u(target(), zipPath(), "p6", 4096);
    UnzipRun r;
    r.run(u);
    EXPECT_EQ(r.results, (QStringList{"cleanup:p6:1", "failed:p6"}));
  }
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"big.bin", QByteArray(200000, 'b')}}));
  UnzipRun r;
  {
    testenv::FullDisk full(50000);
    SampleProjectUnzip u(target(), zipPath(), "p7", 4096);
    r.run(u);
  }
  EXPECT_EQ(r.results, (QStringList{"cleanup:p7:1", "failed:p7"}));
}

// The batch over three archives a, b and c.
class BatchUnzipTest : public UnzipTest {
 protected:
  QStringList makeArchives(const QStringList& names) {
    QStringList paths;
    for (const QString& n : names) {
      const QString p = tmp_.path() + "/" + n + ".zip";
      EXPECT_TRUE(ziptest::writeZip(p, {{n + ".txt", n.toUtf8()}}));
      paths << p;
    }
    return paths;
  }
  struct Record {
    QStringList states, results;
    QList<int> progress;
  };
  void record(BatchUnzipRunnable& b, Record& r) {
    QObject::connect(&b, &BatchUnzipRunnable::state, [&r](const QString& s) { r.states << s; });
    QObject::connect(&b, &BatchUnzipRunnable::progress, [&r](int p) { r.progress << p; });
    QObject::connect(&b, &BatchUnzipRunnable::unzipComplete, [&r] { r.results << "complete"; });
    QObject::connect(&b, &BatchUnzipRunnable::unzipCanceled, [&r] { r.results << "canceled"; });
    QObject::connect(&b, &BatchUnzipRunnable::unzipFailed, [&r] { r.results << "failed"; });
  }
};

TEST_F(BatchUnzipTest, ArchivesAreUnpackedLastFirstAndDeleted) {
  const QStringList paths = makeArchives({"a", "b", "c"});
  BatchUnzipRunnable b(paths, target());
  Record r;
  record(b, r);
  b.run();
  EXPECT_EQ(r.states, (QStringList{"Inflated 0 archives, 2 left", "Inflated 1 archives, 1 left", "Inflated 2 archives, 0 left"}));
  EXPECT_EQ(r.results, QStringList{"complete"});
  for (const QString& p : paths) EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
  for (const char* n : {"a", "b", "c"}) EXPECT_EQ(readAll(target().filePath(QString(n) + ".txt")), QByteArray(n));

  BatchUnzipRunnable empty({}, target());
  Record e;
  record(empty, e);
  empty.run();
  EXPECT_EQ(e.results, QStringList{"failed"});
}

TEST_F(BatchUnzipTest, AFailedArchiveIsDeletedAndEndsTheRunAsCanceled) {
  QStringList paths = makeArchives({"a", "b", "c"});
  ASSERT_TRUE(ziptest::writeZip(paths[1], {{"../escape.txt", "x"}}));
  BatchUnzipRunnable b(paths, target());
  Record r;
  record(b, r);
  b.run();
  EXPECT_EQ(r.results, QStringList{"canceled"});
  EXPECT_FALSE(QFile::exists(paths[2]));
  EXPECT_FALSE(QFile::exists(paths[1]));
  EXPECT_TRUE(QFile::exists(paths[0]));
  EXPECT_FALSE(QFile::exists(tmp_.path() + "/escape.txt"));
}

TEST_F(BatchUnzipTest, ACancelLetsTheCurrentArchiveFinish) {
  const QStringList paths = makeArchives({"a", "b"});
  BatchUnzipRunnable b(paths, target());
  Record r;
  record(b, r);
  QObject::connect(&b, &BatchUnzipRunnable::state, &b, [&b] { b.handleUnzipCanceled(); }, Qt::DirectConnection);
  b.run();
  EXPECT_EQ(r.results, QStringList{"canceled"});
  EXPECT_FALSE(QFile::exists(paths[1]));
  EXPECT_TRUE(QFile::exists(paths[0]));
  EXPECT_TRUE(QFile::exists(target().filePath("b.txt")));
  EXPECT_EQ(r.progress.last(), 0);
}

}  // namespace
