// Loading parameters from the settings and the "CSV File Loader" dialog.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/settings.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/LoaderMbstudyParametersDialog.h"
#include "loading/LoaderMbstudyParametersDialogForm.h"
#include "tabular/SynonymManager.h"

namespace {

// Each test starts from the built-in defaults.
class LoaderMbstudyParametersTest : public ::testing::Test {
 protected:
  // The import group is removed before each test, so each one starts from the built-in defaults.
  void SetUp() override { clearImport(); }
  // It is removed again afterwards, so values a test writes do not reach later tests or the next
  // run.
  void TearDown() override { clearImport(); }
  static void clearImport() {
    settings s;
    // Only the import group is removed. Other settings stay as they are.
    s.remove(settings::IMPORT_GROUP);
    s.sync();
  }
};

}  // namespace

// Without stored values getDefaultParameters() gives the built-in defaults. Once values are
// written through settings, a fresh parameters object reads those values instead.
TEST_F(LoaderMbstudyParametersTest, DefaultsComeFromSettings) {
  LoaderMbstudyParameters p;
  p.getDefaultParameters();
  EXPECT_TRUE(p.filterOutliersByAnnotation_);
  EXPECT_TRUE(p.filterOutliersByTypeStatus_);
  EXPECT_FALSE(p.filterOutliersBySpeed_);
  EXPECT_DOUBLE_EQ(p.maxVelocityMs_, 70.0);
  EXPECT_EQ(p.minBurstSamples_, 30);
  EXPECT_EQ(p.maxBurstSamples_, 120);
  EXPECT_FALSE(p.autoSplitBurstsEnabled_);
  EXPECT_EQ(p.maxNumberOfSamples_, 0);
  EXPECT_EQ(p.maxLengthInMilliseconds_, 0);
  ASSERT_NE(p.synonymManager_, nullptr);

  {
    // The values are written in an inner scope, before q reads them.
    settings s;
    s.setFilterOutliersByAnnotation(false);
    s.setFilterOutliersByTypeStatus(false);
    s.setFilterOutliersBySpeed(true);
    s.setFilterOutliersBySpeedThreshold(33);
    s.setMinBurstSamples(10);
    s.setMaxBurstSamples(80);
  }
  LoaderMbstudyParameters q;
  q.getDefaultParameters();
  EXPECT_FALSE(q.filterOutliersByAnnotation_);
  EXPECT_FALSE(q.filterOutliersByTypeStatus_);
  EXPECT_TRUE(q.filterOutliersBySpeed_);
  // The whole-number threshold 33 written to settings is read back as the double 33.0.
  EXPECT_DOUBLE_EQ(q.maxVelocityMs_, 33.0);
  EXPECT_EQ(q.minBurstSamples_, 10);
  EXPECT_EQ(q.maxBurstSamples_, 80);
}

// The original is destroyed before the copy is used. The copy must still hold a synonym table that
// can be queried.
TEST_F(LoaderMbstudyParametersTest, CopiesKeepTheSynonymTableAlive) {
  LoaderMbstudyParameters copy;
  {
    LoaderMbstudyParameters original;
    original.getDefaultParameters();
    copy = original;
  }
  ASSERT_NE(copy.synonymManager_, nullptr);
  // "timestamp" has at least one synonym in the default table.
  EXPECT_FALSE(copy.synonymManager_->getSynonyms("timestamp").empty());
}

