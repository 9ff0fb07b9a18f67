// The bookmarks table on the offscreen platform: its rebuild from a set, the signals of the
// buttons, note edits, double-clicks and Ctrl-clicks, sent as the user sends them.
#include <QAbstractButton>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "timeviews/Bookmark.h"
#include "timeviews/BookmarksWidget.h"

namespace {
// Each test gets a fresh widget and an empty set; clicks go to the table's viewport at cell
// centres, so they take the same path as a user's.
class BookmarksWidgetTest : public ::testing::Test {
 protected:
  // The window must be exposed before visualRect and the mouse events mean anything; a failed
  // ASSERT here skips the test body. The table is owned by the widget, so the pointer is valid
  // only while the widget lives.
  void SetUp() override {
    widget = std::make_unique<BookmarksWidget>();
    widget->resize(900, 400);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    table = widget->getBookmarksTable();
  }

  // The set is cleared first, so repeated calls don't pile up. Each bookmark i has timestamp
  // 1000*i ms, interval 0 to 100000, key "g<i>" and note "note <i>"; fill(3) gives the notes "note
  // 0", "note 1" and "note 2".
  void fill(int count) {
    set.clear();
    for (int i = 0; i < count; ++i)
      set.addBookmark(Bookmark(1000 * i, 0, 100000, {"g" + std::to_string(i)}, "note " + std::to_string(i)));
    widget->updateBookmarks(set);
  }

  // visualRect is in viewport coordinates, which is why click and doubleClick send their events to
  // viewport() and not to the table.
  QPoint cellCentre(int row, int column) {
    return table->visualRect(table->model()->index(row, column)).center();
  }
  void click(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cellCentre(row, column));
  }
  void doubleClick(int row, int column) {
    // A double-click arrives after the press and release of its first click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, column));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(row, column));
  }

  // The widget shows this set only as of the last updateBookmarks; later changes to it stay unseen
  // until the next rebuild.
  BookmarkSet set;
  std::unique_ptr<BookmarksWidget> widget;
  QTableWidget* table = nullptr;
};
}  // namespace

TEST_F(BookmarksWidgetTest, EmptySetGivesSixTitledColumnsAndNoRows) {
  widget->updateBookmarks(set);
  EXPECT_EQ(table->rowCount(), 0);
  ASSERT_EQ(table->columnCount(), 6);
  QStringList titles;
  for (int c = 0; c < 6; ++c) titles << table->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titles, (QStringList{"bookmark #", "notes", "current timestamp", "interval start", "interval end",
                                 "entities"}));
  // Both checks tie the shown titles, the literal list and HEADER together.
  EXPECT_EQ(titles, BookmarksWidget::HEADER);
  EXPECT_FALSE(table->verticalHeader()->isVisible());
  EXPECT_EQ(widget->windowTitle(), "Bookmarks");
}

// Worked times: 1500 ms shows as 1970-01-01T00:00:01 because the text drops milliseconds, start -1
// shows the last second of 1969, and end 86400000 shows midnight of 2 January.
TEST_F(BookmarksWidgetTest, RowsShowNumberNoteTimesAndKeysOnePerLine) {
  set.addBookmark(Bookmark(1500, -1, 86400000, {"F1", "M2", "M3"}, "first"));
  set.addBookmark(Bookmark(0, 0, 0, {}, ""));
  QSignalSpy notes(widget.get(), &BookmarksWidget::noteChanged);
  widget->updateBookmarks(set);
  // Filling is no edit.
  EXPECT_EQ(notes.count(), 0);
  ASSERT_EQ(table->rowCount(), 2);
  const QStringList row0 = {"0", "first", "1970-01-01T00:00:01 (UTC)", "1969-12-31T23:59:59 (UTC)",
                            "1970-01-02T00:00:00 (UTC)", "F1\nM2\nM3"};
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(table->item(0, c)->text(), row0[c]) << c;
    // Only the number cell has the usage hint as its tooltip; every other cell's tooltip repeats
    // its text.
    const QString tip = c == 0 ? QString("double-click to load bookmark\nCtrl-click to delete") : row0[c];
    EXPECT_EQ(table->item(0, c)->toolTip(), tip) << c;
    // The notes column is the only editable one.
    EXPECT_EQ(bool(table->item(0, c)->flags() & Qt::ItemIsEditable), c == 1) << c;
    EXPECT_TRUE(table->item(0, c)->flags() & Qt::ItemIsSelectable);
  }
  EXPECT_FALSE(table->item(0, 0)->icon().isNull());
  EXPECT_EQ(table->item(1, 0)->text(), "1");
  EXPECT_EQ(table->item(1, 5)->text(), "");
  // The three keys are shown on three lines: the row is taller than the key-less one.
  EXPECT_GT(table->rowHeight(0), table->rowHeight(1));

  // A rebuild replaces everything.
  set.removeBookmark(0);
  // The surviving bookmark moves to row 0 and is renumbered "0", and its empty key list gives an
  // empty keys cell.
  widget->updateBookmarks(set);
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text(), "0");
  EXPECT_EQ(table->item(0, 5)->text(), "");
}

