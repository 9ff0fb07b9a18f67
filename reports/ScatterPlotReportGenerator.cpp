/*
 * Builds the scatter-plot page of one track by plotting each ordered pair of auxiliary attributes
 * over the report period's fixes, then placing the images in a table form. renderPage makes only
 * QImages and reports progress, so it can run away from the GUI thread. createForm wraps the
 * images in labels. createAsTable chains the two on the calling thread with its own progress sink.
 */
#include "reports/ScatterPlotReportGenerator.h"

#include <QAbstractItemView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <vector>

#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "app/BackgroundJob.h"
#include "model/utils.h"
#include "reports/ReportDataSource.h"
#include "reports/ReportForms.h"
#include "reports/ReportWindow.h"
#include "reports/ScatterPlot.h"

namespace {
// Key "speed" with unit "m/s" gives "speed (m/s)".
std::string axisLabel(const DoubleAttribute& a) { return a.key_ + " (" + a.unit_ + ")"; }
}  // namespace

QWidget* ScatterPlotReportGenerator::create(const ReportTimeFilter& filter, const ReportDataSource& source) {
  return createAsTable(275, 275, filter, source);
}

QWidget* ScatterPlotReportGenerator::createAsTable(int plotWidth, int plotHeight, const ReportTimeFilter& filter,
                                                   const ReportDataSource& source) {
  if (!source.eventSpace) return new EmptyReportForm;
  BackgroundProgressEmpty progress;
  return createForm(renderPage(plotWidth, plotHeight, filter, *source.eventSpace, progress), plotWidth, plotHeight);
}

ScatterPlotPage ScatterPlotReportGenerator::renderPage(int plotWidth, int plotHeight, const ReportTimeFilter& filter,
                                                       const EventSpace& track, BackgroundProgress& progress) {
  std::vector<const DoubleAttribute*> attributes = track.getAuxiliaryAttributes();
  // Rows and columns follow key order, and attributes with equal keys keep the track's order.
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const DoubleAttribute* a, const DoubleAttribute* b) { return a->key_ < b->key_; });
  ScatterPlotPage page;
  page.n = int(attributes.size());
  // One cell for each ordered pair; with no attributes the page is empty and the loops below never
  // run, so `total` is never a divisor.
  page.plots.resize(size_t(page.n) * size_t(page.n));
  const int total = page.n * page.n;
  progress.backgroundProgressSetText("Scatter plots of " + track.getGroupingName());
  progress.backgroundProgressSetProgress(0);
  // createScatterPlot is not static, so this static function needs an instance.
  ScatterPlotReportGenerator generator;
  for (int j = 0; j < page.n; ++j)
    for (int k = 0; k < page.n; ++k) {
      // Checked before each plot. The throw discards the partly filled page.
      if (progress.backgroundProgressCancelled()) throw BackgroundAbortedException();
      // Attribute k goes on the horizontal axis and attribute j on the vertical axis.
      std::unique_ptr<QImage> plot(generator.createScatterPlot(plotWidth, plotHeight, filter, &track,
                                                               attributes[size_t(k)], attributes[size_t(j)]));
      // A plot that was not made leaves the cell as a null QImage, which createForm skips.
      if (plot) page.plots[size_t(j) * size_t(page.n) + size_t(k)] = std::move(*plot);
      // With n = 3 (total 9), after cell (1, 2) progress is (3 + 2 + 1) * 100 / 9 = 66.
      progress.backgroundProgressSetProgress((j * page.n + k + 1) * 100 / total);
    }
  return page;
}

QWidget* ScatterPlotReportGenerator::createForm(const ScatterPlotPage& page, int plotWidth, int plotHeight) {
  const int n = page.n;
  auto* table = new QTableWidget(n, n);
  table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  for (int i = 0; i < n; ++i) {
    // Adds 25 pixels around each plot inside its cell.
    table->setColumnWidth(i, plotWidth + 25);
    table->setRowHeight(i, plotHeight + 25);
  }
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k) {
      const QImage& plot = page.plots[size_t(j) * size_t(n) + size_t(k)];
      if (plot.isNull()) continue;
      auto* label = new QLabel;
      label->setContextMenuPolicy(Qt::CustomContextMenu);
      // A right click offers to save the label's current pixmap. Using the label as the context
      // ties the connection to the label's lifetime.
      QObject::connect(label, &QLabel::customContextMenuRequested, label, [label] {
        const QPixmap picture = label->pixmap(Qt::ReturnByValue);
        MultiReportElement::saveDialog(QStringLiteral("scatterplot"), &picture, label);
      });
      label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
      label->setPixmap(QPixmap::fromImage(plot));
      table->setCellWidget(j, k, label);
    }
  // One untitled element holding the whole table.
  QList<MultiReportElement> elements = {MultiReportElement{QString(), nullptr, table}};
  return new MultiReportForm(QStringLiteral("Scatter Plots"), elements);
}

QImage* ScatterPlotReportGenerator::createScatterPlot(int plotWidth, int plotHeight, const ReportTimeFilter& filter,
                                                      const EventSpace* track, const DoubleAttribute* x,
                                                      const DoubleAttribute* y) {
  // No plot for a missing track or attribute, or for an attribute that is not a column of the
  // track.
  if (!track || !x || !y) return nullptr;
  const int xi = track->findAuxiliaryIndex(x);
  const int yi = track->findAuxiliaryIndex(y);
  if (xi < 0 || yi < 0) return nullptr;
  const auto& mins = track->getAuxiliaryMin();
  const auto& maxs = track->getAuxiliaryMax();
  // The spread is judged over the whole track, not the period. A NaN bound also fails the
  // comparison and gives null.
  if (!(mins[size_t(xi)] < maxs[size_t(xi)]) || !(mins[size_t(yi)] < maxs[size_t(yi)])) return nullptr;

  ScatterPlotModel model;
  model.xLabel = axisLabel(*x);
  model.yLabel = axisLabel(*y);
  const ReportWindow w = ReportWindow::of(*track, filter);
  const std::vector<double>& xs = track->getAuxiliaryValues()[size_t(xi)];
  const std::vector<double>& ys = track->getAuxiliaryValues()[size_t(yi)];
  // An empty window leaves the model without points, so only the axes and titles are drawn.
  if (w.count() > 0) {
    // lastIndex is inclusive, hence the + 1.
    model.x.assign(xs.begin() + w.firstIndex, xs.begin() + w.lastIndex + 1);
    model.y.assign(ys.begin() + w.firstIndex, ys.begin() + w.lastIndex + 1);
  }
  auto* img = new QImage(plotWidth, plotHeight, QImage::Format_ARGB32);
  img->fill(Qt::white);
  QPainter p(img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Colors::blue);
  ScatterPlotPainter{img->width(), img->height()}.paint(&p, model);
  // Ends painting before the image is handed back.
  p.end();
  return img;
}
