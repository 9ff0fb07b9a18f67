/*
 * Drives the workbench window. Each burst pushed in becomes a thumbnail row whose item data is the
 * burst's index into bursts_; clicking a row shows that burst in the painter. Choosing a feature
 * in the combo box drops every non-permanent frame from the feature list and puts a new frame with
 * the chosen feature at the top. Calculate runs the calculation of every listed feature on the
 * painter's current burst. It fills a new table model with the outputs and overlays the vector
 * outputs under the burst plot.
 */
#include "bursts/BurstFeatureWorkbenchForm.h"

#include <QDebug>
#include <QListWidget>
#include <QPixmap>
#include <QStandardItemModel>

#include <string>

#include "bursts/BurstCalculation.h"
#include "bursts/BurstFeatureWorkbenchFeatures.h"
#include "bursts/BurstFeatureWorkbenchPainter.h"
#include "model/Attribute.h"
#include "model/BurstData.h"
#include "ui_BurstFeatureWorkbenchForm.h"

BurstFeatureWorkbenchForm::BurstFeatureWorkbenchForm(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::BurstFeatureWorkbenchForm>()) {
  ui_->setupUi(this);
  painter_ = new BurstPainter(this);
  ui_->verticalLayoutForBurstPainter->addWidget(painter_);
  // The combo box shows its first feature from the start; the list holds it too.
  on_comboBoxFeatures_currentIndexChanged(ui_->comboBoxFeatures->currentIndex());
}

BurstFeatureWorkbenchForm::~BurstFeatureWorkbenchForm() = default;

void BurstFeatureWorkbenchForm::pushBurstDataToList(const BurstData* burst) {
  qDebug() << "BurstFeatureWorkbenchForm::pushBurstDataToList: burstData=" << static_cast<const void*>(burst);
  auto* item = new QListWidgetItem(ui_->listWidgetBursts);
  // The stored index is the one the burst gets from the push_back below. Bursts are only ever
  // appended, so the index of every item stays valid.
  item->setData(Qt::UserRole, static_cast<int>(bursts_.size()));
  item->setIcon(QIcon(QPixmap::fromImage(U_BurstThumbnail(*burst))));
  bursts_.push_back(burst);
}

void BurstFeatureWorkbenchForm::on_listWidgetBursts_itemClicked(QListWidgetItem* item) {
  const int index = item->data(Qt::UserRole).toInt();
  if (index < 0 || size_t(index) >= bursts_.size()) return;
  qDebug() << "clicked on burst list: burstData=" << static_cast<const void*>(bursts_[size_t(index)]);
  painter_->updateBurstData(bursts_[size_t(index)]);
}

namespace {
// The content pointer is recorded before the return. It points at the same object as the returned
// widget, reached through its FeatureContent base.
template <class Feature>
std::unique_ptr<QWidget> make(FeatureContent** content) {
  auto f = std::make_unique<Feature>();
  *content = f.get();
  return f;
}
}  // namespace

// Indices 0 to 3 come from the combo box. Any other index, such as -1 when the box is cleared,
// gives null and leaves content unset.
std::unique_ptr<QWidget> BurstFeatureWorkbenchForm::makeFeature(int index, FeatureContent** content) {
  switch (index) {
    case 0: return make<FeatureODBA>(content);
    case 1: return make<FeatureMeanAcc>(content);
    case 2: return make<FeatureHeartRate>(content);
    case 3: return make<FeatureZScoreClipper>(content);
    default: return nullptr;
  }
}

void BurstFeatureWorkbenchForm::on_comboBoxFeatures_currentIndexChanged(int index) {
  qDebug() << "selected: " << index;
  FeatureContent* content = nullptr;
  std::unique_ptr<QWidget> feature = makeFeature(index, &content);
  // An index without a feature leaves the list untouched.
  if (!feature) return;
  QListWidget* list = ui_->listWidgetFeatures;
  // Rows are walked from the bottom, so takeItem never shifts a row that is still to be visited.
  for (int row = list->count() - 1; row >= 0; --row) {
    auto* frame = qobject_cast<FeatureWidget*>(list->itemWidget(list->item(row)));
    if (!frame || !frame->isPermanent()) delete list->takeItem(row);  // the frame goes with its row
  }
  auto* frame = new FeatureWidget();
  // install runs while the unique_ptr still owns the panel, so the panel would still be deleted if
  // install threw.
  content->install(frame);
  feature.release();  // the frame owns its panel now
  auto* item = new QListWidgetItem();
  // The size hint is taken after install, so the row is sized to fit the panel.
  item->setSizeHint(frame->sizeHint());
  list->insertItem(0, item);
  list->setItemWidget(item, frame);
  // The row is looked up when remove is clicked, not captured as a number, because rows shift as
  // frames are inserted at the top or removed.
  connect(frame, &FeatureWidget::removeClicked, list, [list, item] { delete list->takeItem(list->row(item)); });
}

