// The burst canvas's paint: per pixel column the components, GPS marks, spectra and auxiliary
// lanes of every member, then the annotation bars, the time axis, texts, the selection, the
// cursor and the last bookmark. Nothing is kept between paints.
#include <QDebug>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "annotation/AnnotationCategories.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "bursts/BurstAnnotationSpans.h"
#include "bursts/BurstPaintPanel.h"
#include "bursts/FFTBurstSpaceSampler2.h"
#include "bursts/LineBatch.h"
#include "model/Attribute.h"
#include "model/BurstSpace.h"
#include "model/BurstSpaceSampler.h"
#include "model/VirtualBurstSpace.h"
#include "model/vocabulary.h"

namespace {

// One drawable component of a member: its index into the sampler's components, its colour, and the
// toggle that decides whether it is drawn.
struct Component {
  int comp;
  const QColor* colour;
  const AttributeEnabled* toggle;
};

// The components a member of a type shows, with their colours and toggles.
std::vector<Component> componentsOf(const BurstPaintPanel& p, int type) {
  // Euler members reuse the quaternion x, y and z toggles. Types without a case draw no plot.
  switch (type) {
    case BurstSpaceType_ACC:
      return {{0, &Colors::red, &p.show_acc_x_}, {1, &Colors::green, &p.show_acc_y_}, {2, &Colors::blue, &p.show_acc_z_}};
    case BurstSpaceType_ECG:
      return {{0, &Colors::red, &p.show_ecg_}};
    case BurstSpaceType_MAG:
      return {{0, &Colors::red, &p.show_mag_x_}, {1, &Colors::green, &p.show_mag_y_}, {2, &Colors::blue, &p.show_mag_z_}};
    case BurstSpaceType_QUAT:
      return {{0, &Colors::red, &p.show_quat_x_},
              {1, &Colors::green, &p.show_quat_y_},
              {2, &Colors::blue, &p.show_quat_z_},
              {3, &Colors::orange, &p.show_quat_w_}};
    case BurstSpaceType_EULER:
      return {{0, &Colors::red, &p.show_quat_x_}, {1, &Colors::green, &p.show_quat_y_}, {2, &Colors::blue, &p.show_quat_z_}};
    case BurstSpaceType_AUDIO:
      return {{0, &Colors::red, &p.show_audio_}};
    case BurstSpaceType_GYRO:
      return {{0, &Colors::red, &p.show_gyro_x_}, {1, &Colors::green, &p.show_gyro_y_}, {2, &Colors::blue, &p.show_gyro_z_}};
    case BurstSpaceType_ACTIVITY:
      return {{0, &Colors::red, &p.show_activity_x_},
              {1, &Colors::green, &p.show_activity_y_},
              {2, &Colors::blue, &p.show_activity_z_}};
    default:
      return {};
  }
}

// For these types a single getAcc call yields the minimum and maximum of three axes. Other types
// are read one enabled component at a time.
bool readsAllAxesAtOnce(int type) {
  return type == BurstSpaceType_ACC || type == BurstSpaceType_MAG || type == BurstSpaceType_GYRO ||
         type == BurstSpaceType_ACTIVITY;
}

const char* shortTypeName(int type) {
  static const char* names[] = {"ACC", "ECG", "MAG", "QUAT", "EULER", "AUDIO", "GYRO", "ACTIVITY"};
  // Names are picked by the numeric value of the type; any value outside 0 to 7 shows the
  // placeholder text.
  return type >= 0 && type <= 7 ? names[type] : "TODO: BurstSpace.getShortTypeName";
}

// The member's fixed value scale: the extremes over all its bursts, or its nominal range when
// they have no span (and always for Euler angles).
void memberScale(const BurstSpace& bs, float& lo, float& span) {
  // The component count is clamped to the range 1 to 4. A member with 3 components scans 0, 1 and
  // 2, while one with 0 components still scans component 0.
  if (bs.type_ != BurstSpaceType_EULER) {
    const int n = std::max(1, std::min(bs.components_, 4));
    lo = bs.getMin(0);
    float hi = bs.getMax(0);
    for (int c = 1; c < n; ++c) {
      lo = std::min(lo, bs.getMin(c));
      hi = std::max(hi, bs.getMax(c));
    }
    span = hi - lo;
    // A zero span, for example when every value is 2.0, falls through to valueRange_. Euler
    // members always use valueRange_.
    if (span != 0) return;
  }
  lo = static_cast<float>(bs.valueRange_.min_);
  span = static_cast<float>(bs.valueRange_.max_ - bs.valueRange_.min_);
}

// Maps a value into a lane of height h starting at top, with one pixel spare at each edge. For h
// 20 and top 100, amin maps to 119 and amin + aspan maps to 101.
struct LaneScale {
  float amin, aspan;
  int h, top;
  // Rejects zero and non-finite spans, so y never divides by zero.
  bool usable() const { return std::isfinite(aspan) && aspan != 0; }
  int y(double v) const {
    const float q = static_cast<float>((v - amin) / aspan);
    return static_cast<int>(std::trunc(std::trunc(h - 2.0) - q * (h - 2.0) + top + 1));
  }
};

// The virtual sample range covered by one pixel column. Neighbouring columns share their boundary
// sample.
struct Column {
  int64_t s0, s1;
};

// Splits the window into W - 1 columns of window / (W - 1) samples each, so pixel W - 1 gets no
// column. For first 1000, window 300 and W 4, the columns are 1000–1100, 1100–1200 and 1200–1300.
// A width of 1 or less gives no columns.
std::vector<Column> pixelColumns(double first, double window, int W) {
  std::vector<Column> cols;
  if (W - 1 <= 0) return cols;
  const double c = window / (W - 1);
  double p = first;
  for (int x = 0; x < W - 1; ++x) {
    cols.push_back(Column{static_cast<int64_t>(p), static_cast<int64_t>(p + c)});
    p += c;
  }
  return cols;
}

// Maps a coefficient to a tint. The value is normalised to t; t above 1 gives full colour and t
// below 0 gives white. Coefficient indices are split into thirds shown in red, green and blue. For
// n 12, indices 0–3 are red, 4–7 green and 8–11 blue, and t 0.5 gives qRgb(255, 127, 127).
QRgb fftColour(float value, float min, float max, int i, int n) {
  const float t = (value - min) / (max - min);
  int v = 255;
  if (t > 1)
    v = 0;
  else if (t >= 0)
    v = static_cast<int>((1 - t) * 255);
  const int third = n / 3;
  if (i < third) return qRgb(255, v, v);
  if (i < 2 * third) return qRgb(v, 255, v);
  return qRgb(v, v, 255);
}

}  // namespace

