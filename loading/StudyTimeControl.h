#pragma once
// What the main window needs of the time widget to keep it in step with the study tree:
// the overall range, the current time, and the playback and map-follow switches.
// Implemented by the time widget.
#include <cstdint>

#include "model/utils.h"

class TimeClient;

class IStudyTimeControl {
 public:
  virtual ~IStudyTimeControl();
  // Sets the range the user can move in; true when the current time had to change (the range
  // is empty, or the current time fell outside it).
  virtual bool setStartTimeAndEndTime(const time_range& range) = 0;
  // Back to the settings for no data (every study closed): no region, no range, time 0.
  virtual void initSettings() = 0;
  // Sends the current time to every view; a null source is no view's own.
  virtual void set_current_time(const TimeClient* source, int64_t timestamp) = 0;
  virtual int64_t get_current_time() const = 0;
  virtual bool isMapFollowsEnabled() const = 0;
  virtual bool isPlaybackEnabled() const = 0;
};
