/*
 * Fills the QuickFacts table and drives the per-individual window. The hub slots record the
 * current time, the selection span and the bracket interval, and the label shows whichever one the
 * source combo picks. updateStats, only while visible, calls recompute. recompute reads the
 * context and unit combos, asks the source for tracks and computes each row through pairs_. It
 * rewrites the table, keeping the selected grouping selected by name. The selected row's data and
 * box-plot model go to the individual form, which is cleared and hidden when no valid row is
 * selected. Show and hide events restore and save geometry and show or hide the individual form
 * alongside.
 */
#include "timeviews/QuickFactsForm.h"

#include <QDebug>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableWidget>

#include <iostream>

#include "model/EventSpace.h"
#include "model/Timestamp.h"
#include "timeviews/QuickFactsIndividualForm.h"
#include "timeviews/QuickFactsSource.h"
#include "timeviews/time_widget.h"
#include "ui_QuickFactsForm.h"

// The pin icon lives in this static library's resource collection, which must be
// registered by name from outside any namespace.
void initQuickFactsResources() { Q_INIT_RESOURCE(quickfacts); }

// The interface's virtual destructor is defined once, here.
IQuickFactsSource::~IQuickFactsSource() = default;

namespace {

QString utcText(int64_t t) { return QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(t)); }

// N is deduced from the array, so every entry of a unit table is added. Each item carries the pair
// [factor, label] that readUnit reads back.
template <size_t N>
void fillUnitBox(QComboBox* box, const QuickFactsUnit (&units)[N]) {
  for (const QuickFactsUnit& u : units)
    box->addItem(QString::fromLatin1(u.text), QVariantList{u.factor, QString::fromLatin1(u.label)});
}

// An item without that data makes QList::value return empty variants, giving factor 0 and an empty
// unit.
void readUnit(const QComboBox* box, double& factor, QString& unit) {
  const QVariantList data = box->currentData().toList();
  factor = data.value(0).toDouble();
  unit = data.value(1).toString();
}

// One row's results of a recomputation.
struct QuickFactsRow {
  QuickFactsData data;
  BoxPlotModel model;
};

}  // namespace

QuickFactsForm::QuickFactsForm(IQuickFactsSource* source, const time_widget* hub, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui_QuickFactsForm>()), source_(source), hub_(hub) {
  // Resources are registered before setupUi builds the widgets that use them.
  initQuickFactsResources();
  ui->setupUi(this);
  // The individual form has no parent, so it is a separate top-level window.
  individual_ = std::make_unique<QuickFactsIndividualForm>();
  QTableWidget* table = ui->tableWidget_descriptiveStatistics;
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);

  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &QuickFactsForm::onSelectionChanged);
  // The source combo only changes the label text; the other three combos trigger a recomputation.
  connect(ui->comboBox_ContextSource, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &QuickFactsForm::updateTimeSourceInfo);
  // These connections exist before the combos are filled, so the addItem and setCurrentIndex calls
  // below already emit. updateStats returns early then, because the form is not yet visible.
  for (QComboBox* box : {ui->comboBox_context, ui->comboBox_DistanceUnit, ui->comboBox_SpeedUnit})
    connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &QuickFactsForm::updateStats);
  connect(ui->toolButton_pin, &QToolButton::toggled, this, &QuickFactsForm::setKeepOnTop);

  ui->comboBox_ContextSource->setToolTip(QStringLiteral("Choose how the context is created"));
  ui->comboBox_ContextSource->addItems({QStringLiteral("[CT] context from current time"),
                                        QStringLiteral("[SEL] context from selection "),
                                        QStringLiteral("[BI] context from bracket interval")});
  ui->comboBox_ContextSource->setCurrentIndex(0);

  ui->comboBox_context->setToolTip(
      QStringLiteral("Select a context length\n'number of buckets' x 'step-length' = 'context'"));
  // Each context item carries [contextMinutes, stepMinutes, buckets], read back in that order by
  // getContextFromComboBox.
  for (const QuickFactsContext& c : kQuickFactsContexts)
    ui->comboBox_context->addItem(QString::fromLatin1(c.text), QVariantList{c.contextMinutes, c.stepMinutes, c.buckets});
  ui->comboBox_context->setCurrentIndex(kQuickFactsDefaultContext);

  ui->comboBox_DistanceUnit->setToolTip(QStringLiteral("Distance unit"));
  fillUnitBox(ui->comboBox_DistanceUnit, kQuickFactsDistanceUnits);
  // Index 1 selects the second entry of each unit table.
  ui->comboBox_DistanceUnit->setCurrentIndex(1);
  ui->comboBox_SpeedUnit->setToolTip(QStringLiteral("Speed unit"));
  fillUnitBox(ui->comboBox_SpeedUnit, kQuickFactsSpeedUnits);
  ui->comboBox_SpeedUnit->setCurrentIndex(1);

  ui->toolButton_pin->setCheckable(true);
  ui->toolButton_pin->setChecked(false);
  ui->toolButton_pin->setToolTip(QStringLiteral("Keep window on top"));
}

