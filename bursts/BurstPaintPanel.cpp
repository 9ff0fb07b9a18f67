// The burst canvas: construction, pixel mapping, scrolling and zooming, the selection, the
// mouse dispatch, the row layout, the time axis and the read-out under the pointer.
#include "bursts/BurstPaintPanel.h"

#include <QDateTime>
#include <QDebug>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "annotation/AnnotationCategories.h"
#include "annotation/AnnotationEvaluation.h"
#include "annotation/AnnotationEvaluationWidget.h"
#include "ozkwidgets/MouseWheel.h"
#include "app/RuntimeSettings.h"
#include "ozkwidgets/mouse_manager.h"
#include "model/Attribute.h"
#include "model/BurstSpace.h"
#include "model/Timestamp.h"
#include "model/VirtualBurstSpace.h"

namespace {

// Pans the view: a plain left drag moves the offset so the content follows the pointer.
class virtual_burst_space_paint_panel_drag_handler_x_offset : public drag_handler {
 public:
  explicit virtual_burst_space_paint_panel_drag_handler_x_offset(BurstPaintPanel* p) : panel(p) {}
  int get_buttons() override { return Qt::LeftButton; }
  void start(mouse_manager*) override { panel->begin_x_offset_drag(); }
  void dragging(mouse_manager* m) override {
    // The shift is measured from the press position, not from the last move, so
    // begin_x_offset_drag must have saved the offset first; with 50 samples per pixel, dragging 10
    // pixels to the right puts the offset 500 samples below the saved one.
    panel->dragging_x_offset_drag(m->x - m->press_x);
    panel->update();
  }
  void end(mouse_manager*) override {}
  BurstPaintPanel* panel;
};

// A Ctrl drag replaces the selection. start clears it before begin_x_selection_drag saves the
// lists, so the saved lists are empty and the drag's range ends up alone. end does nothing,
// because the last dragging call has already announced the range.
class virtual_burst_space_paint_panel_drag_handler_x_select : public drag_handler {
 public:
  explicit virtual_burst_space_paint_panel_drag_handler_x_select(BurstPaintPanel* p) : panel(p) {}
  int get_buttons() override { return Qt::LeftButton; }
  int get_modkeys() override { return Qt::ControlModifier; }
  void start(mouse_manager* m) override {
    panel->clearSelectedRegion();
    panel->begin_x_selection_drag(m->press_x);
  }
  void dragging(mouse_manager* m) override {
    panel->dragging_x_selection_drag(m->x);
    panel->update();
  }
  void end(mouse_manager*) override {}
  BurstPaintPanel* panel;
};

// A Ctrl+Shift drag adds a range. start does not clear, so the saved lists keep the earlier
// ranges, and end merges the new range into them before announcing the result.
class virtual_burst_space_paint_panel_drag_handler_x_select_add : public drag_handler {
 public:
  explicit virtual_burst_space_paint_panel_drag_handler_x_select_add(BurstPaintPanel* p) : panel(p) {}
  int get_buttons() override { return Qt::LeftButton; }
  int get_modkeys() override { return Qt::ControlModifier | Qt::ShiftModifier; }
  void start(mouse_manager* m) override { panel->begin_x_selection_drag(m->press_x); }
  void dragging(mouse_manager* m) override {
    panel->dragging_x_selection_drag(m->x);
    panel->update();
  }
  void end(mouse_manager* m) override {
    panel->end_x_selection_drag(m->x);
    panel->update();
  }
  BurstPaintPanel* panel;
};

// A plain click drops every selected range and announces the empty list, so listeners clear their
// selection too.
class virtual_burst_space_paint_panel_left_click_handler : public click_handler {
 public:
  explicit virtual_burst_space_paint_panel_left_click_handler(BurstPaintPanel* p) : panel(p) {}
  int get_buttons() override { return Qt::LeftButton; }
  void click(mouse_manager*) override {
    panel->clearSelectedRegion();
    emit panel->on_time_selection_range(panel->selected_time_ranges_);
    panel->update();
  }
  BurstPaintPanel* panel;
};

// The stored first font of the read-out label: scaled copies are derived from it, so the label
// is never scaled twice.
QFont* basicLabelFont = nullptr;

}  // namespace