// Paints in layers: erase to white, then signal columns, annotation bars over them, the time grid,
// the orientation signal (which draws nothing), labels, and finally the selection, cursor and
// bookmark on top. An exception leaves the frame partly painted instead of escaping the event
// handler.
void BurstPaintPanel::paintEvent(QPaintEvent*) {
  try {
    const RowLayouter layout = getRowLayouter();
    QPainter painter(this);
    if (!painter.isActive()) {
      std::cerr << "BurstPaintPanel::paintEvent: painter is not active!" << std::endl;
      return;
    }
    // Width and height from the inclusive edges of rect().
    const int W = rect().right() - rect().left() + 1;
    const int H = rect().bottom() - rect().top() + 1;
    painter.setFont(Fonts::monospace());
    painter.setBackground(QBrush(Qt::white));
    painter.eraseRect(0, 0, W, H);
    paintColumns(painter, layout, W, H);
    if (annotations_enabled_) paintAnnotations(painter, layout, W);
    drawTimeGrid(H, Colors::lightbrown, painter);
    paintOrientation(layout);
    paintTexts(painter, layout, W);
    paintOverlays(painter, H);
  } catch (const std::exception& e) {
    qWarning() << "burst view paint failed:" << e.what();
  }
}

void BurstPaintPanel::paintColumns(QPainter& painter, const RowLayouter& layout, int W, int H) {
  const std::vector<Column> cols = pixelColumns(start_ + offset_time_, window_, W);
  if (cols.empty()) return;
  if (show_burst_grid_) {
    const double c = window_ / (W - 1);
    QVector<QLine> grid;
    for (size_t x = 0; x < cols.size(); ++x) {
      VirtualBurstSpaceSampler vs(*virtual_burst_space_, cols[x].s0, cols[x].s1);
      bool spans = false;
      vs.getAcc(spans);
      int mn = 0, mx = 0;
      vs.getBurstNumSamples(mn, mx);
      // A grid line is drawn only where the sampler reports spans and the longest burst covers at
      // least 3 pixels. At 50 samples per pixel, a 200-sample burst is 4 px wide and gets lines,
      // while a 100-sample burst (2 px) gets none.
      if (spans && mx / c >= 3.0) grid.push_back(QLine(int(x), 0, int(x), H));
    }
    painter.setPen(Colors::light_gray);
    painter.drawLines(grid);
  }
  for (int i = 0; i < virtual_burst_space_->getNumMembers(); ++i) {
    // Each member is painted inside its own try, so one failing member does not stop the others.
    try {
      paintMemberColumns(painter, layout, i, W);
    } catch (const std::exception& e) {
      const BurstSpace& bs = *virtual_burst_space_->burstSpaces_[static_cast<size_t>(i)];
      // The set keys on identity and message, so a repeated failure is logged once and not on
      // every repaint.
      if (reported_failures_.emplace(bs.identity_.value(), e.what()).second)
        qWarning().noquote() << "burst view:" << QString::fromStdString(bs.fileName_) << "not drawn:" << e.what();
    }
  }
}

