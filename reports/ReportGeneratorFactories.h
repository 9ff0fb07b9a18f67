#pragma once
// The report kinds: one factory each, and the list of factories a dialog model asks for.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "reports/ReportDataSource.h"
#include "reports/ReportJob.h"
#include "reports/ScatterPlotReportGenerator.h"

struct ReportDialogModel;

class BasicTrackStatisticsReportGeneratorFactory : public ReportGeneratorFactory {
 public:
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source) override;
  using ReportGeneratorFactory::create;
};

// Makes a grouping's plots once per report run, off the GUI thread behind a progress dialog;
// showing the page again builds it from the plots kept.
class ScatterPlotReportGeneratorFactory : public ReportGeneratorFactory {
 public:
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source) override;
  using ReportGeneratorFactory::create;
  ReportJobRunner runJob = defaultReportJobRunner();

 private:
  std::map<std::tuple<const EventSpace*, int64_t, int64_t>, ScatterPlotPage> pages_;
};

class MapOnTrackReportGeneratorFactory : public ReportGeneratorFactory {
 public:
  explicit MapOnTrackReportGeneratorFactory(const QDir& tileCacheDir) : tileCacheDir(tileCacheDir) {}
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source) override;
  using ReportGeneratorFactory::create;
  QDir tileCacheDir;
};

class ActivityPlotReportGeneratorFactory : public ReportGeneratorFactory {
 public:
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source) override;
  using ReportGeneratorFactory::create;
};

// Segments a grouping's bursts once per report run, off the GUI thread behind a progress
// dialog; showing the page again draws it from the chart kept.
class ApplyPendSomModelReportGeneratorFactory : public ReportGeneratorFactory {
 public:
  explicit ApplyPendSomModelReportGeneratorFactory(const QString& modelFilename) : modelFilename(modelFilename) {}
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source) override;
  using ReportGeneratorFactory::create;
  QString modelFilename;
  ReportJobRunner runJob = defaultReportJobRunner();

 private:
  std::map<const BurstSpace*, QImage> charts_;
};

class TrackTrackDistancesGeneratorFactory : public ReportGeneratorFactory {
 public:
  QWidget* create(const ReportTimeFilter&, const ReportDataSource&) override { return nullptr; }
  bool isSingleSource() const override { return false; }
  QWidget* create(const ReportDataSources& sources) override;
};

class ReportGeneratorFactories {
 public:
  explicit ReportGeneratorFactories(const QDir& tileCacheDir) : tileCacheDir(tileCacheDir) {}
  // One factory per chosen kind, in the dialog's order; empty when none is chosen (the
  // magnetic-field calibration has no report).
  std::vector<std::unique_ptr<ReportGeneratorFactory>> create(const ReportDialogModel& model);
  QDir tileCacheDir;
};
