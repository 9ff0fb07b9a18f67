// The time hub: ranges, the relay of times and selections, regions, the slider mapping, the
// visible window, time edits, the copy menu and initSettings.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <thread>

#include "TimeHubFixture.h"
#include "timeviews/timestamplabel.h"

using namespace timetest;

namespace {

// Per the tests below, getTimeRange is the active bracket (the region while one is set), while
// getTimeRangeTotal stays the whole data range.
time_range bracket(const time_widget& h) { return h.getTimeRange(); }

}  // namespace

TEST_F(TimeHubTest, WithoutDataNothingIsAcceptedAndTheControlsShowNoTime) {
  EXPECT_EQ(hub->get_current_time(), 0);
  EXPECT_EQ(bracket(*hub), (time_range{kMax, kMin}));
  EXPECT_EQ(hub->getTimeRangeTotal(), (time_range{kMax, kMin}));
  // With data, each of these calls would move the time, emit signals or start a region; without
  // data, none of them does anything.
  hub->set_current_time(nullptr, 0);
  hub->receive_time(nullptr, 12345);
  hub->set_region_start_time(10);
  hub->set_region_end_time(20);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(hub->isRegionActive);
  EXPECT_EQ(bracket(*hub), (time_range{kMax, kMin}));
  EXPECT_FALSE(ui()->horizontalSlider->isEnabled());
  // The slider always spans 0..1000 steps, which are mapped onto the bracket.
  EXPECT_EQ(ui()->horizontalSlider->maximum(), 1000);
  // Nothing to play: the button cannot be pressed, and playing anyway does nothing.
  EXPECT_FALSE(ui()->toolButton_play->isEnabled());
  hub->receive_play();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(ui()->label_current_time_->text(),
            timestamplabel::getRichText("0000-00-00", "00:00:00", "000"));
  // The form's own defaults.
  EXPECT_EQ(ui()->comboBox_time_window->currentText(), "Complete Track");
  EXPECT_EQ(ui()->comboBox_time_increment->currentText(), "1 Second is 1 Second (x1)");
  EXPECT_EQ(ui()->comboBox_time_window->toolTip(), "set visible track interval");
  EXPECT_FALSE(hub->isMapFollowsEnabled());
  // The same shuttle value initSettings restores.
  EXPECT_EQ(hub->getShuttleValue(), 60000);
}

TEST_F(TimeHubTest, SetStartTimeAndEndTimeClampsTheCurrentTimeWithoutSignals) {
  struct Case {
    int64_t current;
    time_range range;
    bool changed;
    int64_t after;
  };
  // `changed` reports whether the current time had to move. For example, 9000 with {1000, 5000} is
  // clamped to the end, 5000, and an empty range sets it to 0; a time already inside stays put and
  // gives false.
  const Case cases[] = {
      {0, {1000, 5000}, true, 1000},    {3000, {1000, 5000}, false, 3000}, {9000, {1000, 5000}, true, 5000},
      {3000, {kMax, kMin}, true, 0},    {5000, {5000, 5000}, false, 5000},
  };
  for (const Case& c : cases) {
    // A fresh hub per case; set_current_time emits, so the events are cleared after it.
    make(0, 10000);
    hub->set_current_time(nullptr, c.current);
    events.clear();
    EXPECT_EQ(hub->setStartTimeAndEndTime(c.range), c.changed) << c.current;
    EXPECT_EQ(hub->get_current_time(), c.after) << c.current;
    EXPECT_EQ(bracket(*hub), c.range);
    EXPECT_EQ(hub->getTimeRangeTotal(), c.range);
    EXPECT_TRUE(events.empty());
  }
}

