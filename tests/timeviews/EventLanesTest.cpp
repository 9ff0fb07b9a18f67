// The event view's widget-free parts: lane layout, per-column sampling, value rows, the
// lane texts and the runs a cutoff selects.
#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "EventViewFixture.h"
#include "model/EventSpaceSampler2.h"
#include "timeviews/EventLanes.h"

using eventtest::makeSpace;
using eventtest::Spaces;

struct UnevenEvents {
  std::vector<int64_t> times;
  std::vector<double> values;
  std::vector<char> valid;
};

// Events 0 to 39 ms apart (0 repeats a timestamp), one NaN value, about a fifth invalid and
// also every event of the run invalidFrom .. invalidTo.
UnevenEvents unevenEvents(unsigned seed, int n, int invalidFrom, int invalidTo) {
  std::mt19937 rng(seed);
  UnevenEvents e;
  int64_t t = 10000;
  for (int i = 0; i < n; ++i) {
    t += int64_t(rng() % 40);
    e.times.push_back(t);
    e.values.push_back(i == 77 ? std::nan("") : double(int(rng() % 2000)) / 7.0 - 100);
    e.valid.push_back(rng() % 5 == 0 || (i >= invalidFrom && i <= invalidTo && invalidTo > 0) ? 0 : 1);
  }
  return e;
}

TEST(EventLanes, SlotsShareTheRowsEquallyWithTheRemainderOnTheFirst) {
  using Slots = std::vector<std::pair<int, int>>;
  struct Case {
    int count;
    int height;
    Slots expected;
  };
  for (const Case& c : {Case{3, 100, {{0, 34}, {34, 33}, {67, 33}}}, Case{1, 50, {{0, 50}}},
                        Case{4, 10, {{0, 3}, {3, 3}, {6, 2}, {8, 2}}}, Case{3, 30, {{0, 10}, {10, 10}, {20, 10}}},
                        Case{2, 0, {{0, 0}, {0, 0}}}, Case{0, 100, {}}})
    EXPECT_EQ(layoutLaneSlots(c.count, c.height), c.expected) << c.count << " lanes over " << c.height;
}

TEST(EventLanes, OneLanePerSpaceAndShownAttributeInColumnOrder) {
  Spaces s;
  s.add(makeSpace("Leroy", {1000, 2000, 3000},
                  {{&vocabulary::speedOverGround, {1, 4, 2}}, {&vocabulary::height, {100, 50, 75}}}));
  s.add(makeSpace("Ricky", {1500, 2500}, {{&vocabulary::height, {10, 20}}, {&vocabulary::temperature, {5, 6}}}));
  const AttributeSet shown{&vocabulary::speedOverGround, &vocabulary::height};
  const auto lanes = buildAttributeLanes(s.ves, shown, OP_GREATER_THAN_REFERENCE_VALUE, 100.9);
  ASSERT_EQ(lanes.size(), 3u);
  EXPECT_EQ(lanes[0].laneName, "Speed over Ground (m/s)");
  EXPECT_EQ(lanes[0].groupingName, "Leroy");
  EXPECT_EQ(lanes[0].eventSpaceIdx, 0);
  EXPECT_EQ(lanes[0].minValue, 1.f);
  EXPECT_EQ(lanes[0].maxValue, 4.f);
  EXPECT_EQ(lanes[0].unit, "m/s");
  EXPECT_EQ(lanes[0].color, vocabulary::speedOverGround.color_);
  EXPECT_EQ(lanes[1].laneName, "Height (m)");
  EXPECT_EQ(lanes[1].minValue, 50.f);
  EXPECT_EQ(lanes[2].groupingName, "Ricky");
  EXPECT_EQ(lanes[2].eventSpaceIdx, 1);
  EXPECT_EQ(lanes[2].attribute, &vocabulary::height);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lanes[size_t(i)].layoutIndex, i);
    EXPECT_EQ(lanes[size_t(i)].cutOffLineOp, OP_GREATER_THAN_REFERENCE_VALUE);
    EXPECT_EQ(lanes[size_t(i)].factor, 1.0);
  }
  EXPECT_EQ(lanes[0].top, 0);
  EXPECT_EQ(lanes[0].height, 34);
  EXPECT_EQ(lanes[1].top, 34);
  EXPECT_EQ(lanes[2].top, 67);
  EXPECT_EQ(lanes[2].height, 33);
  EXPECT_TRUE(buildAttributeLanes(s.ves, {}, OP_GREATER_THAN_REFERENCE_VALUE, 100).empty());
}

