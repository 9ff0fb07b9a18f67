// The download parameters dialog and the downloaded-data selector, as a user drives them.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "MovebankTestSupport.h"
#include "loading/StudyInterfaces.h"
#include "movebank/DownloadFolderTree.h"
#include "movebank/DownloadParameterDialog.h"
#include "movebank/DownloadedDataSelector.h"
#include "movebank/abstract_element.h"

namespace {

const long long kMarch1 = 1614556800000LL;  // 2021-03-01 00:00:00.000 UTC

// Looks the child up by object name and records a non-fatal failure that names it when it is
// absent; the null pointer is still returned, so a missing widget shows up as a named failure
// before it is used.
template <class W>
W* child(QWidget& d, const char* name) {
  W* w = d.findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// The three radio buttons decide which container is enabled: complete data enables the chunk
// options, a date range enables the date fields, and updates enables neither.
TEST(DownloadParameterDialogTest, DatesQuickRangesAndContainers) {
  DownloadParameterDialog d;
  auto* start = child<QLineEdit>(d, "lineEditStartDate");
  auto* end = child<QLineEdit>(d, "lineEditEndDate");
  auto* complete = child<QRadioButton>(d, "radioButtonDownloadCompleteData");
  auto* updates = child<QRadioButton>(d, "radioButtonDownloadUpdates");
  auto* range = child<QRadioButton>(d, "radioButtonDownloadRestrictedByDateRange");
  auto* chunks = child<QWidget>(d, "widgetChunkDownload");
  auto* dates = child<QWidget>(d, "gridWidget");
  EXPECT_EQ(d.windowTitle(), "Time Range Selection");
  EXPECT_TRUE(complete->isChecked());
  EXPECT_TRUE(chunks->isEnabled());
  EXPECT_FALSE(dates->isEnabled());
  // Checking one radio button unchecks the others, as the complete button shows once updates is
  // checked, so the three act as one exclusive choice.
  range->setChecked(true);
  EXPECT_FALSE(chunks->isEnabled());
  EXPECT_TRUE(dates->isEnabled());
  updates->setChecked(true);
  EXPECT_FALSE(dates->isEnabled());
  EXPECT_FALSE(complete->isChecked());

  // The same date text must give the same millisecond value in UTC and in a zone far from UTC, so
  // the dialog reads a date as a UTC day whatever zone the process runs in.
  for (const char* tz : {"UTC", "Pacific/Auckland"}) {
    setenv("TZ", tz, 1);
    tzset();
    start->setText("2021-03-01");
    EXPECT_EQ(d.toModel().startTimestamp, kMarch1) << tz;
  }
  // Clears TZ and reloads the zone so that nothing after the loop still runs under the last zone
  // it set.
  unsetenv("TZ");
  tzset();
  // Month 13 is not a date, so the field turns red instead of being cleared.
  start->setText("2021-13-01");
  EXPECT_EQ(start->styleSheet(), "color: red;");
  EXPECT_EQ(d.toModel().startTimestamp, kMarch1);  // the last valid date stays
  start->setText("");
  EXPECT_NE(start->styleSheet(), "color: red;");
  EXPECT_EQ(d.toModel().startTimestamp, -1);  // an emptied field removes its bound
  end->setText("2021-03-02");
  // 1614556800000 + 86400000 = 1614643200000, which is 2021-03-02 00:00 UTC, not the last
  // millisecond of that day.
  EXPECT_EQ(d.toModel().endTimestamp, kMarch1 + 86400000LL);  // the start of the end day

  // Fixes the current time at 2021-03-10 15:30, so the quick ranges give the same dates on every
  // run.
  d.setClock([] { return QDateTime(QDate(2021, 3, 10), QTime(15, 30)); });
  range->setChecked(true);  // the quick ranges sit in the date container
  // click() does nothing on a disabled button, which is why the range button is checked first. The
  // end is the day after today, 03-11, so today counts in full, and the start is seven days before
  // today, 03-03.
  child<QPushButton>(d, "pushButtonLast7Days")->click();
  EXPECT_EQ(start->text(), "2021-03-03");
  EXPECT_EQ(end->text(), "2021-03-11");
  // 10 March minus 30 days crosses the 28 days of February 2021 and lands on 02-08; the end stays
  // 03-11.
  child<QPushButton>(d, "pushButtonLast30Days")->click();
  EXPECT_EQ(start->text(), "2021-02-08");

  // fromModel followed by toModel must give back every flag and timestamp; the end is -1 because
  // it was never set, and the start field shows the timestamp as text.
  DownloadParameters m;
  m.downloadRestrictedByDateRange = true;
  m.downloadCompleteData = false;
  m.enableChunkDownload = true;
  m.overwriteExisting = true;
  m.startTimestamp = kMarch1;
  d.fromModel(m);
  const DownloadParameters back = d.toModel();
  EXPECT_TRUE(back.downloadRestrictedByDateRange);
  EXPECT_FALSE(back.downloadCompleteData);
  EXPECT_TRUE(back.enableChunkDownload);
  EXPECT_TRUE(back.overwriteExisting);
  EXPECT_EQ(back.startTimestamp, kMarch1);
  EXPECT_EQ(back.endTimestamp, -1);
  EXPECT_EQ(start->text(), "2021-03-01");
}

// Keeps every entity the selector asks to update, in call order, so a test can tell which row a
// context-menu action worked on.
class RecordingUpdates : public IDownloadUpdateHandler {
 public:
  std::vector<GeneralDataEntity> asked;
  void onDownloadUpdate(GeneralDataEntity e) override { asked.push_back(e); }
};

// Each test starts from an empty default download folder holding four downloads in two studies,
// and the folder is removed again afterwards.
class SelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes leftovers first, so downloads from an earlier run cannot add rows to the list.
    QDir(abstract_element::getMovebankDefaultFolderPath()).removeRecursively();
    add(movebank_study("Storks 2019", 1, 0, 0), tag_id(11, "Max"));
    // A tag name of blanks only is listed by its id as "#12".
    add(movebank_study("Storks 2019", 1, 0, 0), tag_id(12, "   "));
    // Listed as 9 before 10, so the list is not in the plain character order of the row texts.
    add(movebank_study("Bats", 2, 0, 0), individual_id(21, "10"));
    add(movebank_study("Bats", 2, 0, 0), deployment_id(22, "9", 3, 4, "", "", "", "", {}));
  }
  void TearDown() override { QDir(abstract_element::getMovebankDefaultFolderPath()).removeRecursively(); }
  // The download gets a gps.csv holding only a header, plus its metadata. An ASSERT inside a void
  // helper returns only from the helper, not from the test.
  static void add(const movebank_study& s, const entity_id& e) {
    const QString folder = getAndCreateDownloadFolderIfNecessary(s, e);
    writeFile(folder + "/gps.csv", "timestamp\n");
    QString error;
    ASSERT_TRUE(writeMetadataFile(s, e, &error));
  }
  // count() includes hidden items, so the number of rows only drops under a filter because the
  // selector takes non-matching rows out of the list.
  static QStringList rows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  ScriptedAsker asker;
  RecordingUpdates updates;
};

