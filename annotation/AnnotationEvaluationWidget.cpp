/*
 * Implements the evaluation window on top of one AnnotationEvaluation, which connectTo creates for
 * an annotation set and burst space. The link table is the only record of the user's pairs:
 * linkReference adds rows, Ctrl+click removes them, and computeEvaluation re-links every row,
 * compares over selectedRanges and writes precision, recall and F-measure back into the rows,
 * their means into the summary boxes and the per-name times into the two pies. Switching between
 * layers and categories drops the index, the rows and the pies, because names of one mode mean
 * nothing in the other.
 */
#include "annotation/AnnotationEvaluationWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>

#include <cmath>
#include <iostream>

#include "annotation/PieChartWidget.h"
#include "annotation/VectorStatistics.h"
#include "ui_AnnotationEvaluationWidget.h"

namespace {

// Shown in a row whose pair was not measured, and in a summary box when no row was measured.
const QString kNotComputed = QStringLiteral("n/a");

}  // namespace

AnnotationEvaluationWidget::AnnotationEvaluationWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui_AnnotationEvaluationWidget) {
  ui->setupUi(this);
  // Column order used throughout: 0 reference, 1 prediction, 2 to 4 the three percentages; both
  // arrays hold five entries to match the loop.
  const char* headers[] = {"Reference", "Prediction", "Precision %", "Recall %", "F-Measure %"};
  const char* tips[] = {nullptr, nullptr, "% of PRD covered by REF", "% of REF covered by PRD",
                        "Harmonic mean of Precision and Recall"};
  for (int c = 0; c < 5; ++c) {
    auto* item = new QTableWidgetItem(tr(headers[c]));
    if (tips[c]) item->setToolTip(tr(tips[c]));
    if (c == 0) item->setBackground(QColor(143, 240, 164));
    if (c == 1) item->setBackground(QColor(255, 190, 111));
    ui->tableWidget_linkedLayers->setHorizontalHeaderItem(c, item);
  }
  ui->tableWidget_linkedLayers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Sorted only when the user asks by a header click, so a new pair shows at the top.
  ui->tableWidget_linkedLayers->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  for (PieChartWidget* pie : {ui->widget_refVis, ui->widget_prdVis}) {
    pie->setAutoFillBackground(true);
    pie->setBackgroundRole(QPalette::Base);
  }
  clearSummaryStats();
  setTooltipsAndDescriptions();

  // Default modal boxes; setInformer and setWarner replace them, so every message goes through
  // these two members.
  inform_ = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
  };
  warn_ = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
  };

  // The combo boxes give reference first, matching linkReference's order rather than the
  // evaluation's (prediction, reference).
  connect(ui->toolButton_linkLayers, &QToolButton::released, this, [this] {
    linkReference(ui->comboBox_layerSelectRef->currentText(), ui->comboBox_layerSelectPrd->currentText());
  });
  connect(ui->tableWidget_linkedLayers, &QTableWidget::cellClicked, this,
          &AnnotationEvaluationWidget::handleCellClick);
  connect(ui->pushButton_computeEvaluation, &QPushButton::released, this,
          &AnnotationEvaluationWidget::computeEvaluation);
  connect(ui->radioButton_categories, &QRadioButton::clicked, this, [this] { switchMode(true); });
  connect(ui->radioButton_layers, &QRadioButton::clicked, this, [this] { switchMode(false); });
  connect(ui->tableWidget_linkedLayers, &QWidget::customContextMenuRequested, this,
          [this] { copyTableToClipboard(); });
  connect(ui->widget_prdVis, &QWidget::customContextMenuRequested, this, [this] {
    QApplication::clipboard()->setText(ui->widget_prdVis->valueTable());
    inform_(this, tr("Values copied"), tr("Prediction distribution copied to clipboard"));
  });
  connect(ui->widget_refVis, &QWidget::customContextMenuRequested, this, [this] {
    QApplication::clipboard()->setText(ui->widget_refVis->valueTable());
    inform_(this, tr("Values copied"), tr("Reference distribution copied to clipboard"));
  });
}

AnnotationEvaluationWidget::~AnnotationEvaluationWidget() { delete ui; }

void AnnotationEvaluationWidget::switchMode(bool toCategories) {
  (toCategories ? ui->radioButton_layers : ui->radioButton_categories)->setChecked(false);
  // The index caches the names of the mode it was built in, so it must be dropped before
  // populateDropdowns asks for the new mode's names.
  if (evaluation) evaluation->resetIndexAndLinks();
  resetLinks();
  populateDropdowns();
  setTooltipsAndDescriptions();
}

void AnnotationEvaluationWidget::connectTo(IBurstSpaceAnnotations* annotations,
                                           BurstSpaceAnnotationLengthHelper* lengthHelper) {
  resetLinks();
  // Rows were cleared first because their names refer to the previous annotation set.
  evaluation.reset();
  evaluation = std::make_unique<AnnotationEvaluation>(annotations, lengthHelper);
  populateDropdowns();
}

