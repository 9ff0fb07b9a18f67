/*
 * Builds a time_widget hub for the tests, finds its controls by object name and records every
 * signal it emits as Events in emission order. SetUp gives each test a hub without data, and a
 * test that needs data calls make again, which replaces the hub, the Controls pointers and the
 * connections together. The hub's time-edit dialogs and warnings go through two hooks: the text
 * asker records the text it was offered and returns `answer`, and the warning sink appends to
 * `warnings`. `answer` is read only when a dialog is asked for, so a test sets it before it emits
 * a label's clicked signal.
 */
#pragma once
// A time hub on the offscreen platform with a recorder of its signals in emission order and
// the time-edit dialogs answered by the test.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "timeviews/time_widget.h"
#include <QComboBox>
#include <QSlider>
#include <QToolButton>

#include "timeviews/timestamplabel.h"

namespace timetest {

// The form's controls, found by their object names.
struct Controls {
  // A null widget leaves every pointer null; the member default of TimeHubTest uses this before
  // make runs. A control that is not found fails the expectation but keeps the search going, and
  // that pointer stays null.
  explicit Controls(QWidget* w = nullptr) {
    if (!w) return;
    auto find = [w](auto*& into, const char* name) {
      // For a `QSlider*&` argument the type is QSlider, so findChild matches the name only on a
      // widget of that exact type or a subclass of it; a same-named widget of another type also
      // yields null.
      into = w->findChild<std::remove_reference_t<decltype(*into)>*>(name);
      EXPECT_NE(into, nullptr) << name;
    };
    find(horizontalSlider, "horizontalSlider");
    find(comboBox_time_window, "comboBox_time_window");
    find(comboBox_time_increment, "comboBox_time_increment");
    find(comboBox_calendar_granularity, "comboBox_calendar_granularity");
    find(label_start_time_, "label_start_time_");
    find(label_end_time_, "label_end_time_");
    find(label_current_time_, "label_current_time_");
    // All the tool buttons share one type, so they are searched in a loop over (address of member,
    // name) pairs; `*into` binds the lambda's reference to the member itself.
    for (auto [into, name] : {std::pair{&toolButton_play, "toolButton_play"},
                              {&toolButton_bracket_shift, "toolButton_bracket_shift"},
                              {&toolButton_mapFollows, "toolButton_mapFollows"},
                              {&toolButton_bookmark, "toolButton_bookmark"},
                              {&toolButton_record_video, "toolButton_record_video"},
                              {&toolButton_snapshot, "toolButton_snapshot"},
                              {&toolButton_calendar_forward, "toolButton_calendar_forward"},
                              {&toolButton_calendar_backward, "toolButton_calendar_backward"},
                              {&toolButton_set_start_bracket, "toolButton_set_start_bracket"},
                              {&toolButton_set_end_bracket, "toolButton_set_end_bracket"},
                              {&toolButton_clear_brackets, "toolButton_clear_brackets"},
                              {&toolButton_selection_to_bracket, "toolButton_selection_to_bracket"},
                              {&toolButton_bracket_to_selection, "toolButton_bracket_to_selection"}})
      find(*into, name);
  }
  // Non-owning pointers into the hub's children, valid only while that hub lives.
  QSlider* horizontalSlider = nullptr;
  QComboBox* comboBox_time_window = nullptr;
  QComboBox* comboBox_time_increment = nullptr;
  QComboBox* comboBox_calendar_granularity = nullptr;
  timestamplabel* label_start_time_ = nullptr;
  timestamplabel* label_end_time_ = nullptr;
  timestamplabel* label_current_time_ = nullptr;
  QToolButton* toolButton_play = nullptr;
  QToolButton* toolButton_bracket_shift = nullptr;
  QToolButton* toolButton_mapFollows = nullptr;
  QToolButton* toolButton_bookmark = nullptr;
  QToolButton* toolButton_record_video = nullptr;
  QToolButton* toolButton_snapshot = nullptr;
  QToolButton* toolButton_calendar_forward = nullptr;
  QToolButton* toolButton_calendar_backward = nullptr;
  QToolButton* toolButton_set_start_bracket = nullptr;
  QToolButton* toolButton_set_end_bracket = nullptr;
  QToolButton* toolButton_clear_brackets = nullptr;
  QToolButton* toolButton_selection_to_bracket = nullptr;
  QToolButton* toolButton_bracket_to_selection = nullptr;
};

// The range {kMax, kMin} has its start after its end and is the hub's empty, no-data state, the
// one the constructor is given.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// One emitted signal: its name and, for the time signals, the source and time.
struct Event {
  // Signals without a source or a time record nullptr and 0, and operator== compares all three
  // fields, so an expected Event must give those too.
  std::string name;
  const TimeClient* source = nullptr;
  int64_t time = 0;
  bool operator==(const Event& o) const { return name == o.name && source == o.source && time == o.time; }
};

// Lets gtest print Events in failure messages.
inline std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.name << "(" << e.source << ", " << e.time << ")";
}