TEST_F(SelectorTest, FilterSelectionAndOk) {
  DownloadedDataSelector s("Open Downloaded Movebank Data", nullptr, &updates, &asker);
  auto* list = child<QListWidget>(s, "downloaded_data_list");
  auto* ok = child<QDialogButtonBox>(s, "dialog_button_box")->button(QDialogButtonBox::Ok);
  // Studies are sorted by name, and the blank tag sorts by its "#12" label ahead of "Max".
  EXPECT_EQ(rows(list), (QStringList{"Bats / 9 (deployment)", "Bats / 10 (individual)", "Storks 2019 / #12 (tag)",
                                     "Storks 2019 / Max (tag)"}));
  EXPECT_FALSE(ok->isEnabled());
  child<QLineEdit>(s, "listFilter")->setText("stork");
  EXPECT_EQ(rows(list).size(), 2);
  // "stork" does not match "Storks" once case counts, so no row is left.
  child<QCheckBox>(s, "caseSensitive")->setChecked(true);
  EXPECT_EQ(rows(list).size(), 0);
  child<QCheckBox>(s, "caseSensitive")->setChecked(false);
  // A filtered row returns its own data set.
  list->item(1)->setSelected(true);
  EXPECT_TRUE(ok->isEnabled());
  // The handler accepts the dialog at once, so selectData returns the current selection with no
  // user present.
  asker.handlers["DownloadedDataSelector"] = [](QDialog&) { return int(QDialog::Accepted); };
  QList<GeneralDataEntity> chosen = s.selectData();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0].dataId.entityName, "Max");
  list->item(1)->setSelected(false);
  EXPECT_FALSE(ok->isEnabled());

  // Selected in any order, returned in the sorted order.
  child<QLineEdit>(s, "listFilter")->clear();
  list->item(3)->setSelected(true);
  list->item(0)->setSelected(true);
  chosen = s.selectData();
  ASSERT_EQ(chosen.size(), 2);
  EXPECT_EQ(chosen[0].dataId.entityName, "9");
  EXPECT_EQ(chosen[1].dataId.entityName, "Max");
  asker.handlers.clear();
  // With no handler the dialog is not accepted, and selectData returns nothing even though rows
  // are selected.
  EXPECT_TRUE(s.selectData().isEmpty());
}

