/*
 * Exercises the IMU and magnetic calibration dialogs through their real Qt widgets, found by
 * object name. The tests cover form properties, how settings go into the form by updateGui and
 * back out by updateModel, the number validation that gates OK, and the interactive toggle's
 * signal. runAndPress clicks a button from inside the dialog's own modal loop, so closing goes
 * through the dialog's real accept and reject handling.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "imu/eobsimudialog.h"
#include "imu/magcaldialog.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

// Looks a child up by object name; a missing one records a non-fatal failure naming it, and the
// null pointer is still returned to the caller.
template <class T>
T* child(QObject& o, const char* name) {
  T* c = o.findChild<T*>(name);
  EXPECT_TRUE(c) << name;
  return c;
}

// The dialog run for real and closed by one of its own buttons; -1 when the button reached
// nothing and the dialog stayed open.
int runAndPress(QDialog& d, QDialogButtonBox::StandardButton which) {
  // A zero-delay timer fires only once exec() has started its event loop, so the click reaches the
  // shown dialog; a failed ASSERT_TRUE returns from this lambda alone and leaves the dialog open
  // for the fallback.
  QTimer::singleShot(0, &d, [&d, which] {
    QPushButton* button = d.findChild<QDialogButtonBox*>("buttonBox")->button(which);
    ASSERT_TRUE(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  });
  // If nothing closed the dialog, done(-1) after five seconds makes exec() return -1 instead of
  // hanging the test.
  QTimer::singleShot(5000, &d, [&d] { d.done(-1); });
  return d.exec();
}

TEST(CalibrationDialogs, TheirOwnButtonsCloseThem) {
  EobsIMUDialog imu;
  imu.updateGui(EobsIMUDialogSettings::getDefault());
  EXPECT_EQ(runAndPress(imu, QDialogButtonBox::Ok), QDialog::Accepted);
  // The same dialog is run again after being accepted, so it must reopen with its buttons still
  // working.
  EXPECT_EQ(runAndPress(imu, QDialogButtonBox::Cancel), QDialog::Rejected);
  MagCalDialog mag;
  // Arguments as the rounding test reads them back: restrictToSelection, clearTarget, number of
  // passes, percent of outliers.
  mag.updateGui(MagCalDialogSettings(true, false, 2, 10));
  EXPECT_EQ(runAndPress(mag, QDialogButtonBox::Ok), QDialog::Accepted);
  EXPECT_EQ(runAndPress(mag, QDialogButtonBox::Cancel), QDialog::Rejected);
}

TEST(CalibrationDialogs, FormsAndDefaults) {
  EobsIMUDialog imu;
  EXPECT_EQ(imu.windowTitle(), "Calibrate IMU Data");
  EXPECT_EQ(imu.objectName(), "EobsIMUDialog");
  EXPECT_EQ(imu.size(), QSize(631, 482));
  EXPECT_EQ(imu.windowModality(), Qt::WindowModal);
  EXPECT_EQ(child<QCheckBox>(imu, "checkBox_ClearTarget")->text(), "Clear Previous Calibration and Fusion Results");
  EXPECT_TRUE(child<QCheckBox>(imu, "checkBox_OutputFusionEulerAngles")->isChecked());
  EXPECT_EQ(child<QLabel>(imu, "label_3")->palette().color(QPalette::Active, QPalette::WindowText), QColor(239, 41, 41));

  MagCalDialog mag;
  EXPECT_EQ(mag.windowTitle(), "Calibrate Magnetic Field");
  EXPECT_EQ(mag.size(), QSize(631, 261));
  EXPECT_EQ(child<QCheckBox>(mag, "checkBox_ClearTarget")->text(), "Clear Previous Calibration Results");
  EXPECT_EQ(child<QPushButton>(mag, "toggle_interactive_IMU")->toolTip(), "switch to interactive magnetic field calibration");

  // Defaults shown and read back unchanged.
  EobsIMUDialogSettings s = EobsIMUDialogSettings::getDefault();
  imu.updateGui(s);
  EXPECT_EQ(child<QLineEdit>(imu, "lineEdit_SecondIntegrationFactor")->text(), "0.00025");
  EXPECT_TRUE(child<QRadioButton>(imu, "radioButton_TwoPass")->isChecked());
  // Starts from values unlike the defaults so updateModel has to overwrite each field; describe()
  // leaves out the two fusion output flags, which are checked one by one.
  EobsIMUDialogSettings back(true, false, 7, 1, 1, 1, true, true, false);
  imu.updateModel(back);
  EXPECT_EQ(back.describe(), s.describe());
  EXPECT_EQ(back.outputFusionEulerAngles, true);
  EXPECT_EQ(back.outputFusionQuats, false);
  EXPECT_EQ(s.describe(),
            "[EobsIMUDialogSettings: restrictToSelection=0, clearTarget=1, calibrationPasses=2, "
            "calibrationRemovePercentOutliers=10, sensorFusionFirstIntegrationFactor=0.01, "
            "sensorFusionSecondIntegrationFactor=0.00025]");
}

TEST(CalibrationDialogs, PassesNumbersAndRounding) {
  MagCalDialog mag;
  // Three passes match neither radio button, so neither is checked and the count reads back as -1;
  // the percentage shows six significant digits, so 0.000123456789 becomes 0.000123457 and reads
  // back rounded.
  mag.updateGui(MagCalDialogSettings(true, false, 3, 0.000123456789));
  EXPECT_FALSE(child<QRadioButton>(mag, "radioButton_OnePass")->isChecked());
  EXPECT_FALSE(child<QRadioButton>(mag, "radioButton_TwoPass")->isChecked());
  EXPECT_EQ(child<QLineEdit>(mag, "lineEdit_PercentOutliers")->text(), "0.000123457");
  MagCalDialogSettings back;
  mag.updateModel(back);
  EXPECT_EQ(back.calibrationPasses, -1);
  EXPECT_EQ(back.calibrationRemovePercentOutliers, 0.000123457);
  EXPECT_TRUE(back.restrictToSelection);
  EXPECT_FALSE(back.clearTarget);

  mag.updateGui(MagCalDialogSettings(false, true, 1, 5));
  EXPECT_TRUE(child<QRadioButton>(mag, "radioButton_OnePass")->isChecked());
  // The buttons still exclude each other after showing "neither".
  child<QRadioButton>(mag, "radioButton_TwoPass")->setChecked(true);
  EXPECT_FALSE(child<QRadioButton>(mag, "radioButton_OnePass")->isChecked());
}

TEST(CalibrationDialogs, OkStaysDisabledWhileANumberDoesNotConvert) {
  EobsIMUDialog imu;
  imu.updateGui(EobsIMUDialogSettings::getDefault());
  QPushButton* ok = child<QDialogButtonBox>(imu, "buttonBox")->button(QDialogButtonBox::Ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->isEnabled());
  QLineEdit* edit = child<QLineEdit>(imu, "lineEdit_FirstIntegrationFactor");
  // An empty field, a dangling exponent, a lone sign and a lone point each fail to convert, and
  // each one alone disables OK; spaces around a valid number are accepted.
  for (const char* bad : {"", "1e", "-", "."}) {
    edit->setText(bad);
    EXPECT_FALSE(ok->isEnabled()) << bad;
  }
  edit->setText(" 2.5e-3 ");
  EXPECT_TRUE(ok->isEnabled());
  // A decimal comma or letters cannot be typed at all.
  edit->clear();
  // keyClicks types each character through the field's input filter; the comma and the letter are
  // dropped, leaving 15, which updateModel reads as 15.0.
  QTest::keyClicks(edit, "1,5x");
  EXPECT_EQ(edit->text(), "15");
  EobsIMUDialogSettings s;
  imu.updateModel(s);
  EXPECT_EQ(s.sensorFusionFirstIntegrationFactor, 15.0);
}

TEST(CalibrationDialogs, InteractiveSelectionSignalsOnPress) {
  // Both dialogs have a button named toggle_interactive_IMU and a switch_to_interactive signal;
  // kind 0 tests the IMU dialog and kind 1 the magnetic one.
  for (int kind = 0; kind < 2; ++kind) {
    EobsIMUDialog imu;
    MagCalDialog mag;
    QDialog* dialog = kind == 0 ? static_cast<QDialog*>(&imu) : &mag;
    QPushButton* button = child<QPushButton>(*dialog, "toggle_interactive_IMU");
    QSignalSpy spy(dialog, SIGNAL(switch_to_interactive()));
    // The signal fires on press, and the release that follows adds no second emission.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
  }
}

}  // namespace