TEST_F(TimeHubTest, TimesInsideTheBracketAreRelayedWithTheirSourceOthersDropped) {
  make(1000, 5000);
  TimeClient view;
  // The bracket ends are inclusive: 1000 and 5000 are relayed, while 999 and 5001 are dropped
  // without any signal. Each accepted time gives send_time with its source, then
  // current_time_changed.
  hub->receive_time(&view, 1000);
  hub->receive_time(nullptr, 5000);
  hub->receive_time(&view, 999);
  hub->receive_time(&view, 5001);
  hub->receive_time(&view, 3000);
  hub->receive_time(&view, 3000);  // the same time again is sent again
  const std::vector<Event> expected = {
      {"send_time", &view, 1000}, {"current_time_changed", nullptr, 1000}, {"send_time", nullptr, 5000},
      {"current_time_changed", nullptr, 5000}, {"send_time", &view, 3000}, {"current_time_changed", nullptr, 3000},
      {"send_time", &view, 3000}, {"current_time_changed", nullptr, 3000}};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(hub->get_current_time(), 3000);

  // Through the signal as the views send it (a QSignalSpy sees the same source pointer).
  QSignalSpy spy(hub.get(), &time_widget::send_time);
  // Calling through the meta-object by slot name shows that TimeClient* can be passed as a
  // queued-style argument; the spy can then hand it back from a QVariant.
  QMetaObject::invokeMethod(hub.get(), "receive_time", Q_ARG(TimeClient*, &view), Q_ARG(qint64, 4000));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(qvariant_cast<TimeClient*>(spy[0][0]), &view);
  EXPECT_EQ(spy[0][1].toLongLong(), 4000);
}

TEST_F(TimeHubTest, SignaturesAreTheOnesTheWindowConnectsByText) {
  const QMetaObject* mo = hub->metaObject();
  // indexOfSignal and indexOfSlot need the normalized text, spelled exactly as declared, including
  // "vector<time_range>".
  for (const char* s : {"send_time(TimeClient*,qint64)", "send_time_selection_range(TimeClient*,vector<time_range>)",
                        "region_changed()", "playback_started()", "playback_stopped()", "stop_record_video()"})
    EXPECT_GE(mo->indexOfSignal(s), 0) << s;
  for (const char* s : {"receive_time(TimeClient*,qint64)",
                        "receive_time_selection_range(TimeClient*,vector<time_range>)", "toggle_record_state()"})
    EXPECT_GE(mo->indexOfSlot(s), 0) << s;
  // A second hub stands in for a view: both directions connect by signature text.
  time_widget other(kMax, kMin);
  other.setStartTimeAndEndTime({0, 100});
  // connect returns true only when both signatures are found by their text.
  EXPECT_TRUE(QObject::connect(&other, SIGNAL(send_time(TimeClient*, qint64)), hub.get(),
                               SLOT(receive_time(TimeClient*, qint64))));
  EXPECT_TRUE(QObject::connect(&other, SIGNAL(send_time_selection_range(TimeClient*, vector<time_range>)), hub.get(),
                               SLOT(receive_time_selection_range(TimeClient*, vector<time_range>))));
}

TEST_F(TimeHubTest, SelectionsAreStoredAndRelayedWithTheirSource) {
  make(1000, 5000);
  TimeClient view;
  QSignalSpy spy(hub.get(), &time_widget::send_time_selection_range);
  const std::vector<time_range> segments = {{2000, 2500}, {3000, 3500}};
  hub->receive_time_selection_range(&view, segments);
  // The empty selection from a null source replaces the earlier one and is still relayed.
  hub->receive_time_selection_range(nullptr, {});
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(qvariant_cast<TimeClient*>(spy[0][0]), &view);
  EXPECT_EQ(qvariant_cast<std::vector<time_range>>(spy[0][1]), segments);
  EXPECT_EQ(qvariant_cast<TimeClient*>(spy[1][0]), nullptr);
  EXPECT_TRUE(hub->selection.empty());

  // "B": the bracket becomes the selection, sent as the hub's own; "S" then changes nothing.
  events.clear();
  ui()->toolButton_bracket_to_selection->click();
  ASSERT_EQ(spy.count(), 3);
  // ownClient() marks the selection as coming from the hub itself, so a view can tell it from the
  // ones it sent.
  EXPECT_EQ(qvariant_cast<TimeClient*>(spy[2][0]), hub->ownClient());
  EXPECT_EQ(hub->selection, (std::vector<time_range>{{1000, 5000}}));
  EXPECT_EQ(names(), (std::vector<std::string>{"send_time_selection_range"}));
  // The selection equals the bracket, so no region is made; the button emits region_changed
  // anyway.
  ui()->toolButton_selection_to_bracket->click();
  EXPECT_FALSE(hub->isRegionActive);
  EXPECT_EQ(bracket(*hub), (time_range{1000, 5000}));
  EXPECT_EQ(count("region_changed"), 1);
}