bool AnnotationEvaluationWidget::layerMode() const { return ui->radioButton_layers->isChecked(); }

void AnnotationEvaluationWidget::resetLinks() {
  ui->tableWidget_linkedLayers->setRowCount(0);
  ui->widget_refVis->clearModel();
  ui->widget_prdVis->clearModel();
  ui->widget_refVis->update();
  ui->widget_prdVis->update();
}

void AnnotationEvaluationWidget::populateDropdowns() {
  ui->comboBox_layerSelectRef->clear();
  ui->comboBox_layerSelectPrd->clear();
  if (!evaluation) return;
  // The first call after a reset builds the index in the current mode.
  for (const std::string& name : layerMode() ? evaluation->getLayers() : evaluation->getCategories()) {
    ui->comboBox_layerSelectRef->addItem(QString::fromStdString(name));
    ui->comboBox_layerSelectPrd->addItem(QString::fromStdString(name));
  }
}

void AnnotationEvaluationWidget::setTooltipsAndDescriptions() {
  const bool layers = layerMode();
  ui->label_linkedLayers->setText(layers ? tr("Linked Layers ('Ctrl + Click' to remove pair)")
                                         : tr("Linked Categories ('Ctrl + Click' to remove pair)"));
  ui->comboBox_layerSelectPrd->setToolTip(layers ? tr("Prediction layer") : tr("Prediction category"));
  ui->comboBox_layerSelectRef->setToolTip(layers ? tr("Reference layer") : tr("Reference category"));
  ui->label_whatsthis->setText(layers ? tr("Link reference layers to prediction layers")
                                      : tr("Link reference categories to prediction layers"));
}

void AnnotationEvaluationWidget::clearSummaryStats() {
  ui->label_summary_precision->setText(tr("Prc"));
  ui->label_summary_recall->setText(tr("Rec"));
  ui->label_summary_f->setText(tr("F"));
  ui->lineEdit_summary_prc->clear();
  ui->lineEdit_summary_rec->clear();
  ui->lineEdit_summary_f->clear();
}

void AnnotationEvaluationWidget::linkReference(const QString& reference, const QString& prediction) {
  clearSummaryStats();
  QTableWidget* table = ui->tableWidget_linkedLayers;
  // An identical (reference, prediction) row already present leaves the table unchanged; rows with
  // a missing item are skipped by the check.
  for (int r = 0; r < table->rowCount(); ++r)
    if (table->item(r, 0) && table->item(r, 1) && table->item(r, 0)->text() == reference &&
        table->item(r, 1)->text() == prediction)
      return;
  // With sorting on, setting an item may move row 0 elsewhere, so the later setItem(0, ...) calls
  // would fill another row; the user's setting is restored afterwards.
  const bool sorting = table->isSortingEnabled();
  table->setSortingEnabled(false);
  table->insertRow(0);
  table->setItem(0, 0, new QTableWidgetItem(reference));
  table->setItem(0, 1, new QTableWidgetItem(prediction));
  for (int c = 2; c < 5; ++c) table->setItem(0, c, new QTableWidgetItem(QStringLiteral("-")));
  table->setSortingEnabled(sorting);
}

void AnnotationEvaluationWidget::handleCellClick(int row, int column) {
  // A plain click does nothing; only Ctrl+click removes the row.
  if (row >= 0 && column >= 0 && (QApplication::keyboardModifiers() & Qt::ControlModifier))
    ui->tableWidget_linkedLayers->removeRow(row);
}

QString AnnotationEvaluationWidget::tableText() const {
  const QTableWidget* table = ui->tableWidget_linkedLayers;
  QString text;
  // The header line comes out as "Reference\tPrediction\tPrecision %\tRecall %\tF-Measure %\t\n",
  // then one such line per row.
  for (int c = 0; c < table->columnCount(); ++c)
    text += (table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text() : QString()) + "\t";
  text += "\n";
  for (int r = 0; r < table->rowCount(); ++r) {
    for (int c = 0; c < table->columnCount(); ++c)
      text += (table->item(r, c) ? table->item(r, c)->text() : QString()) + "\t";
    text += "\n";
  }
  return text;
}

void AnnotationEvaluationWidget::copyTableToClipboard() {
  QApplication::clipboard()->setText(tableText());
  inform_(this, tr("Table copied"), tr("table copied to clipboard"));
}

void AnnotationEvaluationWidget::updatePie(const EvaluationSet& set) {
  ui->widget_refVis->modelFromEvaluationsByKey(set, true);
  ui->widget_prdVis->modelFromEvaluationsByKey(set, false);
  ui->widget_refVis->update();
  ui->widget_prdVis->update();
}

