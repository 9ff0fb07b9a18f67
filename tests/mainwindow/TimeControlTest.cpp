// The time hub in the main window: its dock, the ranges the tree gives it, closing, the time
// and region keys, the record key, the time label and connecting views by signature text.
#include <QDockWidget>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest/QTest>

#include <limits>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "timeviews/time_widget.h"

namespace {

// Together with kMin this forms the range the hub reports with no study open: its minimum is above
// its maximum, so no time lies inside it.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A view as the map form and the other views declare themselves to the hub.
class FakeTimeView : public QObject {
  Q_OBJECT
 public:
  // The identity this view passes as the source of what it sends; receive_time drops any time that
  // carries it.
  TimeClient client;
  std::vector<std::pair<TimeClient*, qint64>> times;
  std::vector<std::pair<TimeClient*, size_t>> selections;
  int regionChanges = 0;

 public slots:
  // The hub passes on times to every connected view, including the sender. Comparing the source
  // with its own client is what keeps the view's own time out of `times`.
  void receive_time(TimeClient* source, qint64 timestamp) {
    if (source == &client) return;  // its own echo
    times.push_back({source, timestamp});
  }
  // Only the source and the number of segments are kept, which is all the selection checks need.
  void receive_time_selection_range(TimeClient* source, vector<time_range> segments) {
    selections.push_back({source, segments.size()});
  }
  void region_changed() { ++regionChanges; }

 signals:
  void send_time(TimeClient* source, qint64 timestamp);
  void send_time_selection_range(TimeClient* source, vector<time_range> segments);
};

class TimeControlTest : public RoadsTest {
 protected:
  time_widget* hub() { return window->getTimeWidget(); }
  // The window's shortcut with this sequence is looked up and its activated signal emitted
  // directly, so no key event or focus is needed. The first match wins, and a missing shortcut
  // fails the test without stopping it.
  void key(const char* sequence) {
    const QKeySequence wanted(QString::fromLatin1(sequence));
    for (QShortcut* s : window->findChildren<QShortcut*>())
      if (s->key() == wanted) {
        emit s->activated();
        return;
      }
    ADD_FAILURE() << "no shortcut " << sequence;
  }
};

}  // namespace

TEST_F(TimeControlTest, TheHubSitsInItsDockAndFollowsTheOpenedAndClosedStudies) {
  makeRoadsWindow();
  ASSERT_NE(hub(), nullptr);
  auto* dock = window->findChild<QDockWidget*>("dock_time_control");
  ASSERT_NE(dock, nullptr);
  EXPECT_EQ(dock->widget(), hub());
  EXPECT_EQ(hub()->getTimeRange(), (time_range{kMax, kMin}));

  openStudy(treetest::threeGroupings());
  // 1000 is the first GPS fix of "A". 30900 is the end of the ECG burst of "C": it starts at 30000
  // and its ten samples at 10 Hz end 900 ms later. The current time starts at the range minimum.
  EXPECT_EQ(hub()->getTimeRange(), (time_range{1000, 30900}));
  EXPECT_EQ(hub()->get_current_time(), 1000);
  EXPECT_TRUE(hub()->findChild<QSlider*>("horizontalSlider")->isEnabled());

  hub()->set_current_time(nullptr, 5000);
  hub()->set_region_start_time(2000);
  hub()->set_region_end_time(8000);
  // Closing drops the region, returns the empty range and sets the current time to 0, even though
  // a region and a time of 5000 were set just before.
  window->closeAll();
  EXPECT_FALSE(hub()->isRegionActive);
  EXPECT_EQ(hub()->getTimeRange(), (time_range{kMax, kMin}));
  EXPECT_EQ(hub()->get_current_time(), 0);

  // The next study gets its own range, with nothing of the old region left.
  openStudy(treetest::threeGroupings());
  EXPECT_EQ(hub()->getTimeRange(), (time_range{1000, 30900}));
  // Clearing the region restores this study's full range, which shows that no bracket from the
  // closed study survived.
  hub()->clear_region();
  EXPECT_EQ(hub()->getTimeRange(), (time_range{1000, 30900}));
}

TEST_F(TimeControlTest, TheHubsFollowButtonAndTimesDriveTheMapFollow) {
  makeRoadsWindow();
  treetest::RecordingMap map;
  window->setStudyMapView(&map);
  openStudy(treetest::threeGroupings());
  // Centrings made while the study opened are discarded so that only those caused by the times
  // below are counted.
  map.centres.clear();
  hub()->set_current_time(nullptr, 2000);
  EXPECT_TRUE(map.centres.empty());
  hub()->findChild<QToolButton*>("toolButton_mapFollows")->click();
  EXPECT_TRUE(hub()->isMapFollowsEnabled());
  hub()->set_current_time(nullptr, 2000);
  // With follow on, the time 2000 centres the map once, on the fix of "A" at 2000 ms (8.5, 47.5).
  ASSERT_EQ(map.centres.size(), 1u);
  EXPECT_DOUBLE_EQ(map.centres[0].first, 8.5);
  EXPECT_DOUBLE_EQ(map.centres[0].second, 47.5);
}

