// The import workflow end to end: files chosen, decoded by the stand-in decoder behind the
// progress dialog, reviewed and added to the main archive after the questions; the staging
// folder gone after every run.
#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "EobsTestSupport.h"
#include "common/ScriptedAsker.h"
#include "tagimport/EobsImportWorkflow.h"
#include "tagimport/EobsImporterRunnable.h"

using namespace eobstest;

namespace {

const QString DECODER = QStringLiteral(PENDROVA_BIN_DIR "/eobs-decoder-standin");

// Builds the text of logger file n. The number makes each file's content, and so its digest,
// distinct, and names the single decoded file tagN_gps.csv, which holds one row.
std::string script(int n) {
  return "# logger " + std::to_string(n) + "\nwrite tag" + std::to_string(n) +
         "_gps.csv\nstart-timestamp,x\n2020-01-01 00:00:00.000,1\nend\n";
}

class EobsImportWorkflowTest : public ::testing::Test {
 protected:
  // The file path depends only on n, so calling this again with the same n rewrites the same file
  // and returns its path.
  QString logger(int n, const std::string& text = {}) {
    const QString path = tmp.path() + QStringLiteral("/loggers/%1.bin").arg(n);
    writeText(path, text.empty() ? script(n) : text);
    return path;
  }
  QString mainArchive() const { return tmp.path() + QStringLiteral("/main"); }
  QString tempRoot() const { return tmp.path() + QStringLiteral("/temp"); }
  // Puts the logger files into the main archive as an earlier import did.
  void preImport(const QStringList& files) {
    // Never cancels and discards all progress, so the earlier import runs without any UI.
    struct Quiet : ILoaderProgress {
      bool loaderProgressCancelled() override { return false; }
      void loaderProgressSetProgress(int) override {}
      void loaderProgressSetText(const std::string&) override {}
    } quiet;
    // Decodes straight into the main archive on this thread with a 30000 ms timeout, so these
    // files count as already known to the workflow.
    EobsImporterRequest{files, mainArchive(), DECODER, 30000}.getResult(quiet);
  }
  // The temp root must be set before start. start runs the whole workflow, questions included, and
  // returns afterwards, so tests inspect the asker's records only once it has returned.
  void runWorkflow() {
    EobsImportWorkflow workflow(mainArchive(), DECODER, asker);
    workflow.setTempRoot(tempRoot());
    workflow.start();
  }
  // The temp root is made in SetUp, so an empty folder here means the run removed its staging
  // folder.
  bool stagingGone() const { return QDir(tempRoot()).isEmpty(); }