QuickFactsForm::~QuickFactsForm() = default;

// An item without data yields 0 for all three values, which recompute rejects.
void QuickFactsForm::getContextFromComboBox(int& contextMinutes, int& stepMinutes, int& buckets) const {
  const QVariantList data = ui->comboBox_context->currentData().toList();
  contextMinutes = data.value(0).toInt();
  stepMinutes = data.value(1).toInt();
  buckets = data.value(2).toInt();
}

void QuickFactsForm::getDistanceUnitFromComboBox(double& factor, QString& unit) const {
  readUnit(ui->comboBox_DistanceUnit, factor, unit);
}

void QuickFactsForm::getSpeedUnitFromComboBox(double& factor, QString& unit) const {
  readUnit(ui->comboBox_SpeedUnit, factor, unit);
}

// For valid values between -1 and 1, the item's foreground is left unchanged.
void QuickFactsForm::highlightZScore(const ZScore::Value& z, QTableWidgetItem* item) const {
  if (!z.valid)
    item->setForeground(QColor(Qt::lightGray));
  else if (z.value > 1)
    item->setForeground(QColor(Qt::darkGreen));
  else if (z.value < -1)
    item->setForeground(QColor(Qt::darkMagenta));
}

// currentTime_ also anchors the bucket window in recompute, whichever context source is chosen.
void QuickFactsForm::receive_time(TimeClient*, qint64 timestamp) {
  std::cerr << "QuickFactsForm::receive_time: " << timestamp << std::endl;
  currentTime_ = timestamp;
  currentTimeKnown_ = true;
  updateTimeSourceInfo();
  updateStats();
}

// Unlike the other slots, this one only updates the label and runs no recomputation.
void QuickFactsForm::receive_time_selection_range(TimeClient*, vector<time_range> selection) {
  std::cerr << "QuickFactsForm::receive_time_selection_range" << std::endl;
  // The hub relays the selection it stores; read it there when there is a hub.
  const std::vector<time_range>& ranges = hub_ ? hub_->selection : selection;
  // Only the first range is checked for inversion; the default {max, min} range counts as no
  // selection.
  if (ranges.empty() || ranges.front().min > ranges.front().max) {
    selectionKnown_ = false;
  } else {
    selectionKnown_ = true;
    selection_ = ranges.front();
    // The span runs from the smallest min to the largest max, gaps included: [10,20] and [50,60]
    // give [10,60].
    for (const time_range& r : ranges) {
      selection_.min = std::min(selection_.min, r.min);
      selection_.max = std::max(selection_.max, r.max);
    }
  }
  updateTimeSourceInfo();
}

void QuickFactsForm::region_changed() {
  std::cerr << "QuickFactsForm::region_changed" << std::endl;
  // Without a hub the bracket is unknown; bracket_ keeps its old value, which goes unused while
  // the flag is false.
  bracketKnown_ = hub_ && hub_->isRegionActive;
  if (bracketKnown_) bracket_ = hub_->getTimeRange();
  updateTimeSourceInfo();
}

void QuickFactsForm::structure_changed() {
  std::cerr << "QuickFactsForm::structure_changed" << std::endl;
  updateStats();
}

