/*
 * Builds the density settings panel and turns its controls into a KDESettings value emitted
 * through recompute_kernel_density_map. Most control changes go through recompute_if_live, which
 * emits only while the live-update box is checked; the update button always emits. The resolution
 * names and their megapixel budgets are two parallel lists filled here and matched by index in
 * get_megapixels. Figures a run reports back (bandwidth, speed statistics) are written into the
 * form with the speed box's signals blocked, so they start no new run.
 */
#include "spaceuse/KDEWidget.h"

#include <QMenu>

#include <iostream>

#include "ui_KDEWidget.h"

KDEWidget::KDEWidget(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui_KDEWidget>()) {
  qRegisterMetaType<KDESettings>("KDESettings");
  // The two lists are parallel: the name at index i uses the budget at index i, so both must keep
  // the same order and length. is_preview takes the first name as the preview level.
  resolution_names << "preview" << "default" << "good" << "fine" << "extreme";
  resolution_megapixels << 0.05 << 0.3 << 1 << 3 << 5;
  ui->setupUi(this);
  ui->time_range_checkBox->setToolTip(
      QStringLiteral("Limit the density region to active time brackets\nof the main time control"));
  ui->pixel_limit_comboBox->addItems(resolution_names);
  ui->pixel_limit_comboBox->setCurrentText(QStringLiteral("preview"));
  // trigger_recompute passes the slider's integer value on unchanged as bw_scaling, so the scaling
  // runs from 1 to 50 in whole steps.
  ui->bw_scaling_slider->setRange(1, 50);
  ui->bw_scaling_slider->setTickInterval(1);
  ui->contour_map_checkBox->setChecked(false);
  ui->live_update_checkBox->setChecked(false);
  ui->live_update_checkBox->setToolTip(
      QStringLiteral("re-compute on parameter change\nNote that live computation will slow down real-time "
                     "replay\nin particular at higher resolutions."));
  ui->contour_map_checkBox->setEnabled(true);
  ui->contour_map_checkBox->setToolTip(
      QStringLiteral("compute contours for\n95%, 85%, 50% and 10%\nlikelihood of occurrence"));
  ui->method_comboBox->addItems({QStringLiteral("Box Filter"), QStringLiteral("FFT"), QStringLiteral("REACH")});
  ui->method_comboBox->setItemData(
      2,
      QStringLiteral("REACH -- Reachability Analysis using Characteristic Histograms\nEstimates movement range from "
                     "observed speed distribution.\nFor each GPS segment, a location is probable if the animal\ncould "
                     "have detoured there at historically observed speeds.\nDirection-aware and robust to sampling "
                     "rate variability."),
      Qt::ToolTipRole);

  connect(ui->boundary_doubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &KDEWidget::recompute_if_live);
  connect(ui->contour_map_checkBox, &QCheckBox::stateChanged, this, &KDEWidget::recompute_if_live);
  connect(ui->pixel_limit_comboBox, &QComboBox::currentTextChanged, this, &KDEWidget::recompute_if_live);
  // The REACH controls are shown or hidden before the recompute. The emitted method is read from
  // the combo text either way.
  connect(ui->method_comboBox, &QComboBox::currentTextChanged, this, [this] {
    update_reach_controls();
    recompute_if_live();
  });
  connect(ui->max_speed_doubleSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &KDEWidget::recompute_if_live);
  connect(ui->live_update_checkBox, &QCheckBox::stateChanged, this, &KDEWidget::recompute_if_live);
  connect(ui->time_range_checkBox, &QCheckBox::stateChanged, this, &KDEWidget::recompute_if_live);
  // Dragging the bandwidth slider recomputes only on release. At preview resolution, though, each
  // value step also recomputes while live, through the next connection.
  connect(ui->bw_scaling_slider, &QSlider::sliderReleased, this, &KDEWidget::recompute_if_live);
  connect(ui->bw_scaling_slider, &QSlider::valueChanged, this, [this] {
    if (is_preview()) recompute_if_live();
  });
  connect(ui->backdrop_slider, &QSlider::sliderReleased, this, &KDEWidget::recompute_if_live);
  connect(ui->backdrop_slider, &QWidget::customContextMenuRequested, this, &KDEWidget::showBackdropMenu);
  connect(ui->update_pushButton, &QPushButton::released, this, &KDEWidget::trigger_recompute);
  connect(ui->clear_overlays_pushButton, &QPushButton::released, this, &KDEWidget::clear_overlays);
  update_reach_controls();
}

KDEWidget::~KDEWidget() = default;

