#include "timeviews/EventLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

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

int laneValueToRow(float v, float a, float b, int top, int height) {
  const float h = float(height - 2);
  const float fraction = properSpan(a, b) ? (v - a) / (b - a) : 0.5f;
  return int(h - fraction * h + float(top) + 1.f);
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
  texts.max = "max: " + laneNumber(double(lane.maxValue) * lane.factor, false) + unit;
  texts.min = "min: " + laneNumber(double(lane.minValue) * lane.factor, false) + unit;
  const QString cur = curMax >= curMin ? laneNumber(double(curMax), true) : QStringLiteral("%1").arg("n/a", 8);
  texts.cur = "cur: " + cur + unit;
  return texts;
}

void sampleLaneColumns(const EventSpace& space, const Attribute* attribute, double start, double m, int columns,
                       std::vector<ColumnRange>& out) {
  const int slot = slotOf(space, attribute);
  const ColumnRange none{std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  out.assign(size_t(std::max(columns, 0)), none);
  const std::vector<int64_t>& ts = space.getTimestamps();
  const int n = int(ts.size());
  if (n == 0 || columns <= 0) return;
  const std::vector<char>& valid = space.getAuxiliaryValid()[size_t(slot)];
  const std::vector<double>& values = space.getAuxiliaryValues()[size_t(slot)];
  const int64_t last = space.getLastTimestamp();

  // The index of the last event at or before t, or the first one stamped exactly t (as
  // EventSpace::findEventNoByTime); `lb` is the lower bound of t and only moves forward.
  int lb = int(std::lower_bound(ts.begin(), ts.end(), int64_t(start)) - ts.begin());
  auto find = [&](int64_t t) {
    while (lb < n && ts[size_t(lb)] < t) ++lb;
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
    const int lastNo = find(e);
    float mn = none.min;
    float mx = none.max;
    for (int i = first; i <= lastNo; ++i) {
      if (valid[size_t(i)] == 0) continue;
      const float v = float(values[size_t(i)]);
      if (v < mn) mn = v;  // false for NaN
      if (v > mx) mx = v;
    }
    out[size_t(x)] = {mn, mx};
    // The next column starts at this one's end (the same sum), so `lb` already is its bound.
  }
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
