// The actogram: bins over UTC days, grey levels, the rendered image and its export.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

#include "BurstCalcTestSupport.h"
#include "common/TimeZoneScope.h"
#include "bursts/ActivityPlot.h"
#include "bursts/ActivityPlotDialog.h"

using calctest::xyz;

namespace {
constexpr int64_t kDay = 86400000;
constexpr int64_t kBin = 360000;
// 2021-06-01 00:00:00 UTC.
constexpr int64_t kJune1 = 1622505600000;

std::unique_ptr<BurstSpace> accSpace(std::vector<BurstData> bursts) {
  return calctest::space(std::move(bursts), BurstSpaceType_ACC);
}

int grey(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }
}  // namespace

TEST(ActivityPlotTest, DaysAreUtcDaysWhateverTheTimeZone) {
  for (const char* tz : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles"}) {
    testenv::TimeZoneScope zone(tz);
    // 00:10 UTC and 23:54 UTC of the same UTC day: one day, both bursts inside it.
    auto space = accSpace({xyz(kJune1 + 600000, 1, {0, 1}, {0, 0}, {0, 0}),
                           xyz(kJune1 + kDay - kBin, 1, {0, 2}, {0, 0}, {0, 0})});
    activity_calculator calc(*space);
    EXPECT_EQ(calc.plotBegin, kJune1) << tz;
    EXPECT_EQ(calc.plotEnd, kJune1 + kDay) << tz;
    ASSERT_EQ(calc.binCount, 240) << tz;
    EXPECT_DOUBLE_EQ(calc.binActivity[1], 1.0 / 3) << tz;
    EXPECT_DOUBLE_EQ(calc.binActivity[239], 2.0 / 3) << tz;
    EXPECT_DOUBLE_EQ(calc.maxActivity, 2.0 / 3);

    auto image = test_activity_plot(*space, QStringLiteral("bird"));
    EXPECT_EQ(image->width(), 512);
    EXPECT_EQ(image->height(), 80);
  }
}

TEST(ActivityPlotTest, BinsGatherSamplesAcrossBurstsInTheirTimeSlot) {
  // Bin 0: two constant bursts of different values (a step across the burst boundary);
  // bin 2: one sample only (not a number); bin 5: a burst whose 3 Hz samples step by 333 ms,
  // its fourth sample (at 999 ms past the bin's last 333 ms step) crossing into bin 6.
  const int64_t bin5End = kJune1 + 6 * kBin;
  auto space = accSpace({xyz(kJune1, 1, {1, 1}, {0, 0}, {0, 0}),
                         xyz(kJune1 + 10000, 1, {4, 4}, {0, 0}, {0, 0}),
                         xyz(kJune1 + 2 * kBin + 5, 1, {7}, {7}, {7}),
                         xyz(bin5End - 999, 3, {0, 3, 0, 9}, {0, 0, 0, 0}, {0, 0, 0, 0})});
  activity_calculator calc(*space);
  EXPECT_DOUBLE_EQ(calc.binActivity[0], 3.0 / 9);  // |1-4| over (4 - 1) * 3
  EXPECT_EQ(calc.binActivity[1], 0.0);
  EXPECT_TRUE(std::isnan(calc.binActivity[2]));
  EXPECT_DOUBLE_EQ(calc.binActivity[5], 6.0 / 6);  // 0, 3, 0 at -999, -666, -333 ms
  EXPECT_TRUE(std::isnan(calc.binActivity[6]));    // 9 at exactly the bin's start
  EXPECT_DOUBLE_EQ(calc.maxActivity, 1.0);

  // An empty space has no bins and a caption only.
  auto empty = accSpace({});
  EXPECT_EQ(activity_calculator(*empty).binCount, 0);
  EXPECT_EQ(test_activity_plot(*empty, "none")->height(), 64);
}

TEST(ActivityPlotTest, GreyLevelsAndImageLayout) {
  EXPECT_EQ(U_ActivityGrey(4, 4), 0);
  EXPECT_EQ(U_ActivityGrey(1, 4), 86);
  EXPECT_EQ(U_ActivityGrey(0, 4), 255);
  EXPECT_EQ(U_ActivityGrey(std::nan(""), 4), 255);
  EXPECT_EQ(U_ActivityGrey(0, 0), 255);

  // Day 0: a maximum in bin 15 (1:30, no hour line) and a quarter in bin 25; day 1: nothing.
  auto space = accSpace({xyz(kJune1 + 15 * kBin, 1, {0, 4}, {0, 0}, {0, 0}),
                         xyz(kJune1 + 25 * kBin, 1, {0, 1}, {0, 0}, {0, 0}),
                         xyz(kJune1 + kDay + 7 * kBin, 1, {5, 5}, {5, 5}, {5, 5})});
  auto image = test_activity_plot(*space, QStringLiteral("bird"));
  ASSERT_EQ(image->height(), 2 * 16 + 64);
  EXPECT_EQ(grey(*image, 15, 70), 0);
  EXPECT_EQ(grey(*image, 15, 66), 0);
  EXPECT_EQ(grey(*image, 25, 72), 86);
  EXPECT_EQ(grey(*image, 17, 72), 255);
  EXPECT_EQ(grey(*image, 37, 72 + 16), 255);
  // Hour lines: dark every 6 hours, light in between; day lines light grey.
  EXPECT_EQ(image->pixel(60, 72), qRgb(64, 64, 64));
  EXPECT_EQ(image->pixel(10, 72), qRgb(192, 192, 192));
  EXPECT_EQ(image->pixel(400, 80), qRgb(192, 192, 192));
  // The caption and the date labels have black text somewhere.
  auto hasBlack = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (grey(*image, x, y) < 64) return true;
    return false;
  };
  EXPECT_TRUE(hasBlack(10, 200, 2, 50));
  EXPECT_TRUE(hasBlack(250, 340, 66, 79));
}

TEST(ActivityPlotTest, DialogShowsAndExportsThePlot) {
  QTemporaryDir dir;
  auto space = accSpace({xyz(kJune1 + 15 * kBin, 1, {0, 4}, {0, 0}, {0, 0})});
  activity_plot_dialog dialog(nullptr, *space, QStringLiteral("Fisher 1"));
  space.reset();  // the dialog keeps the image, not the space
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Fisher 1 - Activity Plot - Pendrova"));
  auto* label = qobject_cast<QLabel*>(dialog.findChild<QScrollArea*>("scrollArea")->widget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->pixmap()->size(), QSize(512, 80));
  ASSERT_EQ(dialog.exportButton()->text(), QStringLiteral("Export"));

  // Through the save dialog, as the user does it.
  dialog.exportButton()->click();
  QFileDialog* save = dialog.exportFileDialog();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_TRUE(save->testOption(QFileDialog::DontUseNativeDialog));
  save->setDirectory(dir.path());
  save->selectFile(QStringLiteral("activity-plot.png"));
  static_cast<QDialog*>(save)->accept();  // the OK button
  const QString png = dir.filePath("activity-plot.png");
  ASSERT_TRUE(QFile::exists(png));
  EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB888), dialog.image());

  // Failures warn and keep the old file.
  const QByteArray before = [&] {
    QFile f(png);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  EXPECT_FALSE(dialog.exportImage(dir.filePath("missing/folder/plot.png")));
  EXPECT_FALSE(dialog.exportImage(dir.filePath("activity-plot.nosuchformat")));
  QList<QMessageBox*> boxes = dialog.findChildren<QMessageBox*>();
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_TRUE(boxes[0]->text().contains("missing/folder/plot.png"));
  EXPECT_EQ(boxes[0]->icon(), QMessageBox::Warning);
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}
