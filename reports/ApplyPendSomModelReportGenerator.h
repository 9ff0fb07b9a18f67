#pragma once
// The share of time per behaviour that a trained PendSom model gives to all acceleration
// bursts of one grouping, as a pie chart.
#include <QString>

class BurstSpace;
struct AccSegmentationCalculator2Input;
class IBurstSpaceAnnotations;
class QImage;
class QWidget;
struct PieChartModel;
struct ReportDataSource;

class ApplyPendSomModelReportGenerator {
 public:
  // The "PendSOM" page, or "No Report" without bursts or with a model file that cannot be
  // read. A segmentation that fails throws (the viewer shows its error). Owned by the caller.
  QWidget* create(const QString& modelFilename, const ReportDataSource& source);
  // The chart of an annotation set over the bursts it refers to; never null, owned by the
  // caller. Throws std::invalid_argument for an annotation of sample granularity.
  QImage* createPieChart(const IBurstSpaceAnnotations* annotations, const BurstSpace* bursts);
  // The chart's model: annotated milliseconds per category, ordered by "layer | category";
  // registers each category in the application's category list.
  static PieChartModel pieModel(const IBurstSpaceAnnotations& annotations, const BurstSpace& bursts);

  // The steps of `create`, for a caller that runs the segmentation elsewhere. The input for
  // applying the model file to every burst; false (after the line on standard error) when
  // the file cannot be opened or read as a model.
  static bool loadModel(const QString& modelFilename, const BurstSpace& bursts, AccSegmentationCalculator2Input& input);
  // The "PendSOM" page over a chart (copied). Owned by the caller.
  static QWidget* createForm(const QImage& chart);
};
