// Saving a plot picture as PNG through the save dialog: names, the file-dialog history,
// cancelling and a failed write.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/settings.h"
#include "common/FullDisk.h"
#include "app/MultiReportElement.h"
#include "tests/reports/ReportTestSupport.h"

namespace {

// What the timers saw of the save dialog and of a warning box after it; fields stay empty for
// whatever did not appear.
struct DialogSeen {
  QString title;
  QString proposedName;
  QString proposedFolder;
  QString warningTitle;
  QString warningText;
};

// Answers the save dialog with `answer` (empty: cancel) and closes a warning box after it.
DialogSeen saveAs(const QString& proposed, const QString& answer, const QPixmap& picture) {
  DialogSeen seen;
  // Fires in the file dialog's loop and records its title, folder and proposed name. An empty
  // answer rejects the dialog. Otherwise a second timer is armed before accepting, so it runs in
  // the loop of any warning box the save opens and accepts it; with no box it does nothing.
  QTimer::singleShot(0, [&] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(fd, nullptr);
    seen.title = fd->windowTitle();
    seen.proposedFolder = fd->directory().absolutePath();
    if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) seen.proposedName = edit->text();
    if (answer.isEmpty()) {
      fd->reject();
      return;
    }
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        seen.warningTitle = box->windowTitle();
        seen.warningText = box->text();
        box->accept();
      }
    });
    fd->selectFile(answer);
    QMetaObject::invokeMethod(fd, "accept");
  });
  MultiReportElement::saveDialog(proposed, &picture, nullptr);
  return seen;
}

class SaveDialogTest : public ::testing::Test {
 protected:
  // Clearing QSettings gives each test an empty file-dialog history; dir is a fresh temporary
  // folder for the fixture's lifetime.
  void SetUp() override {
    QSettings().clear();
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::blue);
    picture = QPixmap::fromImage(img);
  }
  QTemporaryDir dir;
  QPixmap picture;
};

}  // namespace

TEST_F(SaveDialogTest, AddsPngUnlessTheNameEndsInItAndRemembersTheFolder) {
  // Primes the history, so the dialog opens in the temporary folder with the proposed name passed
  // to saveAs.
  settings().updateQFileDialoghistory(QDir(dir.path()));
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"chart", "chart.png"}, {"plot.png", "plot.png"}, {"chart.PNG", "chart.PNG.png"}};
  for (const auto& c : cases) {
    const DialogSeen seen = saveAs("boxplot", dir.filePath(c.typed), picture);
    EXPECT_EQ(seen.title, "Save pixmap");
    EXPECT_EQ(seen.proposedName, "boxplot");
    EXPECT_EQ(seen.proposedFolder, QDir(dir.path()).absolutePath());
    EXPECT_TRUE(seen.warningTitle.isEmpty());
    QImage back(dir.filePath(c.written), "PNG");
    ASSERT_FALSE(back.isNull()) << c.written;
    EXPECT_EQ(back.size(), QSize(8, 6));
    // Only the RGB bits are compared, with alpha masked off.
    EXPECT_EQ(back.pixel(3, 3) & 0xffffff, 0x0000ffu);
  }
  // The folder, not the file, heads the history: the next dialog starts there.
  QDir sub(dir.path());
  sub.mkdir("sub");
  saveAs("boxplot", dir.filePath("sub/x"), picture);
  // Saving "sub/x" makes "sub", the folder of that file, the last dialog folder.
  EXPECT_EQ(settings().getLastDialogDirOrHome(), QDir(dir.filePath("sub")).absolutePath());
  EXPECT_TRUE(QFile::exists(dir.filePath("sub/x.png")));
}

// A box plot of 578 x 318 pixels of mostly one colour: stored compressed, far below its raw size.
TEST_F(SaveDialogTest, ThePictureIsStoredCompressed) {
  QImage img(578, 318, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int x = 100; x < 400; ++x) img.setPixel(x, 150, qRgb(0, 0, 255));
  const QString target = dir.filePath("boxplot.png");
  saveAs("boxplot", target, QPixmap::fromImage(img));
  ASSERT_TRUE(QFile::exists(target));
  // Worked: 578 x 318 = 183804 pixels, so the file must stay under 18380 bytes while the blue row
  // still reads back.
  EXPECT_LT(QFileInfo(target).size(), 578 * 318 / 10);
  EXPECT_EQ(QImage(target).pixel(200, 150) & 0xffffff, 0x0000ffu);
}

TEST_F(SaveDialogTest, CancellingWritesNothing) {
  settings().updateQFileDialoghistory(QDir(dir.path()));
  // An empty answer rejects the dialog, so no file appears and the history keeps only its one
  // primed entry.
  saveAs("boxplot", QString(), picture);
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(settings().getQFileDialoghistory().size(), 1);
}

TEST_F(SaveDialogTest, AFailedWriteWarnsAndLeavesTheHistory) {
  settings().updateQFileDialoghistory(QDir(dir.path()));
  // "gone" is never created, so the write fails. The warning names the path with ".png" added, and
  // the primed folder, not "gone", remains the last dialog folder.
  const QString target = dir.filePath("gone/chart");
  const DialogSeen seen = saveAs("boxplot", target, picture);
  EXPECT_EQ(seen.warningTitle, "Failed to write file");
  EXPECT_TRUE(seen.warningText.startsWith("Could not save to: " + target + ".png")) << seen.warningText.toStdString();
  EXPECT_EQ(settings().getLastDialogDirOrHome(), QDir(dir.path()).absolutePath());
}

TEST_F(SaveDialogTest, AFullDiskWarnsAndLeavesNoCutOffPicture) {
  const QString target = dir.filePath("chart.png");
  DialogSeen seen;
  {
    // While the FullDisk scope lives the save must fail with "File too large". Afterwards the
    // folder, hidden files included, must be empty, so no partial picture or leftover file
    // remains.
    testenv::FullDisk full(10);
    seen = saveAs("boxplot", target, picture);
  }
  EXPECT_EQ(seen.warningTitle, "Failed to write file");
  EXPECT_TRUE(seen.warningText.contains("File too large")) << seen.warningText.toStdString();
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(SaveDialogTest, AnAppendedExtensionAsksBeforeReplacingAFile) {
  settings().updateQFileDialoghistory(QDir(dir.path()));
  const QString existing = dir.filePath("chart.png");
  {
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  reporttest::ScriptedAsker asker;
  // Typing "chart" while "chart.png" exists. The asker is first asked the file question in the
  // primed folder, then a replace question naming the existing file. No keeps the old bytes; Yes
  // replaces them with a readable PNG.
  asker.fileAnswers = {dir.filePath("chart")};
  asker.buttonAnswers = {QMessageBox::No};
  MultiReportElement::saveDialog("boxplot", &picture, nullptr, &asker);
  ASSERT_EQ(asker.asked.size(), 2);
  EXPECT_EQ(asker.asked[0], "file:Save pixmap|" + QDir(dir.path()).absoluteFilePath("boxplot"));
  EXPECT_TRUE(asker.asked[1].startsWith("message:Save pixmap|" + existing)) << asker.asked[1].toStdString();
  QFile old(existing);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
  old.close();

  asker.fileAnswers = {dir.filePath("chart")};
  asker.buttonAnswers = {QMessageBox::Yes};
  MultiReportElement::saveDialog("boxplot", &picture, nullptr, &asker);
  EXPECT_FALSE(QImage(existing, "PNG").isNull());
}
