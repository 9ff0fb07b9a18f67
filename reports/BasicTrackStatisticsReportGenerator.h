#pragma once
// The basic track statistics page of one grouping: speed box plots per calendar bucket, a
// summary text, the sampling-interval distribution and the rose of logged headings.
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

#include "app/MultiReportElement.h"

class EventSpace;
struct BoxPlotModel;
struct CDFPlotModel;
struct DirectionPlotModel;
struct ReportDataSource;
struct ReportTimeFilter;

class BasicTrackStatisticsReportGenerator {
 public:
  // Appends the box plot, the summary text, the interval CDF and the heading rose. The
  // images are new and go to the caller with the elements. The source must have a track.
  void calculate(const ReportTimeFilter& filter, const ReportDataSource& source, QList<MultiReportElement>& out);
  // Appends the box plot only.
  void calculateBoxPlotReport(const ReportTimeFilter& filter, const ReportDataSource& source,
                              QList<MultiReportElement>& out);

  // The steps of the computation, open to tests.
  struct Buckets {
    int unit = 1;  // CalcCalendar granularity
    int count = 0;
  };
  static Buckets bucketsFor(int64_t start, int64_t end);
  static BoxPlotModel speedBoxes(const ReportTimeFilter& filter, const EventSpace& track);
  struct Summary {
    QString text;
    std::vector<double> sortedIntervals;  // s
    std::vector<double> headingBins;      // 36
    int skippedHeadings = 0;
  };
  static Summary summarize(const ReportTimeFilter& filter, const EventSpace& track);
  // The sampling intervals of a summary as the cumulative-distribution plot's model.
  static CDFPlotModel intervalModel(const Summary& summary);
};
