// The event editor offscreen: cell texts by attribute type, and the table kept in step
// with the time hub in both directions without sending a received time back.
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UtcTime.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/vocabulary.h"
#include "timeviews/EventEditorForm.h"
#include "timeviews/EventEditorTableModel.h"

namespace {

// Each fix is copied into an owned GpsData, and one space named "G1" is built from them.
std::unique_ptr<EventSpace> makeSpace(const std::vector<GpsData>& fixes) {
  std::vector<std::unique_ptr<GpsData>> owned;
  for (const GpsData& f : fixes) owned.push_back(std::make_unique<GpsData>(f));
  return std::make_unique<EventSpace>(owned, "G1", "test.csv");
}

// n fixes one minute apart.
std::unique_ptr<EventSpace> minuteSpace(int n) {
  std::vector<GpsData> fixes;
  // Every fix sits at the same place, so only the timestamps tell the rows apart.
  for (int i = 0; i < n; ++i) fixes.push_back({timetest::utc(2017, 7, 14) + i * 60000, 8.0, 47.0});
  return makeSpace(fixes);
}

// The display text of one cell, as the view would show it.
QString cell(const EventEditorTableModel& m, int r, int c) { return m.data(m.index(r, c), Qt::DisplayRole).toString(); }

// Numbers are shown with six significant digits, and exponent form takes over for very small or
// large values. For example, 11.5821349 becomes "11.5821" and -123456789 becomes "-1.23457e+08".
// Timestamps keep their milliseconds.
TEST(EventEditorTableModelTest, ColumnsAndCellTextsByType) {
  auto space = makeSpace({{timetest::utc(2017, 7, 14, 2, 40, 0, 123), 11.5821349, -0.000012345},
                          {timetest::utc(2017, 7, 14, 2, 45), -123456789.0, 52.0}});
  EventEditorTableModel plain(space.get());
  ASSERT_EQ(plain.columnCount(), 3);
  EXPECT_EQ(plain.rowCount(), 2);
  EXPECT_EQ(plain.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "timestamp");
  EXPECT_EQ(plain.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "longitude");
  EXPECT_EQ(plain.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "latitude");
  EXPECT_FALSE(plain.headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());

  EXPECT_EQ(cell(plain, 0, 0), "2017-07-14 02:40:00.123");
  EXPECT_EQ(cell(plain, 0, 1), "11.5821");
  EXPECT_EQ(cell(plain, 0, 2), "-1.2345e-05");
  EXPECT_EQ(cell(plain, 1, 1), "-1.23457e+08");
  EXPECT_EQ(cell(plain, 1, 2), "52");
  // The model is display-only: it gives no edit role and no editable flag. An invalid index yields
  // an empty variant.
  EXPECT_FALSE(plain.data(plain.index(0, 1), Qt::EditRole).isValid());
  EXPECT_FALSE(plain.data(QModelIndex(), Qt::DisplayRole).isValid());
  EXPECT_FALSE(plain.flags(plain.index(0, 1)) & Qt::ItemIsEditable);

  // A model built after auxiliary data is added has one more column, headed with the attribute's
  // key.
  space->addAuxiliaryData(vocabulary::temperature, {1, 1}, {21.25, 1e-7});
  EventEditorTableModel withAux(space.get());
  ASSERT_EQ(withAux.columnCount(), 4);
  EXPECT_EQ(withAux.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(),
            QString::fromStdString(vocabulary::temperature.key_));
  EXPECT_EQ(cell(withAux, 0, 3), "21.25");
  EXPECT_EQ(cell(withAux, 1, 3), "1e-07");
}

// With 400 rows the table must scroll, so the tests can check that a received time brings its row
// into view.
class EventEditorFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    space = minuteSpace(400);
    model = std::make_unique<EventEditorTableModel>(space.get());
    form.updateTabelModel(model.get());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  QTableView* view() { return form.tableView(); }
  QModelIndexList selectedRows() { return view()->selectionModel()->selectedRows(); }
  int64_t timeOf(int row) { return space->getTimestamps()[size_t(row)]; }
  // The row is scrolled into view first. Otherwise its visual rect could lie outside the viewport
  // and the click would miss it.
  void clickRow(int row) {
    view()->scrollTo(model->index(row, 0));
    const QRect r = view()->visualRect(model->index(row, 0));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }

