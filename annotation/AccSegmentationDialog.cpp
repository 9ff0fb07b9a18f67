/*
 * A dialog that edits a set of segmentation parameters. updateGui copies an
 * AccSegmentationParameters into the widgets and updateParameters copies them back; the
 * trained-model paths and the available feature sources live in members because no widget holds
 * them. The feature-source combo box lists only available sources, in kSourceOrder order, and
 * sourceIndex maps a source type to its row. Loading a trained model reads the current widgets
 * into a scratch parameter set, overlays the model file's settings, then shows the result and
 * locks the widgets the model fixes. Choosing files and showing warnings go through the
 * chooseFile_ and warn_ callables.
 */
#include "annotation/AccSegmentationDialog.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>

#include <iostream>
#include <stdexcept>

#include "annotation/JsonFile.h"
#include "annotation/TrainedModelUtils.h"
#include "ui_AccSegmentationDialog.h"
#include "app/settings.h"

namespace {

// The sources the combo box can list, in its order.
const BurstSpaceType kSourceOrder[] = {BurstSpaceType_ACC, BurstSpaceType_ACTIVITY, BurstSpaceType_GYRO};

// Returns the untranslated text, marked for translation in the AccSegmentationDialog context, and
// callers pass it to tr. Any type other than ACC and ACTIVITY yields the gyroscope text.
const char* sourceText(BurstSpaceType type) {
  switch (type) {
    case BurstSpaceType_ACC: return QT_TRANSLATE_NOOP("AccSegmentationDialog", "Acceleration [ACC]");
    case BurstSpaceType_ACTIVITY: return QT_TRANSLATE_NOOP("AccSegmentationDialog", "Activity [ACT]");
    default: return QT_TRANSLATE_NOOP("AccSegmentationDialog", "Gyroscope [GYRO]");
  }
}

}  // namespace

AccSegmentationDialog::AccSegmentationDialog(QWidget* parent) : QDialog(parent), ui(new Ui_AccSegmentationDialog) {
  ui->setupUi(this);
  ui->tabWidget->setCurrentIndex(0);
  ui->tab_2->setEnabled(false);
  // The combo box starts with all three sources; updateGui later replaces the list with only the
  // available ones.
  for (BurstSpaceType t : kSourceOrder) ui->comboBox_FeatureSource->addItem(tr(sourceText(t)));
  ui->comboBox_FeatureNormalization->addItems({tr("None"), tr("Z-Score"), tr("Modified Z-Score")});
  // The warning follows the checkbox from the start, and afterwards through the toggled handler
  // below.
  ui->warning_clear_existing->setVisible(ui->checkBox_L1ClearExistingAnnotations->isChecked());

  connect(ui->spinBox_ModelDimensionsWidth, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &AccSegmentationDialog::updateTotalNodes);
  connect(ui->spinBox_ModelDimensionsHeight, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &AccSegmentationDialog::updateTotalNodes);
  // Toggling clearing or editing the prefix re-validates, since clearing requires a non-empty
  // prefix.
  connect(ui->checkBox_L1ClearExistingAnnotations, &QCheckBox::toggled, this, [this](bool checked) {
    ui->warning_clear_existing->setVisible(checked);
    updateButtons();
  });
  connect(ui->lineEdit_L1AnnotationPrefix, &QLineEdit::textChanged, this, [this] { updateButtons(); });
  connect(ui->comboBox_FeatureSource, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { updateButtons(); });

  // The defaults open Qt's non-native file dialog and a warning box with a single OK button; both
  // are held as callables that can be replaced.
  chooseFile_ = [](QWidget* parent, const QString& caption, const QString& path, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, path, filter, nullptr, QFileDialog::DontUseNativeDialog);
  };
  warn_ = [](QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text, QMessageBox::Ok);
  };
}

AccSegmentationDialog::~AccSegmentationDialog() { delete ui; }

void AccSegmentationDialog::updateTotalNodes() {
  std::cerr << "AccSegmentationDialog::updateTotalNodes" << std::endl;
  // Shows the product of the two spin boxes: a width of 10 and a height of 12 show 120.
  ui->label_TotelNodes->setText(
      QString::number(ui->spinBox_ModelDimensionsWidth->value() * ui->spinBox_ModelDimensionsHeight->value()));
}