TEST_F(TimeControlTest, TimeAndRegionKeysActThroughTheHub) {
  makeRoadsWindow();
  openStudy(treetest::threeGroupings());  // 1000 .. 30900
  FakeTimeView view;
  // The flags choose which signals and slots are wired. connectTimeView returns true here because
  // the fake view has every slot named in the flags.
  ASSERT_TRUE(window->connectTimeView(&view, MainWindow::TimeBothWays | MainWindow::RegionToView));

  // One minute lies beyond the bracket: nothing moves.
  key("Ctrl+Right");
  // Ctrl+Right steps one minute ahead. From 1000 that gives 61000, which lies beyond 30900, so the
  // time stays put and no view is told.
  EXPECT_EQ(hub()->get_current_time(), 1000);
  EXPECT_TRUE(view.times.empty());
  // The range is widened to 0..600000 ms with the time at 300000. Right, Left, Left then give
  // 360000, 300000 and 240000, and each step is sent with a null source.
  hub()->setStartTimeAndEndTime({0, 600000});
  hub()->set_current_time(nullptr, 300000);
  view.times.clear();
  key("Ctrl+Right");
  key("Ctrl+Left");
  key("Ctrl+Left");
  EXPECT_EQ(hub()->get_current_time(), 240000);
  ASSERT_EQ(view.times.size(), 3u);
  EXPECT_EQ(view.times[0], (std::pair<TimeClient*, qint64>{nullptr, 360000}));

  // Ctrl+E is pressed at 240000 and Ctrl+R at 420000; the range then narrows to those two times.
  // Ctrl+T returns the whole 0..600000.
  key("Ctrl+E");
  hub()->set_current_time(nullptr, 420000);
  key("Ctrl+R");
  EXPECT_EQ(hub()->getTimeRange(), (time_range{240000, 420000}));
  key("Ctrl+T");
  EXPECT_EQ(hub()->getTimeRange(), (time_range{0, 600000}));

  // The record key switches the record button.
  QSignalSpy start(hub(), &time_widget::start_record_video);
  key("r");
  EXPECT_EQ(start.count(), 1);
  EXPECT_TRUE(hub()->findChild<QToolButton*>("toolButton_record_video")->isChecked());

  EXPECT_EQ(window->currentTimeLabel(), MainWindow::timeLabel(420000));
  // 420000 ms is seven minutes after the epoch. The label shows it in UTC with milliseconds and
  // ends with a space.
  EXPECT_EQ(window->currentTimeLabel(), "1970-01-01 00:07:00.000 ");
}

TEST_F(TimeControlTest, ViewsConnectedBySignatureIgnoreTheirOwnEcho) {
  makeRoadsWindow();
  // In this range the slider value 500 below lands at 50000 ms.
  hub()->setStartTimeAndEndTime({0, 100000});
  FakeTimeView a, b;
  ASSERT_TRUE(window->connectTimeView(&a, MainWindow::TimeBothWays));
  ASSERT_TRUE(window->connectTimeView(&b, MainWindow::TimeToView | MainWindow::SelectionToView |
                                              MainWindow::RegionToView));
  // Only b asked for times. a's own send comes back to a, and its receive_time drops it. b gets it
  // with a's client as the source, and the hub adopts 5000.
  emit a.send_time(&a.client, 5000);
  EXPECT_TRUE(a.times.empty());
  ASSERT_EQ(b.times.size(), 1u);
  EXPECT_EQ(b.times[0], (std::pair<TimeClient*, qint64>{&a.client, 5000}));
  EXPECT_EQ(hub()->get_current_time(), 5000);

  // b gets the selection because it asked for SelectionToView, and the hub keeps the segments in
  // `selection`.
  emit a.send_time_selection_range(&a.client, {{1000, 2000}});
  ASSERT_EQ(b.selections.size(), 1u);
  EXPECT_EQ(b.selections[0].first, &a.client);
  EXPECT_EQ(hub()->selection, (std::vector<time_range>{{1000, 2000}}));

  // The slider's times carry the hub's own client and reach both views.
  hub()->findChild<QSlider*>("horizontalSlider")->setValue(500);
  // Slider moves carry the hub's own client as source, so neither view drops them. The const_cast
  // is only there because ownClient returns a const pointer while the pair holds a non-const one.
  EXPECT_EQ(a.times.back(), (std::pair<TimeClient*, qint64>{const_cast<TimeClient*>(hub()->ownClient()), 50000}));
  EXPECT_EQ(b.times.back().second, 50000);

  hub()->findChild<QToolButton*>("toolButton_clear_brackets")->click();
  // Clearing the brackets reaches only b, because a was not connected with RegionToView.
  EXPECT_EQ(b.regionChanges, 1);
  EXPECT_EQ(a.regionChanges, 0);

  // A view that lacks a slot is reported.
  QObject plain;
  // A plain QObject has none of the slots, so connecting it fails and returns false.
  EXPECT_FALSE(window->connectTimeView(&plain, MainWindow::TimeToView));
}

#include "TimeControlTest.moc"
