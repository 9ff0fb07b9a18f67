#include "reports/ReportGeneratorFactories.h"

#include <QImage>

#include "bursts/ActivityPlot.h"
#include "reports/ApplyPendSomModelReportGenerator.h"
#include "reports/BasicTrackStatisticsReportGenerator.h"
#include "reports/ReportDialogModel.h"
#include "reports/ReportForms.h"
#include "reports/ScatterPlotReportGenerator.h"
#include "reports/TrackOnMapReportGenerator.h"
#include "reports/TrackTrackDistancesReportGenerator.h"

QWidget* BasicTrackStatisticsReportGeneratorFactory::create(const ReportTimeFilter& filter,
                                                            const ReportDataSource& source) {
  if (!source.eventSpace) return new EmptyReportForm;
  QList<MultiReportElement> elements;
  struct ReleaseImages {
    QList<MultiReportElement>& list;
    ~ReleaseImages() {
      for (MultiReportElement& e : list) delete e.image;
    }
  } release{elements};
  BasicTrackStatisticsReportGenerator().calculate(filter, source, elements);
  return new MultiReportForm(QStringLiteral("Basic Track Statistics"), elements);
}

QWidget* ScatterPlotReportGeneratorFactory::create(const ReportTimeFilter& filter, const ReportDataSource& source) {
  return ScatterPlotReportGenerator().create(filter, source);
}

QWidget* MapOnTrackReportGeneratorFactory::create(const ReportTimeFilter& filter, const ReportDataSource& source) {
  return TrackOnMapReportGenerator(QDir(tileCacheDir)).create(filter, source);
}

QWidget* ActivityPlotReportGeneratorFactory::create(const ReportTimeFilter&, const ReportDataSource& source) {
  if (!source.burstSpace) return new EmptyReportForm;
  const std::unique_ptr<QImage> plot = test_activity_plot(*source.burstSpace, source.name);
  return new ImageReportForm(QStringLiteral("Activity Plot"), plot.get());
}

QWidget* ApplyPendSomModelReportGeneratorFactory::create(const ReportTimeFilter&, const ReportDataSource& source) {
  return ApplyPendSomModelReportGenerator().create(modelFilename, source);
}

QWidget* TrackTrackDistancesGeneratorFactory::create(const ReportDataSources& sources) {
  return TrackTrackDistancesReportGenerator().create(sources);
}

std::vector<std::unique_ptr<ReportGeneratorFactory>> ReportGeneratorFactories::create(const ReportDialogModel& m) {
  std::vector<std::unique_ptr<ReportGeneratorFactory>> out;
  if (m.reportBasicTrackStatistics) out.push_back(std::make_unique<BasicTrackStatisticsReportGeneratorFactory>());
  if (m.reportScatterPlots) out.push_back(std::make_unique<ScatterPlotReportGeneratorFactory>());
  if (m.reportTrackOnMap) out.push_back(std::make_unique<MapOnTrackReportGeneratorFactory>(tileCacheDir));
  if (m.reportActivityPlot) out.push_back(std::make_unique<ActivityPlotReportGeneratorFactory>());
  if (m.reportApplyPendSomModel)
    out.push_back(std::make_unique<ApplyPendSomModelReportGeneratorFactory>(QString::fromStdString(m.pendSomModelFilename)));
  if (m.reportTrackTrackDistances) out.push_back(std::make_unique<TrackTrackDistancesGeneratorFactory>());
  return out;
}