bool AccSegmentationDialog::inputValid() {
  // The input is invalid only when existing annotations are to be cleared and no prefix is given.
  return !(ui->checkBox_L1ClearExistingAnnotations->isChecked() && ui->lineEdit_L1AnnotationPrefix->text().isEmpty());
}

void AccSegmentationDialog::updateButtons() {
  const bool valid = inputValid();
  // When input is invalid the whole button box is disabled, Cancel included.
  ui->buttonBox->setEnabled(valid);
  // Without a feature source there is nothing to segment.
  if (QPushButton* ok = ui->buttonBox->button(QDialogButtonBox::Ok))
    ok->setEnabled(valid && ui->comboBox_FeatureSource->currentIndex() >= 0);
}

// Counts only the available sources that come before type in kSourceOrder: with ACC and GYRO
// available, GYRO is row 1, and an unavailable type gives -1.
int AccSegmentationDialog::sourceIndex(BurstSpaceType type) const {
  int index = 0;
  for (BurstSpaceType t : kSourceOrder) {
    if (!availableFeatureSources_.count(t)) continue;
    if (t == type) return index;
    ++index;
  }
  return -1;
}

void AccSegmentationDialog::updateGui(AccSegmentationParameters const& p) {
  ui->checkBox_RestrictToSelection->setChecked(p.restrictToSelection_);
  ui->checkBox_SaveModelAfterTraining->setChecked(p.saveModelAfterTraining_);
  saveModelAfterTrainingFile_ = p.saveModelAfterTrainingFile_;
  useTrainedModel_ = p.useTrainedModel_;
  useTrainedModelFile_ = p.useTrainedModelFile_;
  ui->spinBox_ModelDimensionsWidth->setValue(p.modelWidth_);
  ui->spinBox_ModelDimensionsHeight->setValue(p.modelHeight_);
  ui->lineEdit_L1AnnotationPrefix->setText(QString::fromStdString(p.level1AnnotationPrefix_));
  ui->checkBox_L1ClearExistingAnnotations->setChecked(p.level1ClearExistingAnnotations_);

  // The combo box is rebuilt from the new available set so that its rows match sourceIndex. A
  // source type the model names but that is unavailable gets index -1, leaving no selection and OK
  // disabled.
  availableFeatureSources_ = p.availableFeatureSources_;
  ui->comboBox_FeatureSource->clear();
  for (BurstSpaceType t : kSourceOrder)
    if (availableFeatureSources_.count(t)) ui->comboBox_FeatureSource->addItem(tr(sourceText(t)));
  const BurstSpaceType type = p.featureSourceType_;
  if (type == BurstSpaceType_ACC || type == BurstSpaceType_ACTIVITY || type == BurstSpaceType_GYRO)
    ui->comboBox_FeatureSource->setCurrentIndex(sourceIndex(type));

  ui->checkBox_UseAxisDistributionX->setChecked(p.useAxisDistributionX_);
  ui->checkBox_UseAxisDistributionY->setChecked(p.useAxisDistributionY_);
  ui->checkBox_UseAxisDistributionZ->setChecked(p.useAxisDistributionZ_);
  ui->checkBox_UseODBADistribution->setChecked(p.useODBA_);
  ui->checkBox_UseLog2RatioDistributionXY->setChecked(p.useLog2RatioDistributionXY_);
  ui->checkBox_UseLog2RatioDistributionXZ->setChecked(p.useLog2RatioDistributionXZ_);
  ui->checkBox_UseLog2RatioDistributionYZ->setChecked(p.useLog2RatioDistributionYZ_);
  ui->checkBox_UseXYZVectorNormDistribution->setChecked(p.useXYZVectorNormDistribution_);
  ui->checkBox_UseContinuity->setChecked(p.useContinuity_);
  ui->checkBox_UseFftX->setChecked(p.useFftX_);
  ui->checkBox_UseFftY->setChecked(p.useFftY_);
  ui->checkBox_UseFftZ->setChecked(p.useFftZ_);
  // A window size not among the combo box's entries leaves its current choice unchanged.
  const int window = ui->comboBox_L1FftWindowSize->findText(QString::number(p.level1FftWindowSize_));
  if (window >= 0) ui->comboBox_L1FftWindowSize->setCurrentIndex(window);
  ui->checkBox_L1NormalizeFeatures->setChecked(p.level1NormalizeFeatures_);
  // Method values 1 and 2 select the row with the same number; any other value shows None.
  ui->comboBox_FeatureNormalization->setCurrentIndex(p.featureNormalizationMethod_ == 2   ? 2
                                                      : p.featureNormalizationMethod_ == 1 ? 1
                                                                                           : 0);

  ui->spinBox_L1PercentageOfDataUsedForTraining->setValue(p.level1PercentageOfDataUsedForTraining_);
  ui->checkBox_L1RandomizeTraining->setChecked(p.level1RandomizeTraining_);
  ui->lineEdit_L1RandomSeed->setText(QString::number(p.level1RandomSeed_));
  ui->checkBox_EnableLevel2->setChecked(p.level2Enabled_);
  ui->spinBox_Level2Width->setValue(p.level2ModelWidth_);
  ui->spinBox_Level2Height->setValue(p.level2ModelHeight_);
  ui->lineEdit_L2AnnotationPrefix->setText(QString::fromStdString(p.level2AnnotationPrefix_));
  ui->checkBox_L2ClearExistingAnnotations->setChecked(p.level2ClearExistingAnnotations_);

  // This dialog's code only disables these widgets and never re-enables them, so once a trained
  // model has been shown they stay locked.
  if (useTrainedModel_) {
    // The loaded model fixes these.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->checkBox_SaveModelAfterTraining, ui->spinBox_ModelDimensionsWidth, ui->spinBox_ModelDimensionsHeight,
             ui->comboBox_FeatureSource, ui->checkBox_UseAxisDistributionX, ui->checkBox_UseAxisDistributionY,
             ui->checkBox_UseAxisDistributionZ, ui->checkBox_UseODBADistribution,
             ui->checkBox_UseLog2RatioDistributionXY, ui->checkBox_UseLog2RatioDistributionXZ,
             ui->checkBox_UseLog2RatioDistributionYZ, ui->checkBox_UseXYZVectorNormDistribution,
             ui->checkBox_UseContinuity, ui->comboBox_FeatureNormalization})
      w->setEnabled(false);
  }
  updateButtons();
}