class TimeHubTest : public ::testing::Test {
 protected:
  // Every test starts from a hub that has no data.
  void SetUp() override { make(kMax, kMin); }

  // A hub as the main window makes it, then given the range when it is not empty.
  void make(int64_t start, int64_t end) {
    // Constructed with the empty range, as the main window does; a range is applied only
    // afterwards.
    hub = std::make_unique<time_widget>(kMax, kMin);
    // An empty range is not applied: make(kMax, kMin) leaves a hub without data. A zero-length one
    // such as make(5000, 5000) is applied.
    if (start <= end) hub->setStartTimeAndEndTime(time_range{start, end});
    // std::nullopt in `answer` stands for a cancelled dialog.
    hub->setTextAsker([this](const QString&, const QString&, const QString& initial) -> std::optional<QString> {
      shownTexts.push_back(initial);
      return answer;
    });
    hub->setWarningSink([this](const QString& title, const QString& text) { warnings.push_back({title, text}); });
    // Reassigned because the previous pointers belonged to the destroyed hub.
    controls = Controls(hub.get());
    // Connected last, so anything emitted while the range was being set is not recorded.
    record();
  }

  void record() {
    events.clear();
    time_widget* h = hub.get();
    // The hub is also the context object, so these connections end with it.
    QObject::connect(h, &time_widget::send_time, h,
                     [this](TimeClient* s, qint64 t) { events.push_back({"send_time", s, t}); });
    QObject::connect(h, &time_widget::current_time_changed, h,
                     [this](qint64 t) { events.push_back({"current_time_changed", nullptr, t}); });
    QObject::connect(h, &time_widget::send_time_selection_range, h,
                     [this](TimeClient* s, vector<time_range>) { events.push_back({"send_time_selection_range", s, 0}); });
    // Every parameterless signal is recorded under its own name through one lambda shape.
    const std::pair<void (time_widget::*)(), const char*> plain[] = {
        {&time_widget::make_screenshot, "make_screenshot"},     {&time_widget::start_record_video, "start_record_video"},
        {&time_widget::add_video_frame, "add_video_frame"},     {&time_widget::stop_record_video, "stop_record_video"},
        {&time_widget::playback_started, "playback_started"},   {&time_widget::playback_stopped, "playback_stopped"},
        {&time_widget::bookmark_added, "bookmark_added"},       {&time_widget::region_changed, "region_changed"}};
    for (const auto& [signal, name] : plain) {
      // Copied into a std::string the lambda owns.
      const std::string n = name;
      QObject::connect(h, signal, h, [this, n] { events.push_back({n, nullptr, 0}); });
    }
  }

  // Names of the recorded events, in order.
  std::vector<std::string> names() const {
    std::vector<std::string> r;
    for (const Event& e : events) r.push_back(e.name);
    return r;
  }
  // Each bool comparison adds 0 or 1.
  int count(const std::string& name) const {
    int n = 0;
    for (const Event& e : events) n += e.name == name;
    return n;
  }

  Controls* ui() { return &controls; }

  std::unique_ptr<time_widget> hub;
  Controls controls;
  std::vector<Event> events;
  std::optional<QString> answer;
  std::vector<QString> shownTexts;
  std::vector<std::pair<QString, QString>> warnings;
};

}  // namespace timetest
