#include "timeviews/EventLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/EventSpaceAttributeAccess.h"
#include "model/VirtualEventSpace.h"

const char* const OP_GREATER_THAN_REFERENCE_VALUE = "OP_GREATER_THAN_REFERENCE_VALUE";
const char* const OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE = "OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE";

namespace {
constexpr double kLaneWeight = 50;

// A span that a value can be placed in without dividing by zero or by infinity.
bool properSpan(double a, double b) { return std::isfinite(a) && std::isfinite(b) && b > a; }

int slotOf(const EventSpace& space, const Attribute* attribute) {
  const int slot = space.findAuxiliaryIndex(attribute);
  if (slot < 0) throw std::logic_error("attribute index out of range");
  return slot;
}
}  // namespace

std::vector<std::pair<int, int>> layoutLaneSlots(int count, int height) {
  std::vector<std::pair<int, int>> placed;
  if (count <= 0) return placed;
  const double sum = kLaneWeight * count;
  std::vector<int> sizes(size_t(count), int(height * (kLaneWeight / sum)));
  int left = height;
  for (int s : sizes) left -= s;
  // Rows left over (or missing) are handed out one per slot, in slot order.
  for (size_t i = 0; left != 0; i = (i + 1) % sizes.size()) {
    const int step = left > 0 ? 1 : -1;
    sizes[i] += step;
    left -= step;
  }
  int top = 0;
  for (int s : sizes) {
    placed.emplace_back(top, s);
    top += s;
  }
  return placed;
}

std::vector<AttributeLane> buildAttributeLanes(const VirtualEventSpace& ves, const AttributeSet& shown,
                                               const std::string& cutOffLineOp, double height) {
  std::vector<AttributeLane> lanes;
  for (size_t i = 0; i < ves.eventSpaces_.size(); ++i) {
    const EventSpace* space = ves.eventSpaces_[i];
    if (!space) continue;
    for (const Attribute* attribute : space->getAuxiliaryAttributes()) {
      if (!shown.count(attribute)) continue;
      const EventSpaceAttributeAccess access(space, attribute);
      AttributeLane lane;
      lane.eventSpaceIdx = int(i);
      lane.layoutIndex = int(lanes.size());
      lane.minValue = float(access.getDoubleAttributeMin());
      lane.maxValue = float(access.getDoubleAttributeMax());
      lane.unit = QString::fromStdString(attribute->unit_);
      lane.color = attribute->color_;
      lane.laneName = QString::fromStdString(attribute->displayName_) + " (" + lane.unit + ")";
      lane.groupingName = QString::fromStdString(space->getGroupingName());
      lane.attribute = attribute;
      lane.cutOffLineOp = cutOffLineOp;
      lanes.push_back(lane);
    }
  }
  const auto placed = layoutLaneSlots(int(lanes.size()), int(height));
  for (AttributeLane& lane : lanes) {
    lane.top = placed[size_t(lane.layoutIndex)].first;
    lane.height = placed[size_t(lane.layoutIndex)].second;
  }
  return lanes;
}

namespace {
// laneValueToRow before the truncation; one expression for every caller, so all get the same
// float.
inline float rowPosition(float v, float a, float b, bool proper, float h, float top) {
  const float fraction = proper ? (v - a) / (b - a) : 0.5f;
  return h - fraction * h + top + 1.f;
}
}  // namespace

int laneValueToRow(float v, float a, float b, int top, int height) {
  return int(rowPosition(v, a, b, properSpan(a, b), float(height - 2), float(top)));
}

int laneCutoffRow(double value, float a, float b, int top, int height) {
  const double fraction = properSpan(a, b) ? (value - a) / (double(b) - a) : 0.5;
  const double row = (1 - fraction) * height + top;
  // Values far outside the span (a typed one is clamped first) stay representable.
  return int(std::clamp(row, -1e9, 1e9));
}

namespace {
QString laneNumber(double v, bool allowExponent) {
  const char format = allowExponent && std::fabs(v) > 1e10 ? 'e' : 'f';
  return QStringLiteral("%1").arg(v, 8, format, 2);
}
}  // namespace

