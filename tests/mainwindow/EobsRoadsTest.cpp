// The e-obs roads of the main window: opening a tag of the archive (its types merged, the
// conflicts and failures told in one box each, the merged files loaded).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "RoadsTestSupport.h"
#include "app/settings.h"
#include "mainwindow/MainWindow_ui.h"
#include "tagimport/EobsArchive.h"
#include "tagimport/EobsArchiveBrowserDialog.h"

namespace {

// Builds a 64-character hex-like digest from one repeated character. Each import's folder is named
// after it, so different characters give separate imports.
QString sha(char c) { return QString(64, QLatin1Char(c)); }

// mkpath creates the missing parent folders first. If opening the file fails, the ASSERT returns
// from this helper only, and the test goes on without the file.
void writeText(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// An import of tag 9 whose decoded files are given as (name, type, content).
void writeImport(const QString& base, char digit, const std::vector<std::tuple<QString, QString, QByteArray>>& files) {
  LoggerBinFile r;
  r.loggerBinSha256 = sha(digit);
  int n = 0;
  for (const auto& [name, type, content] : files) {
    ExtractedFile f;
    f.fileName = name;
    f.type = type;
    f.tagId = QStringLiteral("9");
    // File digests are '0'…, '1'… by position. They are unique within one import but repeat across
    // imports.
    f.fileSha256 = sha(char('0' + n++));
    // Info files are given 0 lines. The other files are given 1 line, matching their single data
    // row.
    f.lineCount = type == QLatin1String("info") ? 0 : 1;
    r.extractedFiles.append(f);
    writeText(base + "/" + r.loggerBinSha256 + "/output/" + name, content);
  }
  writeText(base + "/" + r.loggerBinSha256 + "/logger-bin.json", r.toJsonText());
}

class EobsRoadsTest : public RoadsTest {
 protected:
  // The archive is a subfolder of the temporary directory, so logger.bin can sit beside it and the
  // "materialized" folder ends up under it.
  QString base() const { return archiveDir.path() + QStringLiteral("/archive"); }
  QTemporaryDir archiveDir;
};

TEST_F(EobsRoadsTest, OpeningATagMergesEachTypeTellsTheConflictsAndLoadsTheFiles) {
  // Imports 'a' and 'b' both hold a gps row at the same timestamp with different values, which
  // makes one conflict. The acc file exists only in 'a', and the info file is never loaded. The
  // markup in the value checks that the box shows it as plain text.
  writeImport(base(), 'a',
              {{"tag9_gps.csv", "gps", "start-timestamp,v\n2020-01-01 00:00:01.000,<b>1</b>\n"},
               {"tag9_acc.csv", "acc", "start-timestamp,v\n2020-01-01 00:00:01.000,1\n"},
               {"info_tag9.txt", "info", "info"}});
  writeImport(base(), 'b', {{"tag9_gps.csv", "gps", "start-timestamp,v\n2020-01-01 00:00:01.000,2\n"}});
  MainWindow& w = makeRoadsWindow();
  EobsArchive archive(base());
  w.openEobsArchiveTag(&archive, 9);

  // All conflicts are reported in a single box, and the data still opens.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, QStringLiteral("e-obs merge conflicts"));
  EXPECT_EQ(messages[0].format, Qt::PlainText);
  EXPECT_TRUE(messages[0].text.startsWith(
      QStringLiteral("1 merge conflict(s) while materializing tag 9.\nThe data is still opened (first record kept per "
                     "timestamp):\n\ntag9 gps @ 1577836801000: ")));
  ASSERT_EQ(loads.size(), 1u);
  std::vector<std::string> paths;
  for (const LoaderFile& f : loads[0].files) paths.push_back(f.path);
  const std::string dir = (base() + "/materialized/tag9/").toStdString();
  // One merged file is written per data type under materialized/tag9, and they are loaded in the
  // order acc, then gps. Info files are not loaded.
  EXPECT_EQ(paths, (std::vector<std::string>{dir + "acc.csv", dir + "gps.csv"}));
  EXPECT_TRUE(loads[0].context.enableAnnotationsSaving);
}

TEST_F(EobsRoadsTest, ATagWithOnlyInfoFilesLoadsNothingAndShowsNoBox) {
  writeImport(base(), 'a', {{"info_tag9.txt", "info", "info"}});
  MainWindow& w = makeRoadsWindow();
  EobsArchive archive(base());
  w.openEobsArchiveTag(&archive, 9);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(loads.empty());
  // When there is nothing to merge, not even the materialized folder is created.
  EXPECT_FALSE(QFileInfo::exists(base() + "/materialized"));
}

TEST_F(EobsRoadsTest, ATypeThatCannotBeMergedIsToldOnceAndTheOthersStillLoad) {
  writeImport(base(), 'a',
              {{"tag9_gps.csv", "gps", "start-timestamp,v\n2020-01-01 00:00:01.000,1\n"},
               {"tag9_acc.csv", "acc", "no,time\n1,2\n"}});
  MainWindow& w = makeRoadsWindow();
  EobsArchive archive(base());
  w.openEobsArchiveTag(&archive, 9);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, QStringLiteral("Open failed"));
  // The failure names the type and the merger's reason. The gps data still loads on its own.
  EXPECT_TRUE(messages[0].text.contains(QStringLiteral("acc: EobsCsvMerger: no input file with a 'start-timestamp' column")));
  ASSERT_EQ(loads.size(), 1u);
  ASSERT_EQ(loads[0].files.size(), 1u);
  EXPECT_EQ(QFileInfo(QString::fromStdString(loads[0].files[0].path)).fileName(), QStringLiteral("gps.csv"));
}

TEST_F(EobsRoadsTest, ImportWarnsAboutAMissingFolderOrDecoder) {
  MainWindow& w = makeRoadsWindow();
  // The window reads these settings when the action runs, so values written through s take effect
  // without rebuilding the window.
  settings s;
  s.setEobsDMArchivePath(base() + "/missing");
  w.form()->action_import_eobs_logger_bin_files->trigger();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, QStringLiteral("Import e-obs logger.bin files"));
  EXPECT_EQ(messages[0].text, "The configured directory '" + base() + "/missing' does not exist. Please open the "
                              "'e-obs Data Management' tab from the Settings Dialog to select an existing directory.");
  // Now the archive folder exists, so the check reaches the decoder path, which still does not
  // exist.
  QDir().mkpath(base());
  s.setEobsDMArchivePath(base());
  s.setEobsDMDecoderPath(base() + "/decoder");
  w.form()->action_import_eobs_logger_bin_files->trigger();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, "The configured e-obs decoder '" + base() + "/decoder' does not exist. Please open the "
                              "'e-obs Data Management' tab from the Settings Dialog to select an existing e-obs decoder.");
  // Showing the imported data adds no message. The browser it opens is closed below so that it
  // does not outlive the test.
  w.form()->action_show_imported_eobs_data->trigger();
  EXPECT_EQ(messages.size(), 2u);
  for (QWidget* t : QApplication::topLevelWidgets())
    if (qobject_cast<EobsArchiveBrowserDialog*>(t)) t->close();
}

