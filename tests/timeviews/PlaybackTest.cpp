// Playback frames, the bracket shift, step sizes and calendar stepping of the time hub.
// The frames are driven by calling playTimerTimeout() directly.

#include "TimeHubFixture.h"
#include "UtcTime.h"

using namespace timetest;

namespace {

// make, ui, hub, events, count and names come from TimeHubTest; this fixture only adds helpers for
// the speed box, frames and play state.
class PlaybackTest : public TimeHubTest {
 protected:
  void speed(const QString& text) {
    // On a non-editable combo box an unknown text selects nothing, so the assert catches a
    // misspelt speed.
    ui()->comboBox_time_increment->setCurrentText(text);
    ASSERT_EQ(ui()->comboBox_time_increment->currentText(), text);
  }
  void ticks(int n) {
    // Calls the frame handler directly, so no timer or event loop is involved.
    for (int i = 0; i < n; ++i) hub->playTimerTimeout();
  }
  bool playing() { return ui()->toolButton_play->text() == "Stop"; }
};

}  // namespace

// The step at 25 frames a second: x1 is 1000 / 25 = 40 ms; /20 is 50 / 25 = 2; 12 hours is
// 43200000 / 25 = 1728000; "30 Seconds Duration" on one hour is 3600000 / 30 / 25 = 4800.
TEST_F(PlaybackTest, StepSizesFollowTheReplaySpeed) {
  struct Case {
    const char* speed;
    time_range bracket;
    qint64 perFrame;
  };
  const Case cases[] = {
      {"1 Second is 1 Second (x1)", {0, 100000}, 40},
      {"1 Second is 0.05 Second (/20)", {0, 100000}, 2},
      {"1 Second is 12 Hours (x43K)", {0, 100000}, 1728000},
      {"30 Seconds Duration", {0, 3600000}, 4800},
      {"10 Seconds Duration", {0, 1000000}, 4000},
      {"Debug: 1 Second is 0 Second (x0)", {0, 100000}, 0},
      {"10 Seconds Duration", {kMin, kMax}, kMax / 10 / 25},
  };
  for (const Case& c : cases) {
    make(c.bracket.min, c.bracket.max);
    speed(c.speed);
    EXPECT_EQ(hub->compute_increment(25).first, c.perFrame) << c.speed;
  }
  make(0, 100000);
  speed("1 Second is 1 Second (x1)");
  // At 30 frames 1000 ms does not divide evenly: 33 ms a frame with 10 ms left over, since 33 * 30
  // + 10 = 1000.
  EXPECT_EQ(hub->compute_increment(30), (std::pair<qint64, qint64>{33, 10}));
}

TEST_F(PlaybackTest, FramesAdvanceSendAndStopAtTheBracketEnd) {
  make(0, 100000);
  ui()->toolButton_play->setChecked(true);
  EXPECT_TRUE(playing());
  EXPECT_TRUE(hub->isPlaybackEnabled());
  ticks(25);
  EXPECT_EQ(hub->get_current_time(), 1000);
  EXPECT_EQ(count("playback_started"), 1);
  EXPECT_EQ(count("send_time"), 25);
  EXPECT_EQ(count("add_video_frame"), 25);
  // events[0] is playback_started, so the first frame's send_time, from the hub's own client, sits
  // at index 1 with 40 ms.
  EXPECT_EQ(events[1], (Event{"send_time", hub->ownClient(), 40}));
  EXPECT_EQ(names()[2], "current_time_changed");
  EXPECT_EQ(names()[3], "add_video_frame");

  // "10 Seconds Duration" on 1 000 000 ms: 4000 ms a frame, a whole pass in 250 frames.
  make(0, 1000000);
  speed("10 Seconds Duration");
  ui()->toolButton_play->setChecked(true);
  events.clear();
  // 249 * 4000 = 996000, one frame short of the end.
  ticks(249);
  EXPECT_EQ(hub->get_current_time(), 996000);
  EXPECT_TRUE(playing());
  events.clear();
  ticks(1);
  EXPECT_EQ(hub->get_current_time(), 1000000);
  EXPECT_FALSE(playing());
  EXPECT_FALSE(hub->isPlaybackEnabled());
  // On the frame that reaches the end, the stop is reported before that frame's send_time.
  EXPECT_EQ(names(), (std::vector<std::string>{"playback_stopped", "send_time", "current_time_changed",
                                               "add_video_frame"}));
  EXPECT_EQ(events[1].time, 1000000);

  // Play again at the end: back to the bracket start, sent by the first frame.
  events.clear();
  ui()->toolButton_play->setChecked(true);
  // Restarting at the end resets to the bracket start without sending anything.
  EXPECT_EQ(hub->get_current_time(), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"playback_started"}));
  ticks(1);
  EXPECT_EQ(hub->get_current_time(), 4000);
}