TEST(EventLanes, ColumnSamplingEqualsTheSamplerColumnByColumn) {
  // Duplicated timestamps, invalid values and a NaN, viewed from before the first event to
  // past the last with fractional column spans.
  const auto [times, values, valid] = unevenEvents(7, 3000, 0, 0);
  const auto space = makeSpace("A", times, {{&vocabulary::speedOverGround, values, valid}});
  const LaneBlocks blocks = buildLaneBlocks(*space, &vocabulary::speedOverGround);
  ASSERT_TRUE(blocks.fits(*space));
  for (const double start : {0.0, 9990.5, 10000.0, 30000.25, double(times.back()) - 50}) {
    // Spans from a fraction of an event to hundreds of events (read through the blocks).
    for (const double m : {0.37, 3.0, 17.9, 123.456, 2345.6, 9000.0}) {
      const int columns = 700;
      std::vector<ColumnRange> fast;
      sampleLaneColumns(*space, &vocabulary::speedOverGround, start, m, columns, fast);
      std::vector<ColumnRange> summarised;
      sampleLaneColumns(*space, &vocabulary::speedOverGround, start, m, columns, summarised, &blocks);
      ASSERT_EQ(fast.size(), size_t(columns));
      for (int x = 0; x < columns; ++x) {
        ASSERT_EQ(summarised[size_t(x)].min, fast[size_t(x)].min) << "column " << x;
        ASSERT_EQ(summarised[size_t(x)].max, fast[size_t(x)].max) << "column " << x;
      }
      double tt = start;
      for (int x = 0; x < columns; ++x) {
        const EventSpaceSampler2 sampler(*space, int64_t(tt), int64_t(tt + m), &vocabulary::speedOverGround);
        tt += m;
        float mn;
        float mx;
        sampler.getAttribute(mn, mx);
        ASSERT_EQ(fast[size_t(x)].min, mn) << "start " << start << " m " << m << " column " << x;
        ASSERT_EQ(fast[size_t(x)].max, mx) << "start " << start << " m " << m << " column " << x;
      }
    }
  }
  std::vector<ColumnRange> out;
  EXPECT_THROW(sampleLaneColumns(*space, &vocabulary::height, 0, 1, 10, out), std::logic_error);
}

TEST(EventLanes, ValuesMapIntoTheLaneAndAConstantAttributeToItsMiddle) {
  // b on the row below the top, a on the lane's last row.
  EXPECT_EQ(laneValueToRow(10.f, 2.f, 10.f, 34, 33), 35);
  EXPECT_EQ(laneValueToRow(2.f, 2.f, 10.f, 34, 33), 66);
  EXPECT_EQ(laneValueToRow(6.f, 2.f, 10.f, 0, 102), 51);
  // Minimum equal to maximum (or no valid value at all): the middle, no division by zero.
  EXPECT_EQ(laneValueToRow(5.f, 5.f, 5.f, 34, 33), 34 + 33 / 2);
  EXPECT_EQ(laneValueToRow(5.f, 5.f, 5.f, 0, 100), 50);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(laneValueToRow(5.f, inf, -inf, 0, 100), 50);
  EXPECT_EQ(laneCutoffRow(5.0, 5.f, 5.f, 0, 100), 50);
  EXPECT_EQ(laneCutoffRow(5.0, 5.f, 5.f, 34, 33), 34 + 33 / 2);
  // The cutoff row: the maximum on the top row, the minimum just below the lane.
  EXPECT_EQ(laneCutoffRow(10.0, 2.f, 10.f, 34, 33), 34);
  EXPECT_EQ(laneCutoffRow(2.0, 2.f, 10.f, 34, 33), 67);
  EXPECT_EQ(laneCutoffRow(6.0, 2.f, 10.f, 0, 100), 50);
}