BurstPaintPanel::BurstPaintPanel(VirtualBurstSpace* virtualBurstSpace, QLabel* infoLabel, IGuiActions* guiActions,
                                 QWidget* parent)
    : QWidget(parent),
      virtual_burst_space_(virtualBurstSpace),
      info_label_(infoLabel),
      gui_actions_(guiActions),
      mouse_manager_(std::make_unique<mouse_manager>()),
      evaluation_widget_(std::make_unique<AnnotationEvaluationWidget>()) {
  // The signals carry time types between objects, so those types must be registered before any
  // connection uses them.
  registerTimeMetaTypes();
  // Tests replace this runner so that dialogs answer without a modal loop.
  dialogRunner = [](QDialog& dialog) { return dialog.exec(); };
  // Tracking delivers moves with no button pressed; mouseMoveEvent needs them to keep the read-out
  // under the pointer current.
  setMouseTracking(true);
  // The read-out built in updateInfoLabel is HTML with coloured spans.
  if (info_label_) info_label_->setTextFormat(Qt::RichText);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &BurstPaintPanel::show_context_menu);
  // Overlaps shown by the evaluation are new categories and new bars of this canvas.
  connect(evaluation_widget_.get(), &AnnotationEvaluationWidget::annotationCategoriesChanged, this, [this] {
    emit annotation_categories_changed();
    update();
  });
  // The evaluation reads the selection through this pointer, so it always sees the current ranges
  // without being told of changes; the panel owns both the widget and the list.
  evaluation_widget_->selectedRanges = &selected_time_ranges_;

  // The three drag handlers differ only in the modifier keys they declare: none, Ctrl, or
  // Ctrl+Shift.
  mouse_manager_->drag_handlers.push_back(std::make_unique<virtual_burst_space_paint_panel_drag_handler_x_offset>(this));
  mouse_manager_->drag_handlers.push_back(std::make_unique<virtual_burst_space_paint_panel_drag_handler_x_select>(this));
  mouse_manager_->drag_handlers.push_back(
      std::make_unique<virtual_burst_space_paint_panel_drag_handler_x_select_add>(this));
  mouse_manager_->click_handlers.push_back(std::make_unique<virtual_burst_space_paint_panel_left_click_handler>(this));
  start_ = 0;
  // The window starts as the whole line, so the first paint shows every sample.
  end_ = window_ = static_cast<double>(virtual_burst_space_->totalNumSamples_);
  offset_time_ = 0;
  cursor_sample_ = 0;
  // Annotations stay off until the window enables them; this also forbids overlaps in the
  // evaluation.
  setAnnotationsEnabled(false, false);
}

BurstPaintPanel::~BurstPaintPanel() = default;

// ---------------------------------------------------------------------------------------
// View state

void BurstPaintPanel::virtualBurstSpaceChanged() {
  // The linked set may have left the line with its study.
  evaluation_widget_->close();
  // The read-out names a burst of the spaces shown before; the next move fills it again.
  if (info_label_) info_label_->setText(QString());
  annotation_spans_.clear();
  const double total = static_cast<double>(virtual_burst_space_->totalNumSamples_);
  // An empty extent or a zero window means the canvas never showed data (resetView zeroes both),
  // so the whole line is shown.
  if (start_ == end_ || window_ == 0) {
    start_ = 0;
    end_ = total;
    offset_time_ = 0;
    window_ = total;
    return;
  }
  // The left edge is kept as an offset from 0, since start_ becomes 0. With an old left edge of
  // 1200, a window of 500 and a new total of 1000, the edge lies past the end and the view returns
  // to 0. A window lying wholly before 0 is moved to the end of the line instead.
  const double left = start_ + offset_time_;
  start_ = 0;
  end_ = total;
  if (left > total)
    offset_time_ = 0;
  else if (left + window_ < 0)
    offset_time_ = total - window_;
  else
    offset_time_ = left;
}