TEST_F(PlaybackTest, SpeedZeroStandsStillUntilStopped) {
  make(0, 100000);
  hub->set_current_time(nullptr, 500);
  speed("Debug: 1 Second is 0 Second (x0)");
  ui()->toolButton_play->setChecked(true);
  events.clear();
  ticks(100);
  EXPECT_EQ(hub->get_current_time(), 500);
  EXPECT_TRUE(playing());
  // Speed zero still sends once a frame, although the time stays the same.
  EXPECT_EQ(count("send_time"), 100);
  ui()->toolButton_play->setChecked(false);
  EXPECT_FALSE(playing());
  EXPECT_EQ(names().back(), "playback_stopped");
}

TEST_F(PlaybackTest, PlaybackStartedByReceivePlayStopsAtTheEndOnce) {
  make(0, 1000);
  hub->set_current_time(nullptr, 900);
  events.clear();
  hub->receive_play();
  EXPECT_TRUE(playing());
  // receive_play starts playback without checking the play button.
  EXPECT_FALSE(hub->isPlaybackEnabled());  // the button's own state is untouched
  ticks(3);
  EXPECT_EQ(hub->get_current_time(), 1000);
  EXPECT_FALSE(playing());
  // At 40 ms a frame from 900: 940, 980, then 1020 is clipped to 1000, so the third frame reports
  // the stop first.
  EXPECT_EQ(names(), (std::vector<std::string>{"playback_started", "send_time", "current_time_changed",
                                               "add_video_frame", "send_time", "current_time_changed",
                                               "add_video_frame", "playback_stopped", "send_time",
                                               "current_time_changed", "add_video_frame"}));
  // receive_stop on a stopped playback only repeats the stop notification.
  events.clear();
  hub->receive_play();
  hub->receive_stop();
  EXPECT_FALSE(playing());
  EXPECT_EQ(names(), (std::vector<std::string>{"playback_started", "playback_stopped"}));
}

TEST_F(PlaybackTest, NoOverflowNearTheEndsOfTime) {
  make(kMax - 1000, kMax);
  speed("1 Second is 12 Hours (x43K)");
  ui()->toolButton_play->setChecked(true);
  ticks(1);
  // 1728000 ms past kMax - 1000 would overflow; the time stops at kMax and playback ends.
  EXPECT_EQ(hub->get_current_time(), kMax);
  EXPECT_FALSE(playing());

  make(kMin + 1, kMax);
  speed("10 Seconds Duration");
  ui()->toolButton_play->setChecked(true);
  int64_t last = hub->get_current_time();
  int frames = 0;
  while (playing() && frames < 1000) {
    hub->playTimerTimeout();
    ASSERT_GE(hub->get_current_time(), last);
    last = hub->get_current_time();
    ++frames;
  }
  EXPECT_EQ(last, kMax);
  // About 250 frames at one tenth of the range every 25 frames; one extra frame is allowed for
  // rounding.
  EXPECT_LE(frames, 251);

  // Closing the data while playing ends the playback at the next frame.
  make(0, 100000);
  ui()->toolButton_play->setChecked(true);
  hub->initSettings();
  events.clear();
  ticks(1);
  EXPECT_FALSE(playing());
  EXPECT_EQ(names(), (std::vector<std::string>{"playback_stopped"}));
}