TEST_F(TimeHubTest, RegionsPushOnceNarrowAndClearBackToTheBracket) {
  make(1000, 5000);
  hub->set_current_time(nullptr, 3000);
  events.clear();
  hub->set_region_start_time(2000);
  EXPECT_TRUE(hub->isRegionActive);
  EXPECT_EQ(bracket(*hub), (time_range{2000, 5000}));
  hub->set_region_end_time(4000);
  EXPECT_EQ(bracket(*hub), (time_range{2000, 4000}));
  // Requests that would make an unchanged or empty region are ignored.
  for (int64_t t : {int64_t(2000), int64_t(4000), int64_t(4500)}) hub->set_region_start_time(t);
  for (int64_t t : {int64_t(4000), int64_t(2000), int64_t(1500)}) hub->set_region_end_time(t);
  EXPECT_EQ(bracket(*hub), (time_range{2000, 4000}));
  // The start label turns blue while a region is active.
  EXPECT_EQ(ui()->label_start_time_->palette().color(QPalette::WindowText), QColor(Qt::blue));
  hub->clear_region();
  EXPECT_FALSE(hub->isRegionActive);
  EXPECT_EQ(bracket(*hub), (time_range{1000, 5000}));
  EXPECT_NE(ui()->label_start_time_->palette().color(QPalette::WindowText), QColor(Qt::blue));
  // Clearing when no region is active leaves the bracket as it is.
  hub->clear_region();
  EXPECT_EQ(bracket(*hub), (time_range{1000, 5000}));
  EXPECT_TRUE(events.empty());  // the region operations themselves emit nothing

  // The buttons report a region change whether or not the region changed.
  ui()->toolButton_set_start_bracket->click();  // current 3000
  // The region is {3000, 5000} at this point, so an end of 3000 would make it empty.
  ui()->toolButton_set_end_bracket->click();    // 3000 is not after the start: refused
  ui()->toolButton_clear_brackets->click();
  ui()->toolButton_clear_brackets->click();
  EXPECT_EQ(names(), std::vector<std::string>(4, "region_changed"));
  EXPECT_EQ(bracket(*hub), (time_range{1000, 5000}));

  // A new range while a region is active replaces the region; clearing returns to the old bracket.
  hub->set_region_start_time(2000);
  hub->setStartTimeAndEndTime({1500, 4500});
  EXPECT_TRUE(hub->isRegionActive);
  EXPECT_EQ(bracket(*hub), (time_range{1500, 4500}));
  hub->clear_region();
  EXPECT_EQ(bracket(*hub), (time_range{1000, 5000}));
}

TEST_F(TimeHubTest, ARegionFromTheSelectionMayLeaveTheCurrentTimeOutside) {
  make(1000, 5000);
  hub->set_current_time(nullptr, 1500);
  // The segments arrive out of order; the region then spans from the earliest start to the latest
  // end, {2000, 3500}.
  hub->receive_time_selection_range(nullptr, {{3000, 3500}, {2000, 2500}});
  events.clear();
  ui()->toolButton_selection_to_bracket->click();
  EXPECT_EQ(bracket(*hub), (time_range{2000, 3500}));
  EXPECT_EQ(hub->get_current_time(), 1500);
  hub->set_current_time(nullptr, 1600);
  // Because 1500 lies outside the region, only the time 2000 inside it is relayed.
  hub->set_current_time(nullptr, 2000);
  EXPECT_EQ(names(), (std::vector<std::string>{"region_changed", "send_time", "current_time_changed"}));
}

