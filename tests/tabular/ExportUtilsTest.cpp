/*
 * Checks the export helpers in four groups: cleanup of names and paths that stay inside a folder,
 * number and column-name formatting compared with C printf, ExportFileWriter's write-then-replace
 * behaviour, and the modal dialogs. The formatting tests compare byte for byte with printf, which
 * works because the process keeps the "C" locale. The writer tests check both the target's
 * contents and the folder listing, so a leftover temporary file makes them fail. Before each call
 * that opens a dialog, the dialog tests arm onNextModal with a callback that reads the dialog's
 * state and answers it.
 */
#include "tabular/ExportUtils.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "ExportTestSupport.h"
#include "tabular/ExportFileWriter.h"
#include "common/FullDisk.h"

using exporttest::onNextModal;

// ---------------------------------------------------------------------------------------
// File names

TEST(ExportUtilsCleanup, SuggestedNames) {
  // As the rows show, cleanupFilename drops slashes, backslashes and colons and turns spaces into
  // underscores, so "my tag: 12/34" becomes "my_tag_1234". Tabs, commas, quotes, wildcards and a
  // bare ".." pass through.
  const struct {
    std::string in, out;
  } cases[] = {
      {"my tag: 12/34", "my_tag_1234"},
      {"a\\b", "ab"},
      {"", ""},
      {"a\tb,c\"d*?", "a\tb,c\"d*?"},
      {"/folder/sub/name.csv", "foldersubname.csv"},
      {"..", ".."},  // a suggestion only: the user still picks the file
  };
  // Streaming c.in after the check names the failing row in the message.
  for (const auto& c : cases) EXPECT_EQ(ExportUtils::cleanupFilename(c.in), c.out) << c.in;
}

