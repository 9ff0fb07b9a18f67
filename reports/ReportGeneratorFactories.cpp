/*
 * Implements each report kind's create. It returns the empty form when the source lacks the data
 * the kind needs; otherwise it runs the kind's generator and wraps the result in a form the caller
 * owns. The scatter-plot and PendSOM factories keep their results in maps, so a later create with
 * the same key only rebuilds the form. Their long calculation runs through runReportJob, and a
 * cancelled run stores nothing, so the next create calculates again.
 * ReportGeneratorFactories::create turns a dialog model into the list of chosen factories.
 */
#include "reports/ReportGeneratorFactories.h"

#include <QImage>

#include "annotation/AccSegmentationCalculatorSomNative.h"
#include "annotation/BurstSpaceAnnotations.h"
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
  // Frees every element's image when create returns or throws. The return expression builds the
  // form, which copies the images, before this destructor runs.
  struct ReleaseImages {
    QList<MultiReportElement>& list;
    ~ReleaseImages() {
      for (MultiReportElement& e : list) delete e.image;
    }
  } release{elements};
  BasicTrackStatisticsReportGenerator().calculate(filter, source, elements);
  return new MultiReportForm(QStringLiteral("Basic Track Statistics"), elements);
}

namespace {
constexpr int kScatterPlotSize = 275;

QWidget* cancelledForm() { return new DummyReportForm(QStringLiteral("Report cancelled")); }
}  // namespace

QWidget* ScatterPlotReportGeneratorFactory::create(const ReportTimeFilter& filter, const ReportDataSource& source) {
  if (!source.eventSpace) return new EmptyReportForm;
  // Keyed by track and period, so another source or another period gets its own page.
  const auto key = std::make_tuple(static_cast<const EventSpace*>(source.eventSpace), filter.start, filter.end);
  auto it = pages_.find(key);
  if (it == pages_.end()) {
    ScatterPlotPage page;
    const EventSpace& track = *source.eventSpace;
    if (!runReportJob(runJob, [&](BackgroundProgress& progress) {
          page = ScatterPlotReportGenerator::renderPage(kScatterPlotSize, kScatterPlotSize, filter, track, progress);
        }))
      return cancelledForm();
    it = pages_.emplace(key, std::move(page)).first;
  }
  // Both sides are 275 pixels, the size the page was rendered at.
  return ScatterPlotReportGenerator::createForm(it->second, kScatterPlotSize, kScatterPlotSize);
}

QWidget* MapOnTrackReportGeneratorFactory::create(const ReportTimeFilter& filter, const ReportDataSource& source) {
  return TrackOnMapReportGenerator(QDir(tileCacheDir)).create(filter, source);
}

QWidget* ActivityPlotReportGeneratorFactory::create(const ReportTimeFilter&, const ReportDataSource& source) {
  if (!source.burstSpace) return new EmptyReportForm;
  // The generator gets no period. The form copies the image, and the unique_ptr frees it on
  // return.
  const std::unique_ptr<QImage> plot = test_activity_plot(*source.burstSpace, source.name);
  return new ImageReportForm(QStringLiteral("Activity Plot"), plot.get());
}

QWidget* ApplyPendSomModelReportGeneratorFactory::create(const ReportTimeFilter&, const ReportDataSource& source) {
  if (!source.burstSpace) return new EmptyReportForm;
  // Keyed by burst space alone: the period is not used, and another model file comes with another
  // factory.
  auto it = charts_.find(source.burstSpace);
  if (it == charts_.end()) {
    AccSegmentationCalculator2Input input;
    // A model that does not load gives the empty form and is not cached, so the next create tries
    // to load it again.
    if (!ApplyPendSomModelReportGenerator::loadModel(modelFilename, *source.burstSpace, input))
      return new EmptyReportForm;
    AccSegmentationCalculator2Output output;
    if (!runReportJob(runJob, [&](BackgroundProgress& progress) {
          output = AccSegmentationCalculatorSomNative().calculate(input, progress);
        }))
      return cancelledForm();
    // The chart registers the model's categories in the application's list: GUI thread.
    std::unique_ptr<QImage> chart(
        ApplyPendSomModelReportGenerator().createPieChart(output.annotations.get(), source.burstSpace));
    // The map keeps a copy, and the unique_ptr frees the chart made above.
    it = charts_.emplace(source.burstSpace, *chart).first;
  }
  return ApplyPendSomModelReportGenerator::createForm(it->second);
}

QWidget* TrackTrackDistancesGeneratorFactory::create(const ReportDataSources& sources) {
  return TrackTrackDistancesReportGenerator().create(sources);
}

// Factories come out in this fixed order whatever order the boxes were ticked in. The map factory
// gets this object's tile cache directory.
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