void BurstPaintPanel::resetView() {
  // The saved lists too: they are what a Ctrl+Shift drag adds to.
  clearSelectedRegion();
  saved_time_ranges_.clear();
  saved_sample_ranges_.clear();
  // Zeroing the extent and the window makes the next virtualBurstSpaceChanged take its
  // show-everything branch.
  start_ = end_ = offset_time_ = window_ = begin_offset_time_ = 0;
  cursor_sample_ = 0;
  last_bookmark_ = -1;
  active_grouping_.clear();
  // The evaluation read a set of the closed studies: it forgets it with its links.
  evaluation_widget_->close();
  evaluation_widget_->evaluation.reset();
  evaluation_widget_->resetLinks();
  evaluation_widget_->populateDropdowns();
  evaluation_widget_->clearSummaryStats();
  annotation_lengths_.reset();
  annotation_spans_.clear();
  reported_failures_.clear();
  if (info_label_) info_label_->setText(QString());
  update();
}

void BurstPaintPanel::scrollTo(int64_t timestamp) {
  const VirtualBurstSpace& v = *virtual_burst_space_;
  const int b = v.findBurstNoByTimestamp(timestamp);
  if (b < 0) return;
  const VirtualBurst& burst = *v.bursts_[static_cast<size_t>(b)];
  int64_t t = burst.timestamp_;
  // The step is milliseconds per sample at the burst's highest rate. At a rate of 0 the step is 0
  // and every sample matches, so the last sample is taken.
  const double step = burst.maxFrequency_ > 0 ? 1000.0 / burst.maxFrequency_ : 0.0;
  const int64_t first = burst.firstSampleNo_;
  // The loop keeps the last sample whose time is not after the target. For a burst at 1000 ms
  // sampled at 50 Hz and a target of 1045, samples at 1000, 1020 and 1040 match, so the cursor
  // lands on the third sample.
  for (int64_t i = first; i < first + burst.maxNumSamples_; ++i) {
    if (timestamp >= t) {
      cursor_sample_ = static_cast<double>(i);
      // Subtracting half the window centres the sample.
      offset_time_ = static_cast<double>(i) - window_ * 0.5;
    }
    t = static_cast<int64_t>(static_cast<double>(t) + step);
  }
  update();
}

void BurstPaintPanel::scrollAndZoomToRange(int64_t from, int64_t to) {
  int s = static_cast<int>(virtual_burst_space_->findSamplNoByTimestamp(from));
  int e = static_cast<int>(virtual_burst_space_->findSamplNoByTimestamp(to));
  // Two different times inside one sample map to the same number; widening by one sample on each
  // side keeps the range non-empty.
  if (from < to && s == e) {
    s -= 1;
    e += 1;
  }
  // The factor 1.33 makes the range fill about three quarters of the window, with a floor of 133
  // samples. For samples 1000 to 1300 the window becomes 399.
  if (s < e)
    window_ = std::max(133.0, (e - s) * 1.33);
  else
    std::cerr << "BurstPaintPanel::scrollAndZoomToRange: can not zoom without range! startTimestamp=" << from
              << ", endTimestamp=" << to << std::endl;
  // The view is centred even when the zoom was refused.
  scrollTo((from + to) / 2);
}

void BurstPaintPanel::setSelectedRegion(const std::vector<time_range>& ranges, bool zoom) {
  clearSelectedRegion();
  selected_time_ranges_ = ranges;
  // Both ends of every range count toward the bounds, so reversed ranges still widen them.
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  for (const time_range& r : ranges) {
    int64_t s = virtual_burst_space_->findSamplNoByTimestamp(r.min);
    int64_t e = virtual_burst_space_->findSamplNoByTimestamp(r.max);
    // This widens ranges that fall inside a single sample, as scrollAndZoomToRange does.
    if (r.min < r.max && s == e) {
      s -= 1;
      e += 1;
    }
    selected_sample_ranges_.push_back(time_range{s, e});
    lo = std::min({lo, r.min, r.max});
    hi = std::max({hi, r.min, r.max});
  }
  if (zoom && !ranges.empty() && hi >= lo)
    scrollAndZoomToRange(lo, hi);
  else
    update();
}