// cleanupDataName also drops leading dots, so ".." becomes empty and ".hidden" becomes "hidden". A
// path such as "../../etc/passwd" loses its separators and dots and ends as "etcpasswd", while an
// inner dot as in "a.b" stays.
TEST(ExportUtilsCleanup, DataNamesCannotNameAFolderOrHiddenFile) {
  // The NUL case is built with an explicit length of 3, because a plain literal would end at the
  // NUL and never test that byte.
  const struct {
    std::string in, out;
  } cases[] = {
      {"4711", "4711"},
      {"bird 7, \"Ada\"", "bird_7,_\"Ada\""},
      {"../../etc/passwd", "etcpasswd"},
      {"..", ""},
      {".hidden", "hidden"},
      {std::string("a\0b", 3), "ab"},
      {"C:\\x", "Cx"},
      {"a.b", "a.b"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExportUtils::cleanupDataName(c.in), c.out) << c.in;
}

// pathInFolder accepts only a bare file name and returns its absolute native path inside the
// folder, even when the folder has a trailing separator. It returns an empty string for a name
// with a separator, an empty or dot name, an absolute path or an embedded NUL.
TEST(ExportUtilsCleanup, PathStaysInsideTheFolder) {
  QTemporaryDir dir;
  const QString base = QDir(dir.path()).absolutePath();
  EXPECT_EQ(ExportUtils::pathInFolder(dir.path(), "a,b.csv"), QDir::toNativeSeparators(base + "/a,b.csv"));
  EXPECT_EQ(ExportUtils::pathInFolder(dir.path() + "/", "x.kml"), QDir::toNativeSeparators(base + "/x.kml"));
  for (const QString bad : {QString("../x.csv"), QString("sub/x.csv"), QString(""), QString("."), QString(".."),
                            QString("/etc/passwd"), QString("a") + QChar(0) + "b"})
    EXPECT_TRUE(ExportUtils::pathInFolder(dir.path(), bad).isEmpty()) << bad.toStdString();
}

// ---------------------------------------------------------------------------------------
// Number printing: the "C" locale's bytes without touching the locale

TEST(ExportFormat, MatchesPrintfOfTheCLocale) {
  // %.15g switches to an exponent when the decimal exponent is below -4 or at least 15. So
  // 123456789012345 (exponent 14) prints plainly, 1234567890123456 (exponent 15) becomes
  // 1.23456789012346e+15, and 0.00001 (exponent -5) becomes 1e-05. Both forms keep the minus sign
  // of -0.0.
  const struct {
    double v;
    const char* g15;
    const char* f6;
  } cases[] = {
      {52.5, "52.5", "52.500000"},
      {0.1, "0.1", "0.100000"},
      {0.00001, "1e-05", "0.000010"},
      {double(0.98f), "0.980000019073486", "0.980000"},
      {-0.0, "-0", "-0.000000"},
      {-0.0000004, "-4e-07", "-0.000000"},
      {1e20, "1e+20", "100000000000000000000.000000"},
      {123456789012345.0, "123456789012345", "123456789012345.000000"},
      {1234567890123456.0, "1.23456789012346e+15", "1234567890123456.000000"},
      {2.5e-7, "2.5e-07", "0.000000"},
      {0.0000005, "5e-07", "0.000000"},  // stored just below one half of the last place
      {0.0000015, "1.5e-06", "0.000002"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
      {std::nan(""), "nan", "nan"},
  };
  for (const auto& c : cases) {
    std::string g, f;
    exportfmt::appendG15(g, c.v);
    exportfmt::appendFixed6(f, c.v);
    EXPECT_EQ(g, c.g15) << c.v;
    EXPECT_EQ(f, c.f6) << c.v;
  }
  // With -DBL_MAX, %f prints a sign, 309 integer digits, a point and six decimals, 317 bytes in
  // all, so this checks that the widest finite value is not cut short.
  std::string big;
  exportfmt::appendFixed6(big, -std::numeric_limits<double>::max());
  EXPECT_EQ(big.size(), 1u + 309u + 7u);
}

TEST(ExportFormat, AgreesWithPrintfOverManyValues) {
  // This process never changes its locale, so printf here prints the "C" bytes.
  std::mt19937_64 rng(7);
  // The fixed seed above makes the 20000 values the same on every run, so any mismatch can be
  // reproduced.
  std::uniform_real_distribution<double> mant(-1.0, 1.0);
  std::uniform_int_distribution<int> exp(-30, 30);
  char buf[512];
  for (int i = 0; i < 20000; ++i) {
    // The mantissa lies in [-1, 1) and the binary exponent steps by 3 from -90 to 90, so
    // magnitudes range from about 1e-27 to 1e27. This covers both forms of %.15g and long %f
    // outputs, which fit in the 512-byte buffer.
    const double v = std::ldexp(mant(rng), exp(rng) * 3);
    std::string g, f;
    exportfmt::appendG15(g, v);
    exportfmt::appendFixed6(f, v);
    std::snprintf(buf, sizeof buf, "%.15g", v);
    // ASSERT stops at the first mismatch instead of reporting up to 20000 of them.
    ASSERT_EQ(g, buf);
    std::snprintf(buf, sizeof buf, "%f", v);
    ASSERT_EQ(f, buf);
  }
}

TEST(ExportFormat, ColumnNames) {
  // columnName lowercases and turns spaces, commas and double quotes into '-', so "a,b\"C" gives
  // "a-b-c"; a colon stays.
  EXPECT_EQ(exportfmt::columnName("Ground Speed"), "ground-speed");
  EXPECT_EQ(exportfmt::columnName("ACC:ODBA"), "acc:odba");
  EXPECT_EQ(exportfmt::columnName("a,b\"C"), "a-b-c");
  // Bytes outside ASCII stay as they are, as the "C" locale's tolower leaves them.
  EXPECT_EQ(exportfmt::columnName("\xC3\x84rger"), "\xC3\x84rger");
}

// ---------------------------------------------------------------------------------------
// Writing through a temporary file

TEST(ExportFileWriterTest, ReplacesTheTargetOnlyOnCommit) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.csv");
  // The target starts as "good\n" so the test can tell whether an uncommitted writer touched it.
  exporttest::writeAll(path, "good\n");
  {
    ExportFileWriter w(path);
    // 3u << 20 is 3 MiB of 'x', enough that flushIfLarge writes it out before the writer is
    // dropped.
    w.out() = std::string(3u << 20, 'x');  // more than one flush
    w.flushIfLarge();
    w.out() += "tail";
    // Destroyed without commit, as when an exception leaves a writer.
  }
  // The old text is still there and the folder holds only out.csv, so the uncommitted writer left
  // no temporary file behind.
  EXPECT_EQ(exporttest::readAll(path), "good\n");
  EXPECT_EQ(exporttest::entries(dir.path()), QStringList{"out.csv"});

  {
    ExportFileWriter w(path);
    w.out() = "new\n";
    // commit replaces the target with the buffered text, again without leaving a second entry in
    // the folder.
    w.commit();
  }
  EXPECT_EQ(exporttest::readAll(path), "new\n");
  EXPECT_EQ(exporttest::entries(dir.path()), QStringList{"out.csv"});
}

// A full disk in the middle of a large export (a write fails) and at its end (the flush fails).
TEST(ExportFileWriterTest, FullDiskThrowsAndKeepsTheTarget) {
  QTemporaryDir dir;
  const QString path = dir.filePath("out.csv");
  // kSize is the whole output: 3 MiB of 'x' plus the 5 bytes of "tail\n".
  constexpr rlim_t kSize = (3u << 20) + 5;
  // Each limit fails at a different step. At 0 the first flush fails; at 1 MiB it fails partway
  // through; at kSize - 5 the 3 MiB get through and writing the tail fails at commit; at kSize - 1
  // the last byte of the tail fails.
  for (rlim_t left : {rlim_t(0), rlim_t(1) << 20, kSize - 5, kSize - 1}) {
    exporttest::writeAll(path, "good\n");
    try {
      // FullDisk lives only inside the try block, so the limit is lifted before the target is read
      // back.
      testenv::FullDisk full(left);
      ExportFileWriter w(path);
      w.out() = std::string(3u << 20, 'x');
      w.flushIfLarge();
      w.out() += "tail\n";
      w.commit();
      ADD_FAILURE() << "no exception at " << left;
    } catch (const ExportFailedException& e) {
      EXPECT_EQ(e.reason(), QStringLiteral("File too large")) << left;
      // The exception carries the system's error text and the requested target path.
      EXPECT_EQ(e.path(), path);
    }
    // Whatever step failed, the target keeps "good\n" and no temporary file remains.
    EXPECT_EQ(exporttest::readAll(path), "good\n") << left;
    EXPECT_EQ(exporttest::entries(dir.path()), QStringList{"out.csv"});
  }
}

TEST(ExportFileWriterTest, FailuresThrowWithThePath) {
  QTemporaryDir dir;
  // The parent folder does not exist, so the writer fails either when it opens or at commit.
  // Either way the exception names the requested path and its text contains it.
  const QString missing = dir.filePath("no-such-folder/out.csv");
  try {
    ExportFileWriter w(missing);
    w.commit();
    FAIL() << "no exception";
  } catch (const ExportFailedException& e) {
    EXPECT_EQ(e.path(), missing);
    EXPECT_NE(std::string(e.what()).find("no-such-folder/out.csv"), std::string::npos);
  }
  // A folder where the file should go: the rename at the end fails and the folder stays.
  const QString folder = dir.filePath("taken");
  ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
  EXPECT_THROW(
      {
        ExportFileWriter w(folder);
        w.out() = "x";
        w.commit();
      },
      ExportFailedException);
  // The folder and its content survive the failed replace, and the listing shows no temporary file
  // beside it.
  EXPECT_TRUE(QFileInfo(folder + "/inner").isDir());
  EXPECT_EQ(exporttest::entries(dir.path()), QStringList{"taken"});
}

// ---------------------------------------------------------------------------------------
// Dialogs, driven for real on the offscreen platform

TEST(ExportUtilsDialogs, QuestionButtonsAndAnswers) {
  QString title, text, yesText, noText;
  // The callback copies out the box's title, text and button labels, checks that it has exactly
  // two buttons with Yes as the default, and clicks Yes.
  onNextModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    yesText = box->button(QMessageBox::Yes)->text();
    noText = box->button(QMessageBox::No)->text();
    EXPECT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
    box->button(QMessageBox::Yes)->click();
  });
  // The labels passed in replace the standard Yes and No texts, and the last argument picks the
  // default button.
  EXPECT_EQ(ExportUtils::showQuestion(nullptr, "T", "Q?", "Yes, with data", "No, only", QMessageBox::Yes),
            QMessageBox::Yes);
  EXPECT_EQ(title, "T");
  EXPECT_EQ(text, "Q?");
  EXPECT_EQ(yesText, "Yes, with data");
  EXPECT_EQ(noText, "No, only");

  // Escape gives No even when Yes is the default.
  onNextModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  EXPECT_EQ(ExportUtils::showQuestion(nullptr, "T", "Q?", "Y", "N", QMessageBox::Yes), QMessageBox::No);
  // Closing the window counts as No as well.
  onNextModal([](QWidget* w) { w->close(); });
  EXPECT_EQ(ExportUtils::showQuestion(nullptr, "T", "Q?", "Y", "N", QMessageBox::Yes), QMessageBox::No);
  // With No as the default, clicking No returns No.
  onNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); });
  EXPECT_EQ(ExportUtils::showQuestion(nullptr, "T", "Q?", "Y", "N", QMessageBox::No), QMessageBox::No);
}

