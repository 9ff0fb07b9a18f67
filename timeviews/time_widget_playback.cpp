// The time hub moving through time by itself: playback frames, the bracket shift, the record
// and snapshot signals, and stepping through calendar periods.
#include <QSignalBlocker>

#include <iostream>

#include "timeviews/TimeHubMath.h"
#include "timeviews/time_widget.h"
#include "ui_time_widget.h"

namespace {

// Every playback step is computed for this frame rate (one frame per 40 ms tick).
constexpr qint64 kFramesPerSecond = 25;
constexpr int kFrameMs = 40;

}  // namespace

std::pair<qint64, qint64> time_widget::compute_increment(qint64 framesPerSecond) const {
  // Example: the x60 entry gives 60000 ms per second, or 2400 per frame at 25 frames. A 10-second
  // duration on a 1,000,000 ms bracket gives 100,000 per second, or 4000 per frame. The shown
  // callers use only the quotient.
  const qint64 v = get_current_time_increment_from_combobox();
  return timemath::perFrame(timemath::perSecond(v, stack_.top().start, stack_.top().end), framesPerSecond);
}

void time_widget::on_toolButton_play_toggled(bool checked) { playHandler(checked, true); }

void time_widget::playHandler(bool checked, bool announce) {
  QToolButton* play = ui->toolButton_play;
  if (checked) {
    if (bracketEmpty()) {
      // No data, nothing to play: the button does not stay pressed.
      const QSignalBlocker block(play);
      play->setChecked(false);
      return;
    }
    // Playing from the end restarts at the bracket start. The time is written without a signal and
    // is first sent on the next tick.
    if (get_current_time() >= stack_.top().end) currentTime_ = stack_.top().start;
    playTimer_.start(kFrameMs);
    play->setText(QStringLiteral("Stop"));
    if (announce) emit playback_started();
  } else {
    playTimer_.stop();
    play->setText(QStringLiteral("Play"));
    if (announce) emit playback_stopped();
  }
}

// Raised as the play button's own notification: the handler runs, the button's state stays.
void time_widget::receive_play() { emit ui->toolButton_play->toggled(true); }
void time_widget::receive_stop() { emit ui->toolButton_play->toggled(false); }

void time_widget::stopPlayback() {
  QToolButton* play = ui->toolButton_play;
  // Unchecking the button emits toggled, and its auto-connected handler stops the timer and emits
  // playback_stopped.
  if (play->isChecked())
    play->setChecked(false);
  else if (playTimer_.isActive())
    // Started by receive_play: unchecking would change nothing and the timer would re-send
    // the bracket end every frame.
    emit play->toggled(false);
}

void time_widget::playTimerTimeout() {
  if (bracketEmpty()) {
    stopPlayback();
    return;
  }
  // With bracket shift on, each frame moves the whole region instead of the time. Playback ends
  // once the region can move no further.
  if (ui->toolButton_bracket_shift->isChecked()) {
    if (!interval_shift_fwd(kFramesPerSecond)) stopPlayback();
    emit region_changed();
    emit add_video_frame();
    return;
  }
  const int64_t end = stack_.top().end;
  // Example: current 1000 on a bracket ending at 5000 with a step of 2400 gives 3400. On the next
  // tick, 5800 is clamped to 5000 and playback stops.
  int64_t t = timemath::saturatingAdd(get_current_time(), compute_increment(kFramesPerSecond).first);
  const bool atEnd = t >= end;
  if (atEnd) t = end;
  currentTime_ = t;
  if (atEnd) stopPlayback();
  // The end time is still sent once after stopping, so the views reach the bracket end.
  set_current_time(&ownClient_, get_current_time());
  emit add_video_frame();
}

bool time_widget::interval_shift_fwd(qint64 framesPerSecond) {
  std::cerr << "time_widget::interval_shift_fwd" << std::endl;
  // The region is copied and then taken off, so the step is checked against the bracket below it.
  const int64_t c = get_current_time();
  const TimeRange region = stack_.top();
  clear_region();
  // Computed after clearing, so a duration entry divides the base bracket's length.
  const int64_t d = compute_increment(framesPerSecond).first;
  // The region moves only if its shifted end stays inside that bracket. With {0, 10000} below,
  // {2000, 4000} and a step of 2400 becomes {4400, 6400}, while {7000, 9000} is put back where it
  // was.
  const bool moved = stack_.top().end >= timemath::saturatingAdd(region.end, d);
  set_current_time(nullptr, moved ? timemath::saturatingAdd(c, d) : c);
  set_region_start_time(moved ? timemath::saturatingAdd(region.start, d) : region.start);
  // Without an active region, the region is the bracket itself. A positive step then cannot move
  // it, the setters refuse the unchanged ends, and false is returned.
  set_region_end_time(moved ? timemath::saturatingAdd(region.end, d) : region.end);
  return moved;
}