TEST_F(PlaybackTest, BracketShiftSlidesTheRegionUntilItWouldPassTheBracket) {
  make(0, 10000);
  speed("1 Second is 10 Seconds (x10)");  // 400 ms a frame
  hub->set_current_time(nullptr, 2500);
  hub->set_region_start_time(2000);
  hub->set_region_end_time(3000);
  ui()->toolButton_bracket_shift->setChecked(true);
  ui()->toolButton_play->setChecked(true);
  events.clear();
  ticks(1);
  // 400 ms a frame moves both region ends and the time: 2000 to 2400, 3000 to 3400, 2500 to 2900.
  EXPECT_EQ(hub->getTimeRange(), (time_range{2400, 3400}));
  EXPECT_TRUE(hub->isRegionActive);
  EXPECT_EQ(hub->get_current_time(), 2900);
  EXPECT_EQ(events, (std::vector<Event>{{"send_time", nullptr, 2900}, {"current_time_changed", nullptr, 2900},
                                        {"region_changed", nullptr, 0}, {"add_video_frame", nullptr, 0}}));

  // A region ending at 9800 would need 10 200: it stays, and playback stops.
  hub->clear_region();
  hub->set_current_time(nullptr, 9000);
  hub->set_region_start_time(8800);
  hub->set_region_end_time(9800);
  events.clear();
  ticks(1);
  EXPECT_EQ(hub->getTimeRange(), (time_range{8800, 9800}));
  EXPECT_EQ(hub->get_current_time(), 9000);
  EXPECT_FALSE(playing());
  EXPECT_EQ(count("playback_stopped"), 1);
  // The failed shift still reports one region change, and it leaves the region and the time where
  // they were.
  EXPECT_EQ(count("region_changed"), 1);

  // Without a region any positive step fails at the first frame.
  hub->clear_region();
  ui()->toolButton_play->setChecked(true);
  events.clear();
  ticks(1);
  EXPECT_FALSE(playing());
  EXPECT_FALSE(hub->isRegionActive);
  EXPECT_EQ(count("region_changed"), 1);
  EXPECT_EQ(hub->getTimeRange(), (time_range{0, 10000}));
}

TEST_F(PlaybackTest, CalendarStepsMoveRegionAndTimeInsideTheDataOnly) {
  const int64_t dataStart = utc(2020, 3, 15, 6), dataEnd = utc(2020, 3, 20, 18);
  make(dataStart, dataEnd);
  hub->set_current_time(nullptr, utc(2020, 3, 16, 10, 30));
  events.clear();

  // Back one day: the region's start is clipped to the data.
  ui()->toolButton_calendar_backward->click();
  // One day back from the 16th is the whole 15th, with its start raised to the data start at
  // 06:00; the time of day 10:30 is kept.
  EXPECT_EQ(hub->getTimeRange(), (time_range{dataStart, utc(2020, 3, 15, 23, 59, 59, 999)}));
  EXPECT_EQ(hub->get_current_time(), utc(2020, 3, 15, 10, 30));
  EXPECT_EQ(events, (std::vector<Event>{{"send_time", nullptr, utc(2020, 3, 15, 10, 30)},
                                        {"current_time_changed", nullptr, utc(2020, 3, 15, 10, 30)},
                                        {"region_changed", nullptr, 0}}));
  // The day before lies entirely before the data: nothing changes.
  events.clear();
  ui()->toolButton_calendar_backward->click();
  // The 14th lies wholly before the data, so the step sends nothing and changes nothing.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(hub->getTimeRange(), (time_range{dataStart, utc(2020, 3, 15, 23, 59, 59, 999)}));

  // Forward: the whole next day, the time of day kept.
  ui()->toolButton_calendar_forward->click();
  EXPECT_EQ(hub->getTimeRange(), (time_range{utc(2020, 3, 16), utc(2020, 3, 16, 23, 59, 59, 999)}));
  EXPECT_EQ(hub->get_current_time(), utc(2020, 3, 16, 10, 30));

  // Into the last day: end and time clipped to the data.
  hub->clear_region();
  hub->set_current_time(nullptr, utc(2020, 3, 19, 20));
  ui()->toolButton_calendar_forward->click();
  EXPECT_EQ(hub->getTimeRange(), (time_range{utc(2020, 3, 20), dataEnd}));
  // 20:00 on the 20th is past the data end at 18:00, so both the time and the region end are
  // clipped to it.
  EXPECT_EQ(hub->get_current_time(), dataEnd);
  events.clear();
  ui()->toolButton_calendar_forward->click();
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(hub->getTimeRange(), (time_range{utc(2020, 3, 20), dataEnd}));

  // Without data every step is refused.
  make(kMax, kMin);
  ui()->toolButton_calendar_forward->click();
  ui()->toolButton_calendar_backward->click();
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(hub->isRegionActive);
}

