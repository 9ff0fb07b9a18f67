/*
 * Tests SampleProjectUnzip, which unpacks one archive into a target folder and reports through
 * signals, and BatchUnzipRunnable, which unpacks several archives in turn. The fixture makes a
 * temporary folder with a sibling tree and snapshots everything outside out/ before each test.
 * TearDown compares that snapshot again, so an archive that writes outside the target fails its
 * test. UnzipRun connects every signal, calls run() on the test's own thread and keeps the signals
 * in order, so tests compare whole sequences of infos, progress and results. The cases cover
 * 255-byte names, empty and broken archives, unsafe names, symbolic links, cancelling, corrupt
 * data, a full disk, size limits and unreadable entries.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <limits>

#include "LogLines.h"
#include "ZipFixture.h"
#include "common/FullDisk.h"
#include "projects/BatchUnzipRunnable.h"
#include "projects/SampleProjectUnzip.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  // A missing file reads as "<missing>", so a failed comparison shows a telling value.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One run with every signal recorded.
struct UnzipRun {
  QStringList infos;
  QList<double> progress;
  QStringList results;  // "complete:<id>", "failed:<id>", "cleanup:<id>:<tmpOnly>"

  // The connections are never removed, so each UnzipRun is used with one SampleProjectUnzip. run()
  // is called directly, so every signal has arrived by the time it returns.
  void run(SampleProjectUnzip& u) {
    QObject::connect(&u, &SampleProjectUnzip::provideInfoText, [this](const QString& s) { infos << s; });
    QObject::connect(&u, &SampleProjectUnzip::provideProgress, [this](double p) { progress << p; });
    QObject::connect(&u, &SampleProjectUnzip::unzipComplete, [this](const QString& id) { results << "complete:" + id; });
    QObject::connect(&u, &SampleProjectUnzip::unzipFailed, [this](const QString& id) { results << "failed:" + id; });
    // The reason text is dropped, and only the fact and position of the signal are recorded.
    QObject::connect(&u, &SampleProjectUnzip::failureReason,
                     [this](const QString& id, const QString&) { results << "failure:" + id; });
    QObject::connect(&u, &SampleProjectUnzip::requestCleanup, [this](const QString& id, bool tmp) {
      // arg(bool) prints 1 or 0, which gives entries like "cleanup:p2:1" or "cleanup:p4:0".
      results << QString("cleanup:%1:%2").arg(id).arg(tmp);
    });
    u.run();
  }
};

// Everything under a folder, as "relative path=content" lines, to see that nothing changed.
QStringList snapshot(const QString& root) {
  QStringList out;
  // Hidden and system entries are included, so leftover dot files also change the snapshot.
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    // Folders are written as <dir>, so an empty folder left behind still shows up.
    out << QDir(root).relativeFilePath(p) + "=" + (QFileInfo(p).isFile() ? readAll(p) : QByteArray("<dir>"));
  }
  // Sorting removes any dependence on the order of the directory walk.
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
    // The snapshot is taken after the sibling files exist, so TearDown compares against this
    // state.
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
    // The folder is created on every call, so a test that removed out/ gets it back by calling
    // target().
    QDir(tmp_.path()).mkpath("out");
    return QDir(tmp_.path() + "/out");
  }
};

TEST_F(UnzipTest, FourEntriesAreWrittenWithTheirPercentagesAndFolders) {
  // "d/" is a folder entry, and d/e.bin comes after it.
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"top.txt", "T"}, {"d/", ""}, {"a/b/c.txt", "deep"}, {"d/e.bin", QByteArray(100000, 'x')}}));
  SampleProjectUnzip u(target(), zipPath(), "p1", 4096);
  UnzipRun r;
  r.run(u);
  EXPECT_EQ(r.results, QStringList{"complete:p1"});
  // Progress is sent before each of the four entries as index / 4 × 100, which gives 0, 25, 50 and
  // 75, and is reset to 0 at the end, so 100 is never sent.
  EXPECT_EQ(r.progress, (QList<double>{0, 25, 50, 75, 0}));
  EXPECT_EQ(r.infos, (QStringList{"unzip: " + zipPath(), "unzip: done: 0.00%", "unzip: done: 25.00%",
                                  "unzip: done: 50.00%", "unzip: done: 75.00%", "unzip: project ready at: " + zipPath()}));
  EXPECT_EQ(readAll(target().filePath("top.txt")), "T");
  EXPECT_EQ(readAll(target().filePath("a/b/c.txt")), "deep");
  EXPECT_EQ(readAll(target().filePath("d/e.bin")), QByteArray(100000, 'x'));
  EXPECT_TRUE(QFile::exists(zipPath())) << "the archive is its owner's to delete";
}

TEST_F(UnzipTest, EntryNamesUpToTheFileSystemsLimitAreWrittenWithoutLeftovers) {
  // Names of 244 to 255 bytes, at the top and in a folder; one of them in two-byte characters.
  const QString twoByte = QString(127, QChar(0x00e9)) + "x";  // 255 bytes in UTF-8
  ASSERT_EQ(twoByte.toUtf8().size(), 255);
  const QStringList names = {QString(244, 'a'), QString(250, 'b'), QString(255, 'c'), "d/" + QString(255, 'e'), twoByte};
  std::vector<std::pair<QString, QByteArray>> entries;
  // Each file holds the last three bytes of its own name, so its content shows which entry wrote
  // it.
  for (const QString& n : names) entries.push_back({n, n.toUtf8().right(3)});
  ASSERT_TRUE(ziptest::writeZip(zipPath(), entries));
  // An older file under a long name is replaced.
  QFile old(target().filePath(QString(250, 'b')));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("older");
  old.close();
  SampleProjectUnzip u(target(), zipPath(), "p1", 4096);
  UnzipRun r;
  r.run(u);
  EXPECT_EQ(r.results, QStringList{"complete:p1"}) << r.infos.join('\n').toStdString();
  for (const QString& n : names) EXPECT_EQ(readAll(target().filePath(n)), n.toUtf8().right(3)) << n.size();
  // Hidden entries are listed as well, so a leftover temporary file would appear here.
  QStringList top = target().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  top.sort();
  QStringList expected = {QString(244, 'a'), QString(250, 'b'), QString(255, 'c'), "d", twoByte};
  expected.sort();
  EXPECT_EQ(top, expected) << "no temporary file stays";
  EXPECT_EQ(QDir(target().filePath("d")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QString(255, 'e')});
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
    // Removing the archive first stops each case from seeing the previous case's file.
    QFile::remove(zipPath());
    // QByteArray() is null, while QByteArray("") is empty but not null, so the zero-byte case
    // still creates a file.
    if (!c.bytes.isNull()) {
      QFile f(zipPath());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.bytes);
    }
    SampleProjectUnzip u(target(), zipPath(), "p2", 4096);
    UnzipRun r;
    r.run(u);
    EXPECT_EQ(r.infos, c.infos) << c.what;
    // Early failures ask for cleanup with the flag set to 1 and then report failure. The
    // unsafe-name and cancel cases below send 0 instead.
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
  // Deleting the only entry and closing leaves either no file or an archive with no entries, and
  // the next step covers the first outcome.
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
  // An archive with no entries completes, unlike the zero-byte file above.
  EXPECT_EQ(r.results, QStringList{"complete:p3"});
  EXPECT_EQ(r.infos.last(), "unzip: project ready at: " + zipPath());
}

TEST_F(UnzipTest, UnsafeEntryNamesStopTheRunBeforeTheyAreWritten) {
  for (const QString bad : {"../x", "/etc/x", "a/../b", "..x"}) {
    // The bad entry sits between two good ones, which shows where the run stops.
    ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"first.txt", "1"}, {bad, "evil"}, {"after.txt", "2"}})) << bad.toStdString();
    // The target is emptied so first.txt from an earlier name does not count.
    QDir(tmp_.path() + "/out").removeRecursively();
    SampleProjectUnzip u(target(), zipPath(), "p4", 4096);
    UnzipRun r;
    r.run(u);
    // Unsafe names ask for cleanup with the flag set to 0, as a cancel does.
    EXPECT_EQ(r.results, (QStringList{"cleanup:p4:0", "failed:p4"})) << bad.toStdString();
    EXPECT_TRUE(r.infos.contains("unzip: this zip contains spurious files. This may be a security issue."));
    // The run ends as a cancel, with "canceling" as the last info and progress back at 0.
    EXPECT_EQ(r.infos.last(), "unzip: canceling");
    EXPECT_EQ(r.progress.last(), 0);
    // Entries before the bad one stay written, and those after it are never reached.
    EXPECT_TRUE(QFile::exists(target().filePath("first.txt")));
    EXPECT_FALSE(QFile::exists(target().filePath("after.txt")));
    // "../x" would resolve to tmp_'s folder, just outside the target.
    EXPECT_FALSE(QFile::exists(tmp_.path() + "/x"));
    // "a/../b" would resolve to b inside the target, and it is still refused by its name alone.
    EXPECT_FALSE(QFile::exists(target().filePath("b")));
  }
  // Two dots inside a component are accepted, while "..x" above, which starts with them, is
  // refused.
  EXPECT_TRUE(SampleProjectUnzip::isSafeFilename("a/b..c/d"));
}

TEST_F(UnzipTest, CleanedPathsMustStayInsideTheTarget) {
  EXPECT_TRUE(SampleProjectUnzip::staysInside(target(), "a/b/c.txt"));
  EXPECT_TRUE(SampleProjectUnzip::staysInside(target(), "a/./b"));
  EXPECT_FALSE(SampleProjectUnzip::staysInside(target(), "a/../../x"));
  // This resolves to <tmp>/out-x/y, whose path text begins with the target's <tmp>/out. It still
  // counts as outside, so the check compares whole folders, not text prefixes.
  EXPECT_FALSE(SampleProjectUnzip::staysInside(target(), "a/../../out-x/y"));
}

// Symbolic links, from libzip's own writer and from Debian's zip with -y, become plain files
// holding the link's target text: no link is ever created.
TEST_F(UnzipTest, SymbolicLinkEntriesBecomeRegularFiles) {
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"link", "/etc/passwd"}, {"plain.txt", "p"}}));
  int err = 0;
  zip_t* z = zip_open(zipPath().toUtf8().constData(), 0, &err);
  ASSERT_TRUE(z);
  // Entry 0 gets Unix link mode bits in the upper 16 bits of its external attributes, so readers
  // see a symbolic link whose target is the entry's text.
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
  // Debian's zip with -y stores the link itself rather than the file it points at.
  ASSERT_TRUE(QFile::link("../sibling/keep.txt", src + "/alias"));
  QFile::remove(zipPath());
  QProcess zipProc;
  zipProc.setWorkingDirectory(src);
  // This needs the zip program on the PATH.
  zipProc.start("zip", {"-q", "-y", zipPath(), "alias"});
  ASSERT_TRUE(zipProc.waitForFinished(30000));
  ASSERT_EQ(zipProc.exitCode(), 0) << zipProc.readAllStandardError().toStdString();
  // src lies under tmp_ and is neither out nor a .zip, so it must be gone before TearDown compares
  // the snapshot.
  QDir(src).removeRecursively();
  SampleProjectUnzip u(target(), zipPath(), "s2", 4096);
  UnzipRun r;
  r.run(u);
  EXPECT_EQ(r.results, QStringList{"complete:s2"});
  EXPECT_FALSE(QFileInfo(target().filePath("alias")).isSymLink());
  // The file holds the link text, not keep.txt's "keep", so the link was never followed.
  EXPECT_EQ(readAll(target().filePath("alias")), "../sibling/keep.txt");
}

TEST_F(UnzipTest, CancelBeforeTheStartWritesNothingAndOverwriteReplaces) {
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"f.txt", "new"}}));
  {
    SampleProjectUnzip u(target(), zipPath(), "p5", 4096);
    u.cancelUnzip();
    UnzipRun r;
    r.run(u);
    // The cancel is seen before the first entry, so no progress is sent.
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
  // The file reads exactly "new": writing over the longer old content in place would have left its
  // tail after the three bytes.
  EXPECT_EQ(readAll(target().filePath("f.txt")), "new");
}

TEST_F(UnzipTest, ACorruptEntryOrAFullDiskFailsTheRun) {
  // A stored entry whose bytes were changed after writing: its checksum no longer matches.
  const QByteArray payload(20000, 'q');
  // store=true keeps the payload bytes in the archive exactly as written, so they can be found and
  // changed.
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"data.bin", payload}}, /*store=*/true));
  QFile f(zipPath());
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  const int at = bytes.indexOf(payload.left(64));
  ASSERT_GE(at, 0);
  // This changes byte 10,000 of the 20,000-byte payload.
  bytes[at + 10000] = 'Z';
  f.seek(0);
  f.write(bytes);
  f.close();
  {
    SampleProjectUnzip u(target(), zipPath(), "p6", 4096);
    UnzipRun r;
    r.run(u);
    // The order is the reason first, then cleanup with the flag set to 1, then failure.
    EXPECT_EQ(r.results, (QStringList{"failure:p6", "cleanup:p6:1", "failed:p6"}));
    EXPECT_TRUE(r.infos.last().startsWith("unzip: failed: read error in data.bin: ")) << r.infos.last().toStdString();
    // A partly written data.bin is removed.
    EXPECT_FALSE(QFile::exists(target().filePath("data.bin")));
  }
  // A full disk is a write error with the system's reason, and the older file stays whole.
  ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"new.txt", "n"}, {"big.bin", QByteArray(200000, 'b')}}));
  QFile old(target().filePath("big.bin"));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("older");
  old.close();
  UnzipRun r;
  projtest::LogLines log;
  {
    // 50,000 bytes are enough for new.txt but not for the 200,000-byte big.bin.
    testenv::FullDisk full(50000);
    SampleProjectUnzip u(target(), zipPath(), "p7", 4096);
    r.run(u);
  }
  EXPECT_EQ(r.results, (QStringList{"failure:p7", "cleanup:p7:1", "failed:p7"}));
  // The expected reason uses Qt's text for EFBIG, the same wording the loader shows for a full
  // disk.
  const QString reason = "write error on big.bin: " + qt_error_string(EFBIG);
  EXPECT_EQ(r.infos.last(), "unzip: failed: " + reason);
  EXPECT_TRUE(log.text().contains(reason)) << log.text().toStdString();
  // The new data never reached the existing big.bin.
  EXPECT_EQ(readAll(target().filePath("big.bin")), "older");
  EXPECT_EQ(target().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"big.bin"})
      << "the new file and the temporary one are gone";
}

