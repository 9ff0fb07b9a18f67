// The archive browser: overlap texts, the tag list and file table of real archive trees, the
// details, the timeline's pixels, and the request to open a tag.
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "EobsTestSupport.h"
#include "tagimport/EobsArchiveBrowserDialog.h"

using namespace eobstest;

namespace {

// Every time in these tests is this base plus an offset in milliseconds, so 3600000 is one hour
// past it.
const int64_t DAY0 = 1577836800000LL;  // 2020-01-01

// Builds a list entry with only its file part set: the given type and times, tag "1" and five
// records; the first member of the pair stays default-constructed.
EobsTagFile tagFile(const char* type, int64_t start, int64_t end) {
  EobsTagFile f;
  f.second = file(QStringLiteral("x"), QString::fromLatin1(type), QStringLiteral("1"), 5, '1', start, end);
  return f;
}

TEST(EobsOverlapTest, TextsOfSharedTime) {
  struct Case {
    int64_t shared;
    const char* text;
  };
  // At most the two largest units are printed and a zero second unit is dropped: 3661000 ms is 1h
  // 1m 1s but shows "1h 1m", one day plus five seconds shows "1d", and zero shows "0s".
  const std::vector<Case> cases = {{86400000, "1d with 1 file(s)"},
                                   {90 * 60000, "1h 30m with 1 file(s)"},
                                   {75000, "1m 15s with 1 file(s)"},
                                   {3661000, "1h 1m with 1 file(s)"},
                                   {0, "0s with 1 file(s)"},
                                   {86400000 + 5000, "1d with 1 file(s)"}};
  for (const Case& c : cases) {
    // The second acc file starts c.shared milliseconds before the first one ends, so exactly that
    // much time is shared; the gps file spans both but is of another type, so one file is counted.
    const std::vector<EobsTagFile> files = {tagFile("acc", DAY0, DAY0 + 10 * 86400000LL),
                                            tagFile("acc", DAY0 + 10 * 86400000LL - c.shared, DAY0 + 20 * 86400000LL),
                                            tagFile("gps", DAY0, DAY0 + 20 * 86400000LL)};
    EXPECT_EQ(EobsArchiveBrowserDialog::overlapText(files, 0), QString::fromLatin1(c.text)) << c.shared;
  }
}

TEST(EobsOverlapTest, SharedTimeCountsOnceOtherTypesAndMissingTimesDoNot) {
  // Trace for entry 0: acc entries 1 and 2 cover 10000 to 80000 inside its 0 to 100000, so 70000
  // ms, "1m 10s", are shared, and the stretch from 50000 to 60000 that lies in both counts once;
  // two files take part. The gps entry has no acc partner, giving "None". The last entry starts at
  // the largest int64 and ends at the smallest, which gives an empty text.
  const std::vector<EobsTagFile> files = {
      tagFile("acc", DAY0, DAY0 + 100000), tagFile("acc", DAY0 + 10000, DAY0 + 60000),
      tagFile("acc", DAY0 + 50000, DAY0 + 80000), tagFile("gps", DAY0, DAY0 + 100000),
      tagFile("acc", 9223372036854775807LL, -9223372036854775807LL - 1)};
  EXPECT_EQ(EobsArchiveBrowserDialog::overlapText(files, 0), QStringLiteral("1m 10s with 2 file(s)"));
  EXPECT_EQ(EobsArchiveBrowserDialog::overlapText(files, 3), QStringLiteral("None"));
  EXPECT_EQ(EobsArchiveBrowserDialog::overlapText(files, 4), QString());
}

class EobsArchiveBrowserTest : public ::testing::Test {
 protected:
  QString base() const { return tmp.path() + QStringLiteral("/archive"); }
  // Reads the seven detail labels in a fixed order: tag, logger.bin time, type, records, first
  // record, last record and overlap.
  static QStringList labels(EobsArchiveBrowserDialog& d) {
    QStringList out;
    for (const char* name : {"label_TagID", "label_LoggerBinTimestamp", "label_Type", "label_Records",
                             "label_FirstRecord", "label_LastRecord", "label_Overlap"})
      out << d.findChild<QLabel*>(QString::fromLatin1(name))->text();
    return out;
  }
  // Counts pixels that are exactly red in a rendered grab of the widget.
  static int redPixels(QWidget* w) {
    const QImage img = w->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, y) == QColor(Qt::red)) ++n;
    return n;
  }
  QTemporaryDir tmp;
};