TEST(EventLanes, ValueTextsShowNotAvailableWithoutAValue) {
  AttributeLane lane;
  lane.minValue = -3.5f;
  lane.maxValue = 12.25f;
  lane.unit = "m/s";
  const LaneTexts texts = laneValueTexts(lane, 1.f, 4.5f);
  EXPECT_EQ(texts.max, "max:    12.25 m/s");
  EXPECT_EQ(texts.min, "min:    -3.50 m/s");
  EXPECT_EQ(texts.cur, "cur:     4.50 m/s");
  const float big = std::numeric_limits<float>::max();
  EXPECT_EQ(laneValueTexts(lane, big, -big).cur, "cur:      n/a m/s");
  EXPECT_EQ(laneValueTexts(lane, 0.f, 2.5e10f).cur, "cur: 2.50e+10 m/s");

  // A column holding only NaN has no span: its lane says so instead of "max: -inf".
  Spaces s;
  const double nan = std::nan("");
  s.add(makeSpace("A", {10, 20, 30}, {{&vocabulary::height, {nan, nan, nan}}}));
  const auto lanes = buildAttributeLanes(s.ves, {&vocabulary::height}, OP_GREATER_THAN_REFERENCE_VALUE, 100);
  ASSERT_EQ(lanes.size(), 1u);
  const LaneTexts none = laneValueTexts(lanes[0], big, -big);
  EXPECT_EQ(none.max, "max:      n/a m");
  EXPECT_EQ(none.min, "min:      n/a m");
  EXPECT_EQ(none.cur, "cur:      n/a m");
}

// Lane texts over widths and lane heights: nothing covers the title, the value column keeps
// inside the widget, the title is whole wherever the lane has room for it above the values,
// and a wide lane keeps the customary places.
TEST(EventLanes, LaneTextsLeaveTheTitleReadable) {
  const QFontMetrics fm(Fonts::monospace());
  const int line = std::max(fm.lineSpacing(), fm.height());
  AttributeLane lane;
  lane.top = 40;
  lane.groupingName = "individual|Leroy|tag|74";
  lane.laneName = "Average Window Variance ()";
  lane.unit = "";
  const float big = std::numeric_limits<float>::max();
  const LaneTexts texts = laneValueTexts(lane, big, -big);  // no span: the n/a texts
  const QString title = lane.groupingName + ": " + lane.laneName;
  struct Case {
    int width;
    int height;
    bool whole;  // the whole title shows
  };
  const Case cases[] = {{250, 92, true},  {250, 5 * line + 6, true}, {250, 4 * line + 6, false},
                        {250, 36, false}, {400, 60, true},          {400, 20, false},
                        {1000, 33, true}, {1000, 92, true}};
  for (const Case& c : cases) {
    lane.height = c.height;
    const std::string at = std::to_string(c.width) + " x " + std::to_string(c.height);
    const LaneTextLayout l = layoutLaneTexts(lane, texts, fm, c.width);
    ASSERT_FALSE(l.title.empty()) << at;
    QString shown;
    for (const PlacedText& t : l.title) {
      shown += (shown.isEmpty() ? "" : " ") + t.text;
      EXPECT_EQ(t.rect, fm.boundingRect(t.text).translated(t.at)) << at;
      EXPECT_GE(t.at.x(), 0) << at;
      for (const PlacedText* v : {&l.max, &l.cur, &l.min})
        EXPECT_FALSE(t.rect.intersects(v->rect))
            << at << ": " << t.text.toStdString() << " / " << v->text.toStdString();
    }
    EXPECT_GE(shown.size(), 4) << at;  // never elided to nothing
    if (c.whole) {
      EXPECT_EQ(shown, title) << at;
    }
    for (const PlacedText* v : {&l.max, &l.cur, &l.min}) EXPECT_LT(v->rect.right(), c.width) << at;
    EXPECT_EQ(l.max.text, texts.max);
    EXPECT_EQ(l.min.at.y(), lane.top + lane.height - 3) << at;
    if (c.height >= 4 * line + 6) {
      for (const PlacedText* v : {&l.max, &l.cur, &l.min}) EXPECT_GE(v->rect.top(), lane.top) << at;
      EXPECT_FALSE(l.max.rect.intersects(l.cur.rect)) << at;
      EXPECT_FALSE(l.cur.rect.intersects(l.min.rect)) << at;
    }
  }
  // Room beside the title: the title and the values stay where they always were.
  lane.height = 92;
  const LaneTextLayout wide = layoutLaneTexts(lane, texts, fm, 1000);
  ASSERT_EQ(wide.title.size(), 1u);
  EXPECT_EQ(wide.title[0].at, QPoint(4, 52));
  const int x = 1000 - int(texts.max.size() * 7.2);
  EXPECT_EQ(wide.max.at, QPoint(x, 52));
  EXPECT_EQ(wide.cur.at, QPoint(x, 40 + 46 + 8));
  EXPECT_EQ(wide.min.at, QPoint(x, 40 + 92 - 3));
}

