#pragma once
// The window "Evaluation of Annotations": reference and prediction names (layers or
// categories) linked in a table, precision, recall and F-measure per pair with their means,
// and two pies of the annotated time per name. The burst canvas owns it, links its grouping's
// annotation set and burst space (connectTo) and hands it its selected time ranges.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "annotation/AnnotationEvaluation.h"
#include "model/utils.h"

class Ui_AnnotationEvaluationWidget;
class PieChartWidget;

class AnnotationEvaluationWidget : public QWidget {
  Q_OBJECT
 public:
  // Boxes that confirm a copy or report a failed comparison; tests answer them at once.
  using Informer = std::function<void(QWidget* parent, const QString& title, const QString& text)>;

  explicit AnnotationEvaluationWidget(QWidget* parent = nullptr);
  ~AnnotationEvaluationWidget() override;

  void connectTo(IBurstSpaceAnnotations* annotations, BurstSpaceAnnotationLengthHelper* lengthHelper);
  bool layerMode() const;
  void resetLinks();
  void populateDropdowns();
  void setTooltipsAndDescriptions();
  void clearSummaryStats();
  void linkReference(const QString& reference, const QString& prediction);
  void handleCellClick(int row, int column);
  void copyTableToClipboard();
  void computeEvaluation();
  void updatePie(const EvaluationSet& set);

  // The table as text: header and rows, every cell followed by a tab, lines by a newline.
  QString tableText() const;

  // "Show overlaps in burst view" adds annotations to the set: it is offered only while the
  // burst view edits annotations. Switched off, the box is unticked and greyed.
  void setOverlapsAllowed(bool allowed);

  void setInformer(Informer informer) { inform_ = std::move(informer); }
  void setWarner(Informer warner) { warn_ = std::move(warner); }

  std::unique_ptr<AnnotationEvaluation> evaluation;
  // The burst canvas's selected time ranges; not owned.
  const std::vector<time_range>* selectedRanges = nullptr;

 signals:
  void annotationCategoriesChanged();

 private:
  void switchMode(bool toCategories);

  Ui_AnnotationEvaluationWidget* ui;
  Informer inform_;
  Informer warn_;
  bool overlapsAllowed_ = false;
};
