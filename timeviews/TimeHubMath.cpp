/*
 * Holds the tables behind the window and speed boxes, plus the plain arithmetic the time hub runs
 * on: saturating sums, the mapping between a time and a slider position in both directions, and
 * the split of a replay speed into a per-frame step. On each playback tick the hub passes the
 * chosen speed value through perSecond and then perFrame.
 */
#include "timeviews/TimeHubMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace timemath {

// Index 0 is the entry initSettings selects. Its INT64_MAX is only halved and then added or
// subtracted with saturation, so it never overflows.
const ComboEntry kTimeWindows[17] = {
    {"Complete Track", std::numeric_limits<int64_t>::max()},
    {"1  Minutes", 60000},
    {"5  Minutes", 300000},
    {"10 Minutes", 600000},
    {"1  Hour", 3600000},
    {"3  Hours", 10800000},
    {"6  Hours", 21600000},
    {"12 Hours", 43200000},
    {"1  Day", 86400000},
    {"2  Days", 172800000},
    {"3  Days", 259200000},
    {"5  Days", 432000000},
    {"7  Days", 604800000},
    {"10 Days", 864000000},
    {"14 Days", 1209600000},
    {"30 Days", 2592000000},
    {"90 Days", 7776000000},
};

const ComboEntry kReplaySpeeds[18] = {
    {"1 Second is 1 Second (x1)", 1000},
    {"1 Second is 2 Seconds (x2)", 2000},
    {"1 Second is 5 Seconds (x5)", 5000},
    {"1 Second is 10 Seconds (x10)", 10000},
    {"1 Second is 30 Seconds (x30)", 30000},
    {"1 Second is 1 Minute (x60)", 60000},
    {"1 Second is 10 Minutes (x600)", 600000},
    {"1 Second is 1 Hour (x3600)", 3600000},
    {"1 Second is 4 Hours (x14K)", 14400000},
    {"1 Second is 12 Hours (x43K)", 43200000},
    {"1 Second is 0.1 Second (/10)", 100},
    {"1 Second is 0.05 Second (/20)", 50},
    {"10 Seconds Duration", -10000},
    {"30 Seconds Duration", -30000},
    {"45 Seconds Duration", -45000},
    {"90 Seconds Duration", -90000},
    {"180 Seconds Duration", -180000},
    {"Debug: 1 Second is 0 Second (x0)", 0},
};

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  // Overflow can only go in the direction of b's sign, so that sign picks the bound: INT64_MAX
  // plus 1 gives INT64_MAX.
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int64_t saturatingSub(int64_t a, int64_t b) {
  int64_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  // Subtracting a negative b can only overflow upward, and subtracting a positive one only
  // downward.
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

int sliderPosition(int64_t current, int64_t start, int64_t end, int maximum) {
  if (end <= start) return 0;
  const double p = (double(current) - double(start)) / (double(end) - double(start)) * maximum;
  // Written as !(p > 0) so that NaN, zero and a time before start all give 0. For example, current
  // = start + 250 on a 1000 ms bracket with maximum 1000 gives 250.
  if (!(p > 0)) return 0;
  if (p >= maximum) return maximum;
  return static_cast<int>(p);
}

int64_t sliderTime(int value, int maximum, int64_t start, int64_t end) {
  if (end <= start || maximum <= 0) return start;
  // Example: value 500 of 1000 on the bracket {0, 2000} gives 1000.
  const double t = double(value) / maximum * (double(end) - double(start)) + double(start);
  // Rounding of very long brackets must not leave the bracket (nor the 64-bit range).
  if (!(t > double(start))) return start;
  if (t >= double(end)) return end;
  return std::clamp(static_cast<int64_t>(t), start, end);
}

int64_t perSecond(int64_t v, int64_t start, int64_t end) {
  if (v >= 0) return v;
  // Counts whole seconds, truncated. -10000 gives 10, so a 1,000,000 ms bracket yields 100,000
  // data ms per second. -500 would give 0 and so a step of 0.
  const int64_t seconds = v / -1000;
  if (seconds == 0) return 0;
  return saturatingSub(end, start) / seconds;
}

std::pair<int64_t, int64_t> perFrame(int64_t perSecondStep, int64_t framesPerSecond) {
  if (framesPerSecond <= 0) return {0, 0};
  // At 25 frames per second, 60000 splits into 2400 per frame with remainder 0.
  return {perSecondStep / framesPerSecond, perSecondStep % framesPerSecond};
}

}  // namespace timemath