  std::unique_ptr<EventSpace> space;
  std::unique_ptr<EventEditorTableModel> model;
  EventEditorForm form;
  // This client stands for any sender other than the form itself.
  TimeClient other;
};

TEST_F(EventEditorFormTest, WindowForm) {
  EXPECT_EQ(form.objectName(), "EventEditorForm");
  EXPECT_EQ(form.windowTitle(), "Event Editor");
  EXPECT_EQ(view()->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(view()->selectionMode(), QAbstractItemView::SingleSelection);
}

// A time from another client selects the matching row, makes it current and scrolls it into the
// viewport. It does not emit send_time, so the form does not echo the time back.
TEST_F(EventEditorFormTest, ReceivedTimeSelectsAndScrollsWithoutSendingBack) {
  QSignalSpy sent(&form, &EventEditorForm::send_time);
  form.receive_time(&other, timeOf(250));
  ASSERT_EQ(selectedRows().size(), 1);
  EXPECT_EQ(selectedRows().first().row(), 250);
  EXPECT_EQ(view()->currentIndex(), model->index(250, 0));
  EXPECT_TRUE(view()->viewport()->rect().intersects(view()->visualRect(model->index(250, 0))));
  EXPECT_EQ(sent.count(), 0);

  // No event at that time: selection and scroll position stay.
  const int scroll = view()->verticalScrollBar()->value();
  // One millisecond after an event matches no row, so nothing moves.
  form.receive_time(&other, timeOf(250) + 1);
  EXPECT_EQ(selectedRows().first().row(), 250);
  EXPECT_EQ(view()->verticalScrollBar()->value(), scroll);

  // The hub's echo of the form's own time is ignored.
  form.receive_time(form.timeClient(), timeOf(3));
  EXPECT_EQ(selectedRows().first().row(), 250);
  EXPECT_EQ(sent.count(), 0);
}

// Only a change of selection sends the time. Clicking the same row again, double-clicking another
// cell of it, or clearing the selection sends nothing more.
TEST_F(EventEditorFormTest, SelectingARowSendsItsTimeOnce) {
  QSignalSpy sent(&form, &EventEditorForm::send_time);
  clickRow(5);
  ASSERT_EQ(sent.count(), 1);
  // The signal carries the form's own client as sender and the row's timestamp.
  EXPECT_EQ(sent[0][0].value<TimeClient*>(), form.timeClient());
  EXPECT_EQ(sent[0][1].toLongLong(), timeOf(5));
  clickRow(5);  // already selected: no change, nothing sent
  EXPECT_EQ(sent.count(), 1);
  const QRect r = view()->visualRect(model->index(5, 1));
  QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  EXPECT_EQ(sent.count(), 1);
  view()->clearSelection();
  EXPECT_EQ(sent.count(), 1);
}

// Rows 1 and 2 share time t. The form ends with row 2 selected, the last of the matching rows.
TEST(EventEditorFormSameTimeTest, SeveralEventsAtOneTimeLeaveTheLastSelected) {
  const int64_t t = timetest::utc(2020, 1, 1);
  auto space = makeSpace({{t - 1000, 1, 1}, {t, 2, 2}, {t, 3, 3}, {t + 1000, 4, 4}});
  EventEditorTableModel model(space.get());
  EventEditorForm form;
  form.updateTabelModel(&model);
  TimeClient hub;
  form.receive_time(&hub, t);
  const QModelIndexList rows = form.tableView()->selectionModel()->selectedRows();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first().row(), 2);
}

}  // namespace