// The saved lists, the repaint and the signal are left to the caller.
void BurstPaintPanel::clearSelectedRegion() {
  selection_anchor_ = 0;
  selection_current_ = 0;
  selected_time_ranges_.clear();
  selected_sample_ranges_.clear();
}

void BurstPaintPanel::setAnnotationsEnabled(bool annotationsEnabled, bool modificationEnabled) {
  annotations_enabled_ = annotationsEnabled;
  modification_enabled_ = modificationEnabled;
  // Showing overlaps writes annotations: only while editing.
  evaluation_widget_->setOverlapsAllowed(annotationsEnabled && modificationEnabled);
}

void BurstPaintPanel::setActiveGrouping(const QString& groupingName) {
  active_grouping_ = groupingName;
  update();
}

int64_t BurstPaintPanel::x_to_virt_sample_no(int x) const {
  // With a window of 1000 on a 100-pixel canvas the pixel size is 10; at an offset of 500, x = 30
  // gives sample 800. The cast truncates toward zero.
  return static_cast<int64_t>(x * get_pixel_size() + (offset_time_ + start_));
}

// ---------------------------------------------------------------------------------------
// Drags

void BurstPaintPanel::begin_x_offset_drag() {
  begin_offset_time_ = offset_time_;
  std::cerr << "begin_x_offset_drag: " << begin_offset_time_ << std::endl;
}

void BurstPaintPanel::dragging_x_offset_drag(int dx) {
  // The shift is truncated to whole samples before it is added.
  offset_time_ = begin_offset_time_ + static_cast<int64_t>(get_pixel_size() * (-dx));
  std::cerr << "dragging_x_offset_drag: " << offset_time_ << std::endl;
}

void BurstPaintPanel::begin_x_selection_drag(int x) {
  selection_anchor_ = selection_current_ = x_to_virt_sample_no(x);
  // Each move rebuilds the selection from these copies plus the drag's one range, so the ranges
  // from intermediate moves never pile up.
  saved_time_ranges_ = selected_time_ranges_;
  saved_sample_ranges_ = selected_sample_ranges_;
}

void BurstPaintPanel::dragging_x_selection_drag(int x) {
  extendSelectionTo(x);
  // The selection is announced on every move, unmerged.
  emit on_time_selection_range(selected_time_ranges_);
}

void BurstPaintPanel::end_x_selection_drag(int x) {
  extendSelectionTo(x);
  // The sample list and the time list are merged separately, each in place.
  time_range::mergeInPlace(selected_sample_ranges_);
  time_range::mergeInPlace(selected_time_ranges_);
  emit on_time_selection_range(selected_time_ranges_);
}

void BurstPaintPanel::extendSelectionTo(int x) {
  selection_current_ = x_to_virt_sample_no(x);
  // Order does not matter here: an anchor at 500 with the pointer moved back to 300 gives the
  // range 300 to 500.
  const int64_t lo = std::min(selection_anchor_, selection_current_);
  const int64_t hi = std::max(selection_anchor_, selection_current_);
  selected_sample_ranges_ = saved_sample_ranges_;
  selected_sample_ranges_.push_back(time_range{lo, hi});
  selected_time_ranges_ = saved_time_ranges_;
  selected_time_ranges_.push_back(time_range{virtual_burst_space_->findTimestampBySampleNo(lo),
                                             virtual_burst_space_->findTimestampBySampleNo(hi)});
}

// ---------------------------------------------------------------------------------------
// Qt events

void BurstPaintPanel::mousePressEvent(QMouseEvent* event) { mouse_manager_->mousePressEvent(event); }

void BurstPaintPanel::mouseReleaseEvent(QMouseEvent* event) { mouse_manager_->mouseReleaseEvent(event); }

