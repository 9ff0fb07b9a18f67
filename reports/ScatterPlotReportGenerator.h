#pragma once
// The scatter-plot page of one grouping: every auxiliary attribute of the track against
// every other one over the report period, as an n x n table of plots.
class DoubleAttribute;
class EventSpace;
class QImage;
class QWidget;
struct ReportDataSource;
struct ReportTimeFilter;

class ScatterPlotReportGenerator {
 public:
  // The page with plots of 275 x 275 pixels; "No Report" without a track. Owned by the caller.
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source);
  QWidget* createAsTable(int plotWidth, int plotHeight, const ReportTimeFilter& filter, const ReportDataSource& source);
  // Y against X over the period's fixes; null when either attribute has no spread over the
  // whole track (or is not a column of the track). Owned by the caller.
  QImage* createScatterPlot(int plotWidth, int plotHeight, const ReportTimeFilter& filter, const EventSpace* track,
                            const DoubleAttribute* x, const DoubleAttribute* y);
};
