// The density panel: what it sends and when.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "spaceuse/KDEWidget.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace {
// Reads the first argument of the most recent captured signal as KDESettings.
KDESettings last(QSignalSpy& spy) { return spy.last().at(0).value<KDESettings>(); }

// The panel's controls by their object names.
struct Controls {
  // Controls are looked up by object name. findChild returns null for a name that is missing.
  explicit Controls(KDEWidget& w)
      : bw_scaling_slider(w.findChild<QSlider*>("bw_scaling_slider")),
        backdrop_slider(w.findChild<QSlider*>("backdrop_slider")),
        boundary_doubleSpinBox(w.findChild<QDoubleSpinBox*>("boundary_doubleSpinBox")),
        max_speed_doubleSpinBox(w.findChild<QDoubleSpinBox*>("max_speed_doubleSpinBox")),
        pixel_limit_comboBox(w.findChild<QComboBox*>("pixel_limit_comboBox")),
        method_comboBox(w.findChild<QComboBox*>("method_comboBox")),
        live_update_checkBox(w.findChild<QCheckBox*>("live_update_checkBox")),
        contour_map_checkBox(w.findChild<QCheckBox*>("contour_map_checkBox")),
        max_speed_label(w.findChild<QLabel*>("max_speed_label")),
        bw_info_lineEdit(w.findChild<QLineEdit*>("bw_info_lineEdit")),
        update_pushButton(w.findChild<QPushButton*>("update_pushButton")),
        clear_overlays_pushButton(w.findChild<QPushButton*>("clear_overlays_pushButton")) {}
  QSlider *bw_scaling_slider, *backdrop_slider;
  QDoubleSpinBox *boundary_doubleSpinBox, *max_speed_doubleSpinBox;
  QComboBox *pixel_limit_comboBox, *method_comboBox;
  QCheckBox *live_update_checkBox, *contour_map_checkBox;
  QLabel* max_speed_label;
  QLineEdit* bw_info_lineEdit;
  QPushButton *update_pushButton, *clear_overlays_pushButton;
};
}  // namespace

