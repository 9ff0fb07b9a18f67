#pragma once
// The arithmetic of the time hub, free of widgets: the slider mapping, the playback step and
// the entries of the visible-window and replay-speed boxes. Every sum of times saturates at
// the ends of the 64-bit range, so no step can overflow.
#include <cstdint>
#include <utility>

namespace timemath {

struct ComboEntry {
  const char* text;
  int64_t value;
};

// Visible window around the current time, in ms ("Complete Track" is INT64_MAX).
extern const ComboEntry kTimeWindows[17];
// Replay speed: v > 0 is v ms of data per second of playback, v < 0 a pass over the bracket
// in -v ms, 0 no movement.
extern const ComboEntry kReplaySpeeds[18];

int64_t saturatingAdd(int64_t a, int64_t b);
int64_t saturatingSub(int64_t a, int64_t b);

// Slider position of `current` in the bracket {start, end} on a slider 0..maximum:
// (current - start) / (end - start) * maximum in double, truncated; 0 for a bracket of zero
// length; clamped to 0..maximum for a time outside the bracket.
int sliderPosition(int64_t current, int64_t start, int64_t end, int maximum);
// The time of slider position `value`: value / maximum * (end - start) + start in double,
// truncated, and kept inside the bracket.
int64_t sliderTime(int value, int maximum, int64_t start, int64_t end);

// Data ms per second of playback for speed entry `v` on the bracket {start, end}: v itself,
// or for a duration entry (v < 0) the bracket length divided by the whole seconds of -v.
int64_t perSecond(int64_t v, int64_t start, int64_t end);
// The per-second step divided among the frames: {quotient, remainder}.
std::pair<int64_t, int64_t> perFrame(int64_t perSecondStep, int64_t framesPerSecond);

}  // namespace timemath
