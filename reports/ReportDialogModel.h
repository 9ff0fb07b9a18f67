#pragma once
// What a report run covers: the period (absolute dates or the last N days of each track) and
// the report kinds to produce.
#include <cstdint>
#include <string>

struct ReportDialogModel {
  bool dateRangeAbsolute = false;
  int64_t dateRangeAbsoluteStart = 0;  // ms since 1970, UTC midnight of the start date
  int64_t dateRangeAbsoluteEnd = 0;    // ms since 1970, 23:59:59.999 UTC of the end date
  bool dateRangeRelative = true;
  int32_t dateRangeRelativeLastNDays = 30;
  bool reportBasicTrackStatistics = true;
  bool reportScatterPlots = false;
  bool reportTrackOnMap = false;
  bool reportActivityPlot = false;
  bool reportMagneticFieldCalibration = false;  // no report kind answers to it
  bool reportApplyPendSomModel = false;
  bool reportTrackTrackDistances = false;
  std::string pendSomModelFilename;  // UTF-8
};