// Draws one member column by column into a LineBatch that is flushed once at the end. The value
// scale is fixed for the member, so panning and zooming do not rescale the plot.
void BurstPaintPanel::paintMemberColumns(QPainter& painter, const RowLayouter& layout, int i, int W) {
  const VirtualBurstSpace& line = *virtual_burst_space_;
  const BurstSpace& bs = *line.burstSpaces_[static_cast<size_t>(i)];
  const IEventsByBursts* index = line.eventsByBursts_[static_cast<size_t>(i)];
  const std::vector<Column> cols = pixelColumns(start_ + offset_time_, window_, W);
  const int type = bs.type_;
  const std::vector<Component> comps = componentsOf(*this, type);

  float lo = 0, span = 0;
  if (!comps.empty()) memberScale(bs, lo, span);
  // When the span is zero or not finite, no component plot or Euler zero line is drawn for this
  // member.
  const bool scaled = std::isfinite(span) && span != 0;
  const int plotRow = plot_rows_[static_cast<size_t>(i)];
  const int hp = layout.heights[plotRow];
  const int top = layout.tops[plotRow];
  // lo maps to the bottom of the row and lo + span to its top. For hp 100, top 50, lo -2 and span
  // 4, the value 0 maps to y 100.
  auto yPlot = [&](float v) { return static_cast<int>(hp - ((v - lo) / span) * hp + top); };
  const int gpsRow = gps_rows_[static_cast<size_t>(i)];
  const int g = layout.tops[gpsRow], gh = layout.heights[gpsRow];
  const int fftRow = fft_rows_[static_cast<size_t>(i)];
  const int hf = layout.heights[fftRow], tf = layout.tops[fftRow];
  // The spectrum row is filled only for accelerometer members whose FFT toggle is on.
  const bool fft = type == BurstSpaceType_ACC && show_acc_fft_.enabled;

  std::vector<LaneScale> burstLanes, sampleLanes;
  // Each auxiliary lane is scaled over that attribute's stored minimum and maximum for the whole
  // member.
  for (size_t k = 0; k < bs.burstAuxAttributes_.size(); ++k) {
    const int r = aux_burst_rows_[static_cast<size_t>(i)][k];
    const float amin = static_cast<float>(bs.burstAuxMin_[k]);
    burstLanes.push_back(LaneScale{amin, static_cast<float>(bs.burstAuxMax_[k] - amin), layout.heights[r], layout.tops[r]});
  }
  for (size_t k = 0; k < bs.sampleAuxAttributes_.size(); ++k) {
    const int r = aux_sample_rows_[static_cast<size_t>(i)][k];
    const float amin = static_cast<float>(bs.sampleAuxMin_[k]);
    sampleLanes.push_back(
        LaneScale{amin, static_cast<float>(bs.sampleAuxMax_[k] - amin), layout.heights[r], layout.tops[r]});
  }

  LineBatch batch;
  for (size_t xi = 0; xi < cols.size(); ++xi) {
    const int x = static_cast<int>(xi);
    int64_t r0 = -1, r1 = -1;
    // Each virtual column is translated to this member's real sample range, and a new sampler is
    // built for every column.
    line.translateVirtToReal(i, cols[xi].s0, cols[xi].s1, r0, r1);
    const BurstSpaceSampler sampler(bs, r0, r1);
    // For Euler members, a one-point grey mark at value 0 gives a zero line.
    if (type == BurstSpaceType_EULER && scaled) batch.vline(Colors::gray.rgba(), x, yPlot(0), yPlot(0));
    if (scaled && !comps.empty()) {
      float mn[4], mx[4];
      // This branch fills slots 0 to 2 whatever the toggles are. The other branch fills only
      // enabled components. The drawing loop tests the same toggles, so slots that were never
      // filled are never read.
      if (readsAllAxesAtOnce(type)) {
        bool spans = false;
        sampler.getAcc(mn[0], mx[0], mn[1], mx[1], mn[2], mx[2], spans);
      } else {
        for (const Component& c : comps)
          if (c.toggle->enabled) sampler.getComp(c.comp, mn[c.comp], mx[c.comp]);
      }
      for (const Component& c : comps)
        if (c.toggle->enabled && mn[c.comp] <= mx[c.comp])
          batch.vline(c.colour->rgba(), x, yPlot(mn[c.comp]), yPlot(mx[c.comp]));
    }
    // A fix is drawn in orange; otherwise overflow is drawn in light orange. Both are inset 2 px
    // inside the GPS row.
    bool fix = false, overflow = false;
    sampler.getGpsEvent(fix, overflow, index);
    if (fix)
      batch.vline(Colors::orange.rgba(), x, g + 2, g + gh - 2);
    else if (overflow)
      batch.vline(Colors::light_orange.rgba(), x, g + 2, g + gh - 2);
    if (fft) {
      const FFTBurstSpaceSampler2 fs(bs, r0, r1);
      const int n = fs.getNumCoeffs();
      float values[12];
      float fmin = 0, fmax = 1;
      fs.getAcc(values, fmin, fmax);
      // Coefficient v fills the band from v / n to (v + 1) / n of the spectrum row. For n 12, hf
      // 120 and tf 300, coefficient 3 covers y 330 to 340.
      for (int v = 0; v < n; ++v)
        batch.vline(fftColour(values[v], fmin, fmax, v, n), x, static_cast<int>(double(v) / n * hf + tf),
                    static_cast<int>(double(v + 1) / n * hf + tf));
    }
    for (size_t k = 0; k < burstLanes.size(); ++k) {
      float mn, mx;
      sampler.getAuxilaryBurstData(static_cast<int>(k), mn, mx);
      // A burst lane is drawn only when the column returned data (mn <= mx) and the lane's scale
      // is usable.
      if (mn <= mx && burstLanes[k].usable())
        batch.vline(bs.burstAuxAttributes_[k]->color_.rgba(), x, burstLanes[k].y(mn), burstLanes[k].y(mx));
    }
    for (size_t k = 0; k < sampleLanes.size(); ++k) {
      float mn, mx;
      sampler.getAuxilarySampleData(static_cast<int>(k), mn, mx);
      const DoubleAttribute* attribute = sampler.getAuxilarySampleAttribute(static_cast<int>(k));
      if (!(mn <= mx) || !sampleLanes[k].usable()) continue;
      const QRgb colour = bs.sampleAuxAttributes_[k]->color_.rgba();
      // The attribute is recognised by address. The outlier mark fills the lane from value 0 to
      // value 1, whatever the data values are.
      if (attribute == &vocabulary::magOutlier) {
        // Marked only where every sample of the column is flagged.
        if (mn >= 1.0f && mx >= 1.0f) batch.vline(colour, x, sampleLanes[k].y(0), sampleLanes[k].y(1));
      } else {
        batch.vline(colour, x, sampleLanes[k].y(mn), sampleLanes[k].y(mx));
      }
    }
  }
  // All vertical lines of this member are drawn in one pass.
  batch.draw(painter);
}

