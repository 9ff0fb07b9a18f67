#pragma once
// The widget-free part of the event view: laying out one lane per event space and shown
// attribute, the per-column value ranges a lane draws, the mapping between values and lane
// rows, and the time runs a cutoff value selects.
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "model/utils.h"

class Attribute;
class EventSpace;
class VirtualEventSpace;

// The two cutoff operations.
extern const char* const OP_GREATER_THAN_REFERENCE_VALUE;        // "OP_GREATER_THAN_REFERENCE_VALUE"
extern const char* const OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE;  // "OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE"

// One lane of the event view; built afresh on every use, never stored.
struct AttributeLane {
  int eventSpaceIdx = 0;  // in the virtual event space's list
  int layoutIndex = 0;
  int top = 0;  // rows top .. top + height - 1
  int height = 0;
  float minValue = 0;  // the attribute's minimum and maximum over the whole event space
  float maxValue = 0;
  QString unit;
  double factor = 1.0;
  QColor color;
  QString laneName;  // "<display name> (<unit>)"
  QString groupingName;
  const Attribute* attribute = nullptr;
  std::string cutOffLineOp;

  bool containsRow(int row) const { return top <= row && row < top + height; }
};

using AttributeSet = std::set<const Attribute*>;

// Rows of `count` equal-weight slots over `height` rows: each gets int(height / count), the
// first ones one more until the rows are used up. {top, height} per slot.
std::vector<std::pair<int, int>> layoutLaneSlots(int count, int height);

// The lanes of the shown attributes, space by space and attribute by attribute in each
// space's column order, laid out over int(height) rows.
std::vector<AttributeLane> buildAttributeLanes(const VirtualEventSpace& ves, const AttributeSet& shown,
                                               const std::string& cutOffLineOp, double height);

// The row of a value in a lane whose attribute spans [a, b]: b on top + 1, a on the lane's
// last row. A lane whose span is empty or not finite (minimum equal to maximum) puts every
// value in its middle.
int laneValueToRow(float v, float a, float b, int top, int height);
// Where the cutoff line of a value lies: (1 - (value - a) / (b - a)) * height + top; the
// middle of the lane when the span is empty or not finite.
int laneCutoffRow(double value, float a, float b, int top, int height);

// The three value texts at a lane's right edge: "max: ", "min: " (the lane's span times its
// factor, "n/a" for a column without a valid value) and "cur: " (the largest valid value of
// the current time's span, "n/a" when the span holds none, curMin > curMax), each number in a
// field of 8 with two decimals, the current one in exponent form beyond 10^10, then a blank
// and the unit.
struct LaneTexts {
  QString max;
  QString min;
  QString cur;
};
LaneTexts laneValueTexts(const AttributeLane& lane, float curMin, float curMax);

// Where the texts of a lane go: each text with its baseline start and the rectangle it covers
// (the font's bounding rectangle there, erased before the text is drawn).
struct PlacedText {
  QString text;
  QPoint at;
  QRect rect;
};
struct LaneTextLayout {
  std::vector<PlacedText> title;  // one line, or the grouping and the lane name on two
  PlacedText max;
  PlacedText cur;
  PlacedText min;
};
// Lays out the title "<grouping>: <lane name>" at the lane's top left and the three value
// texts in a column at the right edge (max on the first line, cur near the middle, min on the
// last), none covering another. A title that does not fit beside the max text gets the top
// lines to itself, on two lines (grouping, then lane name) when one is too narrow, and the
// values move down below it; only a lane too short for that shortens the title (elided) to
// the room left of the values. The value column keeps inside the widget's width.
LaneTextLayout layoutLaneTexts(const AttributeLane& lane, const LaneTexts& texts, const QFontMetrics& fm, int width);

// Per pixel column, the smallest and largest valid value (as float) of the events the
// event view samples for it. Column x covers [int64(t_x), int64(t_x + m)], t_0 = `start`,
// t_{x+1} = t_x + m; its events run from the last one at or before the column's start to the
// last one at or before its end, none when the start precedes the first event or follows
// the last. min > max marks a column without a valid value. Equal to asking
// EventSpaceSampler2 column by column, in one pass over the events.
struct ColumnRange {
  float min;
  float max;
};