void BurstPaintPanel::mouseMoveEvent(QMouseEvent* event) {
  mouse_manager_->mouseMoveEvent(event);
  // Only moves with no button pressed refresh the read-out; during drags the handlers own the
  // pointer.
  if (event->buttons() == Qt::NoButton) {
    try {
      updateInfoLabel(event);
    } catch (const std::exception& e) {
      qWarning() << "burst view read-out failed:" << e.what();
      if (info_label_) info_label_->setText(QString());
    }
  }
}

void BurstPaintPanel::wheelEvent(QWheelEvent* event) {
  MouseWheel::logWheelEvents(event);
  int n = 0;
  if (!event->angleDelta().isNull())
    n = MouseWheel::scrollAccumulate(event->angleDelta().y());
  else if (!event->pixelDelta().isNull())
    n = MouseWheel::scrollAccumulate(event->pixelDelta().y());
  else
    qWarning() << "failed to read mouse wheel";
  qDebug() << "wheel" << n;
  // The pixel size must be read before the window changes, because the offset correction below
  // uses the old size.
  const double p = get_pixel_size();
  const double d = window_ * 0.1 * n;
  const int x = static_cast<int>(event->position().x());
  // One step zooms by 10 % of the window; a negative n zooms in. The window is kept between 100
  // and 1,296,000,000 samples.
  if ((d < 0 && window_ + d > 100) || (d > 0 && window_ + d < 1296000000)) {
    window_ += d;
    // This keeps the sample under the pointer fixed. With a window of 1000 on 100 pixels (p = 10),
    // n = 1 and x = 50, the window becomes 1100 and the offset drops by 50: before, the pointer's
    // sample is offset + 500; after, it is offset − 50 + 50 × 11, the same sample.
    offset_time_ = offset_time_ - n * 0.1 * p * x;
  }
  update();
}

void BurstPaintPanel::resizeEvent(QResizeEvent* event) {
  const int oldWidth = event->oldSize().width();
  const int newWidth = event->size().width();
  // The first sizing shows the whole line, capped at 604,800,000 samples.
  if (oldWidth <= 0)
    window_ = std::min(604800000.0, end_ - start_);
  else
    window_ = window_ + (newWidth - oldWidth) * (window_ / oldWidth);
  std::cerr << "BurstPaintPanel::resizeEvent: " << event->oldSize().width() << "x" << event->oldSize().height()
            << " -> " << newWidth << "x" << event->size().height() << std::endl;
}

// ---------------------------------------------------------------------------------------
// Rows

void BurstPaintPanel::initRowLayout() {
  // The row lists are rebuilt before every layout, so toggles and members changed since the last
  // layout are taken into account.
  build(*virtual_burst_space_, annotations_enabled_, show_acc_fft_.enabled, AnnotationCategories::getNumLayers(),
        RuntimeSettings::getScaling());
}

RowLayouter BurstPaintPanel::getRowLayouter() {
  initRowLayout();
  // The inclusive rectangle span equals the widget height.
  return layoutRows(rows_, rect().bottom() - rect().top() + 1);
}

int BurstPaintPanel::getBurstSpaceIndexByEventPosition(QMouseEvent* event) {
  return getBurstSpaceIndexByY(event->localPos().y());
}

int BurstPaintPanel::getBurstSpaceIndexByY(double yPos) {
  const int y = mouse_manager::roundPosition(yPos);
  const RowLayouter l = getRowLayouter();
  int candidate = -1;
  // A plot or GPS row returns its member at once. An annotation-layer row only records a
  // candidate, overwritten by later members, and that candidate is used only when no plot or GPS
  // row contains y. Otherwise the result is -1.
  for (size_t i = 0; i < plot_rows_.size(); ++i) {
    for (int r : annotation_layer_rows_[i])
      if (l.contains(r, y)) candidate = static_cast<int>(i);
    if (l.contains(gps_rows_[i], y) || l.contains(plot_rows_[i], y)) return static_cast<int>(i);
  }
  return candidate;
}

// ---------------------------------------------------------------------------------------
// Time axis and fonts