// An index of -1 on an empty combo falls to default and clears the label.
void QuickFactsForm::updateTimeSourceInfo() {
  QString text;
  switch (ui->comboBox_ContextSource->currentIndex()) {
    case 0:
      text = currentTimeKnown_ ? utcText(currentTime_) + " [CT]" : QStringLiteral("[NO CT]");
      break;
    case 1:
      text = selectionKnown_ ? utcText(selection_.min) + " - " + utcText(selection_.max) + " [SEL]"
                             : QStringLiteral("[NO SEL]");
      break;
    case 2:
      text = bracketKnown_ ? utcText(bracket_.min) + " - " + utcText(bracket_.max) + " [BI]"
                           : QStringLiteral("[NO BI]");
      break;
    default:
      break;
  }
  ui->label_timeRangeSource->setText(text);
}

void QuickFactsForm::onSelectionChanged() {
  // Selection changes caused by recompute's own row adjustment are ignored here; recompute sets
  // selectedRow_ itself.
  if (adjustingRows_) return;
  const QModelIndexList rows = ui->tableWidget_descriptiveStatistics->selectionModel()->selectedRows();
  // Single selection allows at most one row; with none, the value is -1.
  selectedRow_ = rows.isEmpty() ? -1 : rows.first().row();
  QStringList shown;
  for (const QModelIndex& r : rows) shown << QString::number(r.row());
  qDebug() << "QuickFactsForm selected rows:" << shown;
  updateStats();
}

void QuickFactsForm::updateStats() {
  // A hidden form computes nothing; showEvent recomputes once the form is shown.
  if (!isVisible()) {
    std::cerr << "QuickFactsForm::updateStats: not visibility" << std::endl;
    return;
  }
  std::cerr << "QuickFactsForm::updateStats:" << std::endl;
  // Reached from slots and event handlers: nothing may leave it.
  try {
    recompute();
  } catch (const std::exception& e) {
    qWarning() << "quick facts not computed:" << e.what();
  }
}