LaneTexts laneValueTexts(const AttributeLane& lane, float curMin, float curMax) {
  const QString unit = QStringLiteral(" ") + lane.unit;
  LaneTexts texts;
  const QString none = QStringLiteral("%1").arg("n/a", 8);
  // A column without a valid value (only NaN, say) has no span: its extremes are the empty
  // markers +inf and -inf, which would read as numbers.
  const bool hasSpan = lane.maxValue >= lane.minValue;
  texts.max = "max: " + (hasSpan ? laneNumber(double(lane.maxValue) * lane.factor, false) : none) + unit;
  texts.min = "min: " + (hasSpan ? laneNumber(double(lane.minValue) * lane.factor, false) : none) + unit;
  const QString cur = curMax >= curMin ? laneNumber(double(curMax), true) : none;
  texts.cur = "cur: " + cur + unit;
  return texts;
}

namespace {
PlacedText placeText(const QString& text, int x, int baseline, const QFontMetrics& fm) {
  return {text, QPoint(x, baseline), fm.boundingRect(text).translated(x, baseline)};
}

// How far right of its start a text reaches: its bounding rectangle, which may pass the sum
// of its advances.
int reach(const QFontMetrics& fm, const QString& text) {
  return text.isEmpty() ? 0 : std::max(fm.boundingRect(text).right() + 1, fm.horizontalAdvance(text));
}

// The text, shortened with an ellipsis until it reaches no further than `room`.
QString fitted(const QFontMetrics& fm, const QString& text, int room) {
  QString shown = fm.elidedText(text, Qt::ElideRight, std::max(room, 0));
  for (int r = room; r > 0 && reach(fm, shown) > room;) {
    r -= std::max(1, reach(fm, shown) - room);
    shown = fm.elidedText(text, Qt::ElideRight, std::max(r, 0));
  }
  return reach(fm, shown) > room ? QString() : shown;
}
}  // namespace

LaneTextLayout layoutLaneTexts(const AttributeLane& lane, const LaneTexts& texts, const QFontMetrics& fm, int width) {
  constexpr int kLeft = 4;
  const int gap = fm.horizontalAdvance(QLatin1Char(' '));
  const int line = std::max(fm.lineSpacing(), fm.height());
  const QString grouping = lane.groupingName + QStringLiteral(":");
  const QString title = grouping + QStringLiteral(" ") + lane.laneName;

  const int n = std::max({texts.max.size(), texts.min.size(), texts.cur.size()});
  const int valuesWidth = std::max({reach(fm, texts.max), reach(fm, texts.min), reach(fm, texts.cur)});
  // The customary column, moved left where the font is wider than it allows for.
  const int valueX = std::min(int(width - int(n * 7.2)), width - 1 - valuesWidth);
  const int firstBaseline = lane.top + 12;
  const int lastBaseline = lane.top + lane.height - 3;
  const int middleBaseline = lane.top + lane.height / 2 + 8;

  LaneTextLayout out;
  // The values one line apart at least, below a max text on `maxBaseline`; false when the
  // lane is too short for that.
  const auto valuesFit = [&](int maxBaseline) {
    return std::max(middleBaseline, maxBaseline + line) + line <= lastBaseline;
  };
  const auto placeValues = [&](int maxBaseline) {
    int cur = std::max(middleBaseline, maxBaseline + line);
    if (cur + line > lastBaseline) cur = middleBaseline;  // too short to keep them apart
    out.max = placeText(texts.max, valueX, maxBaseline, fm);
    out.cur = placeText(texts.cur, valueX, cur, fm);
    out.min = placeText(texts.min, valueX, lastBaseline, fm);
  };
  const auto placeTitle = [&](const std::vector<QString>& lines, int room) {
    int baseline = firstBaseline;
    for (const QString& l : lines) {
      out.title.push_back(placeText(fitted(fm, l, room), kLeft, baseline, fm));
      baseline += line;
    }
  };

  // Side by side on the first line.
  if (kLeft + reach(fm, title) + gap <= valueX) {
    placeTitle({title}, width);
    placeValues(firstBaseline);
    return out;
  }
  // The title above the values: on one line when it fits the width, else on two.
  const int room = width - 2 * kLeft;
  std::vector<std::vector<QString>> tries;
  if (reach(fm, title) > room) tries.push_back({grouping, lane.laneName});
  tries.push_back({title});
  for (const std::vector<QString>& lines : tries) {
    const int below = firstBaseline + int(lines.size()) * line;
    if (!valuesFit(below)) continue;
    placeTitle(lines, room);
    placeValues(below);
    return out;
  }
  // A short lane: the title shares the first line, shortened to the room left of the values.
  placeTitle({title}, valueX - gap - kLeft);
  placeValues(firstBaseline);
  return out;
}

