#pragma once
// The hub of time: it owns the current time, the total range of the enabled data, the
// current bracket (with an optional region on top of it) and the last selection of time
// ranges, and relays time events between the views. A received time is re-emitted with the
// source it came with, and only when it lies inside the current bracket; a received selection
// is always re-emitted with its source. It also plays the data back, steps through calendar
// periods and drives the map's recorder through its signals.
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "loading/StudyTimeControl.h"
#include "model/utils.h"
#include "timeviews/CalcCalendar.h"
#include "timeviews/TimeClient.h"

class Ui_time_widget;

class time_widget : public QWidget, public IStudyTimeControl {
  Q_OBJECT
 public:
  // A bracket, both ends inclusive, in ms since 1970 UTC.
  struct TimeRange {
    int64_t start;
    int64_t end;
  };
  // The brackets; the back is the current one. While a region is active the back is the
  // region and the entry below it the bracket it was copied from.
  class TimeRangeStack {
   public:
    TimeRangeStack() : entries_{TimeRange{0, 0}} {}
    void pushCopy() { entries_.push_back(entries_.back()); }
    void pop() {
      if (entries_.size() > 1) entries_.pop_back();
    }
    TimeRange& top() { return entries_.back(); }
    const TimeRange& top() const { return entries_.back(); }
    size_t size() const { return entries_.size(); }

   private:
    std::deque<TimeRange> entries_;
  };

  // The main window passes (INT64_MAX, INT64_MIN): no data yet.
  time_widget(qint64 start, qint64 end, QWidget* parent = nullptr);
  ~time_widget() override;

  // The current bracket (the region while one is active) and the total range.
  time_range getTimeRange() const;
  time_range getTimeRangeTotal() const;
  // Safe to call from any thread (the wind layer's worker reads it).
  int64_t get_current_time() const override { return currentTime_.load(std::memory_order_relaxed); }
  qint64 get_current_time_window_from_combobox() const;
  qint64 get_current_time_increment_from_combobox() const;
  // The current time -/+ half the visible window (saturating at the 64-bit range).
  qint64 get_current_time_window_start() const;
  qint64 get_current_time_window_end() const;
  bool isMapFollowsEnabled() const override;
  bool isPlaybackEnabled() const override;

  // Makes `range` the total range and the current bracket (the region's, while one is
  // active). True when the current time had to change: set to 0 for an empty range, or
  // moved onto the range's nearer end. Emits nothing.
  bool setStartTimeAndEndTime(const time_range& range) override;
  // Back to the state for no data: no region, current time 0, empty range, first entries of
  // the speed and window boxes, playback stopped.
  void initSettings() override;
  // Takes `time` when it lies inside the current bracket and sends it with `source`;
  // otherwise nothing changes and nothing is emitted.
  void set_current_time(const TimeClient* source, int64_t time) override;
  void clear_region();
  void set_region_start_time(qint64 timestamp);
  void set_region_end_time(qint64 timestamp);

  // {quotient, remainder} of the per-second playback step divided by the frames per second.
  std::pair<qint64, qint64> compute_increment(qint64 framesPerSecond) const;

  // Written by the time shuttle widget; nothing reads it.
  qint64 getShuttleValue() const { return shuttleValue_; }
  void setShuttleValue(qint64 value) { shuttleValue_ = value; }

  // The calendar of the step buttons and the granularity box.
  const CalcCalendar& calendar() const { return *calendar_; }
  // The source of the events the hub originates itself.
  const TimeClient* ownClient() const { return &ownClient_; }

  // How the time edits ask for a text and show a warning; tests answer instead of the user.
  // The text asker returns nothing when the dialog is cancelled.
  using TextAsker = std::function<std::optional<QString>(const QString& title, const QString& label,
                                                         const QString& initial)>;
  using WarningSink = std::function<void(const QString& title, const QString& text)>;
  void setTextAsker(TextAsker asker);
  void setWarningSink(WarningSink sink);

  // True while a region lies on top of the bracket it was copied from; written only here.
  bool isRegionActive = false;
  // The last selection received, as received; written only here.
  std::vector<time_range> selection;

 protected slots:
  void time_slider_changed(int value);
  void time_window_combobox_changed(int index);
  void time_window_combobox_time_increment_changed(int index);
  void edit_label_start_time();
  void edit_label_end_time();
  void edit_label_current_time();
  void add_bookmark();

 public slots:
  void receive_time(TimeClient* source, qint64 timestamp);
  void receive_time_selection_range(TimeClient* source, vector<time_range> segments);
  void toggle_record_state();
  void calendar_bwd();
  void calendar_fwd();
  bool interval_shift_fwd(qint64 framesPerSecond);
  void receive_play();
  void receive_stop();

  // One playback frame (the play timer's tick).
  void playTimerTimeout();

 private slots:
  void on_toolButton_play_toggled(bool checked);
  void on_toolButton_snapshot_clicked();
  void record_video(bool checked);

 signals:
  void current_time_changed(qint64 time);
  void send_time(TimeClient* source, qint64 timestamp);
  void make_screenshot();
  void start_record_video();
  void add_video_frame();
  void stop_record_video();
  void playback_started();
  void playback_stopped();
  void bookmark_added();
  void region_changed();
  void send_time_selection_range(TimeClient* source, vector<time_range> segments);

 private:
  void update_gui();
  void enable_region();
  void set_region_from_selection();
  void set_time_slider();
  qint64 get_time_slider() const;
  // The edited time; the unchanged time when the dialog is cancelled or left empty; nothing
  // (after the "Invalid time set" warning) when the text is no time.
  std::optional<qint64> edit_time(qint64 time, const QString& format);
  QString timestamp_to_clipboard(qint64 time);
  void fillComboBoxes();
  void connectControls();
  void granularityChanged(const QString& text);
  void playHandler(bool checked, bool announce);
  // Ends playback however it was started (button or receive_play).
  void stopPlayback();
  void refuse(const QString& text);
  bool bracketEmpty() const;

  Ui_time_widget* ui;
  TimeClient ownClient_;
  time_range total_;
  TimeRangeStack stack_;
  std::atomic<int64_t> currentTime_{0};
  std::unique_ptr<CalcCalendar> calendar_;
  QTimer playTimer_;
  qint64 shuttleValue_ = 60000;
  QPalette normalPalette_;
  QPalette regionPalette_;
  TextAsker textAsker_;
  WarningSink warningSink_;
};
