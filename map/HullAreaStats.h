#pragma once
// What the convex-hull track layer needs of the area-statistics window: in each paint it
// resets the reported areas, asks which grouping to highlight, reports one area per enabled
// track and asks for the list to be refreshed. The window implements it.
#include <QColor>
#include <QString>

class IHullAreaStats {
 public:
  virtual ~IHullAreaStats();
  virtual void resetHullData() = 0;
  // The grouping whose hull is outlined in white; empty for none.
  virtual QString getHighlightGrouping() const = 0;
  virtual void setHullArea(const QString& name, double areaKm2, const QColor& color) = 0;
  virtual void listRefresh() = 0;
};
