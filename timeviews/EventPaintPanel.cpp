/*
 * An interactive Qt widget that plots attribute lanes of a virtual event space against a time axis
 * the user can pan, zoom and select on. The view is held as startTime and endTime of the data,
 * xOffset (ms from startTime to the left edge) and timeWindow (ms across the width); every
 * pixel-to-time conversion derives from these. paintEvent builds the lanes, then paints the lane
 * plots (as lines, or as a cached picture keyed by LaneLayerKey), the lane texts and the overlays,
 * in that order. Mouse input goes to mouse_manager, whose drag handlers call back to pan or to
 * move a cutoff line, which turns a lane threshold into selected time runs emitted as signals.
 * Per-lane caches keyed by (event space identity, attribute) are pruned whenever the event space
 * changes.
 */
#include "timeviews/EventPaintPanel.h"

#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#include "ozkwidgets/MouseWheel.h"
#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/EventSpaceSampler2.h"
#include "model/Timestamp.h"
#include "model/VirtualEventSpace.h"

namespace {
// Zoom limits for wheelEvent: a step that would take timeWindow to or past either limit is
// ignored, not clamped.
constexpr double kMinTimeWindow = 100;                 // ms
// 365 days of 86,400,000 ms each.
constexpr double kMaxTimeWindow = 365 * 86400000.0;  // ms

// Qt's handlers and slots are left by no exception: log it where it is caught.
template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    // Standard exceptions log their message; anything else logs only the context name.
    qWarning().noquote() << "EventPaintPanel:" << what << "failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "EventPaintPanel:" << what << "failed";
  }
}

// Erases the text's rectangle with the painter's background brush (white, set in paintEvent)
// before drawing, so plot lines below a label do not show through it.
void drawTextWithSolidBackground(QPainter& p, const PlacedText& t) {
  p.eraseRect(t.rect);
  p.drawText(t.at, t.text);
}

// Keeps columns at most one pixel beyond either edge: with width 800, time_to_x values of -1e9 and
// 1e9 become -1 and 801, so lines and rectangles for off-screen times stay just outside the
// widget.
int clampColumn(int x, int width) { return std::clamp(x, -1, width + 1); }

