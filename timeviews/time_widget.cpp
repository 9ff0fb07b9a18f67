// The time hub: ranges, brackets and regions, the relay of times and selections, the slider,
// the time edits and the copy menu of the timestamp labels.
#include "timeviews/time_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDebug>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSignalBlocker>

#include <iostream>
#include <limits>

#include "model/Timestamp.h"
#include "timeviews/TimeHubMath.h"
#include "ui_time_widget.h"

// The icons live in this static library's resource collection, which must be registered
// by name from outside any namespace.
static void initTimeviewsResources() { Q_INIT_RESOURCE(timeviews); }

namespace {

constexpr int64_t kNoStart = std::numeric_limits<int64_t>::max();
constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::min();
constexpr int kSliderMaximum = 1000;
const char* const kEditFormat = "yyyy-MM-ddThh:mm:ss (t)";

}  // namespace

// total_ starts as the empty range {INT64_MAX, INT64_MIN}. The default asker and sink are modal
// dialogs parented to the hub; setTextAsker and setWarningSink can replace them.
time_widget::time_widget(qint64 start, qint64 end, QWidget* parent)
    : QWidget(parent),
      ui(new Ui_time_widget),
      total_{kNoStart, kNoEnd},
      calendar_(std::make_unique<CalcCalendar>()) {
  initTimeviewsResources();
  registerTimeMetaTypes();
  textAsker_ = [this](const QString& title, const QString& label, const QString& initial) -> std::optional<QString> {
    bool ok = false;
    const QString text = QInputDialog::getText(this, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
  };
  warningSink_ = [this](const QString& title, const QString& text) {
    QMessageBox::warning(this, title, text, QMessageBox::Ok);
  };

  // setupUi must run first, because filling the boxes and setting the range both write to ui. The
  // boxes are filled before connectControls, so adding their first items does not reach the hub's
  // slots.
  ui->setupUi(this);
  fillComboBoxes();
  setStartTimeAndEndTime(time_range{start, end});
  connectControls();

  // The palettes are taken from the end label once the form exists. The region palette differs
  // only by its blue foreground, which marks a label whose end belongs to a region.
  normalPalette_ = ui->label_end_time_->palette();
  regionPalette_ = normalPalette_;
  regionPalette_.setBrush(ui->label_end_time_->foregroundRole(), QBrush(Qt::blue, Qt::SolidPattern));
}

time_widget::~time_widget() {
  // The timer's slot reads ui, so the timer is stopped before ui is freed.
  playTimer_.stop();
  delete ui;
}

void time_widget::setTextAsker(TextAsker asker) {
  // An empty function is ignored, so the asker and sink set by the constructor are never replaced
  // by nothing.
  if (asker) textAsker_ = std::move(asker);
}

void time_widget::setWarningSink(WarningSink sink) {
  if (sink) warningSink_ = std::move(sink);
}

void time_widget::fillComboBoxes() {
  QComboBox* window = ui->comboBox_time_window;
  window->setToolTip(QStringLiteral("set visible track interval"));
  // Each item carries its entry's value as qint64 data, which the combobox getters read back with
  // toLongLong.
  for (const timemath::ComboEntry& e : timemath::kTimeWindows)
    window->addItem(QString::fromLatin1(e.text), QVariant::fromValue<qint64>(e.value));
  QComboBox* speed = ui->comboBox_time_increment;
  speed->setToolTip(QStringLiteral("set replay speed"));
  for (const timemath::ComboEntry& e : timemath::kReplaySpeeds)
    speed->addItem(QString::fromLatin1(e.text), QVariant::fromValue<qint64>(e.value));
}

void time_widget::connectControls() {
  connect(ui->horizontalSlider, &QSlider::valueChanged, this, &time_widget::time_slider_changed);
  connect(ui->comboBox_time_window, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &time_widget::time_window_combobox_changed);
  connect(ui->comboBox_time_increment, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &time_widget::time_window_combobox_time_increment_changed);

  connect(ui->label_start_time_, &timestamplabel::clicked, this, &time_widget::edit_label_start_time);
  connect(ui->label_end_time_, &timestamplabel::clicked, this, &time_widget::edit_label_end_time);
  connect(ui->label_current_time_, &timestamplabel::clicked, this, &time_widget::edit_label_current_time);
  // A right click opens the copy menu for the label's time: one of the current bracket's ends, or
  // the current time.
  connect(ui->label_start_time_, &timestamplabel::right_clicked, this,
          [this] { timestamp_to_clipboard(getTimeRange().min); });
  connect(ui->label_current_time_, &timestamplabel::right_clicked, this,
          [this] { timestamp_to_clipboard(get_current_time()); });
  connect(ui->label_end_time_, &timestamplabel::right_clicked, this,
          [this] { timestamp_to_clipboard(getTimeRange().max); });

  connect(ui->toolButton_bookmark, &QToolButton::clicked, this, &time_widget::add_bookmark);
  connect(ui->toolButton_record_video, &QToolButton::clicked, this, &time_widget::record_video);
  connect(&playTimer_, &QTimer::timeout, this, &time_widget::playTimerTimeout);

  // The bracket controls report a region change even when the request was refused.
  connect(ui->toolButton_set_start_bracket, &QToolButton::clicked, this, [this] {
    set_region_start_time(get_current_time());
    emit region_changed();
  });
  connect(ui->toolButton_set_end_bracket, &QToolButton::clicked, this, [this] {
    set_region_end_time(get_current_time());
    emit region_changed();
  });
  connect(ui->toolButton_clear_brackets, &QToolButton::clicked, this, [this] {
    clear_region();
    emit region_changed();
  });
  connect(ui->toolButton_selection_to_bracket, &QToolButton::clicked, this, [this] {
    set_region_from_selection();
    emit region_changed();
  });
  // Sends the current bracket as a one-range selection from the hub itself. It is stored and
  // re-emitted like any received selection.
  connect(ui->toolButton_bracket_to_selection, &QToolButton::clicked, this,
          [this] { receive_time_selection_range(&ownClient_, {getTimeRange()}); });

  connect(ui->toolButton_calendar_backward, &QToolButton::clicked, this, &time_widget::calendar_bwd);
  connect(ui->toolButton_calendar_forward, &QToolButton::clicked, this, &time_widget::calendar_fwd);
  connect(ui->comboBox_calendar_granularity, &QComboBox::currentTextChanged, this,
          &time_widget::granularityChanged);
}

// ---------------------------------------------------------------------------------------
// Queries

time_range time_widget::getTimeRange() const { return time_range{stack_.top().start, stack_.top().end}; }
time_range time_widget::getTimeRangeTotal() const { return total_; }
// Only an inverted bracket is empty. A bracket with start == end covers one instant and can still
// hold the current time.
bool time_widget::bracketEmpty() const { return stack_.top().end < stack_.top().start; }

qint64 time_widget::get_current_time_window_from_combobox() const {
  return ui->comboBox_time_window->currentData().toLongLong();
}

qint64 time_widget::get_current_time_increment_from_combobox() const {
  return ui->comboBox_time_increment->currentData().toLongLong();
}

qint64 time_widget::get_current_time_window_start() const {
  // Example: current 1,000,000 with the 10-minute window gives 700,000 here and 1,300,000 at the
  // end. With Complete Track the halves saturate instead of overflowing.
  return timemath::saturatingSub(get_current_time(), get_current_time_window_from_combobox() / 2);
}

qint64 time_widget::get_current_time_window_end() const {
  return timemath::saturatingAdd(get_current_time(), get_current_time_window_from_combobox() / 2);
}

bool time_widget::isMapFollowsEnabled() const { return ui->toolButton_mapFollows->isChecked(); }
bool time_widget::isPlaybackEnabled() const { return ui->toolButton_play->isChecked(); }

// ---------------------------------------------------------------------------------------
// Range, current time and display

bool time_widget::setStartTimeAndEndTime(const time_range& range) {
  std::cerr << "time_widget::setStartTimeAndEndTime: min=" << range.min << ", max=" << range.max << std::endl;
  total_ = range;
  // Overwrites only the top entry. While a region is active, the region takes the new range and
  // the bracket below it keeps its old ends.
  stack_.top() = TimeRange{range.min, range.max};
  bool changed = false;
  if (range.isEmpty()) {
    currentTime_ = 0;
    changed = true;
  } else if (get_current_time() < range.min) {
    std::cerr << " currentTime_ < start_time_" << std::endl;
    currentTime_ = range.min;
    changed = true;
  } else if (get_current_time() > range.max) {
    std::cerr << " currentTime_ > end_time_" << std::endl;
    currentTime_ = range.max;
    changed = true;
  } else {
    std::cerr << " currentTime_ in new range!" << std::endl;
  }
  // Refreshes the labels and slider with the slider's signals blocked, so a current time that
  // moved here is not sent to the views.
  update_gui();
  return changed;
}

void time_widget::initSettings() {
  // A region of the closed data must not outlive it: taken off as clear_region does.
  clear_region();
  currentTime_ = 0;
  shuttleValue_ = 60000;
  setStartTimeAndEndTime(time_range{kNoStart, kNoEnd});
  // When a box's index actually changes, its slot sends the current time, which is now 0, with the
  // hub as source.
  ui->comboBox_time_increment->setCurrentIndex(0);
  ui->comboBox_time_window->setCurrentIndex(0);
  // The views still show the closed data's selection and region until they are told.
  if (!selection.empty()) receive_time_selection_range(&ownClient_, {});
  emit region_changed();
}

void time_widget::set_current_time(const TimeClient* source, int64_t time) {
  const TimeRange& b = stack_.top();
  // Both ends are inclusive: on {100, 200}, 200 is taken and 201 is dropped. An empty bracket
  // drops every time.
  if (b.end < b.start || time > b.end || time < b.start) return;
  currentTime_ = time;
  ui->label_current_time_->setMSecsSinceEpochText(time);
  // The label and slider are updated before the signals go out, so a listener that reads the hub
  // back sees the new time.
  set_time_slider();
  // Sources are identities only; the signal carries them as the views declare them.
  TimeClient* s = const_cast<TimeClient*>(source);
  emit send_time(s, time);
  emit current_time_changed(time);
}

void time_widget::update_gui() {
  QSlider* slider = ui->horizontalSlider;
  // setRange may clamp the slider value; the blocker keeps that change from reaching
  // time_slider_changed.
  const QSignalBlocker block(slider);
  slider->setRange(0, kSliderMaximum);
  if (bracketEmpty()) {
    ui->label_start_time_->showInvalidTimeStamp();
    ui->label_end_time_->showInvalidTimeStamp();
    ui->label_current_time_->showInvalidTimeStamp();
    slider->setValue(0);
    slider->setEnabled(false);
    // Nothing to play while there is no data.
    ui->toolButton_play->setEnabled(false);
    return;
  }
  ui->label_start_time_->setMSecsSinceEpochText(stack_.top().start);
  ui->label_end_time_->setMSecsSinceEpochText(stack_.top().end);
  ui->label_current_time_->setMSecsSinceEpochText(get_current_time());
  set_time_slider();
  slider->setEnabled(true);
  ui->toolButton_play->setEnabled(true);
}

void time_widget::set_time_slider() {
  QSlider* slider = ui->horizontalSlider;
  // Without the blocker, the truncated position would come back as a new time. On {0, 3000} the
  // time 1001 gives position 333, and sliderTime(333) gives 999.
  const QSignalBlocker block(slider);
  slider->setValue(timemath::sliderPosition(get_current_time(), stack_.top().start, stack_.top().end,
                                            slider->maximum()));
}

qint64 time_widget::get_time_slider() const {
  const QSlider* slider = ui->horizontalSlider;
  return timemath::sliderTime(slider->value(), slider->maximum(), stack_.top().start, stack_.top().end);
}

// sliderTime clamps into the bracket, so while the bracket is not empty the time sent here lies
// inside it and is taken.
void time_widget::time_slider_changed(int) { set_current_time(&ownClient_, get_time_slider()); }

// Re-sends the unchanged current time so the views pick up the new window; the index itself is not
// used.
void time_widget::time_window_combobox_changed(int) { emit send_time(&ownClient_, get_current_time()); }

void time_widget::time_window_combobox_time_increment_changed(int) {
  emit send_time(&ownClient_, get_current_time());
}

// ---------------------------------------------------------------------------------------
// Regions and selections

void time_widget::enable_region() {
  // The flag keeps the stack at most one region deep, so a second call does not push again.
  if (isRegionActive) return;
  std::cerr << "TimeRangeStack::pushCopy: " << stack_.size() << std::endl;
  // Later region edits write to this copy and leave the bracket below untouched.
  stack_.pushCopy();
  isRegionActive = true;
}

void time_widget::clear_region() {
  if (!isRegionActive) return;
  ui->label_start_time_->setPalette(normalPalette_);
  ui->label_end_time_->setPalette(normalPalette_);
  std::cerr << "TimeRangeStack::pop: " << stack_.size() << std::endl;
  // Popping restores the bracket the region was copied from. The stack never drops its last entry.
  stack_.pop();
  isRegionActive = false;
  update_gui();
}

void time_widget::set_region_start_time(qint64 timestamp) {
  const TimeRange b = stack_.top();
  std::cerr << "time_widget::set_region_start_time: start_time=" << b.start << ", timestamp=" << timestamp
            << std::endl;
  // Refused while there is no data, for an unchanged start, or for a start at or after the end. On
  // {100, 200}, 150 gives the region {150, 200}, while 200 changes nothing.
  if (b.start == kNoStart || timestamp == b.start || timestamp >= b.end) return;
  // The region is opened before the write, so the new start lands on the copy.
  enable_region();
  stack_.top().start = timestamp;
  ui->label_start_time_->setPalette(regionPalette_);
  update_gui();
}

void time_widget::set_region_end_time(qint64 timestamp) {
  const TimeRange b = stack_.top();
  std::cerr << "time_widget::set_region_end_time: end_time=" << b.end << ", timestamp=" << timestamp << std::endl;
  // Mirrors the start rule: on {100, 200}, 150 gives {100, 150}, while 100 or less and 200 are
  // refused.
  if (b.end == kNoEnd || timestamp == b.end || b.start >= timestamp) return;
  ui->label_end_time_->setPalette(regionPalette_);
  enable_region();
  stack_.top().end = timestamp;
  update_gui();
}

void time_widget::set_region_from_selection() {
  if (selection.empty()) return;
  int64_t start = kNoStart;
  int64_t end = kNoEnd;
  // The region is the envelope of all ranges: {100, 200} and {500, 600} give 100..600, gap
  // included.
  for (const time_range& r : selection) {
    start = std::min(start, r.min);
    end = std::max(end, r.max);
  }
  if (end < start) return;
  // Clearing first means both ends are checked against the base bracket, not against an older
  // region.
  clear_region();
  set_region_start_time(start);
  // The end is set after the start, so it is checked against the new start. Either end can be
  // refused while the other is kept.
  set_region_end_time(end);
}

void time_widget::receive_time(TimeClient* source, qint64 timestamp) { set_current_time(source, timestamp); }

void time_widget::receive_time_selection_range(TimeClient* source, vector<time_range> segments) {
  // Stored as a copy before the vector is moved into the signal. Neither the ranges nor the source
  // are checked.
  selection = segments;
  emit send_time_selection_range(source, std::move(segments));
}

void time_widget::add_bookmark() {
  qDebug() << "time_widget::bookmark added";
  emit bookmark_added();
}

// ---------------------------------------------------------------------------------------
// Time edits and the copy menu

void time_widget::refuse(const QString& text) { warningSink_(QStringLiteral("Invalid time set"), text); }

std::optional<qint64> time_widget::edit_time(qint64 time, const QString& format) {
  // The dialog starts from the time written in UTC in the edit format.
  const QString initial = QDateTime::fromMSecsSinceEpoch(time, Qt::UTC).toString(format);
  const std::optional<QString> text =
      textAsker_(QStringLiteral("change timestamp"), QStringLiteral("new value:"), initial);
  // Cancel and an empty text both return the old time, not nothing, so the caller goes on with it.
  // For a bracket end, the region setter then refuses it as unchanged.
  if (!text || text->isEmpty()) return time;
  const QDateTime parsed = QDateTime::fromString(*text, format);
  // A text that is no time is refused; it must never become one.
  if (!parsed.isValid()) {
    refuse(QStringLiteral("\"%1\" is not a time of the form %2").arg(*text, format));
    return std::nullopt;
  }
  // Without a zone the fields are read as UTC, the zone the dialog shows.
  if (parsed.timeSpec() == Qt::LocalTime) return Timestamp::timestampToMillisUTCQt(parsed);
  return parsed.toMSecsSinceEpoch();
}

void time_widget::edit_label_current_time() {
  const std::optional<qint64> t = edit_time(get_current_time(), QString::fromLatin1(kEditFormat));
  if (!t) return;
  qDebug() << "time_widget::edit_label_current_time: current time" << get_current_time();
  const TimeRange b = stack_.top();
  // The bracket ends are inclusive here, as in set_current_time.
  if (*t < b.start || *t > b.end) {
    refuse(QStringLiteral("Current time cannot exceed start/end time"));
    return;
  }
  // Sent with a null source rather than the hub's own client.
  set_current_time(nullptr, *t);
  update_gui();
}

void time_widget::edit_label_start_time() {
  const std::optional<qint64> t = edit_time(stack_.top().start, QString::fromLatin1(kEditFormat));
  if (!t) return;
  // A start after the current time is refused with a warning. After that, the region setter
  // applies its own refusals silently.
  if (*t > get_current_time()) {
    refuse(QStringLiteral("Start time cannot be later than current time"));
    return;
  }
  set_region_start_time(*t);
}

void time_widget::edit_label_end_time() {
  const std::optional<qint64> t = edit_time(stack_.top().end, QString::fromLatin1(kEditFormat));
  if (!t) return;
  // The same rule applies to the end, followed by the end setter's silent refusals.
  if (*t < get_current_time()) {
    refuse(QStringLiteral("End time cannot be before current time"));
    return;
  }
  set_region_end_time(*t);
}

QString time_widget::timestamp_to_clipboard(qint64 time) {
  const QString text = QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(time));
  // The menu lives on the stack, and exec blocks at the cursor until it closes; the connection
  // ends with the menu.
  QMenu menu(QStringLiteral("Location info"), this);
  QAction* copy = menu.addAction(QStringLiteral("Copy timestamp: ") + text);
  connect(copy, &QAction::triggered, &menu, [text] {
    QClipboard* clipboard = QApplication::clipboard();
    // The text goes to both the clipboard and the selection buffer, where the platform has one.
    clipboard->setText(text, QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Selection);
  });
  menu.exec(QCursor::pos());
  // The text is returned whether or not the copy action was chosen.
  return text;
}