void AccSegmentationDialog::updateParameters(AccSegmentationParameters& p) {
  p.restrictToSelection_ = ui->checkBox_RestrictToSelection->isChecked();
  p.saveModelAfterTraining_ = ui->checkBox_SaveModelAfterTraining->isChecked();
  p.saveModelAfterTrainingFile_ = saveModelAfterTrainingFile_;
  p.useTrainedModel_ = useTrainedModel_;
  p.useTrainedModelFile_ = useTrainedModelFile_;
  p.modelWidth_ = ui->spinBox_ModelDimensionsWidth->value();
  p.modelHeight_ = ui->spinBox_ModelDimensionsHeight->value();
  p.level1AnnotationPrefix_ = ui->lineEdit_L1AnnotationPrefix->text().toStdString();
  p.level1ClearExistingAnnotations_ = ui->checkBox_L1ClearExistingAnnotations->isChecked();
  p.availableFeatureSources_ = availableFeatureSources_;

  // The source is the type whose row in the list of available sources equals the current index.
  const int current = ui->comboBox_FeatureSource->currentIndex();
  bool found = false;
  for (BurstSpaceType t : kSourceOrder)
    if (!found && sourceIndex(t) == current) {
      p.featureSourceType_ = t;
      found = true;
    }

  p.useAxisDistributionX_ = ui->checkBox_UseAxisDistributionX->isChecked();
  p.useAxisDistributionY_ = ui->checkBox_UseAxisDistributionY->isChecked();
  p.useAxisDistributionZ_ = ui->checkBox_UseAxisDistributionZ->isChecked();
  p.useODBA_ = ui->checkBox_UseODBADistribution->isChecked();
  p.useLog2RatioDistributionXY_ = ui->checkBox_UseLog2RatioDistributionXY->isChecked();
  p.useLog2RatioDistributionXZ_ = ui->checkBox_UseLog2RatioDistributionXZ->isChecked();
  p.useLog2RatioDistributionYZ_ = ui->checkBox_UseLog2RatioDistributionYZ->isChecked();
  p.useXYZVectorNormDistribution_ = ui->checkBox_UseXYZVectorNormDistribution->isChecked();
  p.useContinuity_ = ui->checkBox_UseContinuity->isChecked();
  p.useFftX_ = ui->checkBox_UseFftX->isChecked();
  p.useFftY_ = ui->checkBox_UseFftY->isChecked();
  p.useFftZ_ = ui->checkBox_UseFftZ->isChecked();
  // Window text that is not a number becomes 0 through toInt; the same holds for the seed below.
  p.level1FftWindowSize_ = ui->comboBox_L1FftWindowSize->currentText().toInt();
  p.level1NormalizeFeatures_ = ui->checkBox_L1NormalizeFeatures->isChecked();
  const int norm = ui->comboBox_FeatureNormalization->currentIndex();
  p.featureNormalizationMethod_ = norm == 2   ? AccSegmentationParameters::FeatureNormalizationMethod_MODIFIED_ZSCORE
                                  : norm == 1 ? AccSegmentationParameters::FeatureNormalizationMethod_ZSCORE
                                              : AccSegmentationParameters::FeatureNormalizationMethod_NONE;
  p.level1PercentageOfDataUsedForTraining_ = ui->spinBox_L1PercentageOfDataUsedForTraining->value();
  p.level1RandomizeTraining_ = ui->checkBox_L1RandomizeTraining->isChecked();
  p.level1RandomSeed_ = ui->lineEdit_L1RandomSeed->text().toInt();
  p.level2Enabled_ = ui->checkBox_EnableLevel2->isChecked();
  p.level2ModelWidth_ = ui->spinBox_Level2Width->value();
  p.level2ModelHeight_ = ui->spinBox_Level2Height->value();
  p.level2AnnotationPrefix_ = ui->lineEdit_L2AnnotationPrefix->text().toStdString();
  p.level2ClearExistingAnnotations_ = ui->checkBox_L2ClearExistingAnnotations->isChecked();
}

