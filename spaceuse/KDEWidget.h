#pragma once
// The "KDE settings" panel: gathers the density parameters and emits them; shows the
// figure the last run reports back.
#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "spaceuse/KDETypes.h"

class Ui_KDEWidget;

class KDEWidget : public QWidget {
  Q_OBJECT
 public:
  explicit KDEWidget(QWidget* parent = nullptr);
  ~KDEWidget() override;

  double get_megapixels();
  bool is_preview();

 signals:
  void recompute_kernel_density_map(KDESettings settings);
  void clear_overlays();

 public slots:
  void trigger_recompute();
  void recompute_if_live();
  void receive_region_changed();
  void receive_computed_bandwidth(double bandwidth);
  // Fits the max-speed box to twice the observed maximum; emits nothing.
  void receive_speed_stats(double max_kmh);
  void update_reach_controls();
  // Back to the empty state when the studies close: no induced bandwidth, and the max-speed
  // box's range as the form sets it (its value, the user's choice, stays). Emits nothing.
  void clear_computed_figures();

 private:
  void showBackdropMenu(const QPoint& pos);

  std::unique_ptr<Ui_KDEWidget> ui;
  QStringList resolution_names;
  QList<double> resolution_megapixels;
};
