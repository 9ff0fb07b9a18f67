#include "reports/ReportWindow.h"

#include <algorithm>

#include "model/EventSpace.h"
#include "reports/ReportDataSource.h"

ReportWindow ReportWindow::of(const EventSpace& track, const ReportTimeFilter& filter) {
  ReportWindow w;
  if (track.getNumEvents() == 0) return w;
  const auto& ts = track.getTimestamps();
  const int64_t start = std::max(filter.start, track.getFirstTimestamp());
  const int64_t end = std::min(filter.end, track.getLastTimestamp());
  // The fix in force at the start (of equal stamps the first); at the end the last fix stamped
  // at or before it, so fixes sharing the last stamp all count.
  w.firstIndex = track.findEventNoByTime(start);
  w.lastIndex = int(std::upper_bound(ts.begin(), ts.end(), end) - ts.begin()) - 1;
  if (w.firstIndex < 0 || w.lastIndex < w.firstIndex) return ReportWindow{};
  w.firstTime = ts[size_t(w.firstIndex)];
  w.lastTime = ts[size_t(w.lastIndex)];
  return w;
}
