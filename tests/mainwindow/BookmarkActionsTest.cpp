// The main window's bookmark commands with a real time hub and study tree, offscreen, the
// dialogs answered through the window's asker: adding, restoring, editing, removing,
// exporting and importing bookmarks, and the default file kept between runs.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QFile>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <limits>

#include "StudyTreeTestSupport.h"
#include "WindowFixture.h"
#include "app/settings.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow_ui.h"
#include "timeviews/Bookmark.h"
#include "timeviews/BookmarkTestSupport.h"
#include "timeviews/BookmarkFile.h"
#include "timeviews/BookmarksWidget.h"
#include "timeviews/time_widget.h"

namespace {

// Answers the file dialogs with the names the test sets and records how it was asked.
class FileAsker : public RecordingAsker {
 public:
  using RecordingAsker::RecordingAsker;
  QString saveAnswer;
  QString openAnswer;
  QStringList asked;  // caption | dir | filter

  QString getSaveFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override {
    asked << caption + "|" + dir + "|" + filter;
    return saveAnswer;
  }
  QString getOpenFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override {
    asked << caption + "|" + dir + "|" + filter;
    return openAnswer;
  }
};

QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

class BookmarkActionsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    removeDefaultFiles();
    QDir().mkpath(QFileInfo(BookmarkFile::defaultPath()).absolutePath());
  }
  void TearDown() override {
    WindowTest::TearDown();
    removeDefaultFiles();
  }
  static void removeDefaultFiles() {
    QFile::remove(BookmarkFile::defaultPath());
    QFile::remove(BookmarkFile::defaultPath() + ".bak");
  }

  // A shown window with the three-grouping study open
  // (A: 1000..3000 ms plus ACC bursts up to 5900 ms, B: 10000..20000 ms, C: 30000..30900 ms).
  MainWindow& openWindow() {
    MainWindow& w = makeWindow();
    auto a = std::make_unique<FileAsker>(&messages, &dialogs, &urls);
    asker = a.get();
    w.setAsker(std::move(a));
    LoadProjectContext context;
    w.onOpenGui(treetest::threeGroupings(), nullptr, context);
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
  }
  time_widget& hub() { return *window->getTimeWidget(); }
  QDockWidget* dock() { return window->findChild<QDockWidget*>("dock_bookmarks"); }
  QTableWidget* table() { return window->getBookmarksWidget()->getBookmarksTable(); }
  BookmarkSet& set() { return window->getBookmarkSet(); }
  GuiGrouping* grouping(int i) { return appState.gangs.begin()->second->guiStudy->groupings.at(size_t(i)); }
  std::vector<bool> ticks() {
    std::vector<bool> out;
    for (int g = 0; g < 3; ++g) {
      out.push_back(grouping(g)->checked);
      for (const GuiSensor* s : grouping(g)->sensors) out.push_back(s->checked);
    }
    return out;
  }
  QStringList titles() const {
    QStringList out;
    for (const AskedMessage& m : messages) out << m.title;
    return out;
  }

  FileAsker* asker = nullptr;
  QTemporaryDir files;
};

}  // namespace

