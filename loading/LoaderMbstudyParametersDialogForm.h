/*
 * Holds plain pointers to the dialog's widgets and layouts, each null until setupUi creates it as
 * a child of the dialog. Qt frees them with the dialog, and destroying this holder frees none of
 * them. retranslateUi needs setupUi to have run first.
 */
#pragma once
// The widgets of the "CSV File Loader" dialog, laid out by setupUi.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

class Ui_LoaderMbstudyParametersDialog {
 public:
  // The dialog's own layout, with the auto-split box, the burst box, the filters box and the
  // buttons in rows 0 to 3.
  QGridLayout* gridLayout = nullptr;
  QGroupBox* groupBox_autoSplitBursts = nullptr;
  QGridLayout* gridLayout_2 = nullptr;
  QLabel* label = nullptr;
  QLineEdit* lineEdit_maxNumberOfSamples = nullptr;
  QLabel* label_2 = nullptr;
  QLineEdit* lineEdit_maxLengthInSeconds = nullptr;
  QGroupBox* groupBox_detectBursts = nullptr;
  QGridLayout* gridLayout_3 = nullptr;
  QLabel* label_3 = nullptr;
  QLineEdit* lineEdit_detectMinSamples = nullptr;
  QLabel* label_4 = nullptr;
  QLineEdit* lineEdit_detectMaxSamples = nullptr;
  QGroupBox* groupBox_2 = nullptr;
  QGridLayout* gridLayout_4 = nullptr;
  QCheckBox* checkBox_mbOutliers = nullptr;
  QCheckBox* checkBox_stOutliers = nullptr;
  QCheckBox* checkBox_speed_outliers = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QSpacerItem* horizontalSpacer = nullptr;
  QLineEdit* lineEdit_speed_outliers = nullptr;
  QLabel* label_5 = nullptr;
  QDialogButtonBox* buttonBox_auroSplitBursts = nullptr;

  // Meant to run once per dialog; each call creates a new set of widgets.
  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};
