/*
 * Builds the parameter dialog's widgets by hand, gives them their texts, and moves a
 * LoaderMbstudyParameters value into them and back out. setupUi creates every widget as a child of
 * the dialog and retranslateUi then fills in the texts. The constructor adds input validators and
 * disables every parameter field except the speed check box, which switches the threshold field
 * through a lambda. The caller runs updateGui before exec and updateParameters after an accepted
 * exec. The disabled fields keep the text updateGui gave them, so their values come back as they
 * went in unless that text does not convert.
 */
#include "loading/LoaderMbstudyParametersDialog.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLocale>

#include <iostream>

#include "loading/LoaderMbstudyParametersDialogForm.h"

void Ui_LoaderMbstudyParametersDialog::setupUi(QDialog* dialog) {
  // A name the caller already set on the dialog is kept; only an unnamed dialog gets this default.
  if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("LoaderMbstudyParametersDialog"));
  dialog->resize(413, 469);
  gridLayout = new QGridLayout(dialog);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));

  groupBox_autoSplitBursts = new QGroupBox(dialog);
  groupBox_autoSplitBursts->setObjectName(QStringLiteral("groupBox_autoSplitBursts"));
  // Checkable, so the box's check state stands for autoSplitBurstsEnabled_; in Qt an unchecked
  // checkable box also disables its children.
  groupBox_autoSplitBursts->setCheckable(true);
  gridLayout_2 = new QGridLayout(groupBox_autoSplitBursts);
  gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
  label = new QLabel(groupBox_autoSplitBursts);
  label->setObjectName(QStringLiteral("label"));
  gridLayout_2->addWidget(label, 0, 0);
  lineEdit_maxNumberOfSamples = new QLineEdit(groupBox_autoSplitBursts);
  lineEdit_maxNumberOfSamples->setObjectName(QStringLiteral("lineEdit_maxNumberOfSamples"));
  gridLayout_2->addWidget(lineEdit_maxNumberOfSamples, 0, 1);
  label_2 = new QLabel(groupBox_autoSplitBursts);
  label_2->setObjectName(QStringLiteral("label_2"));
  gridLayout_2->addWidget(label_2, 1, 0);
  lineEdit_maxLengthInSeconds = new QLineEdit(groupBox_autoSplitBursts);
  lineEdit_maxLengthInSeconds->setObjectName(QStringLiteral("lineEdit_maxLengthInSeconds"));
  gridLayout_2->addWidget(lineEdit_maxLengthInSeconds, 1, 1);
  gridLayout->addWidget(groupBox_autoSplitBursts, 0, 0);

  groupBox_detectBursts = new QGroupBox(dialog);
  groupBox_detectBursts->setObjectName(QStringLiteral("groupBox_detectBursts"));
  groupBox_detectBursts->setCheckable(false);
  gridLayout_3 = new QGridLayout(groupBox_detectBursts);
  gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
  label_3 = new QLabel(groupBox_detectBursts);
  label_3->setObjectName(QStringLiteral("label_3"));
  gridLayout_3->addWidget(label_3, 0, 0);
  lineEdit_detectMinSamples = new QLineEdit(groupBox_detectBursts);
  lineEdit_detectMinSamples->setObjectName(QStringLiteral("lineEdit_detectMinSamples"));
  gridLayout_3->addWidget(lineEdit_detectMinSamples, 0, 1);
  label_4 = new QLabel(groupBox_detectBursts);
  label_4->setObjectName(QStringLiteral("label_4"));
  gridLayout_3->addWidget(label_4, 1, 0);
  lineEdit_detectMaxSamples = new QLineEdit(groupBox_detectBursts);
  lineEdit_detectMaxSamples->setObjectName(QStringLiteral("lineEdit_detectMaxSamples"));
  gridLayout_3->addWidget(lineEdit_detectMaxSamples, 1, 1);
  gridLayout->addWidget(groupBox_detectBursts, 1, 0);

  groupBox_2 = new QGroupBox(dialog);
  groupBox_2->setObjectName(QStringLiteral("groupBox_2"));
  gridLayout_4 = new QGridLayout(groupBox_2);
  gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
  checkBox_mbOutliers = new QCheckBox(groupBox_2);
  checkBox_mbOutliers->setObjectName(QStringLiteral("checkBox_mbOutliers"));
  gridLayout_4->addWidget(checkBox_mbOutliers, 0, 0);
  checkBox_stOutliers = new QCheckBox(groupBox_2);
  checkBox_stOutliers->setObjectName(QStringLiteral("checkBox_stOutliers"));
  gridLayout_4->addWidget(checkBox_stOutliers, 1, 0);
  checkBox_speed_outliers = new QCheckBox(groupBox_2);
  checkBox_speed_outliers->setObjectName(QStringLiteral("checkBox_speed_outliers"));
  gridLayout_4->addWidget(checkBox_speed_outliers, 2, 0);
  horizontalLayout = new QHBoxLayout();
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
  horizontalLayout->addItem(horizontalSpacer);
  lineEdit_speed_outliers = new QLineEdit(groupBox_2);
  lineEdit_speed_outliers->setObjectName(QStringLiteral("lineEdit_speed_outliers"));
  horizontalLayout->addWidget(lineEdit_speed_outliers);
  label_5 = new QLabel(groupBox_2);
  label_5->setObjectName(QStringLiteral("label_5"));
  horizontalLayout->addWidget(label_5);
  // Row 5 with a span of two places the threshold line under the three check boxes in rows 0 to 2;
  // rows 3 and 4 stay empty.
  gridLayout_4->addLayout(horizontalLayout, 5, 0, 2, 1);
  gridLayout->addWidget(groupBox_2, 2, 0);

  buttonBox_auroSplitBursts = new QDialogButtonBox(dialog);
  buttonBox_auroSplitBursts->setObjectName(QStringLiteral("buttonBox_auroSplitBursts"));
  buttonBox_auroSplitBursts->setOrientation(Qt::Horizontal);
  buttonBox_auroSplitBursts->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  gridLayout->addWidget(buttonBox_auroSplitBursts, 3, 0);

  // Texts are set only after every widget exists, since retranslateUi dereferences each pointer
  // set above.
  retranslateUi(dialog);
  // Ok maps to accept and Cancel to reject, which end exec() with Accepted and Rejected
  // respectively.
  QObject::connect(buttonBox_auroSplitBursts, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttonBox_auroSplitBursts, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

// Sets every user-visible text; widget values other than the speed default are left to updateGui.
void Ui_LoaderMbstudyParametersDialog::retranslateUi(QDialog* dialog) {
  dialog->setWindowTitle(QDialog::tr("CSV File Loader"));
  groupBox_autoSplitBursts->setTitle(QDialog::tr("Auto Split Bursts"));
  label->setText(QDialog::tr("Max Number of Samples"));
  label_2->setText(QDialog::tr("Max Length in Milliseconds"));
  groupBox_detectBursts->setToolTip(QDialog::tr("Defaults can be set in File > Settings"));
  groupBox_detectBursts->setTitle(QDialog::tr("Burst Detection of Continuous Data"));
  label_3->setText(QDialog::tr("Min Number of Samples"));
  lineEdit_detectMinSamples->setToolTip(
      QDialog::tr("Non-burst data is subject to autodetection of (pseudo) burst boundaries.\n"
                  "Pendrova filters bursts shorter than the given amount of samples while loading the data.\n"
                  "If this value is changed you will have to re-open the dataset."));
  label_4->setText(QDialog::tr("Max Number of Samples"));
  lineEdit_detectMaxSamples->setToolTip(
      QDialog::tr("Non-burst data is subject to auto-detection of (pseudo) burst boundaries.\n"
                  "PendSOM and annotation tools work on the level of bursts, \n"
                  "very long consecutive bursts will thus limit the effective resolution for annotations.\n"
                  "Setting 80 samples at 40Hz resolution will allow for a minimal annotation length \n"
                  "of 2 seconds, while 80 samples at 1Hz would set the granularity to roughly 80 seconds."));
  groupBox_2->setTitle(QDialog::tr("Filters"));
  checkBox_mbOutliers->setText(QDialog::tr("Filter Outliers based on Movebank Annotation"));
  checkBox_stOutliers->setText(QDialog::tr("Filter Outliers based on Status/Type Field"));
  checkBox_speed_outliers->setToolTip(
      QDialog::tr("remove un-reachable destinations\nthreshold: time interval * max speed * 1.2"));
  checkBox_speed_outliers->setText(QDialog::tr("Filter Outliers based on maximum speed"));
  // Only a starting text: updateGui replaces it with the parameter value, e.g. 70.0 shown as "70".
  lineEdit_speed_outliers->setText(QStringLiteral("70"));
  label_5->setText(QDialog::tr("m/s"));
}

// ui_ holds pointers only; the widgets it names are children of this dialog and are destroyed with
// it.
LoaderMbstudyParametersDialog::LoaderMbstudyParametersDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui_LoaderMbstudyParametersDialog) {
  ui_->setupUi(this);

  // Validators are parented to the dialog and freed with it. They filter typing only: text set by
  // updateGui is not checked, so a stored value above 10000 still shows.
  ui_->lineEdit_maxNumberOfSamples->setValidator(new QIntValidator(0, 10000, this));
  ui_->lineEdit_maxLengthInSeconds->setValidator(new QIntValidator(0, 10000, this));
  ui_->lineEdit_detectMinSamples->setValidator(new QIntValidator(1, 10000, this));
  ui_->lineEdit_detectMaxSamples->setValidator(new QIntValidator(1, 10000, this));
  auto* speedValidator = new QDoubleValidator(0.0, 500.0, 2, this);
  speedValidator->setNotation(QDoubleValidator::StandardNotation);
  speedValidator->setLocale(QLocale::c());  // a decimal point whatever the user's locale
  ui_->lineEdit_speed_outliers->setValidator(speedValidator);

  // These stay disabled for the dialog's life; only the speed check box and, through it, the
  // threshold field can change.
  ui_->groupBox_autoSplitBursts->setEnabled(false);
  ui_->lineEdit_detectMinSamples->setEnabled(false);
  ui_->lineEdit_detectMaxSamples->setEnabled(false);
  ui_->checkBox_mbOutliers->setEnabled(false);
  ui_->checkBox_stOutliers->setEnabled(false);
  ui_->lineEdit_speed_outliers->setEnabled(false);

  // Enables the threshold field exactly while the speed box is checked, keeping the two in step
  // whether the user or updateGui changes the box.
  connect(ui_->checkBox_speed_outliers, &QCheckBox::stateChanged, this,
          [this](int state) { ui_->lineEdit_speed_outliers->setEnabled(state == Qt::Checked); });
}