// A download whose metadata.xml is an entity bomb stays in the list, marked damaged with the
// reason (it vanished before, with the reason on standard error only); it cannot be chosen.
TEST_F(SelectorTest, DamagedDownloadIsListedButCannotBeChosen) {
  // The folder is written by hand, not through add, so only the metadata.xml below describes it.
  const QString folder = abstract_element::getMovebankDefaultFolderPath() + "/study-3/tag-5";
  writeFile(folder + "/gps.csv", "timestamp\n");
  // Each entity level repeats the one below it ten times, starting from 30 characters, so
  // expanding lol9 would take 30 × 10^9 characters.
  QString bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lollollollollollollollollollol\">\n";
  for (int i = 1; i < 10; ++i)
    bomb += QString("<!ENTITY lol%1 \"%2\">\n").arg(i).arg(QString("&lol%1;").arg(i == 1 ? QString() : QString::number(i - 1)).repeated(10));
  bomb += "]>\n<movebank><study id=\"3\" name=\"&lol9;\"><tag id=\"5\"/></study></movebank>\n";
  writeFile(folder + "/metadata.xml", bomb.toUtf8());
  DownloadedDataSelector s("t", nullptr, &updates, &asker);
  auto* list = child<QListWidget>(s, "downloaded_data_list");
  // The four normal rows keep their places and the damaged download is listed last.
  ASSERT_EQ(list->count(), 5);
  EXPECT_TRUE(list->item(4)->text().startsWith("study-3/tag-5 (damaged: metadata.xml is no XML document: "))
      << list->item(4)->text().toStdString();
  // With no flags the row can be neither selected nor enabled, so it can never be part of a
  // selection.
  EXPECT_EQ(list->item(4)->flags(), Qt::NoItemFlags);
  EXPECT_EQ(list->item(0)->text(), "Bats / 9 (deployment)");
  // The dialog is sized and shown so that visualItemRect gives real geometry for the pointer
  // position.
  s.resize(576, 351);
  s.show();
  int menus = 0;
  // Replaces the modal menu: counts how often a menu would open and picks its first action.
  s.setMenuRunner([&menus](QMenu& m, const QPoint&) {
    ++menus;
    return m.actions().value(0);
  });
  s.showContextMenu(list->visualItemRect(list->item(4)).center());
  // No menu opens over a damaged row, so no update is requested.
  EXPECT_EQ(menus, 0);
  EXPECT_TRUE(updates.asked.empty());
}

TEST_F(SelectorTest, DownloadUpdatesActsOnTheRowUnderThePointerOnly) {
  DownloadedDataSelector s("t", nullptr, &updates, &asker);
  s.resize(576, 351);
  s.show();
  auto* list = child<QListWidget>(s, "downloaded_data_list");
  // The filter leaves "#12" as row 0 and "Max" as row 1.
  child<QLineEdit>(s, "listFilter")->setText("Storks");
  int menus = 0;
  s.setMenuRunner([&menus](QMenu& m, const QPoint&) {
    ++menus;
    EXPECT_EQ(m.title(), "Context menu");
    return m.actions().value(0);
  });
  list->item(0)->setSelected(true);  // the selection plays no part
  // The pointer is on row 1, so Max is the entity asked for, although row 0 is the selected one.
  s.showContextMenu(list->visualItemRect(list->item(1)).center());
  ASSERT_EQ(updates.asked.size(), 1u);
  EXPECT_EQ(updates.asked[0].dataId.entityName, "Max");
  // A point below the last row opens no menu, so the count stays at one and nothing more is asked.
  s.showContextMenu(QPoint(5, list->viewport()->height() - 3));  // below the rows
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(updates.asked.size(), 1u);
}
}  // namespace