std::vector<FeatureWidget*> BurstFeatureWorkbenchForm::featureFrames() const {
  std::vector<FeatureWidget*> frames;
  QListWidget* list = ui_->listWidgetFeatures;
  for (int row = 0; row < list->count(); ++row)
    if (auto* frame = qobject_cast<FeatureWidget*>(list->itemWidget(list->item(row)))) frames.push_back(frame);
  return frames;
}

void BurstFeatureWorkbenchForm::on_pushButtonCalculate_clicked() {
  // Nothing is calculated until the painter has a burst, which comes from clicking a thumbnail.
  const BurstData* burst = painter_->getBurstData();
  if (!burst) return;
  // Each run gets a new model; the previous one is released after the swap below.
  auto* model = new QStandardItemModel(0, 3, this);
  model->setHorizontalHeaderLabels({tr("Attribute"), tr("Value"), tr("Kind")});
  auto addRow = [model](const QString& name, const QString& value, const QString& kind) {
    model->appendRow({new QStandardItem(name), new QStandardItem(value), new QStandardItem(kind)});
  };
  struct Vector {
    const Attribute* attribute;
    std::vector<double> values;
  };
  // The vector outputs are copied here because each result is destroyed at the end of its loop
  // iteration.
  std::vector<Vector> vectors;

  for (FeatureWidget* frame : featureFrames()) {
    FeatureContent* feature = frame->feature();
    if (!feature) continue;
    qDebug() << "feature content: " << feature->getName();
    std::unique_ptr<BurstCalculation> calculation = feature->getCalculation();
    if (!calculation) continue;
    qDebug() << " calculation: " << feature->getName();
    std::unique_ptr<BurstCalculationInputParameters> parameters = feature->getCalculationInputParameters();
    // A fresh result is made for each feature on each run, so no output survives from an earlier
    // click.
    std::unique_ptr<BurstCalculationResult> result = calculation->createReusableResult();
    try {
      calculation->calculate(*burst, result.get(), parameters.get());
    } catch (const std::exception& e) {
      // A burst the calculation cannot take (e.g. three axes for a one-component one): the
      // row says so and the other features still run.
      qWarning().noquote() << "burst feature" << feature->getName() << "failed:" << e.what();
      addRow(feature->getName(), QString(), tr("failed: %1").arg(QString::fromUtf8(e.what())));
      continue;
    }
    for (const Attribute* a : result->getScalarOutputAttributes()) {
      const double v = result->getDoubleScalar(a);
      qDebug().noquote() << "  result: name=" << QString::fromStdString(a->displayName_) << ", value=" << v;
      // Scalars are shown with six significant digits: 0.123456789 appears as 0.123457.
      addRow(QString::fromStdString(a->displayName_), QString::number(v, 'g', 6), QStringLiteral("scalar"));
    }
    for (const Attribute* a : result->getVectorOutputAttributes()) {
      const std::vector<double>& values = result->getDoubleVector(a);
      qDebug().noquote() << "  result: name=" << QString::fromStdString(a->displayName_)
                         << ", values=" << values.size();
      // A vector row shows 0 as its value and the vector's length in the kind column, for example
      // vector[n=50].
      addRow(QString::fromStdString(a->displayName_), QString::number(0.0, 'g', 6),
             QStringLiteral("vector[n=%1]").arg(values.size()));
      vectors.push_back({a, values});
    }
  }
  QAbstractItemModel* old = ui_->tableViewCalculationResults->model();
  ui_->tableViewCalculationResults->setModel(model);
  // Only a model parented to this form is deleted, and deleteLater defers that until control
  // returns to the event loop.
  if (old && old->parent() == this) old->deleteLater();

  // This resets the painter, which clears the overlays of the previous run before this run's
  // overlays are added.
  painter_->updateBurstData(burst);
  for (const Vector& v : vectors)
    if (!v.values.empty()) painter_->addDoubleVector(v.attribute, v.values);
  painter_->update();
}