// Draws each member's annotation bars into their layer rows. Members with no set, or with every
// layer row collapsed to zero height, are skipped.
void BurstPaintPanel::paintAnnotations(QPainter& painter, const RowLayouter& layout, int W) {
  const VirtualBurstSpace& line = *virtual_burst_space_;
  for (int i = 0; i < line.getNumMembers(); ++i) {
    IBurstSpaceAnnotations* set = memberAnnotations(line, i);
    if (!set) continue;
    const std::vector<int>& layerRows = annotation_layer_rows_[static_cast<size_t>(i)];
    if (std::all_of(layerRows.begin(), layerRows.end(), [&](int r) { return layout.heights[r] == 0; })) continue;
    const std::vector<AnnotationPaintSpanCache::Span>& spans = annotation_spans_.spans(line, *set);
    // Only the spans that can fill a pixel are visited; the rest would be skipped below.
    annotation_span_candidates_.clear();
    annotation_spans_.spansThatMayPaint(
        line, *set, [this](int64_t sample) { return virt_sample_no_to_x(sample); }, W, annotation_span_candidates_);
    for (const int k : annotation_span_candidates_) {
      const AnnotationPaintSpanCache::Span& span = spans[static_cast<size_t>(k)];
      // Spans the cache marks as not drawn are skipped.
      if (!span.drawn) continue;
      const int x0 = virt_sample_no_to_x(span.s0), x1 = virt_sample_no_to_x(span.s1);
      // A bar lying wholly left of 0 or wholly right of W is skipped. A bar crossing the left edge
      // is clipped to x 0.
      if ((x0 < 0 && x1 < 0) || (x0 > W && x1 > W)) continue;
      const int xl = std::max(x0, 0);
      // A bar narrower than a pixel fills nothing and has no room for its name; on a long
      // line that is most of them.
      if (x1 == xl) continue;
      const BurstAnnotation& a = *set->getAnnotation(k);
      const AnnotationCategory category = a.getCategory();
      const int layer = AnnotationCategories::findLayerNoByCategoryName(category);
      // Annotations whose category maps to no layer row of this member are not drawn.
      if (layer < 0 || layer >= static_cast<int>(layerRows.size())) continue;
      const int t = layout.tops[layerRows[static_cast<size_t>(layer)]];
      const int h = layout.heights[layerRows[static_cast<size_t>(layer)]];
      // The bar is inset 2 px at the top and bottom of its row and ends one pixel before x1.
      painter.fillRect(QRect(QPoint(xl, t + 2), QPoint(x1 - 1, t + h - 2)),
                       AnnotationCategories::getColorByCategoryName(category));
      const QString name = QString::fromStdString(a.category);
      // The name is drawn only when it fits with 8 px to spare, starting 4 px inside the bar.
      if (painter.fontMetrics().horizontalAdvance(name) < x1 - xl - 8) {
        painter.setPen(AnnotationCategories::getTextColorByCategoryName(category));
        painter.drawText(xl + 4, t + h - 2, name);
      }
    }
  }
}