TEST_F(PlaybackTest, TheGranularityBoxBracketsThePeriodOfTheCurrentTime) {
  make(utc(2021, 6, 1), utc(2021, 6, 30));
  hub->set_current_time(nullptr, utc(2021, 6, 9, 12));
  events.clear();
  ui()->comboBox_calendar_granularity->setCurrentText("Week");
  // 9 June 2021 is a Wednesday; the week box runs from Monday the 7th to the end of Sunday the
  // 13th.
  EXPECT_EQ(hub->getTimeRange(), (time_range{utc(2021, 6, 7), utc(2021, 6, 13, 23, 59, 59, 999)}));
  EXPECT_EQ(hub->calendar().granularity, CalcCalendar::Week);
  EXPECT_EQ(events, (std::vector<Event>{{"send_time", nullptr, utc(2021, 6, 9, 12)},
                                        {"current_time_changed", nullptr, utc(2021, 6, 9, 12)},
                                        {"region_changed", nullptr, 0}}));
  events.clear();
  ui()->comboBox_calendar_granularity->setCurrentText("None");
  // "None" removes the region and goes back to the whole data range.
  EXPECT_FALSE(hub->isRegionActive);
  EXPECT_EQ(hub->getTimeRange(), (time_range{utc(2021, 6, 1), utc(2021, 6, 30)}));
  EXPECT_EQ(names(), (std::vector<std::string>{"send_time", "current_time_changed", "region_changed"}));
  // The step buttons keep the last granularity.
  ui()->toolButton_calendar_forward->click();
  EXPECT_EQ(hub->getTimeRange(), (time_range{utc(2021, 6, 14), utc(2021, 6, 20, 23, 59, 59, 999)}));
  // A step still uses Week: both the region and the time move seven days.
  EXPECT_EQ(hub->get_current_time(), utc(2021, 6, 16, 12));

  // A month is not clipped to the data by the box.
  make(utc(2021, 2, 5), utc(2021, 3, 10));
  hub->set_current_time(nullptr, utc(2021, 2, 10));
  ui()->comboBox_calendar_granularity->setCurrentText("Month");
  // The month runs from 1 February although the data starts on the 5th.
  EXPECT_EQ(hub->getTimeRange(), (time_range{utc(2021, 2, 1), utc(2021, 2, 28, 23, 59, 59, 999)}));
  ui()->comboBox_calendar_granularity->setCurrentText("Hour");
  // Hour granularity brackets the hour of the current time, 00:00 to 00:59:59.999.
  EXPECT_EQ(hub->getTimeRange(), (time_range{utc(2021, 2, 10), utc(2021, 2, 10, 0, 59, 59, 999)}));
}
