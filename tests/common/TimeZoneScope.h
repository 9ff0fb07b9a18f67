#pragma once
// Sets the process time zone (TZ) for the life of the object and restores the old one.
#include <cstdlib>
#include <ctime>
#include <string>

namespace testenv {

class TimeZoneScope {
 public:
  explicit TimeZoneScope(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZoneScope() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TimeZoneScope(const TimeZoneScope&) = delete;
  TimeZoneScope& operator=(const TimeZoneScope&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace testenv