// Emits the orientation at the cursor for the first matching quaternion or Euler member and then
// returns, so there is at most one emission per paint.
void BurstPaintPanel::paintOrientation(const RowLayouter& layout) {
  const VirtualBurstSpace& line = *virtual_burst_space_;
  for (int i = 0; i < line.getNumMembers(); ++i) {
    if (!active_grouping_.isEmpty() && active_grouping_.toStdString() != line.names_[static_cast<size_t>(i)]) continue;
    const BurstSpace& bs = *line.burstSpaces_[static_cast<size_t>(i)];
    if (bs.type_ != BurstSpaceType_QUAT && bs.type_ != BurstSpaceType_EULER) continue;
    // The plot row must be taller than 15 px: a height of 16 gives 10 and passes, while 15 gives 9
    // and is skipped.
    if (static_cast<int>(layout.heights[plot_rows_[static_cast<size_t>(i)]] - 6.0) <= 9) continue;
    int64_t real = -1;
    line.translateVirtToClosestReal(i, static_cast<int64_t>(cursor_sample_), real);
    // -1 means the cursor has no nearby real sample in this member, and the search moves on to the
    // next member.
    if (real == -1) continue;
    const BurstSpaceSampler sampler(bs, real, real);
    if (bs.type_ == BurstSpaceType_QUAT) {
      float q[4];
      for (int c = 0; c < 4; ++c) sampler.getCompNearest(c, q[c]);
      double x = q[0], y = q[1], z = q[2], w = q[3];
      // A zero quaternion is left unnormalised and converts to roll 0 and yaw 0.
      const double norm = std::sqrt(x * x + y * y + z * z + w * w);
      if (norm > 0) {
        x /= norm;
        y /= norm;
        z /= norm;
        w /= norm;
      }
      // Converts the quaternion to roll, pitch and yaw in radians. The identity (0, 0, 0, 1) gives
      // 0, 0, 0.
      const double roll = std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y));
      const double s = 2 * (w * y - x * z);
      // When |s| is 1 or more, pitch is clamped to ±π/2 so asin is never called outside its
      // domain.
      const double pitch = std::abs(s) < 1 ? std::asin(s) : std::copysign(M_PI / 2, s);
      const double yaw = std::atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z));
      emit imuOrientationChanged(roll, pitch, yaw);
    } else {
      float e[3];
      for (int c = 0; c < 3; ++c) sampler.getCompNearest(c, e[c]);
      // Euler members pass their three components through unchanged.
      emit imuOrientationChanged(e[0], e[1], e[2]);
    }
    return;
  }
}

