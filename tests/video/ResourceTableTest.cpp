// Editing resources in the window's table: typed values, wheel steps, the row menu and the
// selection operations.
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "VideoWindowSupport.h"

namespace {

using videotest::FakeWindow;
using videotest::field;

// Finds the window's table by its object name.
ResourceTableWidget* tableOf(VideoSyncWidget& w) { return field<ResourceTableWidget>(w, "tableWidget_videoFiles"); }

// Returns the first action with exactly this text, or nullptr. Callers dereference the result at
// once, so a renamed menu entry crashes the test instead of failing it cleanly.
QAction* action(QMenu& menu, const QString& text) {
  for (QAction* a : menu.actions())
    if (a->text() == text) return a;
  return nullptr;
}

// The centre of a cell in viewport coordinates.
QPoint cellCentre(ResourceTableWidget* t, int row, int column) {
  return t->visualRect(t->model()->index(row, column)).center();
}

// Types a value into a cell as a user does: the cell's editor, the text, Return.
void type(ResourceTableWidget* t, int row, int column, const QString& text) {
  // The cell is made current before edit(), so the editor opens on that cell.
  const QModelIndex index = t->model()->index(row, column);
  t->setCurrentIndex(index);
  t->edit(index);
  // The lookup takes whichever line edit is under the viewport, so only one editor may be open at
  // a time.
  auto* editor = t->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(text);
  // The QPointer becomes null when the delegate deletes the editor. Waiting for that is how the
  // helper knows the commit has finished.
  QPointer<QLineEdit> open(editor);
  QTest::keyClick(editor, Qt::Key_Return);
  // The delegate commits and closes the editor from the event loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }, 5000));
}

QColor background(ResourceTableWidget* t, int row, int column) {
  return t->model()->index(row, column).data(Qt::BackgroundRole).value<QBrush>().color();
}

// A wheel turn over the table. The table leaves turns with Shift or Control unhandled; the
// application then hands them on to the window (sent events are not handed on, so the test
// does that step).
void wheel(VideoSyncWidget& w, const QPoint& viewportPos, int delta, Qt::KeyboardModifiers mods) {
  ResourceTableWidget* t = tableOf(w);
  const QPoint global = t->viewport()->mapToGlobal(viewportPos);
  // A delta of 120 is one wheel notch. The event has no pixel delta and no scroll phase.
  QWheelEvent e(QPointF(viewportPos), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(t->viewport(), &e);
  // With a modifier held, the table must leave the event unaccepted, because that is what lets it
  // reach the window.
  if (mods != Qt::NoModifier) EXPECT_FALSE(e.isAccepted());
  if (e.isAccepted()) return;
  // The event is rebuilt in window coordinates from the same global point, so the window sees the
  // same place under the cursor.
  QWheelEvent onWindow(QPointF(w.mapFromGlobal(global)), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton,
                       mods, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&w, &onWindow);
}

// Fixture with two rows. Row a starts at 1000000 ms, lasts 30000 ms and has notes "n1"; row b
// starts 50000 ms later, has the same length and has no notes. The window is resized and shown so
// that cells have visual rectangles for clicks, menus and wheel positions.
struct Table : FakeWindow {
  int64_t a, b;
  Table() {
    VideoSyncWidget& w = *window;
    a = w.resourceList().addResource(videotest::media("/data/videos/a-long-name-0001.mp4"), "n1", 1000000, 30000);
    b = w.resourceList().addResource(videotest::media("/v/b.mp4"), "", 1000000 + 50000, 30000);
    w.createFromResources();
    w.resize(900, 500);
    w.show();
  }
  VideoSyncWidget& w() { return *window; }
  ResourceTableWidget* t() { return tableOf(*window); }
  const VideoResource& ra() { return *window->resourceList().byId(a); }
};

TEST(ResourceTableTest, ColumnsAndShortPaths) {
  Table f;
  ResourceTableWidget* t = f.t();
  ASSERT_EQ(t->rowCount(), 2);
  QAbstractItemModel* m = t->model();
  EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "UTC Video Start");
  EXPECT_EQ(m->headerData(2, Qt::Horizontal, Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 120, 0));
  // 1000000 ms after the epoch is 16 min 40 s into 1970 UTC, shown with milliseconds.
  EXPECT_EQ(t->cellText(0, 0), "1970-01-01T00:16:40.000");
  // The length column shows seconds, so 30000 ms appears as "30".
  EXPECT_EQ(t->cellText(0, 1), "30");
  // The path column keeps the last 20 characters behind "...". "a-long-name-0001.mp4" is exactly
  // those 20 characters, and the tooltip holds the full path.
  EXPECT_EQ(t->cellText(0, 2), "...a-long-name-0001.mp4");
  EXPECT_EQ(m->index(0, 2).data(Qt::ToolTipRole).toString(), videotest::media("/data/videos/a-long-name-0001.mp4"));
  EXPECT_EQ(t->cellText(1, 2), "..." + videotest::media("/v/b.mp4").right(20));
  // The path cell is read-only, while the notes column next to it can be edited.
  EXPECT_FALSE(m->flags(m->index(0, 2)) & Qt::ItemIsEditable);
  EXPECT_TRUE(m->flags(m->index(0, 3)) & Qt::ItemIsEditable);
  EXPECT_EQ(t->idForRow(1), f.b);
  EXPECT_EQ(t->rowById(f.b), 1);
  // An unknown id gives row -1.
  EXPECT_EQ(t->rowById(99), -1);
  // A 29-character path becomes "..." plus its last 20 characters (16 x's and "1234"). A path of
  // exactly 20 characters is left as it is.
  EXPECT_EQ(ResourceTableWidget::shortPath(QString(25, 'x') + "1234"), "..." + QString(16, 'x') + "1234");
  EXPECT_EQ(ResourceTableWidget::shortPath(QString(20, 'y')), QString(20, 'y'));
}

// A valid text changes the resource. An invalid one, such as a negative length or text that is no
// number or time, leaves the resource unchanged. Instead the cell turns red while still showing
// the typed text, then within 1.5 s shows its old text again and loses the background.
TEST(ResourceTableTest, TypedValues) {
  struct Case {
    int column;
    QString text;
    int64_t length;   // expected afterwards
    int64_t start;
    bool flashes;
  };
  const std::vector<Case> cases = {
      {1, "12.5", 12500, 1000000, false},
      {1, "-1", 30000, 1000000, true},
      {1, "abc", 30000, 1000000, true},
      {0, "1970-01-01T00:16:40.250", 30000, 1000250, false},  // only the milliseconds changed
      {0, "abc", 30000, 1000000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Each case builds a new fixture, so it starts from the same values and ids.
    Table f;
    const QString before = f.t()->cellText(0, c.column);
    type(f.t(), 0, c.column, c.text);
    EXPECT_EQ(f.ra().lengthMs, c.length);
    EXPECT_EQ(f.ra().startUtcMs, c.start);
    // Rows keep their id order.
    EXPECT_EQ(f.t()->idForRow(0), f.a);
    if (!c.flashes) continue;
    // The flash must appear within 600 ms and show the rejected text while it lasts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return background(f.t(), 0, c.column) == QColor("red"); }, 600));
    EXPECT_EQ(f.t()->cellText(0, c.column), c.text);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.t()->cellText(0, c.column) == before; }, 1500));
    EXPECT_FALSE(f.t()->model()->index(0, c.column).data(Qt::BackgroundRole).isValid());
    // The resource is checked again after the flash, to show that restoring the cell did not write
    // anything back.
    EXPECT_EQ(f.ra().lengthMs, c.length);
    EXPECT_EQ(f.ra().startUtcMs, c.start);
  }
  Table f;
  type(f.t(), 0, 3, "landing");
  EXPECT_EQ(f.ra().notes, "landing");
}