  void SetUp() override { QDir().mkpath(tempRoot()); }
  QTemporaryDir tmp;
  // Tests fill files and answers before a run and read boxes and dialogs afterwards.
  ScriptedAsker asker;
};

// Logger 3 is already in the archive. The answers are No to the review question and Yes to adding,
// which brings the archive from one import to three.
TEST_F(EobsImportWorkflowTest, TwoNewAndOneKnownAreCountedAndAdded) {
  preImport({logger(3)});
  asker.files = QStringList{logger(1), logger(2), logger(3)};
  asker.answers = {QMessageBox::No, QMessageBox::Yes};
  runWorkflow();
  ASSERT_EQ(asker.boxes.size(), 3u) << asker.titles().join(',').toStdString();
  EXPECT_EQ(asker.boxes[0].title, QStringLiteral("Import ready"));
  EXPECT_EQ(asker.boxes[0].text, QStringLiteral("Review import?"));
  EXPECT_EQ(asker.boxes[1].text, QStringLiteral("Add 2 new logger.bin file(s) to the archive?\n1 already known will be skipped."));
  EXPECT_EQ(asker.boxes[2].icon, QMessageBox::Information);
  EXPECT_EQ(asker.boxes[2].text, QStringLiteral("Added 2 import(s) to the archive.\nSkipped 1 (already present)."));
  EXPECT_TRUE(asker.dialogs.empty());
  EXPECT_EQ(EobsArchive(mainArchive()).imports.size(), 3u);
  EXPECT_TRUE(stagingGone());
}

// First run: Yes to the review opens the browser dialog. The only file is already known, so the
// add step just reports that. Second run: No to the review and No to adding leave the archive at
// one import.
TEST_F(EobsImportWorkflowTest, AllKnownIsToldAfterTheReviewAndNoDeclinesTheAdd) {
  preImport({logger(1)});
  asker.files = QStringList{logger(1)};
  asker.answers = {QMessageBox::Yes};
  size_t reviewedImports = 0;
  // onExec runs while the dialog is executing, so the count is taken before it closes.
  asker.onExec = [&](QDialog& d) { reviewedImports = d.findChildren<QObject*>(QStringLiteral("listWidget_Tags")).size(); };
  runWorkflow();
  EXPECT_EQ(asker.dialogs, std::vector<QString>{QStringLiteral("EobsArchiveBrowserDialog")});
  EXPECT_EQ(reviewedImports, 1u);
  ASSERT_EQ(asker.boxes.size(), 2u);
  EXPECT_EQ(asker.boxes[1].text, QStringLiteral("All 1 logger.bin file(s) are already in the archive.\nNothing to add."));

  asker.boxes.clear();
  asker.files = QStringList{logger(2)};
  asker.answers = {QMessageBox::No, QMessageBox::No};
  runWorkflow();
  EXPECT_EQ(asker.boxes.size(), 2u);
  EXPECT_EQ(EobsArchive(mainArchive()).imports.size(), 1u);
  EXPECT_TRUE(stagingGone());
}

// Repeats the same run so that a result lost in any one run fails the test. Each run must still
// reach the "Add to archive" box.
TEST_F(EobsImportWorkflowTest, TheResultArrivesInEachOfAHundredRuns) {
  preImport({logger(1)});
  asker.files = QStringList{logger(1)};
  for (int i = 0; i < 100; ++i) {
    asker.boxes.clear();
    asker.answers = {QMessageBox::No};
    runWorkflow();
    ASSERT_EQ(asker.boxes.size(), 2u) << "run " << i;
    EXPECT_EQ(asker.boxes[1].title, QStringLiteral("Add to archive"));
  }
  EXPECT_TRUE(stagingGone());
}

TEST_F(EobsImportWorkflowTest, CancelAsksNothingAndLeavesNoStagingFolder) {
  // Logger 1's script starts with a sleep, so decoding is still busy when the timer fires.
  asker.files = QStringList{logger(1, "sleep 300\n" + script(1)), logger(2)};
  // The timer is queued before the run and fires inside the progress dialog's event loop, about 50
  // ms in. It clicks every push button of the visible progress dialog.
  QTimer::singleShot(50, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
        for (QPushButton* b : d->findChildren<QPushButton*>()) b->click();
  });
  runWorkflow();
  EXPECT_TRUE(asker.boxes.empty()) << asker.titles().join(',').toStdString();
  EXPECT_TRUE(EobsArchive(mainArchive()).imports.empty());
  EXPECT_TRUE(stagingGone());
}

// Logger 1 ends with exit code 3 and logger 2 decodes. The answers are Ok to the warning, No to
// the review and Yes to adding, so exactly logger 2 is added.
TEST_F(EobsImportWorkflowTest, FailuresAreShownAsPlainTextAndAJobErrorAddsNothing) {
  asker.files = QStringList{logger(1, "exit 3\n"), logger(2)};
  asker.answers = {QMessageBox::Ok, QMessageBox::No, QMessageBox::Yes};
  runWorkflow();
  ASSERT_GE(asker.boxes.size(), 1u);
  EXPECT_EQ(asker.boxes[0].icon, QMessageBox::Warning);
  EXPECT_EQ(asker.boxes[0].format, Qt::PlainText);
  // Calling logger again with the same text only rewrites the file, to get its path for the
  // expected message.
  EXPECT_TRUE(asker.boxes[0].text.contains(logger(1, "exit 3\n") + QStringLiteral(": the decoder ended with exit code 3")));
  EXPECT_EQ(EobsArchive(mainArchive()).imports.size(), 1u);

  asker.boxes.clear();
  // A missing file fails the whole job, so it gets a single Critical box and logger 4 is not added
  // either.
  asker.files = QStringList{logger(4), tmp.path() + QStringLiteral("/gone.bin")};
  runWorkflow();
  ASSERT_EQ(asker.boxes.size(), 1u);
  EXPECT_EQ(asker.boxes[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(asker.boxes[0].text.contains(QStringLiteral("logger.bin file does not exist")));
  EXPECT_EQ(EobsArchive(mainArchive()).imports.size(), 1u);
  EXPECT_TRUE(stagingGone());
}

TEST_F(EobsImportWorkflowTest, AStagingFolderThatCannotBeMadeIsTold) {
  asker.files = QStringList{logger(1)};
  EobsImportWorkflow workflow(mainArchive(), DECODER, asker);
  // The temp root points at an existing file, so no staging folder can be made below it.
  workflow.setTempRoot(tmp.path() + QStringLiteral("/loggers/1.bin"));
  workflow.start();
  ASSERT_EQ(asker.boxes.size(), 1u);
  EXPECT_EQ(asker.boxes[0].title, QStringLiteral("Import"));
  EXPECT_TRUE(asker.boxes[0].text.startsWith(QStringLiteral("Could not create a temporary staging directory:\n")));
}

}  // namespace