TEST_F(TimeHubTest, TheSliderMapsBothEndsAndNeverFeedsBack) {
  // 1001 ms over 1000 steps makes the rounding visible: value v maps to v * 1001 / 1000,
  // truncated, so 500 gives 500 and 999 gives 999, while 1000 gives exactly the end.
  make(0, 1001);
  QSlider* slider = ui()->horizontalSlider;
  EXPECT_TRUE(slider->isEnabled());
  EXPECT_EQ(slider->minimum(), 0);
  EXPECT_EQ(slider->maximum(), 1000);
  struct Case {
    int value;
    int64_t time;
  };
  for (const Case& c : {Case{500, 500}, Case{1000, 1001}, Case{999, 999}, Case{0, 0}}) {
    events.clear();
    slider->setValue(c.value);
    ASSERT_FALSE(events.empty()) << c.value;
    EXPECT_EQ(events.back().time, c.time) << c.value;
    EXPECT_EQ(hub->get_current_time(), c.time);
    // Slider moves are sent with the hub's own client as the source, followed by
    // current_time_changed.
    EXPECT_EQ(events[events.size() - 2].source, hub->ownClient());
  }
  // Placing the slider from a time sends nothing back.
  events.clear();
  hub->set_current_time(nullptr, 1001);
  EXPECT_EQ(slider->value(), 1000);
  hub->set_current_time(nullptr, 0);
  EXPECT_EQ(slider->value(), 0);
  hub->set_current_time(nullptr, 750);
  EXPECT_EQ(slider->value(), 749);  // 750 / 1001 * 1000, truncated
  // Three set_current_time calls, each giving send_time and current_time_changed, and nothing from
  // the slider moves they cause.
  EXPECT_EQ(events.size(), 6u);

  // A bracket of zero length: the slider at 0, and every position gives the bracket start.
  hub->setStartTimeAndEndTime({4000, 4000});
  EXPECT_EQ(slider->value(), 0);
  slider->setValue(700);
  EXPECT_EQ(hub->get_current_time(), 4000);

  // Far-apart ends do not overflow.
  hub->setStartTimeAndEndTime({kMin + 1, kMax - 1});
  slider->setValue(1000);
  EXPECT_EQ(hub->get_current_time(), kMax - 1);
  slider->setValue(0);
  EXPECT_EQ(hub->get_current_time(), kMin + 1);
}

TEST_F(TimeHubTest, TheVisibleWindowSurroundsTheCurrentTimeAndComboChangesResendIt) {
  make(1000, 500000);
  hub->set_current_time(nullptr, 100000);
  // 4611686018427387903 is kMax / 2 rounded down, so with the default window both ends stay within
  // int64_t.
  EXPECT_EQ(hub->get_current_time_window_start(), 100000 - 4611686018427387903LL);
  EXPECT_EQ(hub->get_current_time_window_end(), 100000 + 4611686018427387903LL);
  events.clear();
  // The text must match the item exactly, including both spaces. The 60000 ms window is centred on
  // the current time, with 30000 on each side.
  ui()->comboBox_time_window->setCurrentText("1  Minutes");
  EXPECT_EQ(hub->get_current_time_window_from_combobox(), 60000);
  EXPECT_EQ(hub->get_current_time_window_start(), 70000);
  EXPECT_EQ(hub->get_current_time_window_end(), 130000);
  ui()->comboBox_time_increment->setCurrentIndex(3);
  EXPECT_EQ(hub->get_current_time_increment_from_combobox(), 10000);
  // Each combo change re-sends the unchanged current time as the hub's own, without
  // current_time_changed.
  const std::vector<Event> expected = {{"send_time", hub->ownClient(), 100000},
                                       {"send_time", hub->ownClient(), 100000}};
  EXPECT_EQ(events, expected);
}