// Frees the pointer holder only; the widgets are deleted as children of the QDialog.
LoaderMbstudyParametersDialog::~LoaderMbstudyParametersDialog() { delete ui_; }

// Must run after construction, since it writes into the widgets setupUi made.
void LoaderMbstudyParametersDialog::updateGui(const LoaderMbstudyParameters& p) {
  ui_->groupBox_autoSplitBursts->setChecked(p.autoSplitBurstsEnabled_);
  // Numbers go in as plain text with no unit change, and updateParameters reads them back the same
  // way, so 30 shows as "30" and returns as 30.
  ui_->lineEdit_maxNumberOfSamples->setText(QString::number(p.maxNumberOfSamples_));
  ui_->lineEdit_maxLengthInSeconds->setText(QString::number(p.maxLengthInMilliseconds_));
  ui_->lineEdit_detectMinSamples->setText(QString::number(p.minBurstSamples_));
  ui_->lineEdit_detectMaxSamples->setText(QString::number(p.maxBurstSamples_));
  ui_->checkBox_mbOutliers->setChecked(p.filterOutliersByAnnotation_);
  ui_->checkBox_stOutliers->setChecked(p.filterOutliersByTypeStatus_);
  // This fires stateChanged when the state differs from the current one, so it also sets whether
  // the threshold field is enabled.
  ui_->checkBox_speed_outliers->setChecked(p.filterOutliersBySpeed_);
  // Up to six significant digits: 70.0 shows as "70" and 12.345678 as "12.3457", so a value with
  // more digits comes back rounded.
  ui_->lineEdit_speed_outliers->setText(QString::number(p.maxVelocityMs_, 'g', 6));
}