namespace {
// Narrows [min, max] by the valid values of events first..last as the sampler does: each value
// as float, NaN left out by the comparisons.
struct RangeScan {
  const std::vector<char>& valid;
  const std::vector<double>& values;

  void scan(int first, int last, float& mn, float& mx) const {
    for (int i = first; i <= last; ++i) {
      if (valid[size_t(i)] == 0) continue;
      const float v = float(values[size_t(i)]);
      if (v < mn) mn = v;  // false for NaN
      if (v > mx) mx = v;
    }
  }
};

constexpr ColumnRange kNoValue{std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};

void widen(ColumnRange& r, const ColumnRange& part) {
  if (part.min < r.min) r.min = part.min;
  if (part.max > r.max) r.max = part.max;
}
}  // namespace

bool LaneBlocks::fits(const EventSpace& space) const {
  return auxVersion == space.getAuxiliaryVersion() && events == space.getNumEvents();
}

LaneBlocks buildLaneBlocks(const EventSpace& space, const Attribute* attribute) {
  const int slot = slotOf(space, attribute);
  const RangeScan scan{space.getAuxiliaryValid()[size_t(slot)], space.getAuxiliaryValues()[size_t(slot)]};
  LaneBlocks result;
  result.auxVersion = space.getAuxiliaryVersion();
  result.events = space.getNumEvents();
  const int b = LaneBlocks::kEventsPerBlock;
  result.blocks.assign(size_t((result.events + b - 1) / b), kNoValue);
  for (size_t k = 0; k < result.blocks.size(); ++k) {
    const int first = int(k) * b;
    scan.scan(first, std::min(first + b, result.events) - 1, result.blocks[k].min, result.blocks[k].max);
  }
  const size_t g = LaneBlocks::kBlocksPerGroup;
  result.groups.assign((result.blocks.size() + g - 1) / g, kNoValue);
  for (size_t k = 0; k < result.blocks.size(); ++k) widen(result.groups[k / g], result.blocks[k]);
  return result;
}

void computeColumnSpans(const EventSpace& space, double start, double m, int columns, ColumnSpans& spans) {
  spans.assign(size_t(std::max(columns, 0)), {-1, -1});
  const std::vector<int64_t>& ts = space.getTimestamps();
  const int n = int(ts.size());
  if (n == 0) return;
  const int64_t last = space.getLastTimestamp();

  // The index of the last event at or before t, or the first one stamped exactly t (as
  // EventSpace::findEventNoByTime); `lb` is the lower bound of t and only moves forward.
  int lb = int(std::lower_bound(ts.begin(), ts.end(), int64_t(start)) - ts.begin());
  // The next bound lies close ahead: gallop from `lb`, then bisect the last stride.
  auto find = [&](int64_t t) {
    if (lb < n && ts[size_t(lb)] < t) {
      int lo = lb;  // ts[lo] < t
      int hi = lo + 1;
      for (int stride = 1; hi < n && ts[size_t(hi)] < t; stride *= 2) {
        lo = hi;
        hi = lo + stride;
      }
      hi = std::min(hi, n);  // ts[hi] >= t, or the end
      lb = int(std::lower_bound(ts.begin() + lo + 1, ts.begin() + hi, t) - ts.begin());
    }
    return (lb < n && ts[size_t(lb)] == t) ? lb : lb - 1;
  };

  double t = start;
  for (int x = 0; x < columns; ++x) {
    const int64_t s = int64_t(t);
    const int64_t e = int64_t(t + m);
    t += m;
    if (s > last) break;  // every later column starts later still
    const int first = find(s);
    if (first < 0) continue;
    spans[size_t(x)] = {first, find(e)};
    // The next column starts at this one's end (the same sum), so `lb` already is its bound.
  }
}