TEST_F(TimeHubTest, TimeEditsTakeValidTimesAndRefuseTheRest) {
  // 2020-03-15 10:00:00 .. 2020-03-15 12:00:00 UTC
  const int64_t start = 1584266400000, end = 1584273600000;
  make(start, end);
  hub->set_current_time(nullptr, start + 3600000);
  events.clear();

  answer = QString("2020-03-15T10:30:00 (UTC)");
  emit ui()->label_current_time_->clicked();
  ASSERT_EQ(shownTexts.size(), 1u);
  // The dialog is offered the current time, start + 3600000, in the same format it accepts.
  EXPECT_EQ(shownTexts[0], "2020-03-15T11:00:00 (UTC)");
  EXPECT_EQ(hub->get_current_time(), start + 1800000);
  // An edited time is relayed with no source.
  EXPECT_EQ(events, (std::vector<Event>{{"send_time", nullptr, start + 1800000},
                                        {"current_time_changed", nullptr, start + 1800000}}));
  EXPECT_TRUE(warnings.empty());

  struct Refusal {
    timestamplabel* label;
    QString text;
    QString warning;
  };
  // Each refusal leaves the state from the accepted edit: current time 10:30 within the bracket
  // 10:00..12:00.
  const Refusal refusals[] = {
      {ui()->label_current_time_, "2020-03-15T09:59:59 (UTC)", "Current time cannot exceed start/end time"},
      {ui()->label_current_time_, "2020-03-15T12:00:01 (UTC)", "Current time cannot exceed start/end time"},
      {ui()->label_start_time_, "2020-03-15T10:45:00 (UTC)", "Start time cannot be later than current time"},
      {ui()->label_end_time_, "2020-03-15T10:15:00 (UTC)", "End time cannot be before current time"},
      // Not a time at all: refused, never taken as one.
      {ui()->label_current_time_, "half past ten", "\"half past ten\" is not a time of the form yyyy-MM-ddThh:mm:ss (t)"},
      {ui()->label_start_time_, "2020-13-45T10:00:00 (UTC)",
       "\"2020-13-45T10:00:00 (UTC)\" is not a time of the form yyyy-MM-ddThh:mm:ss (t)"},
  };
  events.clear();
  for (const Refusal& r : refusals) {
    warnings.clear();
    answer = r.text;
    emit r.label->clicked();
    ASSERT_EQ(warnings.size(), 1u) << r.text.toStdString();
    EXPECT_EQ(warnings[0].first, "Invalid time set");
    EXPECT_EQ(warnings[0].second, r.warning);
  }
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(hub->get_current_time(), start + 1800000);
  EXPECT_EQ(bracket(*hub), (time_range{start, end}));

  // Valid bracket edits make a region and emit nothing.
  warnings.clear();
  // 10:15 is not after the current 10:30 and 11:15 is not before it, so both are taken and form a
  // region of start + 900000 .. start + 4500000.
  answer = QString("2020-03-15T10:15:00 (UTC)");
  emit ui()->label_start_time_->clicked();
  answer = QString("2020-03-15T11:15:00 (UTC)");
  emit ui()->label_end_time_->clicked();
  EXPECT_EQ(bracket(*hub), (time_range{start + 900000, start + 4500000}));
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(events.empty());

  // A cancelled dialog changes nothing.
  answer.reset();
  emit ui()->label_end_time_->clicked();
  EXPECT_EQ(bracket(*hub), (time_range{start + 900000, start + 4500000}));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(TimeHubTest, TheCopyMenuPutsTheTimestampOnTheClipboard) {
  make(1623245707250, 1623245800000);  // 2021-06-09 13:35:07.250 UTC
  hub->show();
  QString offered;
  // The menu runs its own loop: pick its only entry as soon as it shows.
  QTimer::singleShot(0, [&offered] {
    // If no menu is open, the assertion only returns from this lambda; the expectations below then
    // fail.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Location info");
    ASSERT_EQ(menu->actions().size(), 1);
    offered = menu->actions()[0]->text();
    menu->actions()[0]->trigger();
    menu->close();
  });
  emit ui()->label_start_time_->right_clicked();
  // The menu offers the timestamp to millisecond precision, and the clipboard gets it without the
  // label.
  EXPECT_EQ(offered, "Copy timestamp: 2021-06-09 13:35:07.250");
  QClipboard* clipboard = QApplication::clipboard();
  EXPECT_EQ(clipboard->text(QClipboard::Clipboard), "2021-06-09 13:35:07.250");
  // Only a platform with a selection (X11: run under xvfb-run) keeps the second copy.
  if (clipboard->supportsSelection()) EXPECT_EQ(clipboard->text(QClipboard::Selection), "2021-06-09 13:35:07.250");
}

TEST_F(TimeHubTest, InitSettingsLeavesNoRegionRangeOrTime) {
  make(1000, 5000);
  hub->set_current_time(nullptr, 3000);
  hub->set_region_start_time(2000);
  hub->set_region_end_time(4000);
  // Non-default choices, so that the reset back to index 0 can be seen.
  ui()->comboBox_time_window->setCurrentIndex(4);
  ui()->comboBox_time_increment->setCurrentIndex(5);
  hub->setShuttleValue(-77);
  hub->receive_time_selection_range(nullptr, {{2500, 3500}});
  events.clear();
  // Clears the selection, the region, the range, the time, the shuttle value and both combos.
  hub->initSettings();
  // The views hear that the selection and the region are gone.
  EXPECT_TRUE(hub->selection.empty());
  EXPECT_EQ(count("send_time_selection_range"), 1);
  EXPECT_EQ(count("region_changed"), 1);
  EXPECT_FALSE(hub->isRegionActive);
  EXPECT_EQ(bracket(*hub), (time_range{kMax, kMin}));
  EXPECT_EQ(hub->get_current_time(), 0);
  EXPECT_EQ(hub->getShuttleValue(), 60000);
  EXPECT_EQ(ui()->comboBox_time_window->currentIndex(), 0);
  EXPECT_EQ(ui()->comboBox_time_increment->currentIndex(), 0);
  EXPECT_NE(ui()->label_start_time_->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_NE(ui()->label_end_time_->palette().color(QPalette::WindowText), QColor(Qt::blue));
  // The next data start without the old region below or above them.
  hub->setStartTimeAndEndTime({10000, 20000});
  EXPECT_EQ(bracket(*hub), (time_range{10000, 20000}));
  // No region saved from before the reset reappears: clearing keeps the range set after
  // initSettings.
  hub->clear_region();
  EXPECT_EQ(bracket(*hub), (time_range{10000, 20000}));
  hub->set_region_start_time(12000);
  hub->clear_region();
  EXPECT_EQ(bracket(*hub), (time_range{10000, 20000}));
}

TEST_F(TimeHubTest, TheCurrentTimeIsReadSafelyFromAnotherThread) {
  make(0, 1000000);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  // Only multiples of 1000 within [0, 1000000] are ever set, so any other value read here counts
  // as bad, including one that is only partly written.
  std::thread reader([&] {
    while (!done) {
      const int64_t t = hub->get_current_time();
      if (t < 0 || t > 1000000 || t % 1000 != 0) ++bad;
    }
  });
  // The hub is changed only on this thread, while the reader only reads.
  for (int64_t t = 0; t <= 1000000; t += 1000) hub->set_current_time(nullptr, t);
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

TEST_F(TimeHubTest, BookmarkSnapshotAndRecordButtonsEmitTheirSignals) {
  make(0, 1000);
  ui()->toolButton_bookmark->click();
  ui()->toolButton_snapshot->click();
  // The record button toggles, so its two clicks give start and then stop.
  ui()->toolButton_record_video->click();
  ui()->toolButton_record_video->click();
  // toggle_record_state moves the button's checked state and emits the same start and stop signals
  // as a click.
  hub->toggle_record_state();
  EXPECT_TRUE(ui()->toolButton_record_video->isChecked());
  hub->toggle_record_state();
  EXPECT_FALSE(ui()->toolButton_record_video->isChecked());
  EXPECT_EQ(names(), (std::vector<std::string>{"bookmark_added", "make_screenshot", "start_record_video",
                                               "stop_record_video", "start_record_video", "stop_record_video"}));
}
