#pragma once
// The "Area Statistics" window: the convex-hull area of each track the hull layer drew in its
// last paint, beside the track's identifier in the track's colour. Rows are updated in place,
// so a selected identifier stays selected; selecting one identifier cell highlights its hull.
#include <QColor>
#include <QString>
#include <QWidget>

#include <map>

#include "map/HullAreaStats.h"

class Ui_AreaStatsWidget;

class AreaStatsWidget : public QWidget, public IHullAreaStats {
  Q_OBJECT
 public:
  explicit AreaStatsWidget(QWidget* parent = nullptr);
  ~AreaStatsWidget() override;

  // Sets or clears staying on top; shows the window either way (a flag change hides it).
  void setKeepOnTop(bool on);
  // The text of the one selected cell; empty for any other selection.
  QString getHighlightGrouping() const override;
  // Forgets the areas, not the colours.
  void resetHullData() override;
  void setHullArea(const QString& name, double areaKm2, const QColor& color) override;
  // Drops the rows without an area, updates the others in place and appends the new ones in
  // identifier order.
  void listRefresh() override;

 private:
  Ui_AreaStatsWidget* ui;
  std::map<QString, double> hull_areas;
  std::map<QString, QColor> hull_colors;
};
