#pragma once
// How far apart the animals of every two groupings were while both were tracked: fixes of
// two tracks within 30 s of each other are paired, and the median distance of each pair of
// groupings is shown in a colour-graded, sortable matrix.
#include <QColor>
#include <QString>
#include <QTableWidgetItem>

#include <cstdint>
#include <vector>

class EventSpace;
class QWidget;
struct ReportDataSources;

// A cell of the matrix; keeps its sources' indices, so it stays right when the table is sorted.
class DistanceItem : public QTableWidgetItem {
 public:
  DistanceItem();
  ~DistanceItem() override;
  // By median distance when both are cells of the matrix; cells without one sort last.
  bool operator<(const QTableWidgetItem& other) const override;

  double distance;  // median in m; +infinity without one
  int row = -1;
  int column = -1;
  bool valid = false;
  int64_t timestamp = -1;  // closest approach, ms
};

class TrackTrackDistancesReportGenerator {
 public:
  // One pair of fixes of two tracks.
  struct Interaction {
    int indexA = 0;
    int indexB = 0;
    int64_t timeA = 0;
    double lonA = 0;
    double latA = 0;
    int64_t timeB = 0;
    double lonB = 0;
    double latB = 0;
    double timeDifference = 0;  // s
    double distance = 0;        // m
  };
  // The summary of one pair of tracks; count 0 when nothing was paired.
  struct PairStatistics {
    int count = 0;
    double median = -1, min = -1, max = -1, mean = -1;  // m
    int64_t closestTime = -1;
  };

  // The "Median Distance Matrix" page; owned by the caller.
  QWidget* create(const ReportDataSources& sources);

  // Fixes of the two tracks within 30 s and 1000 km of each other, found in one walk.
  static std::vector<Interaction> pairFixes(const EventSpace& a, const EventSpace& b);
  static PairStatistics summarize(const std::vector<Interaction>& interactions);
  // "9999.9m", "10.0km".
  static QString printNiceDistance(double metres);
  // Green for the smallest median, red for the largest, on a logarithmic scale over the
  // medians above 0; green when the scale is undefined (a median of 0, all medians equal).
  static QColor scaleColor(double median, double logMin, double logMax);
};
