// The report dialog over its model: defaults, dates under several time zones, the period
// checks that keep Ok disabled, "Select all" and the model-file chooser.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/MultiReportElement.h"
#include "common/TimeZoneScope.h"
#include "reports/ReportDialog.h"
#include "tests/reports/ReportTestSupport.h"

namespace {

// Looks up a child widget by object name and records a non-fatal failure naming it when absent,
// but still returns the null pointer; callers use the result directly, so a missing name is
// reported before that use.
template <class T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// The seven report check boxes, walked in order by the default and "Select all" checks; by default
// only the first is expected to be ticked.
const char* kReportBoxes[] = {"checkBox_ReportBasicTrackStatistics", "checkBox_ReportScatterPlots",
                              "checkBox_ReportTrackOnMap",          "checkBox_ReportActivityPlot",
                              "checkBox_ReportMagneticFieldCalibration", "checkBox_ReportApplyPendSomModel",
                              "checkBox_ReportTrackTrackDistances"};

// Fetched from the button box on every call, so each check reads Ok's current state.
QPushButton* okButton(ReportDialog& d) {
  return child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Ok);
}

}  // namespace

// A default model shows a relative range of 30 days, only basic statistics ticked, and the
// magnetic calibration and PendSOM boxes disabled, with Ok enabled.
TEST(ReportDialog, DefaultsRoundTrip) {
  ReportDialog d;
  EXPECT_EQ(d.windowTitle(), "Reports");
  d.toGui(ReportDialogModel{});
  EXPECT_TRUE(child<QRadioButton>(d, "radioButton_RelativeRange")->isChecked());
  EXPECT_FALSE(child<QRadioButton>(d, "radioButton_AbsoluteRange")->isChecked());
  EXPECT_TRUE(child<QLineEdit>(d, "lineEdit_RelativeLastNDays")->isEnabled());
  EXPECT_EQ(child<QLineEdit>(d, "lineEdit_RelativeLastNDays")->text(), "30");
  EXPECT_FALSE(child<QLineEdit>(d, "lineEdit_AbsoluteStartDate")->isEnabled());
  EXPECT_FALSE(child<QLineEdit>(d, "lineEdit_AbsoluteEndDate")->isEnabled());
  for (const char* name : kReportBoxes)
    EXPECT_EQ(child<QCheckBox>(d, name)->isChecked(), std::string(name) == "checkBox_ReportBasicTrackStatistics")
        << name;
  EXPECT_FALSE(child<QCheckBox>(d, "checkBox_ReportMagneticFieldCalibration")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>(d, "checkBox_ReportApplyPendSomModel")->isEnabled());
  EXPECT_TRUE(okButton(d)->isEnabled());

  // The target is preset to values the dialog does not show (-5 days, scatter plots on), so the
  // checks below prove toModel overwrites these fields instead of leaving them.
  ReportDialogModel back;
  back.dateRangeRelativeLastNDays = -5;
  back.reportScatterPlots = true;
  d.toModel(back);
  EXPECT_TRUE(back.dateRangeRelative);
  EXPECT_FALSE(back.dateRangeAbsolute);
  EXPECT_EQ(back.dateRangeRelativeLastNDays, 30);
  EXPECT_TRUE(back.reportBasicTrackStatistics);
  EXPECT_FALSE(back.reportScatterPlots);
}