void sampleLaneColumns(const EventSpace& space, const Attribute* attribute, const ColumnSpans& spans,
                       std::vector<ColumnRange>& out, const LaneBlocks* blocks) {
  const int slot = slotOf(space, attribute);
  out.assign(spans.size(), kNoValue);
  const RangeScan scan{space.getAuxiliaryValid()[size_t(slot)], space.getAuxiliaryValues()[size_t(slot)]};
  const int b = LaneBlocks::kEventsPerBlock;
  const int g = LaneBlocks::kBlocksPerGroup;
  const double* values = scan.values.data();
  const char* valid = scan.valid.data();
  constexpr size_t kAhead = 8;  // columns; their events lie far apart, so fetch them early
  for (size_t x = 0; x < spans.size(); ++x) {
    if (x + kAhead < spans.size() && spans[x + kAhead].first >= 0) {
      const auto [f, l] = spans[x + kAhead];
      __builtin_prefetch(values + f);
      __builtin_prefetch(valid + f);
      __builtin_prefetch(values + std::max(f, l - b));
      __builtin_prefetch(valid + l);
    }
    const auto [first, lastNo] = spans[x];
    if (first < 0) continue;
    ColumnRange& r = out[x];
    if (!blocks || lastNo - first < 2 * b) {
      scan.scan(first, lastNo, r.min, r.max);
      continue;
    }
    // Whole blocks from the summary, the ragged ends one by one.
    const int blockStart = (first + b - 1) / b;
    const int blockEnd = (lastNo + 1) / b;  // exclusive
    scan.scan(first, blockStart * b - 1, r.min, r.max);
    // Whole groups inside the whole blocks, the blocks around them one by one.
    const int groupStart = (blockStart + g - 1) / g;
    const int groupEnd = blockEnd / g;  // exclusive
    if (groupStart < groupEnd) {
      for (int k = blockStart; k < groupStart * g; ++k) widen(r, blocks->blocks[size_t(k)]);
      for (int k = groupStart; k < groupEnd; ++k) widen(r, blocks->groups[size_t(k)]);
      for (int k = groupEnd * g; k < blockEnd; ++k) widen(r, blocks->blocks[size_t(k)]);
    } else {
      for (int k = blockStart; k < blockEnd; ++k) widen(r, blocks->blocks[size_t(k)]);
    }
    scan.scan(blockEnd * b, lastNo, r.min, r.max);
  }
}

void sampleLaneColumns(const EventSpace& space, const Attribute* attribute, double start, double m, int columns,
                       std::vector<ColumnRange>& out, const LaneBlocks* blocks) {
  slotOf(space, attribute);
  ColumnSpans spans;
  computeColumnSpans(space, start, m, columns, spans);
  sampleLaneColumns(space, attribute, spans, out, blocks);
}

void drawLaneColumns(QImage& image, const AttributeLane& lane, const std::vector<ColumnRange>& columns) {
  const QRgb colour = qPremultiply(lane.color.rgba());
  const int columnsDrawn = std::min(int(columns.size()), image.width());
  const int lastRow = image.height() - 1;
  auto* bits = reinterpret_cast<QRgb*>(image.bits());
  const int stride = image.bytesPerLine() / int(sizeof(QRgb));
  for (int x = 0; x < columnsDrawn; ++x) {
    const ColumnRange& r = columns[size_t(x)];
    if (r.max < r.min) continue;  // no valid value in this column
    const int a = laneValueToRow(r.min, lane.minValue, lane.maxValue, lane.top, lane.height);
    const int b = laneValueToRow(r.max, lane.minValue, lane.maxValue, lane.top, lane.height);
    const int y0 = std::max(std::min(a, b), 0);
    const int y1 = std::min(std::max(a, b), lastRow);
    QRgb* pixel = bits + ptrdiff_t(y0) * stride + x;
    for (int y = y0; y <= y1; ++y, pixel += stride) *pixel = colour;
  }
}

bool LaneRows::fits(const EventSpace& space, const AttributeLane& lane) const {
  return auxVersion == space.getAuxiliaryVersion() && events == space.getNumEvents() && top == lane.top &&
         height == lane.height && minValue == lane.minValue && maxValue == lane.maxValue;
}

namespace {
// Narrows `low` to the smallest and `highPlus1` to the largest plus one of rows[0 .. n - 1];
// kNone + 1 wraps to 0 and so drops out of the largest.
inline void scanRows(const uint8_t* rows, int n, uint8_t& low, uint8_t& highPlus1) {
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i lo = _mm_set1_epi8(char(LaneRows::kNone));
    __m128i hi = _mm_setzero_si128();
    const auto take = [&](const uint8_t* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      lo = _mm_min_epu8(lo, v);
      hi = _mm_max_epu8(hi, _mm_add_epi8(v, one));
    };
    int i = 0;
    for (; i + 16 <= n; i += 16) take(rows + i);
    if (i < n) take(rows + n - 16);  // the last 16 again: reading some twice changes nothing
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 8));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 2));
    lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 1));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 8));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 2));
    hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 1));
    low = std::min(low, uint8_t(_mm_cvtsi128_si32(lo)));
    highPlus1 = std::max(highPlus1, uint8_t(_mm_cvtsi128_si32(hi)));
    return;
  }