TEST(ExportUtilsDialogs, SelectFilename) {
  QTemporaryDir dir;
  // Rejecting the dialog leaves the result without a value.
  onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_FALSE(ExportUtils::selectFilename("Export Annotations", "x.csv", nullptr).present);

  // A name that matches no filter is taken as it is; the suggestion is preselected.
  const QString wanted = dir.filePath("result.weird-extension");
  QString caption, preselected;
  bool nativeOff = false;
  onNextModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    caption = d->windowTitle();
    // nativeOff is true only for Qt's own widget dialog in save mode that still asks before
    // overwriting and offers the single filter "Any files (*)".
    nativeOff = d->testOption(QFileDialog::DontUseNativeDialog) && d->acceptMode() == QFileDialog::AcceptSave &&
                !d->testOption(QFileDialog::DontConfirmOverwrite) && d->nameFilters() == QStringList{"Any files (*)"};
    // fileNameEdit is the object name of the line edit in Qt's widget file dialog; if it is
    // absent, preselected stays empty and the check below fails.
    if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) preselected = edit->text();
    d->selectFile(wanted);
    static_cast<QDialog*>(d)->accept();
  });
  const OptionalString r = ExportUtils::selectFilename("Export Annotations", "4711-annotated-bursts.csv", nullptr);
  ASSERT_TRUE(r.present);
  // The returned path equals the chosen one exactly, so no extension was appended.
  EXPECT_EQ(QString::fromStdString(r.get()), wanted);
  EXPECT_EQ(caption, "Export Annotations");
  EXPECT_EQ(preselected, "4711-annotated-bursts.csv");
  EXPECT_TRUE(nativeOff);
}

TEST(ExportUtilsDialogs, UserSelectResultFolder) {
  QTemporaryDir dir;
  // A rejected folder dialog gives an empty string.
  onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_TRUE(ExportUtils::userSelectResultFolder(nullptr, "Select a result folder").isEmpty());

  QString caption;
  bool foldersOnly = false;
  onNextModal([&](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(d, nullptr);
    caption = d->windowTitle();
    // The dialog must pick folders only: Directory mode with ShowDirsOnly set.
    foldersOnly = d->fileMode() == QFileDialog::Directory && d->testOption(QFileDialog::ShowDirsOnly);
    d->setDirectory(dir.path());
    d->selectFile(dir.path());
    static_cast<QDialog*>(d)->accept();
  });
  const QString chosen = ExportUtils::userSelectResultFolder(nullptr, "Select a result folder");
  // Canonical paths are compared so that links in the temporary path or a trailing separator do
  // not make the same folder look different.
  EXPECT_EQ(QDir(chosen).canonicalPath(), QDir(dir.path()).canonicalPath());
  EXPECT_EQ(caption, "Select a result folder");
  EXPECT_TRUE(foldersOnly);
}
