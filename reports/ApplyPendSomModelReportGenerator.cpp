/*
 * Turns a trained PendSom model file into a one-chart report page. loadModel reads the file into
 * segmentation parameters and selects every burst of the source. The native SOM calculator
 * segments the bursts into annotations, pieModel sums the annotated time per category, and
 * createPieChart draws that sum on a 300 x 300 image, which createForm wraps in the page. The
 * input keeps a pointer to the bursts, so they must outlive the segmentation.
 */
#include "reports/ApplyPendSomModelReportGenerator.h"

#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <iostream>
#include <map>
#include <stdexcept>

#include "annotation/AccSegmentationCalculatorSomNative.h"
#include "annotation/AnnotationCategories.h"
#include "annotation/BurstAnnotation.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "annotation/TrainedModelUtils.h"
#include "app/AccSegmentationParameters.h"
#include "model/BurstSpace.h"
#include "app/PieChart.h"
#include "reports/ReportDataSource.h"
#include "reports/ReportForms.h"

namespace {
// The recorded time of a burst-granularity annotation: the sum of the durations of its bursts,
// from the first burst that ends after its start to the burst its end lies in. A lone burst
// and a burst within a run count alike; the gaps between bursts are not recorded time.
// -1 when the annotation lies wholly before the bursts.
int64_t burstSpan(const BurstAnnotation& a, const BurstSpace& bursts) {
  int f = bursts.findBurstNoByTimestamp(a.start);
  const int l = bursts.findBurstNoByTimestamp(a.end);
  if (l < 0) {
    std::cerr << "annotation not in burst range" << std::endl;
    return -1;
  }
  if (f < 0) f = 0;  // starts before the first burst: count from it
  const auto& index = bursts.entries_;
  while (f < l && index[size_t(f)].getEndTimestampEndExclusive() < a.start) ++f;
  int64_t span = 0;
  for (int b = f; b <= l; ++b)
    span += index[size_t(b)].getEndTimestampEndExclusive() - index[size_t(b)].getStartTimestamp();
  return span;
}
}  // namespace

PieChartModel ApplyPendSomModelReportGenerator::pieModel(const IBurstSpaceAnnotations& annotations,
                                                         const BurstSpace& bursts) {
  std::map<AnnotationCategory, int64_t> totals;
  for (int i = 0; i < annotations.getNumAnnotations(); ++i) {
    const BurstAnnotation* a = annotations.getAnnotation(i);
    int64_t span = 0;
    switch (a->granularity) {
      case BurstAnnotation::GRANULARITY_TIMESTAMP: span = a->end - a->start; break;
      case BurstAnnotation::GRANULARITY_BURST:
        span = burstSpan(*a, bursts);
        // An annotation wholly before the bursts adds nothing to any category, not even a zero
        // slice.
        if (span < 0) continue;
        break;
      default: throw std::invalid_argument("annotation granularity not supported!");
    }
    const AnnotationCategory category = a->getCategory();
    // operator[] starts a new category at zero, so each category gets one slice however many
    // annotations it has. The map's order fixes the slice order.
    totals[category] += span;
    // The result is unused; the call is made only to register the category before the colour
    // lookup below.
    AnnotationCategories::findOrCreateCategoryName(category);
  }
  PieChartModel model;
  for (const auto& [category, total] : totals) {
    model.labels.push_back(category.layer + " | " + category.category);
    model.values.push_back(double(total));
    model.colors.push_back(AnnotationCategories::getColorByCategoryName(category));
  }
  return model;
}

QImage* ApplyPendSomModelReportGenerator::createPieChart(const IBurstSpaceAnnotations* annotations,
                                                         const BurstSpace* bursts) {
  PieChartModel model;
  // With either pointer null, the model stays empty and the painter draws an empty chart on the
  // white square.
  if (annotations && bursts) model = pieModel(*annotations, *bursts);
  auto* img = new QImage(300, 300, QImage::Format_ARGB32);
  QPainter p(img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBackground(Qt::white);
  // A new QImage's pixels are uninitialised, so this erase is what makes the background white.
  p.eraseRect(0, 0, img->width(), img->height());
  PieChartPainter{img->width(), img->height()}.paint(&p, model);
  p.end();
  return img;
}

bool ApplyPendSomModelReportGenerator::loadModel(const QString& modelFilename, const BurstSpace& bursts,
                                                 AccSegmentationCalculator2Input& input) {
  AccSegmentationParameters parameters;
  parameters.useTrainedModel_ = true;
  parameters.useTrainedModelFile_ = modelFilename.toStdString();

  QFile file(modelFilename);
  if (!file.open(QIODevice::ReadOnly)) {
    std::cerr << "Can not load trained model file: " << modelFilename.toStdString() << std::endl;
    return false;
  }
  // A file that is not valid JSON yields an empty object here rather than an error, so only an
  // exception from updateFromJson reports a bad model.
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  try {
    TrainedModelUtils::updateFromJson(root, parameters);
  } catch (const std::exception&) {
    std::cerr << "Can not parse trained model file: " << modelFilename.toStdString() << std::endl;
    return false;
  }
  input.parameters = parameters;
  input.accBurstSpace_ = &bursts;
  // One flag per burst, all set, so the model is applied to every burst of the space.
  input.selectedBursts_.assign(size_t(bursts.getNumBursts()), 1);
  return true;
}

QWidget* ApplyPendSomModelReportGenerator::createForm(const QImage& chart) {
  QImage copy = chart;
  QList<MultiReportElement> elements;
  elements.append(MultiReportElement{QString(), &copy, nullptr});
  return new MultiReportForm(QStringLiteral("PendSOM"), elements);
}

QWidget* ApplyPendSomModelReportGenerator::create(const QString& modelFilename, const ReportDataSource& source) {
  if (!source.burstSpace) return new EmptyReportForm;
  AccSegmentationCalculator2Input input;
  if (!loadModel(modelFilename, *source.burstSpace, input)) return new EmptyReportForm;
  BackgroundProgressEmpty progress;
  AccSegmentationCalculatorSomNative calculator;
  const AccSegmentationCalculator2Output output = calculator.calculate(input, progress);
  // The chart image is freed once the form has been built from it.
  std::unique_ptr<QImage> chart(createPieChart(output.annotations.get(), source.burstSpace));
  return createForm(*chart);
}