TEST_F(EobsArchiveBrowserTest, AnEmptyArchiveShowsNothing) {
  EobsArchive archive(base());
  EobsArchiveBrowserDialog d(&archive, nullptr);
  // The dialog is sized before any grab so the timeline has a known, non-empty area to paint.
  d.resize(1030, 529);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("E-Obs Archive Browser"));
  EXPECT_EQ(d.findChild<QListWidget*>(QStringLiteral("listWidget_Tags"))->count(), 0);
  EXPECT_EQ(d.findChild<QTableWidget*>(QStringLiteral("tableWidget_Files"))->columnCount(), 0);
  // With no tag at all, every label keeps its placeholder text and both push buttons stay
  // disabled.
  for (const QString& l : labels(d)) EXPECT_EQ(l, QStringLiteral("TextLabel"));
  EXPECT_EQ(d.currentTagId(), -1);
  const QImage img = d.timelinePanel->grab().toImage();
  EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), QColor(Qt::white));
  EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("pushButton"))->isEnabled());
  EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("pushButton_2"))->isEnabled());
}

TEST_F(EobsArchiveBrowserTest, TagsFilesDetailsAndTimeline) {
  // Import 'a' holds tag 7 files and one acc file with an empty tag id; import 'b' adds a second
  // tag 7 acc file starting half an hour into the first, which is the overlap the labels and the
  // timeline show. The gps file starts at the largest int64 and ends at the smallest.
  writeImport(base(), record('a', {file("tag7_acc.csv", "acc", "7", 10, '1', DAY0, DAY0 + 3600000),
                                   file("tag7_gps.csv", "gps", "7", 4, '2', 9223372036854775807LL,
                                        -9223372036854775807LL - 1),
                                   file("info_tag7.txt", "info", "7", 0, '3', 0, 0),
                                   file("tag_acc.csv", "acc", "", 3, '4')},
                              DAY0 + 7200000));
  writeImport(base(), record('b', {file("tag7_acc.csv", "acc", "7", 20, '5', DAY0 + 1800000, DAY0 + 5400000)}));
  EobsArchive archive(base());
  EobsArchiveBrowserDialog d(&archive, nullptr);
  d.resize(1030, 529);
  d.show();
  // The empty tag id is listed under 0.
  ASSERT_EQ(d.findChild<QListWidget*>(QStringLiteral("listWidget_Tags"))->count(), 2);
  EXPECT_EQ(d.findChild<QListWidget*>(QStringLiteral("listWidget_Tags"))->item(0)->text(), QStringLiteral("0"));
  EXPECT_EQ(d.currentTagId(), 0);
  EXPECT_EQ(d.findChild<QTableWidget*>(QStringLiteral("tableWidget_Files"))->columnCount(), 5);
  EXPECT_EQ(d.findChild<QTableWidget*>(QStringLiteral("tableWidget_Files"))->rowCount(), 0);

  // Row 1 is tag 7; selecting it fills the file table from both imports.
  d.findChild<QListWidget*>(QStringLiteral("listWidget_Tags"))->setCurrentRow(1);
  QTableWidget* t = d.findChild<QTableWidget*>(QStringLiteral("tableWidget_Files"));
  ASSERT_EQ(t->rowCount(), 3);
  EXPECT_EQ(t->horizontalHeaderItem(4)->text(), QStringLiteral("Logger.bin Timestamp"));
  EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("acc"));
  EXPECT_EQ(t->item(0, 2)->text(), QStringLiteral("2020-01-01 00:00:00.000"));
  EXPECT_EQ(t->item(0, 4)->text(), QStringLiteral("2020-01-01 02:00:00.000"));
  // A file without times shows empty cells.
  EXPECT_EQ(t->item(1, 0)->text(), QStringLiteral("gps"));
  EXPECT_EQ(t->item(1, 2)->text(), QString());
  // The first row is selected on its own, so the labels describe import 'a''s acc file: 10 records
  // from 00:00 to 01:00 and the 30 minutes it shares with import 'b'.
  EXPECT_EQ(labels(d), (QStringList{"7", "2020-01-01 02:00:00.000", "acc", "10", "2020-01-01 00:00:00.000",
                                    "2020-01-01 01:00:00.000", "30m with 1 file(s)"}));
  // Selecting the gps row blanks the first-record and overlap labels.
  t->selectRow(1);
  EXPECT_EQ(labels(d)[4], QString());
  EXPECT_EQ(labels(d)[6], QString());
  // The tag label is set to plain text, so tag text is never read as markup.
  EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("label_TagID"))->textFormat(), Qt::PlainText);

  // Both acc bars share half an hour: red in the timeline.
  EXPECT_GT(redPixels(d.timelinePanel), 100);

  // Clicking the open button emits openTagRequested once with the current tag id and leaves the
  // dialog open.
  QSignalSpy spy(&d, &EobsArchiveBrowserDialog::openTagRequested);
  for (QAbstractButton* b : d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->buttons())
    if (b->text() == QLatin1String("Open in Pendrova")) b->click();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 7);
  EXPECT_TRUE(d.isVisible());
}

}  // namespace