// Each zone is active only for one loop pass through its TimeZoneScope. The same UTC milliseconds
// must show the same calendar day in every zone and read back unchanged. Worked: an end of start +
// 86399999 shows the start's date, and reading back gives start + 86400000 - 1, so a one-day range
// covers the whole end day.
TEST(ReportDialog, DatesAreUtcWhateverTheZoneAndTheEndDateIsIncluded) {
  for (const char* tz : {"UTC", "Europe/Berlin", "Pacific/Auckland"}) {
    testenv::TimeZoneScope zone(tz);
    ReportDialog d;
    ReportDialogModel m;
    m.dateRangeAbsolute = true;
    m.dateRangeRelative = false;
    m.dateRangeAbsoluteStart = 1551916800000;        // 2019-03-07 00:00 UTC
    m.dateRangeAbsoluteEnd = 1551916800000 + 86399999;  // its last millisecond
    d.toGui(m);
    EXPECT_EQ(child<QLineEdit>(d, "lineEdit_AbsoluteStartDate")->text(), "2019-03-07") << tz;
    EXPECT_EQ(child<QLineEdit>(d, "lineEdit_AbsoluteEndDate")->text(), "2019-03-07") << tz;
    EXPECT_TRUE(child<QLineEdit>(d, "lineEdit_AbsoluteStartDate")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(d, "lineEdit_RelativeLastNDays")->isEnabled());
    ReportDialogModel back;
    d.toModel(back);
    EXPECT_TRUE(back.dateRangeAbsolute);
    EXPECT_EQ(back.dateRangeAbsoluteStart, 1551916800000) << tz;
    EXPECT_EQ(back.dateRangeAbsoluteEnd, 1551916800000 + 86400000 - 1) << tz;
  }
}