void AccSegmentationDialog::on_pushButton_LoadTrainedModel_clicked() {
  std::cerr << "Load Trained Model" << std::endl;
  // The search starts in the last dialog directory with a default file name; an empty result means
  // the user cancelled.
  QString name = chooseFile_(this, tr("Load Model Training State"),
                             QDir(settings().getLastDialogDirOrHome()).filePath("som-training-state.json"),
                             tr("Json (*.json)"));
  if (name.isEmpty()) {
    qDebug() << "loading model training state canceled";
    return;
  }
  // A name typed without an extension gets ".json" appended before it is read.
  if (!name.endsWith(".json")) name += ".json";
  qDebug() << "selected filename" << name;

  QJsonObject root;
  if (!JsonFile::readObject(name, root)) {
    warn_(this, tr("Failed to load file"), tr("Could not load from: ") + name);
    return;
  }
  // The model's settings are laid over a copy of the current widget state, so fields the file does
  // not set keep what the user entered. Saving is switched off, and the chosen file is recorded as
  // the model to load.
  AccSegmentationParameters scratch;
  updateParameters(scratch);
  scratch.saveModelAfterTraining_ = false;
  scratch.useTrainedModel_ = true;
  scratch.useTrainedModelFile_ = name.toStdString();
  // The specific failures are caught before std::exception, which catches any other standard
  // exception and reports it as an unknown feature source. On any failure the dialog keeps its
  // previous state.
  try {
    TrainedModelUtils::updateFromJson(root, scratch);
  } catch (const ModelConstraintsFailed&) {
    warn_(this, tr("Failed to extract model constraints"), tr("The format version could not be read"));
    return;
  } catch (const FeatureConfigurationFailed&) {
    warn_(this, tr("Failed to extract feature configuration"), tr("The format version could not be read"));
    return;
  } catch (const FeatureSourceFailed&) {
    warn_(this, tr("Failed to extract feature source"), tr("The format version could not be read"));
    return;
  } catch (const std::exception& e) {
    warn_(this, tr("Failed to extract feature source"),
          tr("The feature source of the model is not known: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  updateGui(scratch);
  // After updateGui the combo box has no selection when the model's source is not available, which
  // also keeps OK disabled.
  if (ui->comboBox_FeatureSource->currentIndex() < 0)
    warn_(this, tr("No Feature Source"),
          tr("None of the available feature sources is supported by this trained model."));
  updateButtons();
}
