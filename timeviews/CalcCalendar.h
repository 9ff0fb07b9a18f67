#pragma once
// Calendar periods in UTC: the hour, day, week (Monday first), month or year that contains a
// time, and steps by one such unit. Each period ends 1 ms before the next one begins.
#include <cstdint>

class CalcCalendar {
 public:
  enum Granularity { Hour = 0, Day = 1, Week = 2, Month = 3, Year = 4 };

  // The period containing `current` as start and end (end = start of the next period - 1).
  // Other granularities leave everything unchanged.
  void update();
  // Moves `current` one unit back or forward (a month or year step keeps the day of the
  // month where it exists, else takes the last day of the target month), then update().
  void backward();
  void forward();

  int granularity = Day;
  int64_t current = 0;
  int64_t start = 0;
  int64_t end = 86400000;

 private:
  void step(int direction);
};
