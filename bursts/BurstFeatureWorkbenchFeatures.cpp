/*
 * Implements the frame that holds one feature in the workbench list, and the features themselves.
 * A frame starts non-permanent. Pressing add makes it permanent. Pressing remove makes it
 * non-permanent again and emits removeClicked, which the form uses to drop the frame's row. A
 * feature's install hands the frame itself as both panel and feature through take. take adds the
 * panel to the frame's layout, records the feature and shows the feature's name. Label features
 * have no parameters. The Z-score clipper builds its parameters from the panel's current values
 * each time they are requested.
 */
#include "bursts/BurstFeatureWorkbenchFeatures.h"

#include <QLabel>
#include <QVBoxLayout>

#include "bursts/HeartRate.h"
#include "ui_BurstFeatureWorkbenchFeatureWidget.h"
#include "ui_BurstFeatureWorkbenchZScorePanel.h"

FeatureWidget::FeatureWidget(QWidget* parent) : QWidget(parent), ui_(std::make_unique<Ui::FeatureWidget>()) {
  ui_->setupUi(this);
  // A new frame has add enabled and remove disabled, so the next combo-box choice replaces it
  // unless add is pressed.
  setPermanent(false);
}

FeatureWidget::~FeatureWidget() = default;

void FeatureWidget::setName(const QString& name) { ui_->labelName->setText(name); }

void FeatureWidget::setContentWidget(QWidget* content) { ui_->verticalLayoutContent->addWidget(content); }

void FeatureWidget::take(QWidget* panel, FeatureContent* feature) {
  setContentWidget(panel);
  setFeature(feature);
  // The name is read through the feature, so feature must not be null here.
  setName(feature->getName());
}

void FeatureWidget::setPermanent(bool permanent) {
  permanent_ = permanent;
  // The two buttons are always opposite: exactly one of them is enabled.
  ui_->toolButtonAdd->setEnabled(!permanent);
  ui_->toolButtonRemove->setEnabled(permanent);
}

void FeatureWidget::on_toolButtonAdd_clicked() { setPermanent(true); }

void FeatureWidget::on_toolButtonRemove_clicked() {
  // Permanence is cleared before the signal, so the frame is already replaceable when the receiver
  // reacts.
  setPermanent(false);
  emit removeClicked();
}

LabelFeature::LabelFeature(const QString& name, const QString& label) : name_(name) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(label));
  resize(400, 34);
}

LabelFeature::~LabelFeature() = default;

// The label widget is both panel and feature, so the frame's layout takes the widget itself.
void LabelFeature::install(FeatureWidget* frame) { frame->take(this, this); }

FeatureODBA::FeatureODBA() : LabelFeature(QStringLiteral("ODBA"), QStringLiteral("No Parameters")) {}

std::unique_ptr<BurstCalculation> FeatureODBA::getCalculation() { return std::make_unique<BurstCalculationODBAImpl>(); }

FeatureMeanAcc::FeatureMeanAcc() : LabelFeature(QStringLiteral("Mean Acceleration"), QStringLiteral("No Parameters")) {}

FeatureHeartRate::FeatureHeartRate() : LabelFeature(QStringLiteral("Heart Rate"), QStringLiteral("TODO: Parameters")) {}

std::unique_ptr<BurstCalculation> FeatureHeartRate::getCalculation() {
  return std::make_unique<BurstCalculationHeartRateImpl>();
}

FeatureZScoreClipper::FeatureZScoreClipper() : ui_(std::make_unique<Ui::FeatureZScoreClipper>()) { ui_->setupUi(this); }

FeatureZScoreClipper::~FeatureZScoreClipper() = default;

void FeatureZScoreClipper::install(FeatureWidget* frame) { frame->take(this, this); }

// A new parameter object on each call, so edits made in the panel take effect on the next
// calculation.
std::unique_ptr<BurstCalculationInputParameters> FeatureZScoreClipper::getCalculationInputParameters() {
  return std::make_unique<BurstCalculationInputParametersZScoreClipperImpl>(
      ui_->checkBoxRemoveMovingAverage->isChecked(), ui_->spinBoxMovingAverageWindowSize->value(),
      ui_->doubleSpinBox->value());
}

std::unique_ptr<BurstCalculation> FeatureZScoreClipper::getCalculation() {
  return std::make_unique<BurstCalculationZScoreClipperImpl>();
}