TEST_F(UnzipTest, AnArchiveUnpackingToMoreThanItsLimitIsStoppedAndWhatItWroteRemoved) {
  // 3 << 20 is 3,145,728 zero bytes.
  const QByteArray zeros(3 << 20, '\0');
  struct Case {
    const char* what;
    qint64 declared;
    qint64 statedSize;  // -1: the true size
    QString reason;     // empty: the run completes
  };
  const std::vector<Case> cases = {
      {"declared 1000", 1000, -1, "unpacked size exceeds the declared 1000 bytes"},
      {"nothing declared", 0, -1, "unpacked size exceeds 100 times the archive's %1 bytes"},
      {"directory that lies", 1000, 10, "unpacked size exceeds the declared 1000 bytes"},
      {"declared its size", zeros.size() + 1, -1, QString()},
  };
  for (const Case& c : cases) {
    QDir(tmp_.path() + "/out").removeRecursively();
    // keep.txt exists before the run, so the check below can show that cleanup removes only what
    // this run wrote.
    QFile keep(target().filePath("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    ASSERT_TRUE(ziptest::writeZip(zipPath(), {{"first.txt", "1"}, {"sub/deeper/zeros.bin", zeros}}));
    if (c.statedSize >= 0) {
      ziptest::HeaderPatch patch;
      patch.unpackedSize = c.statedSize;
      patch.onlyEntry = "sub/deeper/zeros.bin";
      ASSERT_TRUE(ziptest::patchHeaders(zipPath(), patch));
    }
    SampleProjectUnzip u(target(), zipPath(), "b1", 4096);
    u.setDeclaredSize(c.declared);
    UnzipRun r;
    r.run(u);
    if (c.reason.isEmpty()) {
      EXPECT_EQ(r.results, QStringList{"complete:b1"}) << c.what;
      EXPECT_EQ(QFileInfo(target().filePath("sub/deeper/zeros.bin")).size(), zeros.size()) << c.what;
      continue;
    }
    // %1 is filled with the archive's real size in bytes, as the message names it.
    const QString reason = c.reason.contains("%1") ? c.reason.arg(QFileInfo(zipPath()).size()) : c.reason;
    EXPECT_EQ(r.results, (QStringList{"failure:b1", "cleanup:b1:1", "failed:b1"})) << c.what;
    EXPECT_EQ(r.infos.last(), "unzip: failed: " + reason) << c.what;
    // first.txt, which was written before the limit was hit, is removed along with sub/.
    EXPECT_EQ(target().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"keep.txt"})
        << c.what;
    EXPECT_EQ(readAll(target().filePath("keep.txt")), "mine") << c.what;
  }
  constexpr qint64 kMax = std::numeric_limits<qint64>::max();
  // With 1000 declared and a 5-byte archive, the limit is 1000 + 10 × 5 + 1 MiB = 1,049,626.
  EXPECT_EQ(SampleProjectUnzip::sizeLimit(1000, 5), 1000 + 50 + (1 << 20));
  // With nothing declared and a 2,000-byte archive, the limit is 100 × 2000 + 1 MiB = 1,248,576.
  EXPECT_EQ(SampleProjectUnzip::sizeLimit(0, 2000), 200000 + (1 << 20));
  // Both sums would pass the qint64 maximum, so the result stops at that maximum instead of
  // wrapping.
  EXPECT_EQ(SampleProjectUnzip::sizeLimit(kMax - 1, 0), kMax);
  EXPECT_EQ(SampleProjectUnzip::sizeLimit(-1, kMax / 2), kMax);
}

TEST_F(UnzipTest, AnEntryThatCannotBeReadLeavesNoFileAndTheOlderOneWhole) {
  struct Case {
    const char* what;
    ziptest::HeaderPatch patch;
  };
  ziptest::HeaderPatch encrypted;
  // Bit 0 of the general-purpose flags marks the entry encrypted.
  encrypted.flagsOr = 1;
  ziptest::HeaderPatch unknownMethod;
  unknownMethod.method = 6;  // imploded: not supported
  for (const Case& c : {Case{"encrypted", encrypted}, Case{"unknown method", unknownMethod}}) {
    QDir(tmp_.path() + "/out").removeRecursively();
    QFile old(target().filePath("f.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older data");
    old.close();
    // "f.txt" would replace the older file and "g.txt" would be new, and in both cases the run
    // fails with nothing written.
    for (const QString name : {"f.txt", "g.txt"}) {
      ASSERT_TRUE(ziptest::writeZip(zipPath(), {{name, "new"}}));
      ASSERT_TRUE(ziptest::patchHeaders(zipPath(), c.patch));
      SampleProjectUnzip u(target(), zipPath(), "e1", 4096);
      UnzipRun r;
      r.run(u);
      EXPECT_EQ(r.results, (QStringList{"failure:e1", "cleanup:e1:1", "failed:e1"})) << c.what;
      EXPECT_TRUE(r.infos.last().startsWith("unzip: failed: cannot read " + name + ": ")) << r.infos.last().toStdString();
    }
    // The older f.txt is untouched and no g.txt appears.
    EXPECT_EQ(readAll(target().filePath("f.txt")), "older data") << c.what;
    EXPECT_EQ(target().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"f.txt"}) << c.what;
  }
}

// The batch over three archives a, b and c.
class BatchUnzipTest : public UnzipTest {
 protected:
  QStringList makeArchives(const QStringList& names) {
    QStringList paths;
    for (const QString& n : names) {
      const QString p = tmp_.path() + "/" + n + ".zip";
      // Each archive holds <name>.txt containing the name itself.
      EXPECT_TRUE(ziptest::writeZip(p, {{n + ".txt", n.toUtf8()}}));
      paths << p;
    }
    return paths;
  }
  struct Record {
    QStringList states, results;
    QList<int> progress;
  };
  // The lambdas capture r by reference, so r must outlive the run.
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
  // One state is sent before each archive, counting 0, 1 and 2 done with 2, 1 and 0 left.
  EXPECT_EQ(r.states, (QStringList{"Inflated 0 archives, 2 left", "Inflated 1 archives, 1 left", "Inflated 2 archives, 0 left"}));
  EXPECT_EQ(r.results, QStringList{"complete"});
  // Every archive is deleted after it has been unpacked successfully.
  for (const QString& p : paths) EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
  for (const char* n : {"a", "b", "c"}) EXPECT_EQ(readAll(target().filePath(QString(n) + ".txt")), QByteArray(n));

  BatchUnzipRunnable empty({}, target());
  Record e;
  record(empty, e);
  empty.run();
  // An empty list ends as failed, not as complete.
  EXPECT_EQ(e.results, QStringList{"failed"});
}

TEST_F(BatchUnzipTest, AFailedArchiveIsDeletedAndEndsTheRunAsCanceled) {
  QStringList paths = makeArchives({"a", "b", "c"});
  // b is rewritten with an entry name that leaves the target.
  ASSERT_TRUE(ziptest::writeZip(paths[1], {{"../escape.txt", "x"}}));
  BatchUnzipRunnable b(paths, target());
  Record r;
  record(b, r);
  b.run();
  EXPECT_EQ(r.results, QStringList{"canceled"});
  // Last first: c is unpacked and deleted, b fails and is deleted too, and a, never reached,
  // stays.
  EXPECT_FALSE(QFile::exists(paths[2]));
  EXPECT_FALSE(QFile::exists(paths[1]));
  EXPECT_TRUE(QFile::exists(paths[0]));
  // The bad entry of b wrote nothing outside the target.
  EXPECT_FALSE(QFile::exists(tmp_.path() + "/escape.txt"));
}

TEST_F(BatchUnzipTest, ACancelLetsTheCurrentArchiveFinish) {
  const QStringList paths = makeArchives({"a", "b"});
  BatchUnzipRunnable b(paths, target());
  Record r;
  record(b, r);
  // DirectConnection runs the cancel inside the first state emission, before b, the last archive,
  // is unpacked, and that archive still finishes.
  QObject::connect(&b, &BatchUnzipRunnable::state, &b, [&b] { b.handleUnzipCanceled(); }, Qt::DirectConnection);
  b.run();
  EXPECT_EQ(r.results, QStringList{"canceled"});
  EXPECT_FALSE(QFile::exists(paths[1]));
  EXPECT_TRUE(QFile::exists(paths[0]));
  // b was unpacked and deleted, while a was never started.
  EXPECT_TRUE(QFile::exists(target().filePath("b.txt")));
  // Progress is reset to 0 when the batch ends as canceled.
  EXPECT_EQ(r.progress.last(), 0);
}

}  // namespace
