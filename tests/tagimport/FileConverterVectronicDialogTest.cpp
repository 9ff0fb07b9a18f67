// The Vectronic converter dialog: presets, field checks, the mode question, the overwrite
// question and the outcome boxes of real conversions.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "EobsTestSupport.h"
#include "common/ScriptedAsker.h"
#include "model/Timestamp.h"
#include "tagimport/FileConverterVectronicDialog.h"

using namespace eobstest;

namespace {

// Builds an export with a collar header (4711, range 8g) and 24 rows spaced 125 ms apart from
// 2020-01-01 00:00:00 UTC, that is 3 s at 8 Hz. This matches the default 24-sample preset.
std::string inventaExport() {
  std::string out = "Collar: 4711,Sensor range: 8g\nNo,UTC Date ISO,ACC X,ACC Y,ACC Z\n";
  for (int i = 0; i < 24; ++i) {
    std::string t = Timestamp::printMillisToTimestampUTCQt(1577836800000LL + i * 125);
    // Index 10 is the space between date and time in the printed UTC text. Replacing it with 'T',
    // plus the 'Z' added below, gives the ISO form.
    t[10] = 'T';
    out += std::to_string(i) + "," + t + "Z,1,2,3\n";
  }
  return out;
}

// The dialog gets the asker, so its message boxes are recorded and answered from the queue.
// Widgets are found by object name.
class VectronicDialogTest : public ::testing::Test {
 protected:
  QLineEdit* edit(const char* name) { return dialog.findChild<QLineEdit*>(QString::fromLatin1(name)); }
  QComboBox* presets() { return dialog.findChild<QComboBox*>(QStringLiteral("comboBox_presets")); }
  QCheckBox* mdm() { return dialog.findChild<QCheckBox*>(QStringLiteral("checkBox_mdm")); }
  QDialogButtonBox* buttons() { return dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox_cancel_ok")); }
  // The dialog marks an invalid field by painting the Window role of its palette red.
  static bool red(QLineEdit* e) { return e->palette().color(QPalette::Window) == QColor(Qt::red); }
  QString folder() const { return tmp.path() + QStringLiteral("/in"); }
  QString result() const { return tmp.path() + QStringLiteral("/result-acc.csv"); }
  // Sets the four required fields and requires the dialog to accept them. An ASSERT failure here
  // only leaves this helper, while the test still fails.
  void fill(const QString& resultPath) {
    edit("lineEdit_mdm_folder")->setText(folder());
    edit("lineEdit_burst_result_file")->setText(resultPath);
    edit("lineEdit_tag_identifier")->setText(QStringLiteral("T"));
    edit("lineEdit_individual_identifier")->setText(QStringLiteral("I"));
    ASSERT_TRUE(dialog.checkPreconditions());
  }
  // The click runs the whole Ok handling, questions and conversion included, before it returns.
  void ok() { buttons()->button(QDialogButtonBox::Ok)->click(); }

  QTemporaryDir tmp;
  ScriptedAsker asker;
  FileConverterVectronicDialog dialog{nullptr, &asker};
};

// A fresh dialog starts on the default preset of 24 samples at 8 Hz, the required fields are red
// and Ok is disabled. Picking another preset refills the minimum, maximum and frequency fields.
TEST_F(VectronicDialogTest, AFreshDialogShowsThePresetsAndMarksTheEmptyFields) {
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vectronic Motion Data Converter"));
  QStringList items;
  for (int i = 0; i < presets()->count(); ++i) items << presets()->itemText(i);
  EXPECT_EQ(items, (QStringList{"120 samples (3s@40Hz)", "20 samples (1s@20Hz)", "24 samples (3s@8Hz) [default]",
                                "32 samples (1s@32Hz)", "40 samples (5s@8Hz, 1s@40Hz)", "60 samples (3s@20Hz)",
                                "8 samples (1s@8Hz)", "96 samples (3s@32Hz)",
                                "flex: 16 to 40 samples (2s@8Hz to 5s@8Hz/1s@40Hz)"}));
  EXPECT_EQ(presets()->currentText(), QStringLiteral("24 samples (3s@8Hz) [default]"));
  EXPECT_EQ(edit("lineEdit_min_samples")->text(), QStringLiteral("24"));
  EXPECT_EQ(edit("lineEdit_max_samples")->text(), QStringLiteral("24"));
  EXPECT_EQ(edit("lineEdit_min_frequency")->text(), QStringLiteral("8"));
  for (const char* name : {"lineEdit_mdm_folder", "lineEdit_burst_result_file", "lineEdit_tag_identifier",
                           "lineEdit_individual_identifier"})
    EXPECT_TRUE(red(edit(name))) << name;
  EXPECT_FALSE(red(edit("lineEdit_min_samples")));
  EXPECT_FALSE(buttons()->isEnabled());

  presets()->setCurrentText(QStringLiteral("flex: 16 to 40 samples (2s@8Hz to 5s@8Hz/1s@40Hz)"));
  EXPECT_EQ(edit("lineEdit_min_samples")->text(), QStringLiteral("16"));
  EXPECT_EQ(edit("lineEdit_max_samples")->text(), QStringLiteral("40"));
  EXPECT_EQ(edit("lineEdit_min_frequency")->text(), QStringLiteral("8"));
  presets()->setCurrentText(QStringLiteral("120 samples (3s@40Hz)"));
  EXPECT_EQ(edit("lineEdit_min_frequency")->text(), QStringLiteral("40"));
}

// A maximum of 10 below the minimum of 24 is raised to 24, marked red and disables the buttons.
TEST_F(VectronicDialogTest, AMaximumBelowTheMinimumIsRaisedAndMarked) {
  fill(result());
  EXPECT_TRUE(buttons()->isEnabled());
  edit("lineEdit_max_samples")->setText(QStringLiteral("10"));
  // setText does not emit editingFinished, so the test emits it to trigger the check.
  emit edit("lineEdit_max_samples")->editingFinished();
  EXPECT_EQ(edit("lineEdit_max_samples")->text(), QStringLiteral("24"));
  EXPECT_TRUE(red(edit("lineEdit_max_samples")));
  EXPECT_FALSE(buttons()->isEnabled());
}

// With MDM mode on, a folder of Inventa data raises a question. Yes unchecks the mode and converts
// the folder as Inventa data. The result holds a row with collar 4711 twice, the first time, XYZ
// and range 8.
TEST_F(VectronicDialogTest, MdmModeOnInventaDataAsksAndYesConvertsAsInventa) {
  writeText(folder() + "/x.csv", inventaExport());
  fill(result());
  mdm()->setChecked(true);
  asker.answers = {QMessageBox::Yes};
  ok();
  EXPECT_FALSE(mdm()->isChecked());
  ASSERT_EQ(asker.boxes.size(), 2u);
  EXPECT_EQ(asker.boxes[0].title, QStringLiteral("Folder contains Inventa data"));
  EXPECT_EQ(asker.boxes[1].title, QStringLiteral("Conversion done"));
  EXPECT_EQ(asker.boxes[1].text, "Converted: " + result());
  EXPECT_NE(readText(result()).find("\n4711,4711,2020-01-01 00:00:00.000,XYZ,8,"), std::string::npos);
  EXPECT_TRUE(buttons()->isEnabled());
}

// A folder with no Inventa data gives one warning, and no result file is created.
TEST_F(VectronicDialogTest, NoInventaDataWarnsAndStartsNothing) {
  QDir().mkpath(folder());
  fill(result());
  ok();
  ASSERT_EQ(asker.boxes.size(), 1u);
  EXPECT_EQ(asker.boxes[0].title, QStringLiteral("No valid Inventa data found"));
  EXPECT_FALSE(QFileInfo::exists(result()));
}

// No answer is queued for the overwrite question, and the existing file keeps its content. A
// result path inside a missing folder then gives exactly one failure box.
TEST_F(VectronicDialogTest, DecliningTheOverwriteKeepsTheFileAndAnUnwritablePathFailsOnce) {
  writeText(folder() + "/x.csv", inventaExport());
  writeText(result(), "keep me");
  fill(result());
  ok();
  ASSERT_EQ(asker.boxes.size(), 1u);
  EXPECT_EQ(asker.boxes[0].title, QStringLiteral("Target file exists"));
  EXPECT_EQ(asker.boxes[0].text, "Warning:\n" + result() + "\nexits. Overwrite?");
  EXPECT_EQ(readText(result()), "keep me");

  asker.boxes.clear();
  fill(tmp.path() + QStringLiteral("/no-such-folder/result-acc.csv"));
  ok();
  ASSERT_EQ(asker.boxes.size(), 1u);
  EXPECT_EQ(asker.boxes[0].title, QStringLiteral("Conversion failed"));
  EXPECT_EQ(asker.boxes[0].text, QStringLiteral("Could not open result file"));
}

// Both names are completed to mdm-result-acc.csv. A box names the new path before converting, and
// the field is updated. The completed file is removed so the next name does not meet an existing
// target.
TEST_F(VectronicDialogTest, AResultNameThatWouldNotOpenIsCompletedAndSaid) {
  writeText(folder() + "/x.csv", inventaExport());
  for (const char* name : {"/mdm-result.csv", "/mdm-result"}) {
    SCOPED_TRACE(name);
    asker.boxes.clear();
    fill(tmp.path() + QString::fromLatin1(name));
    ok();
    const QString written = tmp.path() + QStringLiteral("/mdm-result-acc.csv");
    ASSERT_EQ(asker.boxes.size(), 2u);
    EXPECT_EQ(asker.boxes[0].title, QStringLiteral("Target file"));
    EXPECT_TRUE(asker.boxes[0].text.contains(written)) << asker.boxes[0].text.toStdString();
    EXPECT_EQ(asker.boxes[1].text, "Converted: " + written);
    EXPECT_EQ(edit("lineEdit_burst_result_file")->text(), written);
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QString::fromLatin1(name)));
    QFile::remove(written);
  }
}

}  // namespace
