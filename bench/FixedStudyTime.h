#pragma once
// A study time that only moves when a benchmark sets it, for layers that read the current time.
#include <cstdint>

#include "loading/StudyTimeControl.h"

namespace benchtime {

class FixedStudyTime : public IStudyTimeControl {
 public:
  explicit FixedStudyTime(int64_t start = 0) : now(start) {}
  bool setStartTimeAndEndTime(const time_range&) override { return false; }
  void initSettings() override {}
  void set_current_time(const TimeClient*, int64_t t) override { now = t; }
  int64_t get_current_time() const override { return now; }
  bool isMapFollowsEnabled() const override { return false; }
  bool isPlaybackEnabled() const override { return false; }
  int64_t now;
};

}  // namespace benchtime
