/*
 * Builds and paints a pie chart from an evaluation set. Each distinct reference or prediction name
 * gets one slice, valued at its first result's time divided by 1000 and coloured by slice
 * position. valueTable turns the same model into tab-separated percentages. paintEvent draws
 * nothing until a model exists.
 */
#include "annotation/PieChartWidget.h"

#include <QPainter>

#include <set>

#include "annotation/AnnotationEvaluation.h"
#include "model/CategoryPalette.h"

PieChartWidget::PieChartWidget(QWidget* parent) : QWidget(parent) {}
PieChartWidget::~PieChartWidget() = default;

void PieChartWidget::modelFromEvaluationsByKey(const EvaluationSet& set, bool byReference) {
  model = std::make_unique<PieChartModel>();
  std::set<std::string> seen;
  for (const auto& [key, result] : set.evaluations) {
    const std::string& name = byReference ? key.second : key.first;
    // Only the first occurrence of a name in the map's key order contributes; later keys with the
    // same name are skipped.
    if (!seen.insert(name).second) continue;
    // The reference view sums overlap and reference-only time, the prediction view overlap and
    // prediction-only time. For example, 4000 + 2000 becomes a slice of 6.
    const double ms = byReference ? result->sum_overlap + result->sum_ref_only : result->sum_overlap + result->sum_prd_only;
    const int slice = int(model->labels.size());
    model->labels.push_back(name);
    model->values.push_back(ms / 1000);
    model->colors.push_back(QColor(QString::fromLatin1(CategoryPalette::colorName(slice))));
  }
}

QString PieChartWidget::valueTable() const {
  QString text = QStringLiteral("Label\tPct\n");
  if (!model) return text;
  double sum = 0;
  for (double v : model->values) sum += v;
  for (size_t i = 0; i < model->labels.size(); ++i)
    text += QString::fromStdString(model->labels[i]) + "\t" + QString::number(100 * model->values[i] / sum, 'g', 6) +
            "\n";
  return text;
}

void PieChartWidget::paintEvent(QPaintEvent*) {
  if (!model) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::HighQualityAntialiasing);
  // Paints at a fixed 200 by 200 size, independent of the widget's size.
  PieChartPainter{200, 200}.paint(&painter, *model);
}
