// The settings dialog on the offscreen platform, over the temporary settings store.
#include "app/SettingsDialog.h"
#include "app/settings.h"
#include "SettingsStoreFixture.h"

#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class SettingsDialogTest : public EmptySettingsStoreTest {
protected:
  template <class W>
  static W* child(SettingsDialog& d, const char* name) {
    W* w = d.findChild<W*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  static QLineEdit* edit(SettingsDialog& d, const char* name) { return child<QLineEdit>(d, name); }

  // Replace a field's text the way a user does, then leave it with Return.
  static void typeAndLeave(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }
  static void typeOnly(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(e, text);
  }
};

TEST_F(SettingsDialogTest, FreshStoreShowsDefaultsAndWritesThem) {
  {
    SettingsDialog d;
    EXPECT_EQ(d.windowTitle(), "Settings");
    auto* tabs = child<QTabWidget>(d, "tabWidget");
    ASSERT_EQ(tabs->count(), 6);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Map");
    EXPECT_EQ(edit(d, "editMinBurstSamples")->text(), "30");
    EXPECT_EQ(edit(d, "editMaxBurstSamples")->text(), "120");
    EXPECT_EQ(edit(d, "lineEdit_outlier_speed_threshold")->text(), "70");
    EXPECT_EQ(edit(d, "lineEdit_outlier_speed_threshold_kmh")->text(), "252");
    EXPECT_EQ(edit(d, "lineEdit_track_interpolation_delta_minutes")->text(), "180");
    EXPECT_EQ(edit(d, "lineEdit_eobs_archive_path")->text(),
              QDir::home().absolutePath() + "/pendrova_eobs_archive");
    EXPECT_EQ(edit(d, "lineEdit_eobs_decoder_path")->text(), "");
    EXPECT_EQ(edit(d, "lineEdit_watermark")->text(), "");
    EXPECT_EQ(edit(d, "lineEdit_watermark")->placeholderText(), "choose a custom watermark");
    EXPECT_EQ(edit(d, "working_directory_value")->text(),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    EXPECT_TRUE(child<QRadioButton>(d, "renderIMUAsBird")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(d, "renderIMUAsTag")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(d, "map_show_ind_ids")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(d, "map_show_coordinates")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(d, "checkBox_outlierFilter")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(d, "checkBox_confirmOpeningDownloads")->isChecked());
  }
  // Opening the dialog filled the store with the defaults, without OK.
  QSettings raw;
  EXPECT_EQ(raw.value("data-import/import-max-burst-samples").toInt(), 120);
  EXPECT_EQ(raw.value("visuals/track-interpolate-minutes").toInt(), 180);
  EXPECT_TRUE(raw.contains("eobsdm/decoder-path"));
}

TEST_F(SettingsDialogTest, ShowsStoredValues) {
  {
    settings s;
    s.setMinBurstSamples(44);
    s.setMaxBurstSamples(555);
    s.setIMURenderType(settings::IMU_TAG);
    s.setCustomLogo("/pics/logo.png");
    s.setFilterOutliersBySpeedThreshold(13);
  }
  SettingsDialog d;
  EXPECT_EQ(edit(d, "editMinBurstSamples")->text(), "44");
  EXPECT_EQ(edit(d, "editMaxBurstSamples")->text(), "555");
  EXPECT_TRUE(child<QRadioButton>(d, "renderIMUAsTag")->isChecked());
  EXPECT_EQ(edit(d, "lineEdit_watermark")->text(), "/pics/logo.png");
  EXPECT_EQ(edit(d, "lineEdit_outlier_speed_threshold_kmh")->text(), "46.8");
}

TEST_F(SettingsDialogTest, BurstLengthCorrectionOnEditingFinished) {
  struct Case {
    const char* field;
    const char* typed;
    const char* otherField;
    const char* otherText;
    const char* expected;
  };
  const Case cases[] = {
      {"editMinBurstSamples", "200", "editMaxBurstSamples", "120", "120"},  // lowered to max
      {"editMaxBurstSamples", "20", "editMinBurstSamples", "30", "30"},     // raised to min
      {"editMinBurstSamples", "50", "editMaxBurstSamples", "120", "50"},    // in range: kept
      {"editMinBurstSamples", "2", "editMaxBurstSamples", "120", "2"},      // not acceptable: no correction
      {"editMinBurstSamples", "50", "editMaxBurstSamples", "", "50"},       // empty max does not pull it to 0
      {"editMaxBurstSamples", "40", "editMinBurstSamples", "", "40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
    SettingsDialog d;
    typeOnly(edit(d, c.otherField), c.otherText);
    typeAndLeave(edit(d, c.field), c.typed);
    EXPECT_EQ(edit(d, c.field)->text(), c.expected);
  }
}

TEST_F(SettingsDialogTest, SpeedMirrorAndValidator) {
  SettingsDialog d;
  QLineEdit* mps = edit(d, "lineEdit_outlier_speed_threshold");
  QLineEdit* kmh = edit(d, "lineEdit_outlier_speed_threshold_kmh");
  typeOnly(mps, "10");
  EXPECT_EQ(kmh->text(), "36");
  QTest::keyClicks(mps, "x");  // letters are refused
  EXPECT_EQ(mps->text(), "10");
  typeOnly(mps, "");
  EXPECT_EQ(kmh->text(), "36");  // no number: the mirror keeps its text
  typeOnly(mps, "5000");  // more digits than the bound allows: the last is refused
  EXPECT_EQ(mps->text(), "500");
  EXPECT_EQ(kmh->text(), "1800");
}

// A user whose locale writes "2,000": the group separator is refused as it is typed, so the
// number shown is the number stored.
TEST_F(SettingsDialogTest, GroupSeparatorsAreRefusedInEveryLocale) {
  const QLocale old;
  for (const QLocale& user : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
    SCOPED_TRACE(user.name().toStdString());
    QLocale::setDefault(user);
    clearStore();
    SettingsDialog d;
    d.show();
    const QString group = user.groupSeparator();
    typeOnly(edit(d, "editMaxBurstSamples"), "2" + group + "000");
    typeOnly(edit(d, "editMinBurstSamples"), "1" + group + "500");
    typeOnly(edit(d, "lineEdit_outlier_speed_threshold"), "1" + group + "5");
    const QString maxShown = edit(d, "editMaxBurstSamples")->text();
    const QString minShown = edit(d, "editMinBurstSamples")->text();
    EXPECT_EQ(maxShown, "2000");
    EXPECT_EQ(minShown, "1500");
    EXPECT_EQ(edit(d, "lineEdit_outlier_speed_threshold")->text(), "15");
    EXPECT_EQ(edit(d, "lineEdit_outlier_speed_threshold_kmh")->text(), "54");
    child<QPushButton>(d, "settings_ok")->click();
    EXPECT_EQ(d.validationError(), "");
    settings s;
    EXPECT_EQ(s.getMaxBurstSamples(), 2000);
    EXPECT_EQ(s.getMinBurstSamples(), 1500);
    EXPECT_EQ(s.getFilterOutliersBySpeedThreshold(), 15);
  }
  QLocale::setDefault(old);
}

TEST_F(SettingsDialogTest, OkStoresEveryControlAndSignalsOnce) {
  SettingsDialog d;
  d.show();
  QSignalSpy changed(&d, &SettingsDialog::settingsChanged);
  child<QPushButton>(d, "pushButton_freeSampleRange")->click();
  child<QRadioButton>(d, "renderIMUAsTag")->setChecked(true);
  child<QCheckBox>(d, "showIMUGround")->setChecked(true);
  child<QCheckBox>(d, "map_show_coordinates")->setChecked(true);
  child<QCheckBox>(d, "map_show_ind_ids")->setChecked(false);
  child<QCheckBox>(d, "checkBox_outlierFilter_by_speed")->setChecked(true);
  child<QCheckBox>(d, "checkBox_confirmOpeningDownloads")->setChecked(false);
  typeOnly(edit(d, "lineEdit_outlier_speed_threshold"), "25");
  typeOnly(edit(d, "lineEdit_eobs_decoder_path"), "/opt/eobs/decoder");
  typeOnly(edit(d, "working_directory_value"), "/elsewhere");

  child<QPushButton>(d, "settings_ok")->click();
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.validationError(), "");

  settings s;
  EXPECT_EQ(s.getMinBurstSamples(), 3);
  EXPECT_EQ(s.getMaxBurstSamples(), 9999999);
  EXPECT_EQ(s.getIMURenderType(), settings::IMU_TAG);
  EXPECT_TRUE(s.getIMUShowGround());
  EXPECT_TRUE(s.getShowCoordinates());
  EXPECT_FALSE(s.getShowIndividualIds());
  EXPECT_TRUE(s.getFilterOutliersBySpeed());
  EXPECT_EQ(s.getFilterOutliersBySpeedThreshold(), 25);
  EXPECT_FALSE(s.getConfirmOpeningDownloads());
  EXPECT_EQ(s.getEobsDMDecoderPath(), "/opt/eobs/decoder");
  // The placeholder is never stored as a path.
  EXPECT_EQ(s.getCustomLogo(), "");
  EXPECT_EQ(s.getTrackInterpolationMinutes(), 180);
  QSettings raw;
  for (const QString& k : raw.allKeys()) EXPECT_NE(raw.value(k).toString(), "/elsewhere") << k.toStdString();
}

TEST_F(SettingsDialogTest, CancelStoresNothing) {
  {
    settings s;
    s.setMinBurstSamples(44);
  }
  SettingsDialog d;
  d.show();
  QSignalSpy changed(&d, &SettingsDialog::settingsChanged);
  child<QPushButton>(d, "pushButton_resetSampleRange")->click();
  EXPECT_EQ(edit(d, "editMinBurstSamples")->text(), "30");
  child<QCheckBox>(d, "map_show_coordinates")->setChecked(true);
  child<QPushButton>(d, "settings_cancel")->click();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(d.result(), QDialog::Rejected);
  settings s;
  EXPECT_EQ(s.getMinBurstSamples(), 44);
  EXPECT_FALSE(s.getShowCoordinates());
}

TEST_F(SettingsDialogTest, OkRefusesValuesOutsideTheValidators) {
  struct Case {
    const char* field;
    const char* text;
  };
  const Case cases[] = {
      {"editMinBurstSamples", ""},                  // emptied
      {"editMinBurstSamples", "2"},                 // below the lower limit
      {"editMaxBurstSamples", ""},
      {"editMaxBurstSamples", "1"},
      {"lineEdit_outlier_speed_threshold", ""},
      {"lineEdit_outlier_speed_threshold", "501"},  // typeable, but above the bound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = '" + c.text + "'");
    clearStore();
    {
      settings s;
      s.setMinBurstSamples(44);
      s.setMaxBurstSamples(88);
      s.setFilterOutliersBySpeedThreshold(9);
    }
    SettingsDialog d;
    d.show();
    QSignalSpy changed(&d, &SettingsDialog::settingsChanged);
    child<QCheckBox>(d, "map_show_coordinates")->setChecked(true);
    typeOnly(edit(d, c.field), c.text);
    child<QPushButton>(d, "settings_ok")->click();

    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.validationError().isEmpty());
    EXPECT_FALSE(child<QLabel>(d, "settings_error")->isHidden());
    {
      settings s;
      EXPECT_EQ(s.getMinBurstSamples(), 44);
      EXPECT_EQ(s.getMaxBurstSamples(), 88);
      EXPECT_EQ(s.getFilterOutliersBySpeedThreshold(), 9);
      EXPECT_FALSE(s.getShowCoordinates());
    }

    // Mended, OK goes through.
    typeOnly(edit(d, c.field), QStringLiteral("50"));
    child<QPushButton>(d, "settings_ok")->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(d.validationError(), "");
    settings s;
    EXPECT_TRUE(s.getShowCoordinates());
  }
}

