// The episodes window and its tables offscreen: the cell texts, stepping with Next and
// Previous (wrapping at both ends), selections by hand and the signals they send, and the
// tabs of the window.
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "timeviews/EpisodesWidget.h"
#include "timeviews/GroupingsEpisodesForm.h"

namespace {
std::vector<EpisodeItem> threeEpisodes() {
  return {
      {1297445400000, 1297445459999, 8.5, 47.25, 8.5, 47.25, 3},  // 2011-02-11 17:30:00, a point
      {1297449000000, 1297452600000, 0.0, 0.0, 0.002, 0.001, 12},
      {1297460000000, 1297460060000, -1.0, -2.0, -1.0, -2.0, 1},
  };
}

class EpisodesWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerEpisodeMetaType();
    widget.resize(800, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    table = widget.table();
  }
  QPushButton* button(const char* name) { return widget.findChild<QPushButton*>(name); }
  void next() { QTest::mouseClick(button("pushButton_Next"), Qt::LeftButton); }
  void previous() { QTest::mouseClick(button("pushButton_Previous"), Qt::LeftButton); }
  // The start of each selected episode, in emission order.
  std::vector<int64_t> emittedStarts(const QSignalSpy& spy) {
    std::vector<int64_t> starts;
    for (const QList<QVariant>& args : spy) starts.push_back(args.at(0).value<EpisodeItem>().start);
    return starts;
  }

  EpisodesWidget widget;
  QTableWidget* table = nullptr;
};
}  // namespace

// The first two rows are checked cell by cell and the third only for its duration. A second call
// to addEpisodes then shows that the table is rebuilt rather than appended to.
TEST_F(EpisodesWidgetTest, RowsShowTheEpisodes) {
  widget.addEpisodes(threeEpisodes());
  ASSERT_EQ(table->rowCount(), 3);
  ASSERT_EQ(table->columnCount(), 5);
  QStringList titles;
  for (int c = 0; c < 5; ++c) titles << table->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titles, (QStringList{"Start", "Center", "Dimension", "Fixes", "Duration"}));
  auto row = [&](int r) {
    QStringList cells;
    for (int c = 0; c < 5; ++c) cells << table->item(r, c)->text();
    return cells;
  };
  // The centre keeps six decimals and an episode with no extent measures 0.0m in both directions.
  // 59 999 ms shows as 0min, so the duration is cut down to whole minutes, not rounded.
  EXPECT_EQ(row(0), (QStringList{"2011-02-11 17:30:00.000", "8.500000, 47.250000", "0.0m x 0.0m", "3", "0min"}));
  // The centre is the midpoint of the bounds (0.002 / 2, 0.001 / 2). The duration is 3 600 000 ms,
  // so 60min.
  EXPECT_EQ(row(1), (QStringList{"2011-02-11 18:30:00.000", "0.001000, 0.000500", "222.4m x 111.2m", "12", "60min"}));
  // 60 000 ms is exactly one minute.
  EXPECT_EQ(row(2).at(4), "1min");
  EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(4), QHeaderView::Stretch);

  // A second fill replaces the first.
  widget.addEpisodes({threeEpisodes()[2]});
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(row(0).at(3), "1");
}

// The rows are stepped through 2, 0, 1, 2, 0, 2. The spy must record one emission per step in that
// order, and each emission carries the whole episode of the row it lands on.
TEST_F(EpisodesWidgetTest, NextAndPreviousWrapAndSelect) {
  const std::vector<EpisodeItem> items = threeEpisodes();
  widget.addEpisodes(items);
  QSignalSpy spy(&widget, &EpisodesWidget::episode_selected);
  // No current row: Previous goes to the last row, Next then wraps to the first.
  previous();
  EXPECT_EQ(table->currentRow(), 2);
  next();
  EXPECT_EQ(table->currentRow(), 0);
  next();
  next();
  EXPECT_EQ(table->currentRow(), 2);
  next();
  EXPECT_EQ(table->currentRow(), 0);
  previous();
  EXPECT_EQ(table->currentRow(), 2);
  EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
  // There are six steps and six emissions, so every step emits even when it wraps.
  EXPECT_EQ(emittedStarts(spy), (std::vector<int64_t>{items[2].start, items[0].start, items[1].start, items[2].start,
                                                      items[0].start, items[2].start}));
  // The last emission carries the third episode's other fields too, not only its start.
  const EpisodeItem last = spy.back().at(0).value<EpisodeItem>();
  EXPECT_EQ(last.end, items[2].end);
  EXPECT_EQ(last.minLatitude, -2.0);
  EXPECT_EQ(last.fixes, 1);
}