// Runs job(0) .. job(n - 1) on this thread and on helper threads of its own, and returns when
// all are done. Plain threads, started and joined here, so nothing waits on a pool that other
// work keeps busy; a helper that cannot be started only makes it slower. The first exception
// of a job is thrown here.
template <class Job>
void runSideBySide(int n, const Job& job) {
  // Each job index is claimed exactly once through fetch_add, whichever thread gets it.
  std::atomic<int> next{0};
  std::mutex mutex;
  std::exception_ptr error;
  const auto drain = [&] {
    // Every drainer keeps claiming indices until they pass n, so slow jobs do not hold idle
    // threads back.
    for (int i; (i = next.fetch_add(1)) < n;) {
      try {
        job(i);
      } catch (...) {
        // Only the first exception is kept; later ones are dropped, and the mutex guards the
        // shared pointer.
        const std::lock_guard<std::mutex> lock(mutex);
        if (!error) error = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  // The calling thread drains too, so at most n - 1 helpers are started: n = 5 with 8 ideal
  // threads gives 4 helpers; n of 0 or 1 gives none.
  const int wanted = std::min(n - 1, QThread::idealThreadCount() - 1);
  for (int h = 0; h < wanted; ++h) {
    try {
      // A thread that cannot start throws std::system_error; stopping here leaves the remaining
      // jobs to the threads already running.
      helpers.emplace_back(drain);
    } catch (const std::system_error&) {
      break;
    }
  }
  drain();
  // All helpers are joined before rethrowing, since drain refers to locals of this frame.
  for (std::thread& helper : helpers) helper.join();
  if (error) std::rethrow_exception(error);
}
}  // namespace

EventPaintPanel::EventPaintPanel(VirtualEventSpace* ves, QLabel* label, QWidget* parent)
    : QWidget(parent), virtualEventSpace(ves), timeLabel(label), mouseManager(std::make_unique<mouse_manager>()) {
  registerTimeMetaTypes();
  // Moves without a pressed button must reach mouseMoveEvent, which shows the time under the
  // cursor.
  setMouseTracking(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &EventPaintPanel::show_context_menu);
  // Both handlers react to the left button; the cutoff handler also needs Ctrl.
  mouseManager->drag_handlers.push_back(std::make_unique<drag_handler_x_offset3>(this));
  mouseManager->drag_handlers.push_back(std::make_unique<event_paint_panel_drag_handler_cutoff_line>(this));
  // The first view shows the whole data range: no offset, with the window equal to the data's
  // span.
  startTime = double(ves->startTimestamp_);
  endTime = double(ves->endTimestamp_);
  xOffset = 0;
  timeWindow = endTime - startTime;
}

EventPaintPanel::~EventPaintPanel() = default;

std::vector<AttributeLane> EventPaintPanel::getAttributeLanes(double height) const {
  // The lanes depend on the shown attributes, the cutoff operation and the given height, so they
  // are rebuilt whenever one of these may have changed.
  return buildAttributeLanes(*virtualEventSpace, shownAttributes, cutOffLineOp, height);
}

const AttributeLane* EventPaintPanel::laneAtRow(const std::vector<AttributeLane>& lanes, int row) const {
  // Returns the first lane holding the row, or nullptr when the row lies in no lane.
  for (const AttributeLane& lane : lanes)
    if (lane.containsRow(row)) return &lane;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Time axis

double EventPaintPanel::get_pixel_size() const { return width() == 0 ? 0.0 : timeWindow / width(); }

// Milliseconds per step between the first and last column: width 101 and a 1000 ms window give 10
// ms, whereas get_pixel_size gives about 9.9 ms.
double EventPaintPanel::columnSpan() const { return width() > 1 ? timeWindow / (width() - 1) : 0.0; }

int EventPaintPanel::time_to_x(qint64 t) const {
  const double p = get_pixel_size();
  if (p == 0.0) return 0;
  // Times far outside the view stay representable columns.
  return int(std::clamp((double(t) - (startTime + xOffset)) / p, -1e9, 1e9));
}

void EventPaintPanel::scrollTo(qint64 t) {
  currentTime = t;
  // Centres t in the view: start 1000, window 2000 and t = 5000 give an offset of 3000, showing
  // 4000 to 6000.
  xOffset = double(t) - startTime - 0.5 * timeWindow;
  update();
}

void EventPaintPanel::resetView() {
  // A zero window with equal start and end makes the next virtualEventSpaceChanged take its
  // initialising branch.
  startTime = endTime = xOffset = timeWindow = dragStartXOffset = 0;
  currentTime = 0;
  cutOffLineActive = false;
  cutOffLineY = 0;
  cutOffValue = 0.0;
  selectedRegion.clear();
  laneBlocks_.clear();
  laneRows_.clear();
  laneLayer_ = QImage();
  // An empty key never matches a real one, so the next paint redraws the lane picture.
  laneLayerKey_ = LaneLayerKey();
  if (timeLabel) timeLabel->clear();
  update();
}

// Dragging measures dx from the press, so the offset is rebuilt from this saved value on each move
// instead of accumulating.
void EventPaintPanel::begin_x_offset_drag() { dragStartXOffset = xOffset; }

void EventPaintPanel::dragging_x_offset_drag(int dx) {
  // Dragging right moves the view earlier in time; the shift is truncated to whole ms: 12.5 ms per
  // pixel with dx = 3 gives -37.
  xOffset = double(int64_t(get_pixel_size() * double(-dx))) + dragStartXOffset;
}

void EventPaintPanel::virtualEventSpaceChanged() {
  const double newStart = double(virtualEventSpace->startTimestamp_);
  const double newEnd = double(virtualEventSpace->endTimestamp_);
  // With a valid previous view, the time at the left edge is kept where the new range allows: old
  // left edge 500 and a new start of 200 give an offset of 300.
  if (startTime != endTime && timeWindow != 0) {
    const double left = startTime + xOffset;
    startTime = newStart;
    endTime = newEnd;
    if (left > endTime)
      xOffset = 0;
    else if (startTime > left + timeWindow)
      xOffset = endTime - startTime - timeWindow;  // the last window of the data
    else
      xOffset = left - startTime;  // the same time at the left edge
  } else {
    std::cerr << " init start/end/window/offset" << std::endl;
    startTime = newStart;
    endTime = newEnd;
    xOffset = 0;
    timeWindow = endTime - startTime;
  }
  // Cached blocks and rows of event spaces that are no longer listed are dropped.
  std::set<int64_t> listed;
  for (const EventSpace* space : virtualEventSpace->eventSpaces_)
    if (space) listed.insert(space->getIdentity().value());
  for (auto it = laneBlocks_.begin(); it != laneBlocks_.end();)
    it = listed.count(it->first.first) ? std::next(it) : laneBlocks_.erase(it);
  for (auto it = laneRows_.begin(); it != laneRows_.end();)
    it = listed.count(it->first.first) ? std::next(it) : laneRows_.erase(it);
  // The data may have changed, so the cached lane picture is invalidated.
  laneLayer_ = QImage();
  laneLayerKey_ = LaneLayerKey();
  // New attributes are shown; one the user hid stays hidden.
  for (const EventSpace* space : virtualEventSpace->eventSpaces_) {
    if (!space) continue;
    // knownAttributes remembers every attribute ever seen, so only an attribute's first sighting
    // adds it to the shown set.
    for (const Attribute* attribute : space->getAuxiliaryAttributes())
      if (knownAttributes.insert(attribute).second) shownAttributes.insert(attribute);
  }
}

// ---------------------------------------------------------------------------------------
// Painting

void EventPaintPanel::paintEvent(QPaintEvent*) {
  // With no event spaces the widget is not even erased.
  if (virtualEventSpace->eventSpaces_.empty()) return;
  guarded("paint", [this] {
    const std::vector<AttributeLane> lanes = getAttributeLanes(height());
    QPainter p(this);
    if (!p.isActive()) {
      std::cerr << "EventPaintPanel::paintEvent: painter is not active!" << std::endl;
      return;
    }
    p.setFont(Fonts::monospace());
    p.setBackground(QBrush(Colors::white));
    // The order of the layers matters: texts and overlays are drawn over the plots.
    p.eraseRect(rect());
    paintLanes(p, lanes);
    paintLaneTexts(p, lanes);
    paintOverlays(p, lanes);
  });
}

// Lanes of one event space share one set of column spans; spans are recomputed only when the space
// index changes from the previous lane, so grouped lanes reuse them. spanScratch_ is reused, and
// is valid only during each call to use.
template <class Use>
void EventPaintPanel::forEachLane(const std::vector<AttributeLane>& lanes, Use&& use) {
  const int columns = width() - 1;
  const double m = columnSpan();
  int spansOf = -1;  // lanes come space by space: one set of column spans per space
  for (const AttributeLane& lane : lanes) {
    const EventSpace& space = *virtualEventSpace->eventSpaces_[size_t(lane.eventSpaceIdx)];
    if (spansOf != lane.eventSpaceIdx) {
      computeColumnSpans(space, startTime + xOffset, m, columns, spanScratch_);
      spansOf = lane.eventSpaceIdx;
    }
    use(lane, space, spanScratch_);
  }
}

void EventPaintPanel::sampleColumns(const EventSpace& space, const AttributeLane& lane, const ColumnSpans& spans) {
  // Fills columnScratch_ with one value range per column, using this lane's cached blocks.
  sampleLaneColumns(space, lane.attribute, spans, columnScratch_, &blocksOf(space, lane.attribute));
}

bool EventPaintPanel::paintsLanesAsPicture(const QPainter& p, const std::vector<AttributeLane>& lanes) const {
  // A picture's pixels replace what is below them only where a line's would: one device
  // pixel per widget pixel at a whole-pixel offset, opaque colours, no blending or smoothing.
  const QPaintEngine* engine = p.paintEngine();
  // The picture path needs the raster engine, an integer translation only, a device pixel ratio of
  // 1, full opacity, SourceOver, no antialiasing and opaque lane colours; every other case falls
  // back to drawing lines.
  if (!engine || engine->type() != QPaintEngine::Raster) return false;
  const QTransform t = p.deviceTransform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
    return false;
  if (p.device() && p.device()->devicePixelRatioF() != 1.0) return false;
  if (p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      p.testRenderHint(QPainter::Antialiasing))
    return false;
  // An empty lane list passes this test.
  return std::all_of(lanes.begin(), lanes.end(), [](const AttributeLane& l) { return l.color.alpha() == 255; });
}

LaneLayerKey EventPaintPanel::laneLayerKey(const std::vector<AttributeLane>& lanes) const {
  // The key holds everything the lane picture depends on (left-edge time, column span, size, and
  // each lane's space, attribute, data version, event count, geometry, value range and colour);
  // texts and overlays are left out because they are repainted on top each time.
  LaneLayerKey key;
  key.left = startTime + xOffset;
  key.m = columnSpan();
  key.width = width();
  key.height = height();
  for (const AttributeLane& lane : lanes) {
    const EventSpace& space = *virtualEventSpace->eventSpaces_[size_t(lane.eventSpaceIdx)];
    key.lanes.push_back({space.getIdentity().value(), lane.attribute, space.getAuxiliaryVersion(),
                         space.getNumEvents(), lane.top, lane.height, lane.minValue, lane.maxValue,
                         lane.color.rgba()});
  }
  return key;
}

bool EventPaintPanel::showsCurrentLanes() const {
  if (virtualEventSpace->eventSpaces_.empty()) return true;  // nothing to show
  // Reports whether the cached picture matches what paintLanes would draw now.
  return !laneLayer_.isNull() && laneLayerKey_ == laneLayerKey(getAttributeLanes(height()));
}

void EventPaintPanel::paintLanes(QPainter& p, const std::vector<AttributeLane>& lanes) {
  const int columns = width() - 1;
  // A widget 0 or 1 pixel wide has no columns to draw.
  if (columns <= 0) return;
  // Line path: one vertical line per column, from the row of its minimum value to the row of its
  // maximum.
  if (!paintsLanesAsPicture(p, lanes)) {
    QVector<QLine> lines;
    lines.reserve(columns);
    forEachLane(lanes, [&](const AttributeLane& lane, const EventSpace& space, const ColumnSpans& spans) {
      sampleColumns(space, lane, spans);
      const std::vector<ColumnRange>& ranges = columnScratch_;
      lines.clear();
      for (int x = 0; x < columns; ++x) {
        const ColumnRange& r = ranges[size_t(x)];
        // A column with no value is marked by max below min.
        if (r.max < r.min) continue;  // no valid value in this column
        lines.append(QLine(x, laneValueToRow(r.min, lane.minValue, lane.maxValue, lane.top, lane.height), x,
                           laneValueToRow(r.max, lane.minValue, lane.maxValue, lane.top, lane.height)));
      }
      p.setPen(lane.color);
      p.drawLines(lines);
    });
    return;
  }
  // Picture path: the lanes are drawn into laneLayer_ only when the key changed, otherwise the
  // cached image is reused.
  LaneLayerKey key = laneLayerKey(lanes);
  if (laneLayer_.isNull() || key != laneLayerKey_) {
    // The picture only grows: a window resized by a drag does not ask for a new one each step.
    if (laneLayer_.width() < width() || laneLayer_.height() < height())
      laneLayer_ = QImage(size().expandedTo(laneLayer_.size()), QImage::Format_ARGB32_Premultiplied);
    // Only the widget-sized top-left area is cleared to transparent zero; ARGB32 has 4 bytes per
    // pixel, and drawImage later copies only that area.
    for (int y = 0; y < height(); ++y) std::memset(laneLayer_.scanLine(y), 0, size_t(width()) * sizeof(QRgb));
    // Stale rows are rebuilt in parallel first, so rowsOf normally finds them fitting in the loop
    // below.
    refreshLaneRows(lanes);
    forEachLane(lanes, [this](const AttributeLane& lane, const EventSpace& space, const ColumnSpans& spans) {
      const LaneRows& rows = rowsOf(space, lane);
      // Lanes whose rows are not usable are drawn from sampled columns instead.
      if (rows.usable) {
        drawLaneRows(laneLayer_, lane, rows, spans);
      } else {
        sampleColumns(space, lane, spans);
        drawLaneColumns(laneLayer_, lane, columnScratch_);
      }
    });
    // The key is stored only after drawing succeeds; if anything throws, the next paint tries
    // again.
    laneLayerKey_ = std::move(key);
    // Rows of lanes no longer shown are let go.
    for (auto it = laneRows_.begin(); it != laneRows_.end();) {
      const bool shown = std::any_of(lanes.begin(), lanes.end(), [&](const AttributeLane& l) {
        return l.attribute == it->first.second &&
               virtualEventSpace->eventSpaces_[size_t(l.eventSpaceIdx)]->getIdentity().value() == it->first.first;
      });
      // refreshLaneRows created an entry for every shown lane, so only entries of hidden lanes are
      // erased here.
      it = shown ? std::next(it) : laneRows_.erase(it);
    }
  }
  // Copies only the widget's rectangle from the picture, which may be larger after a shrink.
  p.drawImage(QPoint(0, 0), laneLayer_, rect());
}

void EventPaintPanel::refreshLaneRows(const std::vector<AttributeLane>& lanes) {
  // After a resize or a lane shown or hidden every lane reads all its values again: the
  // lanes are independent, so they are read side by side.
  struct Stale {
    LaneRows* rows;
    const EventSpace* space;
    const AttributeLane* lane;
  };
  std::vector<Stale> stale;
  for (const AttributeLane& lane : lanes) {
    const EventSpace* space = virtualEventSpace->eventSpaces_[size_t(lane.eventSpaceIdx)];
    // operator[] creates an empty entry for a new lane, and fits decides whether it needs
    // rebuilding.
    LaneRows& rows = laneRows_[{space->getIdentity().value(), lane.attribute}];
    if (!rows.fits(*space, lane)) stale.push_back({&rows, space, &lane});
  }
  // Each job writes only its own rows; an exception surfaces after all jobs finish and is caught
  // by paintEvent's guard.
  runSideBySide(int(stale.size()), [&stale](int i) {
    rebuildLaneRows(*stale[size_t(i)].space, *stale[size_t(i)].lane, *stale[size_t(i)].rows);
  });
}

const LaneRows& EventPaintPanel::rowsOf(const EventSpace& space, const AttributeLane& lane) {
  LaneRows& rows = laneRows_[{space.getIdentity().value(), lane.attribute}];
  // Rows are rebuilt on demand when they do not fit the current space and lane.
  if (!rows.fits(space, lane)) rebuildLaneRows(space, lane, rows);
  return rows;
}

const LaneBlocks& EventPaintPanel::blocksOf(const EventSpace& space, const Attribute* attribute) {
  LaneBlocks& blocks = laneBlocks_[{space.getIdentity().value(), attribute}];
  // Blocks are rebuilt when they do not fit the space or hold none.
  if (!blocks.fits(space) || blocks.blocks.empty()) blocks = buildLaneBlocks(space, attribute);
  return blocks;
}

void EventPaintPanel::paintLaneTexts(QPainter& p, const std::vector<AttributeLane>& lanes) {
  const int w = width();
  const double m = columnSpan();
  for (const AttributeLane& lane : lanes) {
    const EventSpace& space = *virtualEventSpace->eventSpaces_[size_t(lane.eventSpaceIdx)];
    // Samples the lane over one column span starting at the cursor, giving the current minimum and
    // maximum shown in the lane's labels.
    const EventSpaceSampler2 sampler(space, currentTime, int64_t(double(currentTime) + m), lane.attribute);
    float curMin;
    float curMax;
    sampler.getAttribute(curMin, curMax);
    const LaneTextLayout placed = layoutLaneTexts(lane, laneValueTexts(lane, curMin, curMax), p.fontMetrics(), w);
    p.setPen(Colors::black);
    for (const PlacedText& t : placed.title) drawTextWithSolidBackground(p, t);

    p.setPen(Colors::gray);
    // Value labels are drawn at 0.8 opacity; opacity is then restored so the separator and the
    // overlays are opaque.
    p.setOpacity(0.8);
    for (const PlacedText* t : {&placed.max, &placed.min, &placed.cur}) drawTextWithSolidBackground(p, *t);
    p.setOpacity(1.0);
    p.setPen(Colors::light_gray);
    // A light separator line marks the top of each lane.
    p.drawLine(0, lane.top, w, lane.top);
  }
}

void EventPaintPanel::paintOverlays(QPainter& p, const std::vector<AttributeLane>& lanes) {
  const int w = width();
  const int h = height();
  for (const time_range& r : selectedRegion) {
    // Clamping and ordering the ends handles reversed ranges and ranges far off screen; ranges
    // narrower than a column draw nothing.
    const int xa = clampColumn(time_to_x(r.min), w);
    const int xb = clampColumn(time_to_x(r.max), w);
    const int x0 = std::min(xa, xb);
    const int x1 = std::max(xa, xb);
    if (x1 > x0) p.fillRect(QRect(x0, 0, x1 - x0, h), QColor(0, 200, 255, 64));
  }

  p.setPen(Colors::colorCursor);
  // The cursor line stays visible at -1 or width + 1 when currentTime is off screen, which keeps
  // it just out of view.
  const int xc = clampColumn(time_to_x(currentTime), w);
  p.drawLine(xc, 0, xc, h);

  if (!cutOffLineActive) return;
  p.drawLine(0, cutOffLineY, w, cutOffLineY);
  p.drawText(20, cutOffLineY + 20, QString::number(cutOffValue, 'g', QLocale::FloatingPointShortest));
  for (const AttributeLane& lane : lanes) {
    if (!lane.containsRow(cutOffLineY)) continue;
    QRect selected;
    // Only the lane under the line is shaded: with top 100, height 80 and the line at 130,
    // greater-than fills rows 100 to 129 and less-or-equal fills 130 to 179; other operations
    // shade nothing.
    if (lane.cutOffLineOp == OP_GREATER_THAN_REFERENCE_VALUE)
      selected = QRect(0, lane.top, w, cutOffLineY - lane.top);
    else if (lane.cutOffLineOp == OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE)
      selected = QRect(0, cutOffLineY, w, lane.top + lane.height - cutOffLineY);
    if (!selected.isEmpty()) p.fillRect(selected, QColor(255, 200, 0, 64));
  }
}

// ---------------------------------------------------------------------------------------
// Mouse

void EventPaintPanel::mousePressEvent(QMouseEvent* event) { mouseManager->mousePressEvent(event); }

void EventPaintPanel::mouseReleaseEvent(QMouseEvent* event) { mouseManager->mouseReleaseEvent(event); }

void EventPaintPanel::mouseMoveEvent(QMouseEvent* event) {
  mouseManager->mouseMoveEvent(event);
  // The time is shown only for plain moves; during a drag the handlers own the mouse.
  if (event->buttons() != Qt::NoButton || !timeLabel) return;
  const int x = mouse_manager::roundPosition(event->localPos().x());
  // Uses get_pixel_size, as time_to_x does.
  const double t = startTime + xOffset + get_pixel_size() * x;
  timeLabel->setText(QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(int64_t(t))));
}

void EventPaintPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  const int x = mouse_manager::roundPosition(event->localPos().x());
  // Puts the cursor at the clicked column: left edge 10,000, a column span of 10 and x = 25 give
  // 10,250.
  const qint64 t = qint64(columnSpan() * x + startTime + xOffset);
  currentTime = t;
  update();
  std::cerr << "double click: " << t << std::endl;
  emit doubleclick_on_timestamp(t);
}

void EventPaintPanel::wheelEvent(QWheelEvent* event) {
  MouseWheel::logWheelEvents(event);
  // Qt 5.15 derives the old single delta from the angle delta, so the two cover it.
  int delta = 0;
  // Angle delta is preferred; pixel delta is used only when no angle delta is reported.
  if (!event->angleDelta().isNull())
    delta = event->angleDelta().y();
  else if (!event->pixelDelta().isNull())
    delta = event->pixelDelta().y();
  int steps = 0;
  // With neither delta the step count stays 0, so the view is only repainted.
  if (event->angleDelta().isNull() && event->pixelDelta().isNull())
    qWarning() << "failed to read mouse wheel";
  else
    steps = MouseWheel::scrollAccumulate(delta);

  // Each step changes the window by 10 percent; positive steps widen it.
  const double change = timeWindow * 0.1 * steps;
  const bool applies = (change < 0 && timeWindow + change > kMinTimeWindow) ||
                       (change > 0 && timeWindow + change < kMaxTimeWindow);
  if (applies) {
    // The pixel size is read before the window changes, since the shift below needs the old one.
    const double p = get_pixel_size();
    const int x = int(event->position().x());
    timeWindow += change;
    // The old time under x is left + p*x; with the new pixel size p*(1 + 0.1*steps), moving left
    // by 0.1*steps*p*x keeps that time there: p = 10, x = 200 and one step move the offset by
    // -200.
    xOffset -= steps * 0.1 * p * x;  // the time under the cursor stays
  }
  update();
}

void EventPaintPanel::resizeEvent(QResizeEvent* event) {
  const QSize old = event->oldSize();
  const QSize now = event->size();
  std::cerr << "resize EventPaintPanel: " << old.width() << " x " << old.height() << " => " << now.width() << " x "
            << now.height() << std::endl;
  // An invalid or zero old width means there is no scale to keep, so the whole data range is
  // shown.
  if (old.width() <= 0)
    timeWindow = endTime - startTime;
  else
    timeWindow += (now.width() - old.width()) * (timeWindow / old.width());  // same ms per pixel
}

// ---------------------------------------------------------------------------------------
// Context menu

std::unique_ptr<QMenu> EventPaintPanel::buildContextMenu() {
  // The set merges the auxiliary attributes of all spaces, so an attribute present in several
  // spaces gets one entry.
  AttributeSet all;
  for (const EventSpace* space : virtualEventSpace->eventSpaces_)
    if (space) all.insert(space->getAuxiliaryAttributes().begin(), space->getAuxiliaryAttributes().end());
  std::cerr << "collected attributes: " << all.size() << std::endl;
  auto menu = std::make_unique<QMenu>(this);
  for (const Attribute* attribute : all) {
    QAction* a = menu->addAction(QString::fromStdString(attribute->displayName_));
    a->setCheckable(true);
    a->setChecked(shownAttributes.count(attribute) > 0);
    // The attribute's address is stored as an integer and read back in applyContextMenuChoice;
    // grid actions carry no data, which tells them apart.
    a->setData(QVariant::fromValue(quintptr(attribute)));
  }
  QAction* burstGrid = menu->addAction(tr("Show Burst Grid"));
  burstGrid->setCheckable(true);
  burstGrid->setChecked(showBurstGrid);
  // Object names let applyContextMenuChoice find the grid actions again.
  burstGrid->setObjectName(QStringLiteral("showBurstGrid"));
  QAction* timeGrid = menu->addAction(tr("Show Time Grid"));
  timeGrid->setCheckable(true);
  timeGrid->setChecked(showTimeGrid);
  timeGrid->setObjectName(QStringLiteral("showTimeGrid"));
  return menu;
}

void EventPaintPanel::applyContextMenuChoice(QMenu* menu, QAction* chosen) {
  // A null choice means the menu was dismissed.
  if (!chosen) return;
  if (chosen->data().isValid()) {
    const auto* attribute = reinterpret_cast<const Attribute*>(chosen->data().value<quintptr>());
    if (chosen->isChecked())
      shownAttributes.insert(attribute);
    else
      shownAttributes.erase(attribute);
  }
  // Both grid flags are read back from the menu whatever action was chosen.
  if (auto* a = menu->findChild<QAction*>(QStringLiteral("showBurstGrid"))) showBurstGrid = a->isChecked();
  if (auto* a = menu->findChild<QAction*>(QStringLiteral("showTimeGrid"))) showTimeGrid = a->isChecked();
  update();
}

void EventPaintPanel::show_context_menu(const QPoint& pos) {
  guarded("context menu", [this, &pos] {
    // The menu is owned here and is destroyed after the choice has been applied.
    std::unique_ptr<QMenu> menu = buildContextMenu();
    // The menu takes the release of the press that opened it.
    if (mouseManager) mouseManager->endCycle();
    // exec blocks until the menu closes and returns the chosen action.
    QAction* chosen = menu->exec(mapToGlobal(pos));
    applyContextMenuChoice(menu.get(), chosen);
  });
}

// ---------------------------------------------------------------------------------------
// Cutoff selection

void EventPaintPanel::begin_cutoff_line_y_drag(int y) {
  // The line starts at the press row and stays active until setSelectedRegion turns it off.
  cutOffLineY = y;
  cutOffLineActive = true;
}

void EventPaintPanel::dragging_cutoff_line_y_drag(int y) {
  // Each move recomputes the threshold and the selected time runs.
  cutOffLineY = y;
  updateCutOffLine();
}

void EventPaintPanel::updateCutOffLine() {
  // Does nothing unless a cutoff line is active.
  if (!cutOffLineActive) return;
  const std::vector<AttributeLane> lanes = getAttributeLanes(height());
  const AttributeLane* lane = laneAtRow(lanes, cutOffLineY);
  // The line lies in no lane, so no selection can be computed.
  if (!lane) return;  // the line stays drawn; nothing is selected
  std::cerr << "found lane: " << lane->laneName.toStdString() << "\nlane event space: " << lane->eventSpaceIdx;
  // Fraction of the lane height measured from the bottom: top 100, height 80 and row 120 give 1 -
  // 20/80 = 0.75.
  const double t = 1 - double(cutOffLineY - lane->top) / lane->height;
  const EventSpaceSampler2 sampler(*virtualEventSpace->eventSpaces_[size_t(lane->eventSpaceIdx)], 0, 0,
                                   lane->attribute);
  const float a = sampler.getAttributeMin();
  const float b = sampler.getAttributeMax();
  // Equal minimum and maximum give that value on every row.
  const double reference = (double(b) - double(a)) * t + a;
  std::cerr << " t=" << t << "\nrefValue=" << reference << std::endl;
  // The value is scaled by the lane factor here, and segmentsForCutoff divides it out again to get
  // the threshold.
  cutOffValue = reference * lane->factor;
  segmentsForCutoff(*lane, cutOffValue);
}

void EventPaintPanel::updateCufOffLineOperation(const std::string& op) {
  // The new operation affects the lanes built next, and the selection is recomputed with them.
  cutOffLineOp = op;
  guarded("cutoff operation", [this] { updateCutOffLine(); });
  update();
}

void EventPaintPanel::setLaneCutoff(const QString& laneName, int eventSpaceIdx, double cutoff) {
  guarded("setLaneCutoff", [&] {
    const std::vector<AttributeLane> lanes = getAttributeLanes(height());
    const auto it = std::find_if(lanes.begin(), lanes.end(), [&](const AttributeLane& l) {
      return l.laneName == laneName && l.eventSpaceIdx == eventSpaceIdx;
    });
    // No lane with that name in that event space means nothing changes.
    if (it == lanes.end()) return;
    const EventSpaceSampler2 sampler(*virtualEventSpace->eventSpaces_[size_t(it->eventSpaceIdx)], 0, 0,
                                     it->attribute);
    const float a = sampler.getAttributeMin();
    const float b = sampler.getAttributeMax();
    // A cutoff outside the sampled range is pulled 0.005 inside it: with min 0 and max 10, 12
    // becomes 9.995.
    if (a > cutoff) cutoff = a + 0.005;
    if (b < cutoff) cutoff = b - 0.005;
    cutOffValue = cutoff;
    cutOffLineActive = true;
    // The line is placed on the row of the unscaled cutoff, so it is drawn where a drag to that
    // value would put it.
    cutOffLineY = laneCutoffRow(cutoff / it->factor, a, b, it->top, it->height);
    segmentsForCutoff(*it, cutoff);
    update();
  });
}

void EventPaintPanel::segmentsForCutoff(const AttributeLane& lane, double cutoff) {
  // Runs are computed against the unscaled threshold.
  const double threshold = cutoff / lane.factor;
  const CutoffRuns runs =
      computeCutoffRuns(*virtualEventSpace->eventSpaces_[size_t(lane.eventSpaceIdx)], lane.attribute, threshold);
  std::cerr << "countGreater=" << runs.countGreater << ", countLessEqual=" << runs.countLessEqual
            << "\nsegmentsGreater=" << runs.greater.size() << "\nsegmentsLessEqual=" << runs.lessOrEqual.size()
            << "\ncutOffLineOp=" << lane.cutOffLineOp << std::endl;
  // The selection is replaced only for the two known operations; any other keeps the old one.
  if (lane.cutOffLineOp == OP_GREATER_THAN_REFERENCE_VALUE) {
    selectedRegion = runs.greater;
    emit on_time_selection_range(selectedRegion);
  } else if (lane.cutOffLineOp == OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE) {
    selectedRegion = runs.lessOrEqual;
    emit on_time_selection_range(selectedRegion);
  }
  // Sent for every operation; both callers have already set cutOffValue to this cutoff.
  emit laneCutoffSet(lane.laneName, lane.eventSpaceIdx, cutOffValue);
}

void EventPaintPanel::setSelectedRegion(const std::vector<time_range>& segments) {
  std::cerr << "EventPaintPanel::setSelectedRegion" << std::endl;
  selectedRegion = segments;
  // An outside selection replaces any cutoff selection, so the cutoff line is hidden.
  cutOffLineActive = false;
  update();
}

// ---------------------------------------------------------------------------------------
// Drag handlers

int drag_handler_x_offset3::get_buttons() { return Qt::LeftButton; }
// Saves the offset at the press, so dragging can rebuild it from the total movement.
void drag_handler_x_offset3::start(mouse_manager*) { panel->begin_x_offset_drag(); }
void drag_handler_x_offset3::dragging(mouse_manager* m) {
  // dx is measured from the press position, not from the previous move.
  panel->dragging_x_offset_drag(m->x - m->press_x);
  panel->update();
}
void drag_handler_x_offset3::end(mouse_manager*) { std::cerr << "left end" << std::endl; }

int event_paint_panel_drag_handler_cutoff_line::get_buttons() { return Qt::LeftButton; }
// Ctrl separates the cutoff drag from the plain left-button pan.
int event_paint_panel_drag_handler_cutoff_line::get_modkeys() { return Qt::ControlModifier; }
// The line starts at the row where the button was pressed.
void event_paint_panel_drag_handler_cutoff_line::start(mouse_manager* m) { panel->begin_cutoff_line_y_drag(m->press_y); }
void event_paint_panel_drag_handler_cutoff_line::dragging(mouse_manager* m) {
  panel->dragging_cutoff_line_y_drag(m->y);
  panel->update();
}
void event_paint_panel_drag_handler_cutoff_line::end(mouse_manager*) { std::cerr << "left end" << std::endl; }
