/*
 * Builds one data source and one period for each grouping that has a track or bursts, pushing both
 * in the same step so timeFilters[i] belongs to sources[i]. A relative period is cut from the
 * source's own time span. dataSpan takes that span from the GPS fixes when there are any, else
 * from the burst index.
 */
#include "reports/ReportDataSource.h"

#include <algorithm>

#include "model/BurstSpace.h"
#include "model/EventSpace.h"
#include "reports/ReportDialogModel.h"

ReportGeneratorFactory::~ReportGeneratorFactory() = default;

namespace {
constexpr int64_t kDayMs = 86400000;

// The time span a relative period is measured in: the fixes, else the bursts.
bool dataSpan(const ReportDataSource& s, int64_t& first, int64_t& last) {
  if (s.eventSpace && s.eventSpace->getNumEvents() > 0) {
    first = s.eventSpace->getFirstTimestamp();
    last = s.eventSpace->getLastTimestamp();
    return true;
  }
  if (s.burstSpace && s.burstSpace->getNumBursts() > 0) {
    const auto& index = s.burstSpace->entries_;
    first = index.front().getStartTimestamp();
    last = first;
    // The span starts at the first entry's start but ends at the latest end of any entry.
    for (const BurstIndexEntry& e : index) last = std::max(last, e.getEndTimestampEndExclusive());
    return true;
  }
  return false;
}
}  // namespace

ReportDataSources makeReportDataSources(const ReportDialogModel& model, const std::vector<ReportGrouping>& groupings) {
  ReportDataSources out;
  for (const ReportGrouping& g : groupings) {
    if (!g.gps && !g.acceleration) continue;
    ReportDataSource source{g.name, g.gps, g.acceleration};
    ReportTimeFilter filter;
    if (model.dateRangeAbsolute) {
      filter = {model.dateRangeAbsoluteStart, model.dateRangeAbsoluteEnd};
    } else {
      int64_t first = 0, last = 0;
      if (dataSpan(source, first, last)) {
        // Widened to 64 bits before multiplying, since 30 days is 2,592,000,000 ms, beyond a
        // 32-bit int. A negative day count acts as 0, which makes the period the single last
        // instant.
        const int64_t back = int64_t(std::max(0, model.dateRangeRelativeLastNDays)) * kDayMs;
        // Clamped to the first instant: with only 10 days of data, 30 days back starts at the
        // data's first instant. Without any data the filter stays {0, 0}.
        filter = {std::max(last - back, first), last};
      }
    }
    out.sources.push_back(source);
    out.timeFilters.push_back(filter);
  }
  return out;
}
