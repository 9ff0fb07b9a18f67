#include "app/PlotUtils.h"

#include <QFontMetrics>
#include <QString>

#include <cmath>

double niceNumber(double x, bool rounded) {
  const double e = std::floor(std::log10(x));
  const double p = std::pow(10.0, e);
  const double f = x / p;
  double nice;
  if (rounded)
    nice = f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10;
  else
    nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
  return nice * p;
}

std::vector<int> CalcStringWidths(const QFont& font, const std::vector<std::string>& texts) {
  const QFontMetrics metrics(font);
  std::vector<int> widths;
  widths.reserve(texts.size());
  for (const std::string& t : texts) widths.push_back(metrics.horizontalAdvance(QString::fromUtf8(t.c_str(), int(t.size()))));
  return widths;
}

NiceScale niceScale(double lo, double hi, double k) {
  NiceScale s;
  const double niceRange = niceNumber(hi - lo, false);
  s.tickSpacing = niceNumber(niceRange * k, true);
  if (!(s.tickSpacing > 0) || !std::isfinite(s.tickSpacing)) return s;
  s.niceMin = std::floor(lo / s.tickSpacing) * s.tickSpacing;
  s.niceMax = std::ceil(hi / s.tickSpacing) * s.tickSpacing;
  // niceMin and niceMax are whole multiples of the spacing: the ticks are counted, not
  // accumulated, so a rounding overshoot cannot drop the last one (the top label of a plot).
  // The bound keeps a range far below the values' own precision from looping for ever.
  const double steps = std::round((s.niceMax - s.niceMin) / s.tickSpacing);
  for (double i = 0; i <= steps && s.ticks.size() < 1000; ++i) s.ticks.push_back(s.niceMin + i * s.tickSpacing);
  return s;
}