// updateGui() puts the parameters into the fields. The only enabled control is the speed filter
// checkbox, and it turns the threshold field on and off.
TEST_F(LoaderMbstudyParametersTest, DialogShowsDefaultsWithOnlySpeedFilterEditable) {
  LoaderMbstudyParameters p;
  p.getDefaultParameters();
  LoaderMbstudyParametersDialog dialog;
  dialog.updateGui(p);
  dialog.show();
  const auto* ui = dialog.ui();

  EXPECT_EQ(dialog.windowTitle(), "CSV File Loader");
  EXPECT_EQ(dialog.objectName(), "LoaderMbstudyParametersDialog");
  EXPECT_EQ(ui->lineEdit_detectMinSamples->text(), "30");
  EXPECT_EQ(ui->lineEdit_detectMaxSamples->text(), "120");
  EXPECT_TRUE(ui->checkBox_mbOutliers->isChecked());
  EXPECT_TRUE(ui->checkBox_stOutliers->isChecked());
  EXPECT_FALSE(ui->checkBox_speed_outliers->isChecked());
  EXPECT_EQ(ui->lineEdit_speed_outliers->text(), "70");
  EXPECT_FALSE(ui->groupBox_autoSplitBursts->isChecked());
  EXPECT_EQ(ui->lineEdit_maxNumberOfSamples->text(), "0");
  EXPECT_EQ(ui->lineEdit_maxLengthInSeconds->text(), "0");

  EXPECT_FALSE(ui->groupBox_autoSplitBursts->isEnabled());
  EXPECT_FALSE(ui->lineEdit_maxNumberOfSamples->isEnabled());
  EXPECT_FALSE(ui->lineEdit_detectMinSamples->isEnabled());
  EXPECT_FALSE(ui->lineEdit_detectMaxSamples->isEnabled());
  EXPECT_FALSE(ui->checkBox_mbOutliers->isEnabled());
  EXPECT_FALSE(ui->checkBox_stOutliers->isEnabled());
  EXPECT_FALSE(ui->lineEdit_speed_outliers->isEnabled());
  EXPECT_TRUE(ui->checkBox_speed_outliers->isEnabled());

  // Each click toggles the checkbox, and the threshold field's enabled state follows it.
  QTest::mouseClick(ui->checkBox_speed_outliers, Qt::LeftButton);
  EXPECT_TRUE(ui->checkBox_speed_outliers->isChecked());
  EXPECT_TRUE(ui->lineEdit_speed_outliers->isEnabled());
  QTest::mouseClick(ui->checkBox_speed_outliers, Qt::LeftButton);
  EXPECT_FALSE(ui->lineEdit_speed_outliers->isEnabled());

  // The threshold field's state also follows the parameters passed to updateGui(), and 12.5 is
  // shown as "12.5".
  LoaderMbstudyParameters speedOn = p;
  speedOn.filterOutliersBySpeed_ = true;
  speedOn.maxVelocityMs_ = 12.5;
  dialog.updateGui(speedOn);
  EXPECT_TRUE(ui->lineEdit_speed_outliers->isEnabled());
  EXPECT_EQ(ui->lineEdit_speed_outliers->text(), "12.5");
}

// The threshold typed in the dialog goes into the parameters given to updateParameters() but not
// into the stored settings.
TEST_F(LoaderMbstudyParametersTest, TypedThresholdIsUsedForThisLoadOnly) {
  LoaderMbstudyParameters p;
  p.getDefaultParameters();
  LoaderMbstudyParametersDialog dialog;
  dialog.updateGui(p);
  dialog.show();
  const auto* ui = dialog.ui();
  QTest::mouseClick(ui->checkBox_speed_outliers, Qt::LeftButton);
  ui->lineEdit_speed_outliers->clear();
  ui->lineEdit_speed_outliers->setFocus();
  QTest::keyClicks(ui->lineEdit_speed_outliers, "12.345");
  // The field takes at most two decimals, so the third typed digit is refused.
  EXPECT_EQ(ui->lineEdit_speed_outliers->text(), "12.34") << "at most two decimals";

  // exec() blocks in its own event loop. The queued zero-delay timer clicks OK from inside that
  // loop, and without it the test would wait for input.
  QTimer::singleShot(0, &dialog, [ui] { ui->buttonBox_auroSplitBursts->button(QDialogButtonBox::Ok)->click(); });
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  dialog.updateParameters(p);
  EXPECT_TRUE(p.filterOutliersBySpeed_);
  EXPECT_DOUBLE_EQ(p.maxVelocityMs_, 12.34);
  EXPECT_EQ(p.minBurstSamples_, 30);
  EXPECT_EQ(p.maxBurstSamples_, 120);
  EXPECT_TRUE(p.filterOutliersByAnnotation_);
  EXPECT_NE(p.synonymManager_, nullptr);

  // The settings still hold the defaults: the speed filter off and a threshold of 70.
  settings s;
  EXPECT_FALSE(s.getFilterOutliersBySpeed());
  EXPECT_EQ(s.getFilterOutliersBySpeedThreshold(), 70);

  // An emptied field is read as 0 by updateParameters().
  ui->lineEdit_speed_outliers->clear();
  dialog.updateParameters(p);
  EXPECT_DOUBLE_EQ(p.maxVelocityMs_, 0.0) << "an emptied field reads as 0";
}

TEST_F(LoaderMbstudyParametersTest, CancelRejects) {
  LoaderMbstudyParametersDialog dialog;
  // Here too the click is queued so it happens inside exec(), and Cancel makes exec() return
  // Rejected.
  QTimer::singleShot(0, &dialog, [&dialog] {
    dialog.ui()->buttonBox_auroSplitBursts->button(QDialogButtonBox::Cancel)->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}