void QuickFactsForm::recompute() {

  int contextMinutes = 0, stepMinutes = 0, bucketCount = 0;
  getContextFromComboBox(contextMinutes, stepMinutes, bucketCount);
  // A missing or zero step or bucket count leaves the table as it was.
  if (bucketCount < 1 || stepMinutes < 1) return;
  const TimeStep contextStep = contextTimeStep(contextMinutes);
  const TimeStep bucketStep = bucketTimeStep(stepMinutes);
  // The window uses currentTime_ even before any time has arrived, when it is still 0.
  const QuickFactsWindow window = quickFactsWindow(currentTime_, stepMinutes, bucketCount);
  // The defaults of 1 are overwritten by readUnit, possibly with 0.
  double distanceFactor = 1, speedFactor = 1;
  QString distanceUnit, speedUnit;
  getDistanceUnitFromComboBox(distanceFactor, distanceUnit);
  getSpeedUnitFromComboBox(speedFactor, speedUnit);

  // Each run keeps its own lists: the selection handler below may run a nested update.
  std::vector<QuickFactsRow> rows;
  if (source_) {
    const std::vector<QuickFactsTrack> tracks = source_->quickFactsTracks();
    std::vector<const EventSpace*> shown;
    for (const QuickFactsTrack& t : tracks) shown.push_back(t.track);
    pairs_.keepOnly(shown);
    const std::string unit = speedUnit.toStdString();
    for (const QuickFactsTrack& t : tracks) {
      // Null tracks produce no row, so row i need not be track i.
      if (!t.track) continue;
      QuickFactsRow row;
      // The row's name comes from t.name, and that name is what the selection matching below
      // compares against.
      pairs_.of(*t.track).compute(t.name, window, speedFactor, unit, bucketStep, row.data, row.model);
      rows.push_back(std::move(row));
    }
  }

  QTableWidget* table = ui->tableWidget_descriptiveStatistics;
  // The columns first: a table without columns has no cell that could become current.
  if (table->columnCount() != 5) {
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setColumnCount(5);
  }
  // Rows are rebuilt only when the count changes. With an equal count, selection and current cell
  // stay by position while the contents below are overwritten.
  if (table->rowCount() != int(rows.size())) {
    // The selected grouping stays selected when it is still there, else row 0 is. The
    // selection handler stays out while the rows change under the selection model.
    QString remembered;
    bool hadSelection = false;
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
      hadSelection = true;
      if (const QTableWidgetItem* item = table->item(selected.first().row(), 0)) remembered = item->text();
      std::cerr << "selected row grouping name: " << remembered.toStdString() << std::endl;
    }
    int target = rows.empty() ? -1 : 0;
    // When names repeat, the first row with the remembered name wins; with no match the target
    // stays at row 0.
    if (hadSelection)
      for (size_t i = 0; i < rows.size(); ++i)
        if (QString::fromStdString(rows[i].data.name) == remembered) {
          target = int(i);
          std::cerr << "found grouping in new data!" << std::endl;
          break;
        }
    // The flag keeps clearSelection, setRowCount and setCurrentCell from re-entering
    // onSelectionChanged mid-change.
    adjustingRows_ = true;
    table->clearSelection();
    std::cerr << "current row count: " << table->rowCount() << std::endl;
    table->setRowCount(int(rows.size()));
    if (target >= 0) table->setCurrentCell(target, 0);
    adjustingRows_ = false;
    selectedRow_ = target;
  }

  const QString step = bucketStep.as_qstr();
  const QString context = contextStep.as_qstr();
  // Headers are rewritten on every run, because the step, context and units may have changed.
  table->setHorizontalHeaderLabels({QStringLiteral("Name"), "Dist " + step + " [" + distanceUnit + "]",
                                    "Dist deviation " + context + " z-score [sd]",
                                    "Median speed " + step + " [" + speedUnit + "]",
                                    "Median speed deviation " + context + " z-score [sd]"});

  // Each run creates new items; setItem deletes the item previously held in that cell.
  for (size_t i = 0; i < rows.size(); ++i) {
    const QuickFactsData& d = rows[i].data;
    const int r = int(i);
    auto* name = new QTableWidgetItem(QString::fromStdString(d.name));
    name->setToolTip(name->text());
    table->setItem(r, 0, name);
    table->setItem(r, 1, new QTableWidgetItem(printNiceDistance(distanceFactor, distanceUnit, d.distance)));
    auto* distanceZ = new QTableWidgetItem(printNiceZScore(d.distanceZScore));
    highlightZScore(d.distanceZScore, distanceZ);
    table->setItem(r, 2, distanceZ);
    table->setItem(r, 3, new QTableWidgetItem(printNiceSpeed(speedFactor, speedUnit, d.medianSpeed)));
    auto* speedZ = new QTableWidgetItem(printNiceZScore(d.medianSpeedZScore));
    highlightZScore(d.medianSpeedZScore, speedZ);
    table->setItem(r, 4, speedZ);
  }

  // This also covers a table that shrank below the remembered row.
  if (selectedRow_ < 0 || selectedRow_ >= int(rows.size())) {
    individual_->clearStats();
    individual_->hide();
  } else {
    // The form is shown only when hidden, to avoid a show call on every update.
    if (!individual_->isVisible()) individual_->show();
    const QuickFactsRow& row = rows[size_t(selectedRow_)];
    individual_->updateStats(step, speedUnit, row.data, row.model);
  }
}

void QuickFactsForm::setKeepOnTop(bool on) {
  // Changing a window's flags hides it, so show is needed. That show runs showEvent, which
  // recomputes.
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  show();
}

void QuickFactsForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Geometry is restored only after a first hide has saved it.
  if (geometrySaved_) {
    qDebug() << "QuickFactsForm::showEvent set: " << savedGeometry_;
    setGeometry(savedGeometry_);
  }
  // The individual form is shown here, but recompute hides it again when no row is selected.
  individual_->show();
  updateTimeSourceInfo();
  updateStats();
}

void QuickFactsForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  individual_->hide();
  // Geometry is read after the base class has handled the hide.
  savedGeometry_ = geometry();
  qDebug() << "QuickFactsForm::hideEvent get: " << savedGeometry_;
  geometrySaved_ = true;
}