TEST_F(EobsRoadsTest, ImportedFilesCanBeBrowsedAndATagOpened) {
  const QString logger = archiveDir.path() + "/logger.bin";
  writeText(logger, "write tag31_gps.csv\nstart-timestamp,v\n2020-01-01 00:00:01.000,1\nend\n");
  QDir().mkpath(base());
  settings s;
  s.setEobsDMArchivePath(base());
  s.setEobsDMDecoderPath(QStringLiteral(PENDROVA_BIN_DIR "/eobs-decoder-standin"));
  MainWindow& w = makeRoadsWindow();
  // The file picker returns the logger file, and the two questions the import asks are answered No
  // and then Yes, in that order.
  asker->files = QStringList{logger};
  asker->answers = {QMessageBox::No, QMessageBox::Yes};
  w.form()->action_import_eobs_logger_bin_files->trigger();
  // The third message is the import summary: one import added, none skipped.
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[2].text, QStringLiteral("Added 1 import(s) to the archive.\nSkipped 0 (already present)."));

  // The browser opens beside the window without blocking.
  w.form()->action_show_imported_eobs_data->trigger();
  EobsArchiveBrowserDialog* browser = nullptr;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<EobsArchiveBrowserDialog*>(t); b && b->isVisible()) browser = b;
  ASSERT_NE(browser, nullptr);
  // The browser selects tag 31, the number in the decoded file name tag31_gps.csv.
  EXPECT_EQ(browser->currentTagId(), 31);
  // The open button is found by its text inside the dialog's button box.
  for (QAbstractButton* b : browser->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->buttons())
    if (b->text() == QLatin1String("Open in Pendrova")) b->click();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(QFileInfo(QString::fromStdString(loads[0].files.at(0).path)).fileName(), QStringLiteral("gps.csv"));
  browser->close();
}

TEST_F(EobsRoadsTest, TheVectronicActionRunsTheConverterDialog) {
  MainWindow& w = makeRoadsWindow();
  // The converter runs as a dialog through the asker, and it loads nothing by itself.
  w.form()->action_bursts_from_motion_mdm->trigger();
  EXPECT_EQ(dialogs, std::vector<QString>{QStringLiteral("FileConverterVectronicDialog")});
  EXPECT_TRUE(loads.empty());
}

}  // namespace