void BurstPaintPanel::applyFontScaling(QPainter& painter) {
  const double s = RuntimeSettings::getScaling();
  QFont f = painter.font();
  // The painter font is scaled from its current size and truncated to whole points.
  f.setPointSize(static_cast<int>(f.pointSize() * s));
  painter.setFont(f);
  if (!info_label_) return;
  // The label font is always derived from the stored first font, so repeated calls never compound:
  // a 10-point label at scaling 1.5 stays 15 points and never becomes 22.5.
  if (!basicLabelFont) basicLabelFont = new QFont(info_label_->font());
  QFont l = *basicLabelFont;
  l.setPointSize(static_cast<int>(basicLabelFont->pointSize() * s));
  info_label_->setFont(l);
}

void BurstPaintPanel::drawTimeGrid(double height, const QColor& colour, QPainter& painter) {
  if (!show_time_grid_) return;
  const VirtualBurstSpace& v = *virtual_burst_space_;
  int first = v.findBurstNoBySampleNo(static_cast<int64_t>(start_ + offset_time_));
  const int last = v.findBurstNoBySampleNo(static_cast<int64_t>(start_ + offset_time_ + window_));
  // A left edge before the first burst yields a negative burst number.
  first = std::max(first, 0);
  // With no visible bursts the pen and the scaled font are still set for the caller's later
  // drawing.
  if (last < first) {
    painter.setPen(colour);
    applyFontScaling(painter);
    return;
  }
  std::vector<int> hours, days;
  for (int k = first + 1; k <= last; ++k) {
    const int64_t a = v.bursts_[static_cast<size_t>(k - 1)]->timestamp_;
    const int64_t b = v.bursts_[static_cast<size_t>(k)]->timestamp_;
    // Integer division of millisecond timestamps marks a burst whose hour or UTC day differs from
    // that of the previous burst.
    if (a / 3600000 != b / 3600000) hours.push_back(k);
    if (a / 86400000 != b / 86400000) days.push_back(k);
  }
  auto xOf = [&](int k) { return virt_sample_no_to_x(v.bursts_[static_cast<size_t>(k)]->firstSampleNo_); };
  // Only the first two marks are compared. Hour marks at x = 100 and x = 110 are too dense, so day
  // marks are tried; if they are too dense as well, nothing is drawn.
  auto sparse = [&](const std::vector<int>& changes) {
    return changes.size() < 2 || xOf(changes[1]) - xOf(changes[0]) > 18;
  };
  const std::vector<int>* marks = nullptr;
  const char* format = nullptr;
  if (sparse(hours)) {
    marks = &hours;
    format = "yyyy-MM-dd hh:mm:ss";
  } else if (sparse(days)) {
    marks = &days;
    format = "yyyy-MM-dd";
  } else {
    return;
  }
  painter.setPen(colour);
  applyFontScaling(painter);
  for (int k : *marks) {
    const int x = xOf(k);
    painter.drawLine(x, 4, x, static_cast<int>(height - 4));
    painter.save();
    // The label reads bottom to top, 12 pixels right of its line, starting 4 pixels above the
    // bottom.
    painter.translate(x + 12, height - 4);
    painter.rotate(-90);
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(v.bursts_[static_cast<size_t>(k)]->timestamp_, Qt::UTC);
    painter.drawText(0, 0, t.toString(QString::fromLatin1(format)));
    painter.restore();
  }
}

void DrawTextWithSolidBackground(QPainter& painter, int x, int y, const QString& text) {
  // The bounding box is relative to the baseline origin, hence the x and y offsets in the erase.
  const QRect r = painter.fontMetrics().boundingRect(text);
  painter.eraseRect(x + r.left(), y + r.top(), r.width(), r.height());
  painter.drawText(x, y, text);
}

// ---------------------------------------------------------------------------------------
// Pointer read-out and double-click

