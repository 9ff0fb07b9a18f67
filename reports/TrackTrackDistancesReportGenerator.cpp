/*
 * Builds the median-distance matrix page: for every two sources with a GPS track, pairFixes
 * matches their fixes in one merge walk, summarize reduces the matches to count, median, min, max,
 * mean and closest-approach time, and create lays the results into an n × (n+1) table of
 * DistanceItems. The table's first column holds names and the rest hold one source each. A log
 * colour scale spans all medians above 0. A button and double-clicks pass the chosen cell's two
 * names and closest time to the sources' inspectPair callback.
 */
#include "reports/TrackTrackDistancesReportGenerator.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "model/EventSpace.h"
#include "model/Timestamp.h"
#include "model/utils.h"
#include "reports/ReportDataSource.h"
#include "reports/ReportForms.h"
#include "reports/ReportTrace.h"

using Gen = TrackTrackDistancesReportGenerator;

namespace {
// Serves as the distance of cells without a median and as the start of minimum searches.
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

// Starting at +infinity makes cells without a median sort after every measured one in ascending
// order.
DistanceItem::DistanceItem() : QTableWidgetItem(0), distance(kInf) {}
DistanceItem::~DistanceItem() = default;

bool DistanceItem::operator<(const QTableWidgetItem& other) const {
  // Only two matrix cells compare by distance; the name column's plain items fall back to Qt's
  // text comparison.
  if (const auto* d = dynamic_cast<const DistanceItem*>(&other)) return distance < d->distance;
  return QTableWidgetItem::operator<(other);
}

// The walk advances whichever current fix is earlier, so one fix can pair with several of the
// other track. Example: a at 0 s and 40 s, b at 10 s: (a0,b0) pairs with dt 10, i advances,
// (a1,b0) pairs with dt 30, then j advances and the walk ends.
std::vector<Gen::Interaction> Gen::pairFixes(const EventSpace& a, const EventSpace& b) {
  std::vector<Interaction> out;
  const int na = a.getNumEvents(), nb = b.getNumEvents();
  if (na == 0 || nb == 0) return out;
  // The overlap only rejects pairs; when both tracks share only one instant (end == start),
  // nothing is paired.
  const int64_t start = std::max(a.getFirstTimestamp(), b.getFirstTimestamp());
  const int64_t end = std::min(a.getLastTimestamp(), b.getLastTimestamp());
  if (!(end > start)) return out;
  int i = 0, j = 0;
  while (i < na && j < nb) {
    const GpsData& fa = a.getEvent(i);
    const GpsData& fb = b.getEvent(j);
    // Timestamps are in ms; dt is in seconds.
    const double dt = std::abs(double(fa.timestamp - fb.timestamp)) / 1000.0;
    if (dt <= 30) {
      const double d = U_LonLatCalculateDistanceKmFast(fa.longitude, fa.latitude, fb.longitude, fb.latitude) * 1000;
      if (d <= 1000000)
        out.push_back({i, j, fa.timestamp, fa.longitude, fa.latitude, fb.timestamp, fb.longitude, fb.latitude, dt, d});
    }
    // On equal timestamps track a advances.
    if (fb.timestamp < fa.timestamp)
      ++j;
    else
      ++i;
  }
  return out;
}

// Empty input returns the defaults: count 0 and -1 for every figure.
Gen::PairStatistics Gen::summarize(const std::vector<Interaction>& interactions) {
  PairStatistics s;
  if (interactions.empty()) return s;
  std::vector<double> d;
  d.reserve(interactions.size());
  double sum = 0, closest = kInf;
  for (const Interaction& x : interactions) {
    d.push_back(x.distance);
    sum += x.distance;
    // Strict comparison keeps the first interaction among equally close ones.
    if (x.distance < closest) {
      closest = x.distance;
      s.closestTime = (x.timeA + x.timeB) / 2;
    }
  }
  std::sort(d.begin(), d.end());
  s.count = int(d.size());
  // With an even count this takes the upper middle value: distances 10, 20, 30, 40 give index 2,
  // so 30.
  s.median = d[d.size() / 2];
  s.min = d.front();
  s.max = d.back();
  s.mean = sum / double(d.size());
  return s;
}

QString Gen::printNiceDistance(double metres) {
  // Below 10000 m the value is shown in metres: 9999.9 gives "9999.9m", while 12345 gives
  // "12.3km".
  if (metres < 10000) return QString::number(metres, 'f', 1) + QStringLiteral("m");
  return QString::number(metres / 1000.0, 'f', 1) + QStringLiteral("km");
}

QColor Gen::scaleColor(double median, double logMin, double logMax) {
  double t = 0;
  // Example: logMin 1 (10 m), logMax 3 (1000 m), median 100 gives t = 0.5, a colour of half red
  // and half green.
  if (median > 0 && logMax > logMin) t = (std::log10(median) - logMin) / (logMax - logMin);
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(t, 1 - t, 0);
}

QWidget* Gen::create(const ReportDataSources& sources) {
  const int n = int(sources.sources.size());
  // The stats are row-major n × n; the diagonal and pairs lacking a track keep count 0.
  std::vector<PairStatistics> stats(size_t(n) * size_t(n));
  auto at = [&](int i, int j) -> PairStatistics& { return stats[size_t(i) * size_t(n) + size_t(j)]; };
  const bool trace = reports::tracing();
  // Only the upper triangle is computed; each result is mirrored into both cells.
  for (int i = 0; i + 1 < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const EventSpace* a = sources.sources[size_t(i)].eventSpace;
      const EventSpace* b = sources.sources[size_t(j)].eventSpace;
      if (!a || !b) continue;
      // Each pair's fixes are summarised and released before the next pair.
      const PairStatistics s = summarize(pairFixes(*a, *b));
      if (trace) std::cerr << "[" << i << "," << j << "]: interactions: " << s.count << std::endl;
      at(i, j) = s;
      at(j, i) = s;
    }

  // If no median is above 0, these stay at ±infinity, and scaleColor then falls back to t = 0.
  double logMin = kInf, logMax = -kInf;
  for (const PairStatistics& s : stats)
    if (s.count > 0 && s.median > 0) {
      logMin = std::min(logMin, std::log10(s.median));
      logMax = std::max(logMax, std::log10(s.median));
    }

  // Column 0 holds the names, and column c+1 holds source c.
  auto* table = new QTableWidget(n, n + 1);
  table->verticalHeader()->hide();
  table->setHorizontalHeaderItem(0, new QTableWidgetItem(QString()));
  QStringList names;
  for (const ReportDataSource& s : sources.sources) names << s.name;
  for (int k = 1; k <= n; ++k) {
    // The headers are numbered 1..n to match the " [k]" suffix of the row names, with the full
    // name as tooltip.
    auto* h = new QTableWidgetItem(QString::number(k));
    h->setToolTip(names[k - 1]);
    table->setHorizontalHeaderItem(k, h);
  }
  for (int r = 0; r < n; ++r) {
    auto* nameItem = new QTableWidgetItem(names[r] + QStringLiteral(" [") + QString::number(r + 1) + "]");
    nameItem->setToolTip(names[r]);
    table->setItem(r, 0, nameItem);
    for (int c = 0; c < n; ++c) {
      auto* item = new DistanceItem;
      // Keeping the source indices lets inspect address the right pair after sorting reorders
      // rows.
      item->row = r;
      item->column = c;
      const PairStatistics& s = at(r, c);
      const QString pair = names[r] + QStringLiteral(" / ") + names[c];
      if (r == c) {
        item->setToolTip(QStringLiteral("N/A"));
      } else if (!sources.sources[size_t(r)].eventSpace || !sources.sources[size_t(c)].eventSpace) {
        item->setToolTip(pair + QStringLiteral("\nNo GPS track"));
      } else if (s.count > 0) {
        item->setText(printNiceDistance(s.median));
        item->setForeground(scaleColor(s.median, logMin, logMax));
        item->setToolTip(QStringList{pair, "min=" + printNiceDistance(s.min), "max=" + printNiceDistance(s.max),
                                     "median=" + printNiceDistance(s.median), "avg=" + printNiceDistance(s.mean),
                                     "Double-click to inspect this pair"}
                             .join('\n'));
        // Only cells with matches become valid, which is what enables the button and the inspect
        // action.
        item->distance = s.median;
        item->valid = true;
        item->timestamp = s.closestTime;
      } else {
        item->setToolTip(pair + QStringLiteral("\nNo temporal overlap"));
      }
      table->setItem(r, c + 1, item);
    }
  }
  // Grouping names often share a long beginning ("individual|..."): the name column is as
  // wide as its longest name, so the rows can be told apart.
  table->resizeColumnToContents(0);
  // No sort column yet: switching sorting on would otherwise reorder the rows by name at once.
  table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table->setSortingEnabled(true);

  auto* button = new QPushButton(QStringLiteral("Inspect Pair"));
  button->setEnabled(false);
  button->setToolTip(
      QStringLiteral("Isolate the selected pair of groupings and jump to the timestamp of their minimum distance"));
  // The callback and names are captured by value, so the lambda still works after create returns;
  // invalid cells and an empty callback do nothing.
  const auto inspect = [callback = sources.inspectPair, names](QTableWidgetItem* item) {
    const auto* d = dynamic_cast<const DistanceItem*>(item);
    if (!d || !d->valid || !callback) return;
    callback(names[d->row], names[d->column], d->timestamp);
  };
  // The button follows the current cell: enabled only on a valid DistanceItem.
  QObject::connect(table, &QTableWidget::currentItemChanged, button, [button](QTableWidgetItem* current) {
    const auto* d = dynamic_cast<const DistanceItem*>(current);
    button->setEnabled(d && d->valid);
  });
  QObject::connect(button, &QPushButton::clicked, table, [table, inspect] { inspect(table->currentItem()); });
  QObject::connect(table, &QTableWidget::cellDoubleClicked, table,
                   [table, inspect](int row, int column) { inspect(table->item(row, column)); });

  QList<MultiReportElement> elements = {
      MultiReportElement{QStringLiteral("1. Select a pair in the matrix\n2. Double-click or use 'Inspect Pair' to "
                                        "show the min-distance timstamp"),
                         nullptr, nullptr},
      MultiReportElement{QString(), nullptr, table}};
  // The caller takes ownership of the returned form.
  auto* form = new MultiReportForm(QStringLiteral("Median Distance Matrix"), elements);
  form->addTitleBarWidget(button);
  return form;
}
