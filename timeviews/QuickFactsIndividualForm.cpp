/*
 * Shows one grouping's bucket figures as a table and a box plot. BoxPlotPaintPanel keeps a copy of
 * a BoxPlotModel and paints it with BoxPlotPainter on white; a right-button release saves a grab
 * of the panel. QuickFactsIndividualForm places the panel in the splitter. On updateStats it
 * writes one row per box (label, then min, max, median, Q1 and Q3 with one decimal) and hands the
 * model to the panel; clearStats empties both.
 */
#include "timeviews/QuickFactsIndividualForm.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>

#include <exception>

#include "model/utils.h"
#include "app/MultiReportElement.h"
#include "ui_QuickFactsIndividualForm.h"

// This is defined in QuickFactsForm.cpp, outside any namespace.
void initQuickFactsResources();

BoxPlotPaintPanel::BoxPlotPaintPanel(QWidget* parent) : QWidget(parent) {}

void BoxPlotPaintPanel::setModel(const BoxPlotModel& model) { model_ = model; }

// After this, the painter receives a default-constructed model.
void BoxPlotPaintPanel::clearModel() { model_ = BoxPlotModel(); }

void BoxPlotPaintPanel::snapshot() {
  // The grab captures the panel as currently painted.
  const QPixmap picture = grab();
  MultiReportElement::saveDialog(QStringLiteral("boxplot"), &picture, this);
}

void BoxPlotPaintPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setBackground(QBrush(Colors::white));
  // The panel is erased first, so a failure while painting leaves it blank white.
  painter.eraseRect(0, 0, width(), height());
  // Exceptions from the painter are logged and never leave paintEvent.
  try {
    BoxPlotPainter plot{width(), height()};
    plot.paint(&painter, model_);
  } catch (const std::exception& e) {
    qWarning("box plot not painted: %s", e.what());
  }
  painter.end();
}

void BoxPlotPaintPanel::mouseReleaseEvent(QMouseEvent* event) {
  // Only the right button's release triggers a snapshot; other buttons do nothing.
  if (event->button() == Qt::RightButton) snapshot();
}

void BoxPlotPaintPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The geometry restored is that of the panel's top-level window, saved on an earlier hide.
  if (geometrySaved_) window()->setGeometry(savedGeometry_);
}

void BoxPlotPaintPanel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  savedGeometry_ = window()->geometry();
  geometrySaved_ = true;
}

QuickFactsIndividualForm::QuickFactsIndividualForm(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui_QuickFactsIndividualForm>()) {
  initQuickFactsResources();
  ui->setupUi(this);
  QTableWidget* table = ui->tableWidget_Stat;
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Once added to the splitter, the panel is owned by it and is not deleted here.
  panel_ = new BoxPlotPaintPanel();
  panel_->setParent(ui->splitter_quickstats);
  ui->splitter_quickstats->addWidget(panel_);
  ui->toolButton_pin->setCheckable(true);
  ui->toolButton_pin->setChecked(false);
  ui->toolButton_pin->setToolTip(QStringLiteral("Keep window on top"));
  connect(ui->toolButton_pin, &QToolButton::toggled, this, &QuickFactsIndividualForm::setKeepOnTop);
}

QuickFactsIndividualForm::~QuickFactsIndividualForm() = default;

void QuickFactsIndividualForm::updateStats(const QString& step, const QString& unit, const QuickFactsData& data,
                                           const BoxPlotModel& model) {
  ui->label_IndividualName->setText(QString::fromStdString(data.name));
  QTableWidget* table = ui->tableWidget_Stat;
  // Six columns: the step label plus the five figures.
  if (table->columnCount() != 6) table->setColumnCount(6);
  QStringList captions{QStringLiteral("Step [") + step + "]"};
  for (const char* figure : {"Min [", "Max [", "Median [", "Q1 [", "Q3 ["})
    captions << QString::fromLatin1(figure) + unit + "]";
  table->setHorizontalHeaderLabels(captions);
  // Rows follow the model's box count; every cell is rewritten on each call.
  if (table->rowCount() != int(model.boxes.size())) table->setRowCount(int(model.boxes.size()));
  for (size_t i = 0; i < model.boxes.size(); ++i) {
    const BoxPlotData& box = model.boxes[i];
    const int row = int(i);
    table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(box.label)));
    const double figures[] = {box.min, box.max, box.median, box.q1, box.q3};
    // One decimal is shown, so 3.14159 appears as "3.1". The figure order matches the captions:
    // min, max, median, Q1, Q3.
    for (int c = 0; c < 5; ++c) table->setItem(row, c + 1, new QTableWidgetItem(QString::number(figures[c], 'f', 1)));
  }
  panel_->setModel(model);
  // update only schedules a repaint; paintEvent then draws the new model.
  panel_->update();
}

void QuickFactsIndividualForm::clearStats() {
  ui->label_IndividualName->setText(QStringLiteral("N/A"));
  // Zero rows removes every row, while the column headers stay.
  ui->tableWidget_Stat->setRowCount(0);
  panel_->clearModel();
  panel_->update();
}

void QuickFactsIndividualForm::setKeepOnTop(bool on) {
  // Changing the flag hides the window, so show makes it visible again.
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  show();
}