void BurstPaintPanel::updateInfoLabel(QMouseEvent* event) {
  if (!info_label_) return;
  const int i = getBurstSpaceIndexByEventPosition(event);
  if (i == -1) {
    info_label_->setText(QString());
    return;
  }
  const int64_t v = x_to_virt_sample_no(mouse_manager::roundPosition(event->localPos().x()));
  // The cursor moves and the canvas repaints even when the label is cleared below.
  cursor_sample_ = static_cast<double>(v);
  update();
  int64_t r = -1;
  // r stays -1 when the virtual sample has no real sample in this member.
  virtual_burst_space_->translateVirtToReal(i, v, r);
  const BurstSpace& bs = *virtual_burst_space_->burstSpaces_[static_cast<size_t>(i)];
  const int b = r == -1 ? -1 : bs.findBurstNoBySampleNo(r);
  if (b == -1) {
    info_label_->setText(QString());
    return;
  }
  const BurstIndexEntry& e = bs.entries_[static_cast<size_t>(b)];
  const int64_t k = r - e.firstSampleNo_;
  // The seconds into the burst are the sample index over the burst rate: sample 25 at 50 Hz shows
  // +0.500s.
  const double s = static_cast<double>(k) / e.frequency_;
  const std::string start = Timestamp::printMillisToTimestampUTCQt(e.startTimestamp_);
  QString text = QString::asprintf(
      "burst-<b>%04d</b>:sample-<i>%03d</i> <span style='color:#F57900'><b>%s</b> <i "
      "style='color:#729FCF'>+%.3fs</i></span> <span style='color:#ac2925'>@%.3fHz</span>",
      b, static_cast<int>(k), start.c_str(), s, e.frequency_);
  // With traces on, the absolute millisecond time of the sample is prefixed.
  if (RuntimeSettings::showTraces())
    text = QString::asprintf("<span style='color:#FF0000'>%lld</span> - %s",
                             static_cast<long long>(s * 1000 + static_cast<double>(e.startTimestamp_)),
                             text.toUtf8().constData());
  // Each auxiliary attribute of the member adds its value for this burst.
  for (size_t a = 0; a < bs.burstAuxAttributes_.size(); ++a)
    text += QString::asprintf(" [%s=%.3f]", bs.burstAuxAttributes_[a]->key_.c_str(),
                              bs.burstAuxData_[a][static_cast<size_t>(b)]);
  info_label_->setText(text);
}

void BurstPaintPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  try {
    const int i = getBurstSpaceIndexByEventPosition(event);
    std::cerr << "found row: " << i << std::endl;
    // A double-click outside every member's rows, or one that maps to no burst, emits nothing.
    if (i == -1) return;
    const int64_t v = x_to_virt_sample_no(mouse_manager::roundPosition(event->localPos().x()));
    cursor_sample_ = static_cast<double>(v);
    update();
    int64_t r = -1;
    virtual_burst_space_->translateVirtToReal(i, v, r);
    if (r == -1) return;
    const BurstSpace& bs = *virtual_burst_space_->burstSpaces_[static_cast<size_t>(i)];
    const int b = bs.findBurstNoBySampleNo(r);
    if (b == -1) return;
    const BurstIndexEntry& e = bs.entries_[static_cast<size_t>(b)];
    const int64_t timestamp = e.startTimestamp_ + U_BurstSampleOffsetMs(r - e.firstSampleNo_, e.frequency_);
    // For quaternion members the first value of each of the four components is written, rescaled,
    // to the error stream.
    if (bs.type_ == BurstSpaceType_QUAT) {
      const BurstData* d = bs.getBurstData(b);
      std::cerr << "quaternion:";
      for (int c = 0; c < 4; ++c) {
        const std::vector<float>* comp = d->componentVector(c);
        if (comp && !comp->empty()) std::cerr << ' ' << (*comp)[0] / 2048.0 - 1;
      }
      std::cerr << std::endl;
    }
    // Listeners receive the sample's time, the member row, the burst number and the real sample
    // number.
    emit doubleclick_on_burst(timestamp, i, b, static_cast<int>(r));
  } catch (const std::exception& e) {
    qWarning() << "burst view double-click failed:" << e.what();
  }
}