// Each row pairs a button's object name with a pointer to the widget signal it should raise, so
// one loop checks all five.
TEST_F(BookmarksWidgetTest, ButtonsSendTheirSignalsOnRelease) {
  struct Row {
    const char* button;
    void (BookmarksWidget::*signal)();
  };
  const Row rows[] = {{"bookmarks_new", &BookmarksWidget::bookmarkNew},
                      {"bookmarks_clear", &BookmarksWidget::clearAll},
                      {"bookmarks_defaultsave", &BookmarksWidget::bookmarkSaveDefault},
                      {"bookmarks_save", &BookmarksWidget::bookmarksSave},
                      {"bookmarks_load", &BookmarksWidget::bookmarksLoad}};
  for (const Row& r : rows) {
    auto* button = widget->findChild<QAbstractButton*>(r.button);
    ASSERT_NE(button, nullptr) << r.button;
    QSignalSpy spy(widget.get(), r.signal);
    // The spy must stay at 0 after the press and reach 1 after the release, so the signal fires on
    // release.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0) << r.button << " fired on press";
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1) << r.button;
  }
  EXPECT_EQ(widget->findChild<QAbstractButton*>("bookmarks_new")->text(), "Add Bookmark");
  EXPECT_EQ(widget->findChild<QAbstractButton*>("bookmarks_defaultsave")->toolTip(),
            "quick save bookmarks\nuser folder, see settings");
  // This box starts unticked; its state is the second argument of bookmarkSelected.
  EXPECT_FALSE(widget->findChild<QCheckBox*>("keep_sensor_states")->isChecked());
}

TEST_F(BookmarksWidgetTest, EditingANoteSendsRowAndText) {
  fill(3);
  QSignalSpy notes(widget.get(), &BookmarksWidget::noteChanged);
  doubleClick(1, 1);
  // The double-click on the notes cell opens a line editor inside the viewport, and findChild
  // takes the first one.
  auto* editor = table->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // Selecting all makes the typed text replace "note 1" instead of adding to it.
  editor->selectAll();
  // The comma and quotes show that the note reaches the signal exactly as typed.
  QTest::keyClicks(editor, "seen at the nest, \"twice\"");
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits the editor's text from the event loop.
  ASSERT_TRUE(notes.count() == 1 || notes.wait(5000));
  ASSERT_EQ(notes.count(), 1);
  EXPECT_EQ(notes[0][0].toInt(), 1);
  EXPECT_EQ(notes[0][1].toString(), "seen at the nest, \"twice\"");
}

TEST_F(BookmarksWidgetTest, DoubleClicksSelectOnlyOutsideNotesAndKeys) {
  fill(3);
  auto* keep = widget->findChild<QCheckBox*>("keep_sensor_states");
  QSignalSpy selected(widget.get(), &BookmarksWidget::bookmarkSelected);
  // Column 5 (keys) gives no selection; column 1 opens the note editor, which Escape then closes
  // without a commit.
  doubleClick(2, 5);
  doubleClick(2, 1);
  QTest::keyClick(table->viewport()->findChild<QLineEdit*>(), Qt::Key_Escape);
  EXPECT_EQ(selected.count(), 0);
  // Four double-clicks on row 1 in columns 0, 2, 3 and 4 give four signals, each with row 1 and an
  // unticked keep box.
  for (int column : {0, 2, 3, 4}) doubleClick(1, column);
  ASSERT_EQ(selected.count(), 4);
  for (const QList<QVariant>& args : selected) {
    EXPECT_EQ(args[0].toInt(), 1);
    EXPECT_FALSE(args[1].toBool());
  }
  // After ticking the box, the next selection carries true.
  keep->setChecked(true);
  doubleClick(0, 0);
  ASSERT_EQ(selected.count(), 5);
  EXPECT_EQ(selected[4][0].toInt(), 0);
  EXPECT_TRUE(selected[4][1].toBool());
}

TEST_F(BookmarksWidgetTest, CtrlClickRemovesTheRowAtOnceAndSendsItsNumber) {
  fill(5);
  QSignalSpy deleted(widget.get(), &BookmarksWidget::bookmarkDeleted);
  // A plain click neither deletes nor removes a row.
  click(2, 3);
  EXPECT_EQ(deleted.count(), 0);
  EXPECT_EQ(table->rowCount(), 5);

  // The Ctrl-click removes row 2 from the table at once and sends 2.
  click(2, 3, Qt::ControlModifier);
  ASSERT_EQ(deleted.count(), 1);
  EXPECT_EQ(deleted[0][0].toInt(), 2);
  ASSERT_EQ(table->rowCount(), 4);
  // The row is gone before the set changes; the numbers run on until the rebuild.
  EXPECT_EQ(table->item(2, 0)->text(), "3");

  // Only after the set changes and the table is rebuilt do the numbers run 0 to 3 again; row 2 now
  // holds the former bookmark 3.
  set.removeBookmark(2);
  widget->updateBookmarks(set);
  QStringList numbers;
  for (int r = 0; r < table->rowCount(); ++r) numbers << table->item(r, 0)->text();
  EXPECT_EQ(numbers, (QStringList{"0", "1", "2", "3"}));
  EXPECT_EQ(table->item(2, 1)->text(), "note 3");
}