// Labels each member's rows: visible layer names, "gps", the file name with its type, and the
// auxiliary lane names with their ranges. Separator lines are drawn last over them.
void BurstPaintPanel::paintTexts(QPainter& painter, const RowLayouter& layout, int W) {
  const VirtualBurstSpace& line = *virtual_burst_space_;
  painter.setPen(Colors::black);
  painter.setBackground(QBrush(Qt::white));
  for (int i = 0; i < line.getNumMembers(); ++i) {
    const BurstSpace& bs = *line.burstSpaces_[static_cast<size_t>(i)];
    const size_t m = static_cast<size_t>(i);
    if (annotations_enabled_)
      for (size_t j = 0; j < annotation_layer_rows_[m].size(); ++j) {
        const int r = annotation_layer_rows_[m][j];
        // Names are drawn only for layer rows of non-zero height, so collapsed layers stay blank.
        if (layout.heights[r] > 0)
          DrawTextWithSolidBackground(painter, 4, layout.tops[r] + layout.heights[r] - 2,
                                      QString::fromStdString(AnnotationCategories::getLayerName(static_cast<int>(j))));
      }
    const int g = layout.tops[gps_rows_[m]], gh = layout.heights[gps_rows_[m]];
    DrawTextWithSolidBackground(painter, 4, g + gh - 2, QStringLiteral("gps"));
    const int p = layout.tops[plot_rows_[m]];
    DrawTextWithSolidBackground(painter, 4, p + 12,
                                QStringLiteral("%1: %2")
                                    .arg(QFileInfo(QString::fromStdString(bs.fileName_)).fileName(),
                                         QString::fromLatin1(shortTypeName(bs.type_))));
    // Writes the lane's key at the top left and its max and min at 110 px from the right edge. It
    // also draws the lane's top separator, and it leaves the pen black afterwards.
    auto lane = [&](int r, const Attribute& attribute, double mn, double mx) {
      const int t = layout.tops[r], h = layout.heights[r];
      painter.setPen(Colors::black);
      DrawTextWithSolidBackground(painter, 4, t + 12, QString::fromStdString(attribute.key_));
      painter.setPen(Colors::gray);
      const QString unit = QString::fromStdString(attribute.unit_);
      // The value is rounded through float and printed 8 wide with two decimals.
      DrawTextWithSolidBackground(painter, static_cast<int>(W - 110.0), t + 12,
                                  QStringLiteral("max: %1 %2").arg(double(float(mx)), 8, 'f', 2).arg(unit));
      DrawTextWithSolidBackground(painter, static_cast<int>(W - 110.0), static_cast<int>(t + h - 3.0),
                                  QStringLiteral("min: %1 %2").arg(double(float(mn)), 8, 'f', 2).arg(unit));
      painter.setPen(Colors::light_gray);
      painter.drawLine(0, t, static_cast<int>(W - 1.0), t);
      painter.setPen(Colors::black);
    };
    for (size_t k = 0; k < bs.burstAuxAttributes_.size(); ++k)
      lane(aux_burst_rows_[m][k], *bs.burstAuxAttributes_[k], bs.burstAuxMin_[k], bs.burstAuxMax_[k]);
    for (size_t k = 0; k < bs.sampleAuxAttributes_.size(); ++k)
      lane(aux_sample_rows_[m][k], *bs.sampleAuxAttributes_[k], bs.sampleAuxMin_[k], bs.sampleAuxMax_[k]);
    // Separators are drawn at the top of each annotation row, the GPS row and the plot row, and at
    // the plot's bottom.
    painter.setPen(Colors::light_gray);
    const int right = static_cast<int>(W - 1.0);
    if (annotations_enabled_)
      for (int r : annotation_layer_rows_[m]) painter.drawLine(0, layout.tops[r], right, layout.tops[r]);
    painter.drawLine(0, g, right, g);
    painter.drawLine(0, p, right, p);
    const int bottom = p + layout.heights[plot_rows_[m]];
    painter.drawLine(0, bottom, right, bottom);
    painter.setPen(Colors::black);
  }
}

// Every selected range is filled translucently, with ends in either order. A range narrower than a
// pixel is not drawn. The cursor line follows, and the bookmark line is drawn only when
// last_bookmark_ is positive.
void BurstPaintPanel::paintOverlays(QPainter& painter, int H) {
  for (const time_range& r : selected_sample_ranges_) {
    const int xa = virt_sample_no_to_x(r.min), xb = virt_sample_no_to_x(r.max);
    const int lo = std::min(xa, xb), hi = std::max(xa, xb);
    if (hi > lo) painter.fillRect(QRect(QPoint(lo, 0), QPoint(hi - 1, H - 1)), QColor(0, 200, 255, 64));
  }
  const int cx = virt_sample_no_to_x(static_cast<int64_t>(cursor_sample_));
  painter.setPen(Colors::colorCursor);
  painter.drawLine(cx, 0, cx, H);
  if (last_bookmark_ > 0) {
    const int bx = virt_sample_no_to_x(virtual_burst_space_->findSamplNoByTimestamp(last_bookmark_));
    painter.setPen(Colors::colorBookmark);
    painter.drawLine(bx, 0, bx, H);
  }
}