TEST_F(BookmarkActionsTest, FirstAddOnlyOpensTheWindowThenBookmarksTheHubsTimeAndTickedGroupings) {
  MainWindow& w = openWindow();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  ASSERT_FALSE(dock()->isVisible());
  EXPECT_EQ(table()->columnCount(), 0);

  QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(dock()->isVisible());
  EXPECT_EQ(set().size(), 0u);

  grouping(1)->check(false);
  hub().set_current_time(nullptr, 2500);
  QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier);
  ASSERT_EQ(set().size(), 1u);
  const IBookmark& b = set().getBookmark(0);
  const time_range bracket = hub().getTimeRange();
  EXPECT_EQ(b.getCurrentTimestamp(), 2500);
  EXPECT_EQ(b.getStartTimestamp(), bracket.min);
  EXPECT_EQ(b.getEndTimestamp(), bracket.max);
  EXPECT_EQ(b.getSelectedGroups(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(b.getNote(), "");
  ASSERT_EQ(table()->rowCount(), 1);

  // The hub's own bookmark button and the window's "Add Bookmark" reach the same command.
  hub().findChild<QToolButton*>("toolButton_bookmark")->click();
  QTest::mouseClick(w.getBookmarksWidget()->findChild<QAbstractButton*>("bookmarks_new"), Qt::LeftButton);
  EXPECT_EQ(set().size(), 3u);
  EXPECT_EQ(table()->rowCount(), 3);
}

TEST_F(BookmarkActionsTest, RestoringTicksTheBookmarkedGroupingsAndSetsTimeAndRegion) {
  openWindow();
  // Only B was ticked when this bookmark was taken.
  set().addBookmark(Bookmark(15000, 12000, 18000, {"B"}, "b only"));
  set().addBookmark(Bookmark(0, 0, 0, {}, "nothing"));
  window->getBookmarksWidget()->updateBookmarks(set());

  window->bookmarkLoad(0, false);
  EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false, false, true, true, false, false}));
  EXPECT_EQ(hub().get_current_time(), 15000);
  EXPECT_TRUE(hub().isRegionActive);
  EXPECT_EQ(hub().getTimeRange(), (time_range{12000, 18000}));
  // The tree's report reached the window: the total range is B's.
  EXPECT_EQ(hub().getTimeRangeTotal(), (time_range{10000, 20000}));

  // A bookmark of no grouping switches every row off.
  window->bookmarkLoad(1, false);
  EXPECT_EQ(ticks(), std::vector<bool>(8, false));
}

TEST_F(BookmarkActionsTest, KeepSensorStatesKeepsTheRowsOfSelectedGroupingsOnly) {
  openWindow();
  GuiGrouping* a = grouping(0);
  a->sensors.at(2)->check(false);  // A's ACC row off
  set().addBookmark(Bookmark(2000, 1000, 3000, {"A"}, ""));
  window->getBookmarksWidget()->updateBookmarks(set());

  auto* keep = window->getBookmarksWidget()->findChild<QCheckBox*>("keep_sensor_states");
  keep->setChecked(true);
  // Double-click on the bookmark's number, as the user restores it.
  QTableWidget* t = table();
  const QPoint p = t->visualRect(t->model()->index(0, 0)).center();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true, false, false, false, false, false}));

  // Without the box the grouping's rows all follow it.
  window->bookmarkLoad(0, false);
  EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true, true, false, false, false, false}));
}

TEST_F(BookmarkActionsTest, TimesOutsideTheBracketAreIgnoredOneByOne) {
  openWindow();
  // All groupings ticked: the bracket is 1000..30900. The hub stands at 25000.
  hub().set_current_time(nullptr, 25000);
  set().addBookmark(Bookmark(500, 2000, 40000, {"A", "B", "C"}, "current before the bracket"));
  bmtest::LogCapture log;
  window->bookmarkLoad(0, false);
  EXPECT_EQ(hub().get_current_time(), 25000);
  // The start lies before the unchanged current time and is taken; the end lies past the bracket.
  EXPECT_EQ(hub().getTimeRange(), (time_range{2000, 30900}));
  EXPECT_EQ(log.texts(QtInfoMsg), (QStringList{"ignored bookmark timestamp 'current': out of range",
                                "ignored bookmark timestamp 'end': out of range"}));
}

TEST_F(BookmarkActionsTest, NotesDeletionAndClearingChangeTheSet) {
  openWindow();
  for (int i = 0; i < 5; ++i) set().addBookmark(Bookmark(1000 + i, 1000, 3000, {"A"}, "n" + std::to_string(i)));
  window->getBookmarksWidget()->updateBookmarks(set());

  emit window->getBookmarksWidget()->noteChanged(3, QStringLiteral("r\u00e9sum\u00e9"));
  EXPECT_EQ(set().getBookmark(3).getNote(), "r\xc3\xa9sum\xc3\xa9");
  // A number that is no bookmark changes nothing and throws nothing.
  window->bookmarkChangeNote(9, "x");
  window->bookmarkLoad(-1, false);

  QTableWidget* t = table();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    t->visualRect(t->model()->index(2, 4)).center());
  ASSERT_EQ(set().size(), 4u);
  EXPECT_EQ(set().getBookmark(2).getNote(), "r\xc3\xa9sum\xc3\xa9");
  ASSERT_EQ(t->rowCount(), 4);
  EXPECT_EQ(t->item(3, 0)->text(), "3");

  QTest::mouseClick(window->getBookmarksWidget()->findChild<QAbstractButton*>("bookmarks_clear"), Qt::LeftButton);
  EXPECT_EQ(set().size(), 0u);
  EXPECT_EQ(t->rowCount(), 0);
}