// Absolute mode with readable dates comes first, so Ok starts enabled and each case below changes
// only the two edit texts.
TEST(ReportDialog, OkStaysDisabledWhileTheActivePeriodDoesNotRead) {
  ReportDialog d;
  ReportDialogModel m;
  m.dateRangeAbsolute = true;
  m.dateRangeRelative = false;
  m.dateRangeAbsoluteStart = 1551398400000;  // 2019-03-01
  m.dateRangeAbsoluteEnd = 1551916800000;    // 2019-03-07
  d.toGui(m);
  auto* start = child<QLineEdit>(d, "lineEdit_AbsoluteStartDate");
  auto* end = child<QLineEdit>(d, "lineEdit_AbsoluteEndDate");
  auto* days = child<QLineEdit>(d, "lineEdit_RelativeLastNDays");
  EXPECT_TRUE(okButton(d)->isEnabled());

  // Each row is a start text, an end text and whether Ok may be enabled: an impossible day, a
  // non-ISO format, an empty start, month 13 and a start after the end all disable it, while equal
  // dates pass.
  const struct {
    const char* start;
    const char* end;
    bool ok;
  } absolute[] = {{"2019-02-30", "2019-03-07", false}, {"7.3.2019", "2019-03-07", false}, {"", "2019-03-07", false},
                  {"2019-03-01", "2019-13-01", false}, {"2019-03-08", "2019-03-07", false},
                  {"2019-03-07", "2019-03-07", true}};
  // No extra call follows setText, so the dialog must update Ok from the text changes alone; the
  // tooltip is empty exactly when Ok is enabled, so a disabled Ok always carries an explanation.
  for (const auto& c : absolute) {
    start->setText(c.start);
    end->setText(c.end);
    EXPECT_EQ(okButton(d)->isEnabled(), c.ok) << c.start << " " << c.end;
    EXPECT_EQ(okButton(d)->toolTip().isEmpty(), c.ok);
  }
  // An unreadable date still reads as -1 into the model.
  start->setText("2019-02-30");
  ReportDialogModel back;
  d.toModel(back);
  EXPECT_EQ(back.dateRangeAbsoluteStart, -1);

  // Relative mode checks only N: the broken dates do not block it.
  auto* relative = child<QRadioButton>(d, "radioButton_RelativeRange");
  // The mode is switched by a mouse click, not setChecked, so the dialog's reaction to the user is
  // exercised; the point lies near the left edge at mid height, inside the button.
  QTest::mouseClick(relative, Qt::LeftButton, {}, QPoint(6, relative->height() / 2));
  ASSERT_TRUE(days->isEnabled());
  // N must be a whole number of zero or more: "0" and "12" enable Ok, while letters, a negative, a
  // fraction or an empty text disable it.
  for (const auto& [text, ok] : {std::pair<const char*, bool>{"0", true}, {"12", true}, {"abc", false},
                                 {"-3", false}, {"2.5", false}, {"", false}}) {
    days->setText(text);
    EXPECT_EQ(okButton(d)->isEnabled(), ok) << text;
  }
  // An unreadable N reads back as 0, whereas an unreadable date reads back as -1.
  days->setText("abc");
  d.toModel(back);
  EXPECT_EQ(back.dateRangeRelativeLastNDays, 0);
  // A valid N is restored first, so Ok is enabled and the click below can accept.
  days->setText("7");
  // Ok accepts.
  QTest::mouseClick(okButton(d), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

// With a ScriptedAsker the model chooser returns scripted answers instead of opening a window.
// "Select all" ticks all seven boxes, including the two disabled by default, and a second click
// clears them all.
TEST(ReportDialog, SelectAllAndTheModelChooser) {
  reporttest::ScriptedAsker asker;
  ReportDialog d(nullptr, &asker);
  d.toGui(ReportDialogModel{});
  d.show();
  auto* all = child<QCheckBox>(d, "checkBox_selectAll");
  QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
  for (const char* name : kReportBoxes) EXPECT_TRUE(child<QCheckBox>(d, name)->isChecked()) << name;
  ReportDialogModel m;
  d.toModel(m);
  EXPECT_TRUE(m.reportMagneticFieldCalibration && m.reportApplyPendSomModel && m.reportTrackTrackDistances);
  QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(6, all->height() / 2));
  for (const char* name : kReportBoxes) EXPECT_FALSE(child<QCheckBox>(d, name)->isChecked()) << name;

  auto* field = child<QLineEdit>(d, "lineEdit_PendSomModelFilename");
  auto* select = child<QPushButton>(d, "pushButton_loadPendSOMModel");
  // One scripted answer, which the first file question removes; after it the queue is empty.
  asker.fileAnswers = {"/data/model \xC3\xA4.json"};
  QTest::mouseClick(select, Qt::LeftButton);
  EXPECT_EQ(field->text(), QString::fromUtf8("/data/model \xC3\xA4.json"));
  ASSERT_EQ(asker.asked.size(), 1);
  // The asker logs "file:<caption>|<dir>", so only the caption is checked and the start folder is
  // left free.
  EXPECT_TRUE(asker.asked[0].startsWith("file:Load PendSOM model|"));
  d.toModel(m);
  EXPECT_EQ(m.pendSomModelFilename, "/data/model \xC3\xA4.json");
  // Cancelling empties the field.
  QTest::mouseClick(select, Qt::LeftButton);
  EXPECT_TRUE(field->text().isEmpty());
  // Cancel rejects.
  QTest::mouseClick(child<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

// With the program's own asker, both report file questions are Qt's own dialog, not the
// platform's: the model chooser of this dialog and the picture's save dialog.
TEST(ReportDialog, TheFileDialogsAreQtsOwn) {
  // With this asker the file dialogs really open and block as modal windows. Each one is therefore
  // answered from a zero-delay timer that runs inside its own event loop.
  QtWindowAsker asker;
  ReportDialog d(nullptr, &asker);
  d.toGui(ReportDialogModel{});
  d.show();
  struct Seen {
    bool fileDialog = false;
    bool qtsOwn = false;
    QString title;
  };
  // Armed before the blocking call. The timer records whether the active modal widget is a
  // QFileDialog, its title and whether DontUseNativeDialog is set, then rejects it so the call
  // returns; if no QFileDialog is active, fileDialog stays false.
  const auto answerNext = [](Seen& seen) {
    QTimer::singleShot(0, [&seen] {
      auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!fd) return;
      seen.fileDialog = true;
      seen.qtsOwn = fd->testOption(QFileDialog::DontUseNativeDialog);
      seen.title = fd->windowTitle();
      fd->reject();
    });
  };
  Seen open, save;
  answerNext(open);
  QTest::mouseClick(child<QPushButton>(d, "pushButton_loadPendSOMModel"), Qt::LeftButton);
  EXPECT_TRUE(open.fileDialog);
  EXPECT_EQ(open.title, "Load PendSOM model");
  EXPECT_TRUE(open.qtsOwn);

  // A tiny white picture is enough, because the save dialog is rejected before anything is
  // written.
  QImage img(4, 4, QImage::Format_RGB32);
  img.fill(Qt::white);
  const QPixmap picture = QPixmap::fromImage(img);
  answerNext(save);
  MultiReportElement::saveDialog("chart", &picture, nullptr);
  EXPECT_TRUE(save.fileDialog);
  EXPECT_EQ(save.title, "Save pixmap");
  EXPECT_TRUE(save.qtsOwn);
}