// Next with nothing current selects row 0. A real mouse click on the centre of row 1, column 2,
// then selects the whole row and emits that episode.
TEST_F(EpisodesWidgetTest, NextFromNoRowSelectsTheFirstAndAClickSelectsItsRow) {
  widget.addEpisodes(threeEpisodes());
  QSignalSpy spy(&widget, &EpisodesWidget::episode_selected);
  next();
  EXPECT_EQ(table->currentRow(), 0);
  const QPoint centre = table->visualRect(table->model()->index(1, 2)).center();
  // The click goes to the viewport because that widget receives the table's mouse input.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
  EXPECT_EQ(emittedStarts(spy), (std::vector<int64_t>{threeEpisodes()[0].start, threeEpisodes()[1].start}));
  // Clearing the selection emits nothing.
  table->clearSelection();
  EXPECT_EQ(spy.size(), 2);
}

// With no rows there is nothing to step to, so the current row stays -1 and no signal is sent.
TEST_F(EpisodesWidgetTest, EmptyTableStepsNowhere) {
  widget.addEpisodes({});
  QSignalSpy spy(&widget, &EpisodesWidget::episode_selected);
  next();
  previous();
  EXPECT_EQ(table->currentRow(), -1);
  EXPECT_EQ(spy.size(), 0);
}

// Each pass adds n tabs in order, checks the last tab's name, and removes them all. A QPointer to
// the first page shows that removal deletes the pages.
TEST(GroupingsEpisodesForm, TabsAreAddedInOrderAndAllRemoved) {
  GroupingsEpisodesForm form;
  EXPECT_EQ(form.windowTitle(), "Episodes");
  EXPECT_EQ(form.tabs()->count(), 0);  // the form's placeholders are gone
  EXPECT_TRUE(form.tabs()->tabsClosable());
  form.removeAllGroupingEpisodes();
  EXPECT_EQ(form.tabs()->count(), 0);
  for (int n : {1, 2, 3, 5}) {
    SCOPED_TRACE(n);
    for (int i = 0; i < n; ++i) form.addGroupingEpisodes("g" + std::to_string(i), threeEpisodes());
    ASSERT_EQ(form.tabs()->count(), n);
    EXPECT_EQ(form.tabs()->tabText(n - 1), QString("g%1").arg(n - 1));
    // A QPointer becomes null once the QObject it points to is deleted.
    QPointer<QWidget> page = form.tabs()->widget(0);
    form.removeAllGroupingEpisodes();
    EXPECT_EQ(form.tabs()->count(), 0);
    EXPECT_TRUE(page.isNull());  // pages are destroyed, not only hidden
  }
  // A name with multi-byte UTF-8 and a slash becomes the tab text unchanged. That means the
  // std::string is read as UTF-8.
  form.addGroupingEpisodes("Fischer \xc3\xa4 / B", {});
  EXPECT_EQ(form.tabs()->tabText(0), QString::fromUtf8("Fischer \xc3\xa4 / B"));
}

// The slot of the second tab's page is called directly. The form's own signal must then fire once,
// with the first (and only) episode of that page.
TEST(GroupingsEpisodesForm, SelectionInATabReachesTheForm) {
  registerEpisodeMetaType();
  GroupingsEpisodesForm form;
  form.addGroupingEpisodes("A", threeEpisodes());
  form.addGroupingEpisodes("B", {threeEpisodes()[1]});
  QSignalSpy spy(&form, &GroupingsEpisodesForm::episode_selected);
  auto* page = qobject_cast<EpisodesWidget*>(form.tabs()->widget(1));
  ASSERT_NE(page, nullptr);
  page->on_pushButton_Next_clicked();
  ASSERT_EQ(spy.size(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<EpisodeItem>().start, threeEpisodes()[1].start);
}