TEST_F(BookmarkActionsTest, ExportWritesJsonOrCsvByTheNameAndRemembersTheFolder) {
  openWindow();
  set().addBookmark(Bookmark(1500, 1000, 3000, {"A", "B"}, "with \"quotes\", commas"));
  struct Case {
    const char* chosen;
    const char* written;
    bool csv;
  };
  for (const Case& c : {Case{"plain", "plain.json", false}, Case{"caps.CSV", "caps.CSV.json", false},
                        Case{"table.csv", "table.csv", true}, Case{"marks.json", "marks.json", false}}) {
    asker->saveAnswer = files.filePath(c.chosen);
    window->bookmarkSetSave();
    const QByteArray bytes = readBytes(files.filePath(c.written));
    if (c.csv) {
      EXPECT_EQ(bytes, QByteArray::fromStdString(set().toCsv())) << c.chosen;
    } else {
      BookmarkSet back;
      EXPECT_EQ(BookmarkFile::read(files.filePath(c.written), back).status, BookmarkFile::ReadStatus::Read)
          << c.chosen;
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(back.getBookmark(0).getNote(), "with \"quotes\", commas");
    }
  }
  EXPECT_FALSE(QFile::exists(files.filePath("plain")));
  EXPECT_EQ(settings().getQFileDialoghistory().value(0), files.path());
  // The first export proposed "bookmarks.json" in the home folder, the next ones in the export folder.
  ASSERT_EQ(asker->asked.size(), 4);
  EXPECT_EQ(asker->asked[0], "Export bookmarks|" + QDir::home().absoluteFilePath("bookmarks.json") +
                                 "|Json (*.json)\nCsv (*.csv)");
  EXPECT_EQ(asker->asked[1].section('|', 1, 1), files.filePath("bookmarks.json"));
  EXPECT_TRUE(messages.empty());

  // A cancelled dialog writes nothing; a file that cannot be written says so.
  asker->saveAnswer.clear();
  window->bookmarkSetSave();
  asker->saveAnswer = files.filePath("no/such/folder/m.json");
  window->bookmarkSetSave();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Failed to write file");
  EXPECT_TRUE(messages[0].text.startsWith("Could not save to: " + files.filePath("no/such/folder/m.json")));
}

TEST_F(BookmarkActionsTest, ImportAppendsAndABadFileTellsTheUserAndAddsNothing) {
  openWindow();
  const QString good = files.filePath("good.json");
  BookmarkSet two;
  two.addBookmark(Bookmark(1, 2, 3, {"A"}, "one"));
  two.addBookmark(Bookmark(4, 5, 6, {"B"}, "two"));
  QString error;
  ASSERT_TRUE(BookmarkFile::write(good, BookmarkFile::jsonBytes(two), &error));
  set().addBookmark(Bookmark(9, 9, 9, {}, "mine"));

  asker->openAnswer = good;
  window->bookmarkSetLoad();
  window->bookmarkSetLoad();
  ASSERT_EQ(set().size(), 5u);
  EXPECT_EQ(set().getBookmark(0).getNote(), "mine");
  EXPECT_EQ(set().getBookmark(4).getNote(), "two");
  EXPECT_EQ(table()->rowCount(), 5);
  EXPECT_TRUE(asker->asked[0].startsWith("Import bookmarks|"));
  EXPECT_TRUE(asker->asked[0].endsWith("|Json (*.json)"));
  EXPECT_TRUE(messages.empty());

  const std::pair<const char*, QByteArray> bad[] = {
      {"newer.json", R"({"version": "2", "bookmarks": [{"current": "1"}]})"},
      {"cut.json", R"({"version": "1", "bookmarks": [{"current": "1")"},
      {"missing.json", QByteArray()}};
  for (const auto& [name, bytes] : bad) {
    if (!bytes.isEmpty()) writeBytes(files.filePath(name), bytes);
    messages.clear();
    asker->openAnswer = files.filePath(name);
    window->bookmarkSetLoad();
    EXPECT_EQ(set().size(), 5u) << name;
    ASSERT_EQ(messages.size(), 1u) << name;
    EXPECT_EQ(messages[0].title, "Failed to open file");
    EXPECT_TRUE(messages[0].text.startsWith("Could not open bookmarks: " + files.filePath(name) + "\n")) << name;
    // The reason follows the name.
    EXPECT_GT(messages[0].text.size(), ("Could not open bookmarks: " + files.filePath(name) + "\n").size()) << name;
  }
}

