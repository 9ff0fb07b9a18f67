#pragma once
// The share of time per behaviour that a trained PendSom model gives to all acceleration
// bursts of one grouping, as a pie chart.
#include <QString>

class BurstSpace;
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
};