#endif
  for (int i = 0; i < n; ++i) {
    low = std::min(low, rows[i]);
    highPlus1 = std::max(highPlus1, uint8_t(rows[i] + 1));
  }
}
}  // namespace

LaneRows buildLaneRows(const EventSpace& space, const AttributeLane& lane) {
  LaneRows result;
  rebuildLaneRows(space, lane, result);
  return result;
}

void rebuildLaneRows(const EventSpace& space, const AttributeLane& lane, LaneRows& result) {
  const int slot = slotOf(space, lane.attribute);
  const std::vector<char>& valid = space.getAuxiliaryValid()[size_t(slot)];
  const std::vector<double>& values = space.getAuxiliaryValues()[size_t(slot)];
  result.usable = false;
  result.auxVersion = space.getAuxiliaryVersion();
  result.events = space.getNumEvents();
  result.top = lane.top;
  result.height = lane.height;
  result.minValue = lane.minValue;
  result.maxValue = lane.maxValue;
  const size_t n = size_t(result.events);
  result.rows.resize(n);
  const float a = lane.minValue;
  const float b = lane.maxValue;
  const bool proper = properSpan(a, b);
  const float h = float(lane.height - 2);
  const float top = float(lane.top);
  const float below = float(lane.top + int(LaneRows::kNone));  // rows top .. top + 254 fit
  uint8_t* rows = result.rows.data();
  // Invalid and NaN values are left out of a column's range, as by the sampler; a row out of
  // reach (also a NaN row, from an infinite value) leaves the lane to sampling by value.
  bool fits = true;
  size_t i = 0;
#if defined(__SSE2__)
  // Four at a time with the same float operations in the same order as rowPosition.
  const __m128 va = _mm_set1_ps(a);
  const __m128 vspan = _mm_set1_ps(b - a);
  const __m128 vh = _mm_set1_ps(h);
  const __m128 vtop = _mm_set1_ps(top);
  const __m128 vbelow = _mm_set1_ps(below);
  const __m128 one = _mm_set1_ps(1.f);
  const __m128i itop = _mm_set1_epi32(lane.top);
  const __m128i none = _mm_set1_epi32(LaneRows::kNone);
  __m128 outside = _mm_setzero_ps();
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(&values[i])), _mm_cvtpd_ps(_mm_loadu_pd(&values[i + 2])));
    const __m128 fraction = proper ? _mm_div_ps(_mm_sub_ps(v, va), vspan) : _mm_set1_ps(0.5f);
    const __m128 row = _mm_add_ps(_mm_add_ps(_mm_sub_ps(vh, _mm_mul_ps(fraction, vh)), vtop), one);
    int flags;
    std::memcpy(&flags, &valid[i], 4);
    const __m128i flagWords =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(flags), _mm_setzero_si128()), _mm_setzero_si128());
    const __m128 skipped = _mm_or_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(flagWords, _mm_setzero_si128())),
                                     _mm_cmpunord_ps(v, v));
    const __m128 inReach = _mm_and_ps(_mm_cmpge_ps(row, vtop), _mm_cmplt_ps(row, vbelow));
    outside = _mm_or_ps(outside, _mm_andnot_ps(_mm_or_ps(skipped, inReach), _mm_castsi128_ps(_mm_set1_epi32(-1))));
    // Truncation of rows out of reach gives garbage that is thrown away with the lane.
    const __m128i relative = _mm_sub_epi32(_mm_cvttps_epi32(row), itop);
    const __m128i skip = _mm_castps_si128(skipped);
    const __m128i picked = _mm_or_si128(_mm_and_si128(skip, none), _mm_andnot_si128(skip, relative));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(picked, picked), _mm_setzero_si128());
    const int packed = _mm_cvtsi128_si32(bytes);
    std::memcpy(rows + i, &packed, 4);
  }
  fits = _mm_movemask_ps(outside) == 0;