TEST(KDEWidget, DefaultsAndUpdateButton) {
  KDEWidget w;
  Controls c(w);
  Controls* ui = &c;
  QSignalSpy spy(&w, &KDEWidget::recompute_kernel_density_map);
  EXPECT_EQ(w.windowTitle(), "KDE settings");
  EXPECT_EQ(ui->bw_scaling_slider->maximum(), 50);
  EXPECT_FALSE(ui->live_update_checkBox->isChecked());
  EXPECT_EQ(ui->method_comboBox->itemData(2, Qt::ToolTipRole).toString().left(5), "REACH");
  EXPECT_TRUE(ui->contour_map_checkBox->toolTip().startsWith("compute contours for"));
  // Without Live Update no control change computes.
  ui->boundary_doubleSpinBox->setValue(50);
  ui->contour_map_checkBox->setChecked(true);
  ui->pixel_limit_comboBox->setCurrentText("fine");
  ui->backdrop_slider->setValue(-35);
  ui->method_comboBox->setCurrentText("FFT");
  EXPECT_EQ(spy.count(), 0);

  // The click emits once, carrying every value set above.
  QTest::mouseClick(ui->update_pushButton, Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  const KDESettings s = last(spy);
  EXPECT_EQ(s.margin_pct, 50);
  EXPECT_EQ(s.bw_scaling, 1);
  EXPECT_TRUE(s.contour_map);
  // The pixel limit "fine" maps to 3000000, and "good" below maps to 1000000.
  EXPECT_EQ(s.max_pixels, 3000000);
  EXPECT_FALSE(s.time_brackets);
  // The slider value -35 arrives as -0.35, that is, divided by 100.
  EXPECT_DOUBLE_EQ(s.backdrop, -0.35);
  // FFT is method 1 and REACH is method 2.
  EXPECT_EQ(s.method, 1);
  EXPECT_EQ(s.max_speed_kmh, -1);
  EXPECT_FALSE(s.live_update);

  QSignalSpy clear(&w, &KDEWidget::clear_overlays);
  QTest::mouseClick(ui->clear_overlays_pushButton, Qt::LeftButton);
  EXPECT_EQ(clear.count(), 1);
}

TEST(KDEWidget, LiveUpdatesAndSliderDrags) {
  KDEWidget w;
  Controls c(w);
  Controls* ui = &c;
  QSignalSpy spy(&w, &KDEWidget::recompute_kernel_density_map);
  // Turning live update on emits at once.
  ui->live_update_checkBox->setChecked(true);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_TRUE(last(spy).live_update);

  // The start value is set before the spy is cleared, so only the pressed drag and its release are
  // counted.
  auto drag = [&](int from, int to) {
    ui->bw_scaling_slider->setValue(from);
    spy.clear();
    ui->bw_scaling_slider->setSliderDown(true);
    for (int v = from + 1; v <= to; ++v) ui->bw_scaling_slider->setValue(v);
    ui->bw_scaling_slider->setSliderDown(false);
    return spy.count();
  };
  // With the default pixel limit, four steps plus the release give 5 emissions.
  EXPECT_EQ(drag(1, 5), 5);  // "preview": per step and on release
  EXPECT_EQ(last(spy).bw_scaling, 5);
  ui->pixel_limit_comboBox->setCurrentText("good");
  EXPECT_EQ(last(spy).max_pixels, 1000000);
  // After switching to "good", the same drag emits only once, on release.
  EXPECT_EQ(drag(5, 9), 1);  // only on release
  EXPECT_EQ(last(spy).bw_scaling, 9);

  spy.clear();
  ui->method_comboBox->setCurrentText("REACH");
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(last(spy).method, 2);
  // The speed box is shown only for REACH.
  EXPECT_FALSE(ui->max_speed_doubleSpinBox->isHidden());
  ui->method_comboBox->setCurrentText("FFT");
  EXPECT_TRUE(ui->max_speed_doubleSpinBox->isHidden());
  EXPECT_TRUE(ui->max_speed_label->isHidden());

  spy.clear();
  // A region change recomputes only while live update is on.
  w.receive_region_changed();
  EXPECT_EQ(spy.count(), 1);
  ui->live_update_checkBox->setChecked(false);
  w.receive_region_changed();
  EXPECT_EQ(spy.count(), 1);
}

TEST(KDEWidget, FiguresReportedBack) {
  KDEWidget w;
  Controls c(w);
  Controls* ui = &c;
  ui->live_update_checkBox->setChecked(true);
  QSignalSpy spy(&w, &KDEWidget::recompute_kernel_density_map);
  QDoubleSpinBox* box = ui->max_speed_doubleSpinBox;

  box->setMaximum(500);
  box->setValue(120);
  spy.clear();
  // A speed of 40 sets the maximum to 80, the step to 1 % of that and 1 decimal. The value 120 is
  // clamped to the new maximum, and none of this emits.
  w.receive_speed_stats(40);
  EXPECT_EQ(box->maximum(), 80);
  EXPECT_DOUBLE_EQ(box->singleStep(), 0.8);
  EXPECT_EQ(box->decimals(), 1);
  EXPECT_EQ(box->value(), 80);
  EXPECT_EQ(spy.count(), 0);
  box->setValue(-1);
  spy.clear();
  w.receive_speed_stats(40);
  // A value of -1 is kept.
  EXPECT_EQ(box->value(), -1);
  // A speed of 0.04 gives a maximum of 0.08, a step of 0.0008 and 4 decimals.
  w.receive_speed_stats(0.04);
  EXPECT_EQ(box->decimals(), 4);
  EXPECT_DOUBLE_EQ(box->singleStep(), 0.0008);
  for (double ignored : {0.0, -3.0}) {
    // Zero and negative speeds leave the box as it was.
    w.receive_speed_stats(ignored);
    EXPECT_EQ(box->decimals(), 4);
    EXPECT_DOUBLE_EQ(box->maximum(), 0.08);
  }
  EXPECT_EQ(spy.count(), 0);

  w.receive_computed_bandwidth(123.456);
  // The bandwidth is shown rounded to two decimals.
  EXPECT_EQ(ui->bw_info_lineEdit->text(), "123.46");
}