// Called after exec() returned Accepted; it overwrites each listed field of p, so p should be the
// value given to updateGui for the locked fields to come back unchanged.
void LoaderMbstudyParametersDialog::updateParameters(LoaderMbstudyParameters& p) {
  std::cerr << "LoaderMbstudyParametersDialog::updateParameters" << std::endl;
  // QString's conversions use the "C" rules; a text that does not convert gives 0.
  p.autoSplitBurstsEnabled_ = ui_->groupBox_autoSplitBursts->isChecked();
  p.maxNumberOfSamples_ = ui_->lineEdit_maxNumberOfSamples->text().toInt();
  p.maxLengthInMilliseconds_ = ui_->lineEdit_maxLengthInSeconds->text().toInt();
  p.minBurstSamples_ = ui_->lineEdit_detectMinSamples->text().toInt();
  p.maxBurstSamples_ = ui_->lineEdit_detectMaxSamples->text().toInt();
  p.filterOutliersByAnnotation_ = ui_->checkBox_mbOutliers->isChecked();
  p.filterOutliersByTypeStatus_ = ui_->checkBox_stOutliers->isChecked();
  p.filterOutliersBySpeed_ = ui_->checkBox_speed_outliers->isChecked();
  // The threshold is the one value the user can have edited here, e.g. "12.5" becomes 12.5.
  p.maxVelocityMs_ = ui_->lineEdit_speed_outliers->text().toDouble();
}