// The same ranges per block of kEventsPerBlock consecutive events, and per group of
// kBlocksPerGroup blocks, so a column spanning many events reads groups and blocks and
// scans only its ragged ends. Belongs to one space's slot at one slot version.
struct LaneBlocks {
  static constexpr int kEventsPerBlock = 8;
  static constexpr int kBlocksPerGroup = 8;
  uint64_t auxVersion = 0;
  int events = 0;
  std::vector<ColumnRange> blocks;
  std::vector<ColumnRange> groups;

  bool fits(const EventSpace& space) const;
};
LaneBlocks buildLaneBlocks(const EventSpace& space, const Attribute* attribute);

// The events of each column, {first, last}; {-1, -1} for a column without events. They
// depend on the space's timestamps only, so all lanes of a space share them.
using ColumnSpans = std::vector<std::pair<int, int>>;
void computeColumnSpans(const EventSpace& space, double start, double m, int columns, ColumnSpans& spans);

// `blocks`, when given, must fit the space (LaneBlocks::fits); the result is the same.
void sampleLaneColumns(const EventSpace& space, const Attribute* attribute, const ColumnSpans& spans,
                       std::vector<ColumnRange>& out, const LaneBlocks* blocks = nullptr);
void sampleLaneColumns(const EventSpace& space, const Attribute* attribute, double start, double m, int columns,
                       std::vector<ColumnRange>& out, const LaneBlocks* blocks = nullptr);

// Draws one lane's columns into `image` (32-bit premultiplied) as QPainter draws the lane's
// vertical lines with a one-pixel pen at identity: column x gets the lane's colour on every
// row from that of the column's largest value to that of its smallest, both included.
// Only for an opaque colour: the pixels are set, not blended.
void drawLaneColumns(QImage& image, const AttributeLane& lane, const std::vector<ColumnRange>& columns);

// Per event of one lane, the row (counted from the lane's top) its value is drawn on, and per
// block of kEventsPerBlock events the smallest and largest of them. As a value's row moves
// one way only while the value grows, a column's line runs from the smallest to the largest
// row of its events: a column reads bytes, whole blocks in its middle. Belongs to one lane
// at one slot version, place and span; not usable when some row lies outside the 255 rows
// from the lane's top (such a lane samples its values).
struct LaneRows {
  static constexpr int kEventsPerBlock = 64;
  static constexpr uint8_t kNone = 0xFF;  // an invalid or NaN value
  uint64_t auxVersion = 0;
  int events = 0;
  int top = 0;
  int height = 0;
  float minValue = 0;
  float maxValue = 0;
  bool usable = false;
  std::vector<uint8_t> rows;
  std::vector<uint8_t> blockLow;        // kNone for a block without a valid value
  std::vector<uint8_t> blockHighPlus1;  // 0 for a block without a valid value

  bool fits(const EventSpace& space, const AttributeLane& lane) const;
};
LaneRows buildLaneRows(const EventSpace& space, const AttributeLane& lane);
// The same into `rows`, whose lists are reused.
void rebuildLaneRows(const EventSpace& space, const AttributeLane& lane, LaneRows& rows);
// As drawLaneColumns of the columns `spans` sample; `rows` must fit and be usable.
void drawLaneRows(QImage& image, const AttributeLane& lane, const LaneRows& rows, const ColumnSpans& spans);

// What a picture of the lanes' data columns shows: the view, the size and, per lane, its
// data, rows, span and colour. Two equal keys paint the same pixels.
struct LaneLayerKey {
  struct Lane {
    int64_t space = 0;  // identity
    const Attribute* attribute = nullptr;
    uint64_t auxVersion = 0;
    int events = 0;
    int top = 0;
    int height = 0;
    float minValue = 0;
    float maxValue = 0;
    QRgb color = 0;
    bool operator==(const Lane& o) const;
  };
  double left = 0;  // ms at column 0
  double m = 0;     // ms per column
  int width = 0;
  int height = 0;
  std::vector<Lane> lanes;
  bool operator==(const LaneLayerKey& o) const;
  bool operator!=(const LaneLayerKey& o) const { return !(*this == o); }
};

// The runs of consecutive events (in time order) whose stored value is greater than the
// threshold, and those whose value is less or equal (or does not compare). Each run goes from
// the first to the last timestamp of its events.
struct CutoffRuns {
  std::vector<time_range> greater;
  std::vector<time_range> lessOrEqual;
  int countGreater = 0;
  int countLessEqual = 0;
};
CutoffRuns computeCutoffRuns(const EventSpace& space, const Attribute* attribute, double threshold);