void KDEWidget::showBackdropMenu(const QPoint& pos) {
  QMenu menu(this);
  QAction* reset = menu.addAction(QStringLiteral("Reset to Transparent"));
  // exec blocks until the menu closes and returns the chosen action, or null when it is dismissed,
  // so only picking the reset entry zeroes the slider.
  if (menu.exec(ui->backdrop_slider->mapToGlobal(pos)) == reset) {
    ui->backdrop_slider->setValue(0);
    recompute_if_live();
  }
}

void KDEWidget::trigger_recompute() {
  std::cerr << "KDEWidget::trigger_recompute" << std::endl;
  KDESettings s;
  s.margin_pct = ui->boundary_doubleSpinBox->value();
  s.bw_scaling = double(ui->bw_scaling_slider->value());
  s.contour_map = ui->contour_map_checkBox->isChecked();
  // Example: "good" gives 1 megapixel, so max_pixels = 1,000,000; "preview" gives 50,000.
  s.max_pixels = int64_t(get_megapixels() * 1000000);
  s.time_brackets = ui->time_range_checkBox->isChecked();
  // The slider value is divided by 100 to give a fraction; the reset value 0 gives a backdrop of
  // 0.
  s.backdrop = ui->backdrop_slider->value() / 100.0;
  const QString method = ui->method_comboBox->currentText();
  // The number follows KDEUtil::doRaster's dispatch (0 box filter, 1 FFT, 2 REACH). Any text other
  // than REACH or FFT, including Box Filter, maps to 0.
  s.method = method == QLatin1String("REACH") ? 2 : method == QLatin1String("FFT") ? 1 : 0;
  s.max_speed_kmh = ui->max_speed_doubleSpinBox->value();
  s.live_update = ui->live_update_checkBox->isChecked();
  emit recompute_kernel_density_map(s);
}

void KDEWidget::recompute_if_live() {
  if (ui->live_update_checkBox->isChecked()) trigger_recompute();
}

void KDEWidget::receive_region_changed() { recompute_if_live(); }

void KDEWidget::receive_computed_bandwidth(double bandwidth) {
  ui->bw_info_lineEdit->setText(QString::number(bandwidth, 'f', 2));
}

void KDEWidget::receive_speed_stats(double max_kmh) {
  // Written as a negated comparison so that NaN, zero and negative maxima all leave the box
  // untouched.
  if (!(max_kmh > 0)) return;
  const double limit = 2 * max_kmh;
  const double step = limit / 100;
  // The decimals follow the step so that one step stays visible. Example: a maximum of 40 km/h
  // gives limit 80, step 0.8 and one decimal; 0.3 km/h gives limit 0.6, step 0.006 and three
  // decimals.
  const int decimals = step < 0.001 ? 4 : step < 0.01 ? 3 : step < 0.1 ? 2 : step < 1 ? 1 : 0;
  QDoubleSpinBox* box = ui->max_speed_doubleSpinBox;
  // Signals are blocked, and the earlier block state is restored afterwards, so changing the range
  // or clamping the value fires no valueChanged and starts no live recompute.
  const bool blocked = box->blockSignals(true);
  box->setDecimals(decimals);
  box->setSingleStep(step);
  box->setMaximum(limit);
  if (box->value() > limit) box->setValue(limit);
  box->blockSignals(blocked);
}

void KDEWidget::clear_computed_figures() {
  ui->bw_info_lineEdit->clear();
  QDoubleSpinBox* box = ui->max_speed_doubleSpinBox;
  const bool blocked = box->blockSignals(true);
  box->setDecimals(2);
  box->setSingleStep(1.0);
  box->setMaximum(500.0);
  box->blockSignals(blocked);
}

double KDEWidget::get_megapixels() {
  const int i = resolution_names.indexOf(ui->pixel_limit_comboBox->currentText());
  // A text not in the list falls back to the first (preview) budget.
  const double mp = i >= 0 ? resolution_megapixels[i] : resolution_megapixels[0];
  std::cerr << "resolution is now " << mp << " Megapixels" << std::endl;
  return mp;
}

bool KDEWidget::is_preview() {
  std::cerr << "KDEWidget::is_preview" << std::endl;
  // Compared with the first name, so the preview level is whichever resolution is listed first.
  return ui->pixel_limit_comboBox->currentText() == resolution_names.first();
}

void KDEWidget::update_reach_controls() {
  const bool reach = ui->method_comboBox->currentText() == QLatin1String("REACH");
  ui->max_speed_label->setVisible(reach);
  ui->max_speed_doubleSpinBox->setVisible(reach);
}
