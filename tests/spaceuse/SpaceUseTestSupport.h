#pragma once
// Small helpers shared by the space-use tests.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/log.h"
#include "model/GpsData.h"

namespace sutest {
// Raises the log level to debug for the guard's lifetime, so step traces are written.
class DebugLevel {
 public:
  explicit DebugLevel(int level = AppLog::LevelDebug) : saved_(AppLog::logLevel_) { AppLog::logLevel_ = level; }
  ~DebugLevel() { AppLog::logLevel_ = saved_; }

 private:
  int saved_;
};

// What the function writes to standard error.
inline std::string stderrOf(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

inline GpsData fix(int64_t t, double x, double y) {
  GpsData g;
  g.timestamp = t;
  g.longitude = x;
  g.latitude = y;
  return g;
}
}  // namespace sutest