void time_widget::record_video(bool checked) {
  if (checked)
    emit start_record_video();
  else
    emit stop_record_video();
}

void time_widget::toggle_record_state() {
  QToolButton* record = ui->toolButton_record_video;
  // setChecked does not emit clicked, which is the signal wired to record_video, so record_video
  // is called here directly.
  record->setChecked(!record->isChecked());
  record_video(record->isChecked());
}

void time_widget::on_toolButton_snapshot_clicked() { emit make_screenshot(); }

// ---------------------------------------------------------------------------------------
// Calendar stepping

void time_widget::calendar_bwd() {
  std::cerr << "pushButton_calendar_backward" << std::endl;
  CalcCalendar& cal = *calendar_;
  // The calendar is seeded with the current time and moved one period back. The step is kept only
  // if that period ends after the start of the total range; otherwise the calendar is stepped
  // forward again.
  cal.current = get_current_time();
  cal.update();
  cal.backward();
  if (total_.min < cal.end) {
    // The period's start and the current time are clipped up to the total range before they become
    // the region and the time.
    int64_t s = cal.start;
    if (s < total_.min) {
      std::cerr << " clip cal start to total valid time range!" << std::endl;
      s = total_.min;
    }
    int64_t t = cal.current;
    if (t < total_.min) {
      std::cerr << " clip cal current to total valid time range!" << std::endl;
      t = total_.min;
    }
    clear_region();
    set_region_start_time(s);
    set_region_end_time(cal.end);
    // The time is set after the region, so it is dropped if it lies outside the new region.
    set_current_time(nullptr, t);
    emit region_changed();
  } else {
    std::cerr << " ignore cal moved beyond total valid time range!" << std::endl;
    cal.forward();
  }
}

void time_widget::calendar_fwd() {
  std::cerr << "pushButton_calendar_forward" << std::endl;
  CalcCalendar& cal = *calendar_;
  cal.current = get_current_time();
  cal.update();
  cal.forward();
  // Mirrors calendar_bwd: the step is kept only if the period starts before the total end, and its
  // end and the current time are clipped down to that end.
  if (cal.start < total_.max) {
    int64_t e = cal.end;
    if (e > total_.max) {
      std::cerr << " clip cal end to total valid time range!" << std::endl;
      e = total_.max;
    }
    int64_t t = cal.current;
    if (t > total_.max) {
      std::cerr << " clip cal current to total valid time range!" << std::endl;
      t = total_.max;
    }
    clear_region();
    set_region_start_time(cal.start);
    set_region_end_time(e);
    set_current_time(nullptr, t);
    emit region_changed();
  } else {
    std::cerr << " ignore cal moved beyond total valid time range!" << std::endl;
    cal.backward();
  }
}

void time_widget::granularityChanged(const QString& text) {
  std::cerr << "comboBox_calendar_granularity: " << text.toStdString() << std::endl;
  if (text == QLatin1String("None")) {
    // The calendar keeps its granularity: the step buttons go on stepping by it.
    clear_region();
  } else {
    static const std::pair<const char*, int> kGranularities[] = {
        {"Hour", CalcCalendar::Hour}, {"Day", CalcCalendar::Day}, {"Week", CalcCalendar::Week},
        {"Month", CalcCalendar::Month}};
    // A text not in the table leaves the granularity as it was.
    for (const auto& [name, granularity] : kGranularities)
      if (text == QLatin1String(name)) calendar_->granularity = granularity;
    calendar_->current = get_current_time();
    calendar_->update();
    clear_region();
    set_region_start_time(calendar_->start);
    set_region_end_time(calendar_->end);
  }
  // Re-sends the current time, which is kept only if it lies in the new bracket.
  set_current_time(nullptr, get_current_time());
  emit region_changed();
}