void AnnotationEvaluationWidget::setOverlapsAllowed(bool allowed) {
  overlapsAllowed_ = allowed;
  // Unticked before being greyed so a disabled box cannot stay ticked; computeEvaluation also
  // checks overlapsAllowed_.
  if (!allowed) ui->checkBox_showOverlaps->setChecked(false);
  ui->checkBox_showOverlaps->setEnabled(allowed);
}

void AnnotationEvaluationWidget::computeEvaluation() {
  QTableWidget* table = ui->tableWidget_linkedLayers;
  // Without rows or before connectTo there is nothing to compare, so the summary only goes back to
  // its labels.
  if (table->rowCount() == 0 || !evaluation) {
    clearSummaryStats();
    return;
  }
  std::unique_ptr<EvaluationSet> set;
  const bool showOverlaps = overlapsAllowed_ && ui->checkBox_showOverlaps->isChecked();
  try {
    // Links are rebuilt from the table on every run, so removed rows are gone and the index
    // matches the current mode.
    evaluation->resetIndexAndLinks();
    for (int r = 0; r < table->rowCount(); ++r) {
      const std::string reference = table->item(r, 0)->text().toStdString();
      const std::string prediction = table->item(r, 1)->text().toStdString();
      // The evaluation takes prediction first, while the table holds the reference in column 0.
      if (layerMode()) evaluation->linkLayers(prediction, reference);
      else evaluation->linkCategories(prediction, reference);
    }
    // An empty range list makes compare use the whole extent when the canvas has given no ranges.
    static const std::vector<time_range> none;
    set = evaluation->compare(selectedRanges ? *selectedRanges : none, showOverlaps);
  } catch (const std::exception& e) {
    // A sample-granular annotation or a burst outside the index: the table stays as it was.
    std::cerr << "AnnotationEvaluationWidget::computeEvaluation: " << e.what() << std::endl;
    warn_(this, tr("Evaluation failed"),
          tr("The annotations could not be compared: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  // Only an overlap run adds categories to the set, so only then do listeners need to refresh.
  if (showOverlaps) emit annotationCategoriesChanged();
  std::cerr << set->log.str() << std::endl;
  updatePie(*set);

  VectorStatistics<double> precisions, recalls, fs;
  const bool sorting = table->isSortingEnabled();
  table->setSortingEnabled(false);  // rows must not move while they are filled
  for (int r = 0; r < table->rowCount(); ++r) {
    // EvaluationSet keys are (prediction, reference), so column 1 comes first.
    const auto key = std::make_pair(table->item(r, 1)->text().toStdString(), table->item(r, 0)->text().toStdString());
    auto it = set->evaluations.find(key);
    if (it == set->evaluations.end()) {
      // Refused at linking (a name no longer present): nothing was measured.
      for (int c = 2; c < 5; ++c) {
        table->item(r, c)->setData(Qt::DisplayRole, kNotComputed);
        table->item(r, c)->setToolTip(QString());
      }
      continue;
    }
    const PairwiseEvaluation& e = *it->second;
    const double o = e.sum_overlap, p = e.sum_prd_only, rr = e.sum_ref_only;
    // The divisions by 1000 cancel: precision is overlap / (overlap + prediction only). With o =
    // 3000, p = 1000, rr = 2000 ms: precision 0.75, recall 3000 / 5000 = 0.6.
    const double precision = (o / 1000) / ((o + p) / 1000);
    const double recall = (o / 1000) / ((o + rr) / 1000);
    // Harmonic mean, kept at 0 when either side is 0 to avoid dividing by zero; for 0.75 and 0.6
    // it is 2 / (1.333 + 1.667) = 0.667.
    const double f = (precision == 0 || recall == 0) ? 0.0 : 2 / (1 / precision + 1 / recall);
    precisions.add(precision);
    recalls.add(recall);
    fs.add(f);
    const QString tip = QString::fromStdString(e.summary());
    // Stored as numbers, not text, so a header-click sort orders the percentages numerically.
    const double values[] = {100 * precision, 100 * recall, 100 * f};
    for (int c = 2; c < 5; ++c) {
      table->item(r, c)->setToolTip(tip);
      table->item(r, c)->setData(Qt::DisplayRole, values[c - 2]);
    }
  }
  table->setSortingEnabled(sorting);
  // The means below are read only after update() has run on each collection.
  precisions.update();
  recalls.update();
  fs.update();
  auto mean = [](const VectorStatistics<double>& s) {
    // Plain means over rows, each pair counting once whatever its length; printed to six
    // significant digits.
    return s.values.empty() ? kNotComputed : QString::number(s.mean, 'g', 6);
  };
  ui->lineEdit_summary_prc->setText(mean(precisions));
  ui->lineEdit_summary_rec->setText(mean(recalls));
  ui->lineEdit_summary_f->setText(mean(fs));
}
