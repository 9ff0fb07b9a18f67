#pragma once
// The report kinds: one factory each, and the list of factories a dialog model asks for.
#include <QDir>
#include <QString>

#include <memory>
#include <vector>

#include "reports/ReportDataSource.h"

struct ReportDialogModel;

class BasicTrackStatisticsReportGeneratorFactory : public ReportGeneratorFactory {
 public:
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source) override;
  using ReportGeneratorFactory::create;
};

class ScatterPlotReportGeneratorFactory : public ReportGeneratorFactory {
 public:
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source) override;
  using ReportGeneratorFactory::create;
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

class ApplyPendSomModelReportGeneratorFactory : public ReportGeneratorFactory {
 public:
  explicit ApplyPendSomModelReportGeneratorFactory(const QString& modelFilename) : modelFilename(modelFilename) {}
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source) override;
  using ReportGeneratorFactory::create;
  QString modelFilename;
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