TEST(EventLanes, CutoffRunsSplitConsecutiveEventsBySide) {
  struct Case {
    std::vector<double> values;
    double threshold;
    std::vector<time_range> greater;
    std::vector<time_range> lessOrEqual;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {{1, 5, 5, 2, 7}, 2, {{20, 30}, {50, 50}}, {{10, 10}, {40, 40}}},
      {{3, 4, 5, 6, 7}, 2, {{10, 50}}, {}},
      {{1, 1, 1, 1, 1}, 1, {}, {{10, 50}}},
      // A value that does not compare counts as less or equal.
      {{5, nan, 5, 1, 1}, 2, {{10, 10}, {30, 30}}, {{20, 20}, {40, 50}}},
  };
  for (const Case& c : cases) {
    const auto space = makeSpace("A", {10, 20, 30, 40, 50}, {{&vocabulary::height, c.values}});
    const CutoffRuns runs = computeCutoffRuns(*space, &vocabulary::height, c.threshold);
    EXPECT_EQ(runs.greater, c.greater) << c.threshold;
    EXPECT_EQ(runs.lessOrEqual, c.lessOrEqual) << c.threshold;
    EXPECT_EQ(runs.countGreater + runs.countLessEqual, 5);
  }
  // Invalid flags do not matter: the stored number decides.
  const auto flagged = makeSpace("B", {10, 20}, {{&vocabulary::height, {9, 1}, {0, 0}}});
  EXPECT_EQ(computeCutoffRuns(*flagged, &vocabulary::height, 5).greater, (std::vector<time_range>{{10, 10}}));
  const auto empty = makeSpace("C", {}, {{&vocabulary::height, {}}});
  const CutoffRuns none = computeCutoffRuns(*empty, &vocabulary::height, 5);
  EXPECT_TRUE(none.greater.empty());
  EXPECT_TRUE(none.lessOrEqual.empty());
}

// A lane drawn from its rows per event paints what drawing its sampled value ranges paints,
// for lanes of one row to the tallest a byte holds, at any place, over short and long
// columns; a taller lane is not drawn from rows.
TEST(EventLanes, RowsPerEventDrawTheLinesOfTheSampledRanges) {
  const auto [times, values, valid] = unevenEvents(9, 20000, 5001, 5299);
  const auto space = makeSpace("A", times, {{&vocabulary::speedOverGround, values, valid}});
  VirtualEventSpace ves;
  ves.eventSpaces_.push_back(space.get());
  ves.rebuild();
  AttributeLane lane = buildAttributeLanes(ves, {&vocabulary::speedOverGround}, "", 100).front();
  for (const auto& [top, height] : std::vector<std::pair<int, int>>{{0, 1}, {3, 2}, {5, 3}, {40, 41}, {0, 255}, {7, 256}}) {
    lane.top = top;
    lane.height = height;
    const LaneRows rows = buildLaneRows(*space, lane);
    ASSERT_TRUE(rows.fits(*space, lane));
    EXPECT_EQ(rows.usable, height <= 255) << height;
    if (!rows.usable) continue;
    // Spans from a fraction of an event to a few hundred (read through the blocks).
    for (const double m : {3.0, 17.9, 2345.6, 9000.0}) {
      ColumnSpans spans;
      computeColumnSpans(*space, 9000.5, m, 500, spans);
      std::vector<ColumnRange> ranges;
      sampleLaneColumns(*space, &vocabulary::speedOverGround, spans, ranges);
      QImage byRows(500, top + height + 2, QImage::Format_ARGB32_Premultiplied);
      byRows.fill(Qt::transparent);
      QImage byRanges = byRows;
      drawLaneRows(byRows, lane, rows, spans);
      drawLaneColumns(byRanges, lane, ranges);
      EXPECT_TRUE(byRows == byRanges) << "height " << height << " m " << m;
    }
  }
}