// Control moves the start in steps of 1000 ms, Shift in steps of 200 ms and both together in steps
// of 10000 ms. Turning towards the user reverses the direction. In the cases shown, one notch
// alone moves nothing and the second notch completes a step. Without a modifier the table takes
// the turns itself and the start stays the same.
TEST(ResourceTableTest, WheelSteps) {
  struct Case {
    const char* name;
    Qt::KeyboardModifiers mods;
    std::vector<int> notches;
    int64_t moved;
  };
  const std::vector<Case> cases = {
      {"one Control notch", Qt::ControlModifier, {120}, 0},
      {"two Control notches", Qt::ControlModifier, {120, 120}, 1000},
      {"Shift", Qt::ShiftModifier, {120, 120}, 200},
      {"Shift and Control", Qt::ShiftModifier | Qt::ControlModifier, {120, 120}, 10000},
      {"towards the user", Qt::ControlModifier, {-120, -120}, -1000},
      {"no modifier", Qt::NoModifier, {120, 120, 120}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table f;
    for (int d : c.notches) wheel(f.w(), cellCentre(f.t(), 0, 1), d, c.mods);
    EXPECT_EQ(f.ra().startUtcMs, 1000000 + c.moved);
    // The start column must show the new start, formatted by the window.
    EXPECT_EQ(f.t()->cellText(0, 0), f.w().asStringTimestamp(1000000 + c.moved));
  }
  // Away from the cells the sum is kept: the next notch on a cell acts.
  Table f;
  // A point near the bottom left of the viewport lies below both rows.
  wheel(f.w(), QPoint(5, f.t()->viewport()->height() - 5), 120, Qt::ControlModifier);
  wheel(f.w(), QPoint(5, f.t()->viewport()->height() - 5), 120, Qt::ControlModifier);
  EXPECT_EQ(f.ra().startUtcMs, 1000000);
  wheel(f.w(), cellCentre(f.t(), 0, 1), 120, Qt::ControlModifier);
  // The two notches kept from away from the cells, together with this one, give exactly one
  // Control step of 1000 ms.
  EXPECT_EQ(f.ra().startUtcMs, 1001000);
}

TEST(ResourceTableTest, RowMenu) {
  Table f;
  // Outside the cells no menu is built at all.
  EXPECT_EQ(f.w().rowMenu(QPoint(5, f.t()->viewport()->height() - 5)), nullptr) << "no menu away from the cells";

  // "Play from timestamp" exactly at the end does not overlap.
  f.w().receive_time(nullptr, 1000000 + 30000);
  auto menu = f.w().rowMenu(cellCentre(f.t(), 0, 2));
  ASSERT_NE(menu, nullptr);
  action(*menu, "Play from timestamp")->trigger();
  EXPECT_EQ(f.asker.count("Not overlapping"), 1);
  EXPECT_EQ(f.control, nullptr) << "nothing was played";

  // Duplicate adds a third row with a's path and notes and with a new id above b's.
  action(*menu, "Duplicate")->trigger();
  ASSERT_EQ(f.t()->rowCount(), 3);
  EXPECT_EQ(f.t()->model()->index(2, 2).data(Qt::ToolTipRole).toString(), f.ra().path);
  EXPECT_GT(f.t()->idForRow(2), f.b);
  EXPECT_EQ(f.t()->cellText(2, 3), "n1");

  // A query over both rows, then "Remove all selected".
  Table g;
  g.w().resourceList().shiftResource(g.b, 1000000);
  g.w().createFromResources();
  g.w().queryTimestamp(1000000 + 10000);
  ASSERT_NE(g.w().current(), nullptr);
  // The answer is given in advance, so the confirmation returns Yes instead of blocking on a modal
  // box.
  g.asker.answers["Remove Selected Resources"] = QMessageBox::Yes;
  auto menu2 = g.w().rowMenu(cellCentre(g.t(), 0, 2));
  action(*menu2, "Remove all selected")->trigger();
  ASSERT_FALSE(g.asker.asked.empty());
  // The question counts every selected row, here both.
  EXPECT_EQ(g.asker.asked.back().text, "Remove all (2) selected resources?");
  EXPECT_EQ(g.t()->rowCount(), 0);
  EXPECT_TRUE(g.w().resourceList().empty());
  // Removing the rows also clears the window's current resource.
  EXPECT_EQ(g.w().current(), nullptr);
}

TEST(ResourceTableTest, SelectionOperations) {
  Table f;
  f.asker.answers["Apply to all selected?"] = QMessageBox::Yes;
  // Both rows are selected. The second is added with Select|Rows, so the first stays selected.
  f.t()->selectRow(0);
  f.t()->selectionModel()->select(f.t()->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  f.w().applyShiftToSelection(500);
  EXPECT_EQ(f.asker.count("Apply to all selected?"), 1);
  EXPECT_EQ(f.ra().startUtcMs, 1000500);
  // b started at 1050000 and is moved by the same 500 ms as a.
  EXPECT_EQ(f.w().resourceList().byId(f.b)->startUtcMs, 1050500);

  // "As Selection Start" with a text that is no time moves nothing.
  field<QLineEdit>(f.w(), "lineEdit_tsQuery")->setText("abc");
  field<QToolButton>(f.w(), "toolButton_applyToSelection")->click();
  EXPECT_EQ(f.ra().startUtcMs, 1000500);
  field<QLineEdit>(f.w(), "lineEdit_tsQuery")->setText("1970-01-01T00:00:07.000");
  field<QToolButton>(f.w(), "toolButton_applyToSelection")->click();
  EXPECT_EQ(f.ra().startUtcMs, 7000);
  // Both selected rows now start at 7 s, as shown by the second row's cell.
  EXPECT_EQ(f.t()->cellText(1, 0), "1970-01-01T00:00:07.000");

  f.t()->clearSelection();
  f.w().applyShiftToSelection(500);
  // With nothing selected, the shift asks for a selection instead of doing anything.
  EXPECT_EQ(f.asker.count("Selection required"), 1);

  // Clearing asks; ids keep counting.
  f.asker.answers["Clear all entries?"] = QMessageBox::Yes;
  field<QPushButton>(f.w(), "pushButton_clearList")->click();
  EXPECT_EQ(f.t()->rowCount(), 0);
  // After a and b (ids 0 and 1) are cleared, the next id is 2: ids are not reused.
  EXPECT_EQ(f.w().resourceList().addResource("x", "", 0, 1), 2);
}

TEST(ResourceTableTest, DoubleClickOnThePathPlaysFromTheStart) {
  Table f;
  // The first click selects row b, so the double click lands on a selected cell.
  QTest::mouseClick(f.t()->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(f.t(), 1, 2));
  QTest::mouseDClick(f.t()->viewport(), Qt::LeftButton, Qt::NoModifier, cellCentre(f.t(), 1, 2));
  ASSERT_NE(f.control, nullptr);
  // Playing from the start records a pause followed by loading b's path.
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "load " + videotest::media("/v/b.mp4")}));
}

}  // namespace