#endif
  for (; i < n && fits; ++i) {
    const float v = float(values[i]);
    if (valid[i] == 0 || std::isnan(v)) {
      rows[i] = LaneRows::kNone;
      continue;
    }
    const float row = rowPosition(v, a, b, proper, h, top);
    fits = row >= top && row < below;
    if (fits) rows[i] = uint8_t(int(row) - lane.top);
  }
  if (!fits) {
    result.rows.clear();
    return;
  }
  constexpr size_t kBlock = LaneRows::kEventsPerBlock;
  const size_t blocks = (n + kBlock - 1) / kBlock;
  result.blockLow.assign(blocks, LaneRows::kNone);
  result.blockHighPlus1.assign(blocks, 0);
  for (size_t k = 0; k < blocks; ++k)
    scanRows(rows + k * kBlock, int(std::min(kBlock, n - k * kBlock)), result.blockLow[k], result.blockHighPlus1[k]);
  result.usable = true;
}

void drawLaneRows(QImage& image, const AttributeLane& lane, const LaneRows& rows, const ColumnSpans& spans) {
  const QRgb colour = qPremultiply(lane.color.rgba());
  const int columnsDrawn = std::min(int(spans.size()), image.width());
  const int lastRow = image.height() - 1;
  auto* bits = reinterpret_cast<QRgb*>(image.bits());
  const int stride = image.bytesPerLine() / int(sizeof(QRgb));
  const uint8_t* r = rows.rows.data();
  constexpr int b = LaneRows::kEventsPerBlock;
  for (int x = 0; x < columnsDrawn; ++x) {
    const auto [first, last] = spans[size_t(x)];
    if (first < 0) continue;
    // The smallest row, and the largest plus one: kNone + 1 wraps to 0 and drops out.
    uint8_t low = LaneRows::kNone;
    uint8_t highPlus1 = 0;
    const auto scan = [&](int from, int to) { scanRows(r + from, to - from + 1, low, highPlus1); };
    if (last - first < 2 * b) {
      scan(first, last);
    } else {
      const int blockStart = (first + b - 1) / b;
      const int blockEnd = (last + 1) / b;  // exclusive
      scan(first, blockStart * b - 1);
      for (int k = blockStart; k < blockEnd; ++k) {
        low = std::min(low, rows.blockLow[size_t(k)]);
        highPlus1 = std::max(highPlus1, rows.blockHighPlus1[size_t(k)]);
      }
      scan(blockEnd * b, last);
    }
    if (highPlus1 == 0) continue;  // no valid value in this column
    const int y0 = std::max(lane.top + int(low), 0);
    const int y1 = std::min(lane.top + int(highPlus1) - 1, lastRow);
    QRgb* pixel = bits + ptrdiff_t(y0) * stride + x;
    for (int y = y0; y <= y1; ++y, pixel += stride) *pixel = colour;
  }
}

bool LaneLayerKey::Lane::operator==(const Lane& o) const {
  return space == o.space && attribute == o.attribute && auxVersion == o.auxVersion && events == o.events &&
         top == o.top && height == o.height && minValue == o.minValue && maxValue == o.maxValue && color == o.color;
}

bool LaneLayerKey::operator==(const LaneLayerKey& o) const {
  return left == o.left && m == o.m && width == o.width && height == o.height && lanes == o.lanes;
}

CutoffRuns computeCutoffRuns(const EventSpace& space, const Attribute* attribute, double threshold) {
  const int slot = slotOf(space, attribute);
  const std::vector<double>& values = space.getAuxiliaryValues()[size_t(slot)];
  const std::vector<int64_t>& ts = space.getTimestamps();
  CutoffRuns runs;
  const time_range emptyRun{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  time_range openGreater = emptyRun;
  time_range openLess = emptyRun;
  auto close = [&emptyRun](time_range& open, std::vector<time_range>& list) {
    if (open.max >= open.min) list.push_back(open);
    open = emptyRun;
  };
  // Which side the previous event was on: 0 none yet, 1 greater, 2 less or equal.
  int previous = 0;
  for (size_t i = 0; i < ts.size(); ++i) {
    const int64_t t = ts[i];
    const bool greater = values[i] > threshold;  // NaN counts as less or equal
    time_range& open = greater ? openGreater : openLess;
    if (previous != (greater ? 1 : 2)) close(open, greater ? runs.greater : runs.lessOrEqual);
    open.min = std::min(open.min, t);
    open.max = std::max(open.max, t);
    ++(greater ? runs.countGreater : runs.countLessEqual);
    previous = greater ? 1 : 2;
  }
  close(openGreater, runs.greater);
  close(openLess, runs.lessOrEqual);
  return runs;
}
