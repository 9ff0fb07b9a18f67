#pragma once
// The types that join the report dialog, the report generators and the report viewer: the
// period and data of each grouping of a run, the viewer's rows and the report factories.
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/BackgroundJob.h"

class BurstSpace;
class EventSpace;
class QWidget;
struct ReportDialogModel;

struct ReportTimeFilter {
  int64_t start = 0;  // first instant, ms since 1970 UTC
  int64_t end = 0;    // last instant, included
};

struct ReportDataSource {
  QString name;                     // the grouping's name in the study tree
  EventSpace* eventSpace = nullptr; // the GPS track; not owned
  BurstSpace* burstSpace = nullptr; // the acceleration bursts; not owned
};

struct ReportDataSources {
  std::vector<ReportTimeFilter> timeFilters;  // element i belongs to sources[i]
  std::vector<ReportDataSource> sources;
  std::function<void(const QString& nameA, const QString& nameB, qint64 timestamp)> inspectPair;
};

class ReportGeneratorFactory;

// One row of the report viewer: one source with the single-source reports, or all sources.
struct ReportItem {
  bool singleSource = true;
  ReportTimeFilter* timeFilter = nullptr;
  ReportDataSource* source = nullptr;
  ReportDataSources* sources = nullptr;
  int32_t count = 0;
  int32_t current = 0;
  QString name;
  std::vector<ReportGeneratorFactory*> factories;  // not owned
};

// One report kind: builds a new form (owned by the caller) each time the report is shown.
class ReportGeneratorFactory {
 public:
  virtual ~ReportGeneratorFactory();
  virtual QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source) = 0;
  virtual bool isSingleSource() const { return true; }
  virtual QWidget* create(const ReportDataSources& sources) {
    (void)sources;
    return nullptr;
  }
};

// Progress sink of calculations that a report runs without a progress display.
class BackgroundProgressEmpty : public BackgroundProgress {
 public:
  bool backgroundProgressCancelled() override { return false; }
  void backgroundProgressSetProgress(int) override {}
  void backgroundProgressSetText(const std::string&) override {}
};

// A checked grouping of an open study as the main window hands it to a report run.
struct ReportGrouping {
  QString name;
  EventSpace* gps = nullptr;           // the GPS sensor's track, or null
  BurstSpace* acceleration = nullptr;  // a burst space of type acceleration, or null
};

// The sources and periods of a run, groupings in the given order. A grouping with neither a
// track nor acceleration bursts gives no source. The absolute period applies to every source;
// the relative one ends at the source's last fix (without fixes: the end of its last burst)
// and reaches N days back, not before its first fix (first burst).
ReportDataSources makeReportDataSources(const ReportDialogModel& model, const std::vector<ReportGrouping>& groupings);