// Answers the next file chooser that opens: picks `path`, or cancels when it is empty.
void answerNextChooser(const QString& path) {
  QTimer::singleShot(0, [path] {
    auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(fd, nullptr);
    if (path.isEmpty()) {
      fd->reject();
    } else {
      fd->selectFile(path);
      QMetaObject::invokeMethod(fd, "accept");  // protected: go through the slot
    }
  });
}

TEST_F(SettingsDialogTest, ChoosersFillTheirFields) {
  QTemporaryDir dir;
  const QString logo = dir.filePath("logo.png");
  {
    QFile f(logo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png");
  }
  {
    settings s;
    s.setCustomLogo("/old/logo.png");
  }
  SettingsDialog d;
  d.show();
  QLineEdit* watermark = edit(d, "lineEdit_watermark");
  QLineEdit* archive = edit(d, "lineEdit_eobs_archive_path");
  const QString archiveBefore = archive->text();

  answerNextChooser(logo);
  child<QPushButton>(d, "pushButton_selectWatermark")->click();
  EXPECT_EQ(watermark->text(), logo);

  // A cancelled watermark chooser empties the field; a cancelled archive chooser does not.
  answerNextChooser(QString());
  child<QPushButton>(d, "pushButton_selectWatermark")->click();
  EXPECT_EQ(watermark->text(), "");
  answerNextChooser(QString());
  child<QPushButton>(d, "pushButton_choose_eobs_archive_path")->click();
  EXPECT_EQ(archive->text(), archiveBefore);

  answerNextChooser(dir.path());
  child<QPushButton>(d, "pushButton_choose_eobs_archive_path")->click();
  EXPECT_EQ(QDir(archive->text()), QDir(dir.path()));
}

TEST_F(SettingsDialogTest, OkRefusesMinimumAboveMaximum) {
  SettingsDialog d;
  d.show();
  QSignalSpy changed(&d, &SettingsDialog::settingsChanged);
  // Set without leaving the fields, so no correction ran.
  edit(d, "editMinBurstSamples")->setText("500");
  edit(d, "editMaxBurstSamples")->setText("400");
  child<QPushButton>(d, "settings_ok")->click();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(d.validationError().contains("must not exceed"));
  settings s;
  EXPECT_EQ(s.getMinBurstSamples(), 30);
}

}  // namespace