TEST_F(BookmarkActionsTest, ClosingTheWindowSavesTheDefaultFileAndTheNextWindowLoadsIt) {
  MainWindow& w = openWindow();
  set().addBookmark(Bookmark(2000, 1000, 3000, {"A"}, "kept between runs"));
  closeWindow(w);
  EXPECT_TRUE(messages.empty());

  MainWindow& w2 = makeWindow();
  ASSERT_EQ(w2.getBookmarkSet().size(), 1u);
  EXPECT_EQ(w2.getBookmarkSet().getBookmark(0).getNote(), "kept between runs");
  EXPECT_EQ(w2.getBookmarksWidget()->getBookmarksTable()->rowCount(), 1);
  EXPECT_EQ(w2.findChild<QDockWidget*>("dock_bookmarks")->widget(), w2.getBookmarksWidget());

  // Exit from the menu stores nothing; "Save" does.
  w2.getBookmarkSet().clear();
  // Exit quits the application's loop: it runs inside one.
  QTimer::singleShot(0, &w2, [&w2] { w2.form()->action_exit->trigger(); });
  QCoreApplication::exec();
  BookmarkSet onDisk;
  BookmarkFile::read(BookmarkFile::defaultPath(), onDisk);
  EXPECT_EQ(onDisk.size(), 1u);
  QTest::mouseClick(w2.getBookmarksWidget()->findChild<QAbstractButton*>("bookmarks_defaultsave"), Qt::LeftButton);
  onDisk.clear();
  BookmarkFile::read(BookmarkFile::defaultPath(), onDisk);
  EXPECT_EQ(onDisk.size(), 0u);
}

TEST_F(BookmarkActionsTest, ADefaultFileThatCannotBeReadIsNeverLost) {
  MainWindow& w = openWindow();
  const QString path = BookmarkFile::defaultPath();
  const QByteArray newer = R"({"version": "2", "bookmarks": [{"current": "1", "shape": "new"}]})";
  writeBytes(path, newer);
  set().addBookmark(Bookmark(1, 1, 1, {}, "replaced by the load"));

  w.bookmarkLoadDefault();
  EXPECT_EQ(set().size(), 0u);
  ASSERT_EQ(titles(), QStringList{"Failed to open file"});
  EXPECT_EQ(messages[0].text,
            "Could not open bookmarks: " + path + "\nno valid json content or unknown version");

  // Closing with nothing added leaves the file as it was.
  closeWindow(w);
  EXPECT_EQ(readBytes(path), newer);
  EXPECT_FALSE(QFile::exists(path + ".bak"));

  // With bookmarks added, the unreadable file is kept aside before the set is written.
  // (The window reads the default file while it is built, before the test's asker answers.)
  ASSERT_TRUE(QFile::rename(path, path + ".away"));
  MainWindow& w2 = openWindow();
  ASSERT_TRUE(QFile::rename(path + ".away", path));
  w2.bookmarkLoadDefault();
  messages.clear();
  w2.getBookmarkSet().addBookmark(Bookmark(5, 4, 6, {"B"}, "new"));
  closeWindow(w2);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(readBytes(path + ".bak"), newer);
  BookmarkSet onDisk;
  EXPECT_EQ(BookmarkFile::read(path, onDisk).status, BookmarkFile::ReadStatus::Read);
  ASSERT_EQ(onDisk.size(), 1u);
  EXPECT_EQ(onDisk.getBookmark(0).getNote(), "new");
}

TEST_F(BookmarkActionsTest, ADefaultFileThatCannotBeWrittenIsReported) {
  MainWindow& w = openWindow();
  const QString path = BookmarkFile::defaultPath();
  ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file belongs
  w.bookmarkSaveDefault();
  QDir(path).removeRecursively();
  ASSERT_EQ(titles(), QStringList{"Failed to write file"});
  EXPECT_TRUE(messages[0].text.startsWith("Could not save to: " + path));
}
