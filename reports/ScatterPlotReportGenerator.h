#pragma once
// The scatter-plot page of one grouping: every auxiliary attribute of the track against
// every other one over the report period, as an n x n table of plots.
#include <QImage>

#include <vector>

class BackgroundProgress;
class DoubleAttribute;
class EventSpace;
class QWidget;
struct ReportDataSource;
struct ReportTimeFilter;

// The plots of one page, made without widgets (so on any thread): cell (j, k) plots
// attribute j (vertical) against attribute k (horizontal), attributes in key order; a null
// image where the plot is not made.
struct ScatterPlotPage {
  int n = 0;
  std::vector<QImage> plots;  // n * n, row by row
};

class ScatterPlotReportGenerator {
 public:
  // The page with plots of 275 x 275 pixels; "No Report" without a track. Owned by the caller.
  QWidget* create(const ReportTimeFilter& filter, const ReportDataSource& source);
  QWidget* createAsTable(int plotWidth, int plotHeight, const ReportTimeFilter& filter, const ReportDataSource& source);
  // Y against X over the period's fixes; null when either attribute has no spread over the
  // whole track (or is not a column of the track). Owned by the caller.
  QImage* createScatterPlot(int plotWidth, int plotHeight, const ReportTimeFilter& filter, const EventSpace* track,
                            const DoubleAttribute* x, const DoubleAttribute* y);

  // All plots of the page, reporting progress 0 to 100 after each plot; throws
  // BackgroundAbortedException when the sink says cancel.
  static ScatterPlotPage renderPage(int plotWidth, int plotHeight, const ReportTimeFilter& filter,
                                    const EventSpace& track, BackgroundProgress& progress);
  // The "Scatter Plots" form over the plots of a page (GUI thread). Owned by the caller.
  static QWidget* createForm(const ScatterPlotPage& page, int plotWidth, int plotHeight);
};
