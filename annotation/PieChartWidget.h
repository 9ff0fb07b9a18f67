#pragma once
// A small pie of the total annotated time per name, one slice per name.
#include <QString>
#include <QWidget>

#include <memory>

#include "app/PieChart.h"

struct EvaluationSet;

class PieChartWidget : public QWidget {
 public:
  explicit PieChartWidget(QWidget* parent = nullptr);
  ~PieChartWidget() override;

  // Replaces the model: per reference name (byReference) or prediction name the seconds of
  // its first result in key order, coloured by slice position from the category palette.
  void modelFromEvaluationsByKey(const EvaluationSet& set, bool byReference);
  // Drops the model; nothing is painted until the next computation.
  void clearModel() { model.reset(); }
  // "Label\tPct\n", then per slice its label and share in percent; the header alone without a
  // model.
  QString valueTable() const;

  std::unique_ptr<PieChartModel> model;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
