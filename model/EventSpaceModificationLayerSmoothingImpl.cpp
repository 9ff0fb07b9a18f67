/*
 * Smooths the track's longitudes and latitudes. evaluate copies both from the input, runs smooth
 * over each with the current window, and keeps the results. getDoubleAttributeValue then serves
 * those results, while other attributes go to the input. update takes a new cache token so the
 * stack evaluates the layer again.
 */
#include "model/EventSpaceModificationLayerSmoothingImpl.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "model/Attribute.h"
#include "model/vocabulary.h"

EventSpaceModificaitonLayerSmoothingImpl::EventSpaceModificaitonLayerSmoothingImpl(int windowSize)
    : windowSize_(windowSize), cacheToken_(EventSpaceModificationLayerCacheToken::make()) {
  std::cerr << "EventSpaceModificaitonLayerSmoothingImpl: windowSize_=" << windowSize_ << std::endl;
}

const std::string& EventSpaceModificaitonLayerSmoothingImpl::layerName() {
  static const std::string name("Smoothing");
  return name;
}

void EventSpaceModificaitonLayerSmoothingImpl::update(int windowSize) {
  std::cerr << "EventSpaceModificaitonLayerSmoothingImpl::update: windowSize_=" << windowSize << std::endl;
  windowSize_ = windowSize;
  cacheToken_ = EventSpaceModificationLayerCacheToken::make();
}

namespace {

// Compensated (Neumaier) sum that also takes values out again, for long windows.
struct RunningSum {
  double sum = 0.;
  double comp = 0.;
  // While this is nonzero, the sum lacks those values, and smooth averages the window directly so
  // that NaN and infinities still show in the result.
  int nonFinite = 0;  // NaN or infinite values in the window are summed directly instead
  void add(double x) {
    if (!std::isfinite(x)) {
      ++nonFinite;
      return;
    }
    const double t = sum + x;
    // Neumaier step: the rounding lost from the smaller addend goes into comp, so sum + comp is
    // the more accurate total.
    if (std::fabs(sum) >= std::fabs(x))
      comp += (sum - t) + x;
    else
      comp += (x - t) + sum;
    sum = t;
  }
  void remove(double x) {
    if (!std::isfinite(x)) {
      --nonFinite;
      return;
    }
    // Removal adds the negation, so its rounding error is compensated too.
    add(-x);
  }
};

// Windows up to this many events are summed directly, in index order.
constexpr long kDirectSumSpan = 64;

}  // namespace

std::vector<double> EventSpaceModificaitonLayerSmoothingImpl::smooth(const std::vector<double>& values,
                                                                     int windowSize) {
  const long n = long(values.size());
  // Division truncates toward zero: window 5 gives -2..2, window 4 also gives -2..2, 1 or 0 give
  // 0..0, and -2 gives 1..-1, which returns zeros.
  const long lo = windowSize / -2;
  const long hi = windowSize / 2;
  std::vector<double> out(values.size(), 0.);
  if (lo > hi || n == 0) return out;  // negative window: no event qualifies

  auto directAverage = [&](long first, long last) {
    double s = 0.;
    for (long j = first; j <= last; ++j) s += values[size_t(j)];
    return s / double(last - first + 1);
  };

  // With lo <= 0 <= hi, every window contains event i, so no clipped window is ever empty.
  if (hi - lo + 1 <= kDirectSumSpan) {
    for (long i = 0; i < n; ++i) out[size_t(i)] = directAverage(std::max(0L, i + lo), std::min(n - 1, i + hi));
    return out;
  }

  // Long windows: slide a compensated sum, so the cost does not grow with the window.
  RunningSum rs;
  long first = 0, last = -1;  // events currently in the sum
  for (long i = 0; i < n; ++i) {
    const long f = std::max(0L, i + lo);
    const long l = std::min(n - 1, i + hi);
    while (last < l) rs.add(values[size_t(++last)]);
    while (first < f) rs.remove(values[size_t(first++)]);
    // For example, window 130 spans -65..65 (131 events), which is past the direct limit; event 0
    // averages events 0..65.
    out[size_t(i)] = rs.nonFinite ? directAverage(f, l) : (rs.sum + rs.comp) / double(l - f + 1);
  }
  return out;
}

void EventSpaceModificaitonLayerSmoothingImpl::evaluate(EventSpaceModificationLayer* input) {
  std::cerr << "EventSpaceModificaitonLayerSmoothingImpl::evaluate" << std::endl;
  input_ = input;
  const int n = input->getNumEvents();
  std::vector<double> lon(size_t(std::max(n, 0))), lat(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    lon[size_t(i)] = input->getDoubleAttributeValue(&vocabulary::longitude, i);
    lat[size_t(i)] = input->getDoubleAttributeValue(&vocabulary::latitude, i);
  }
  smoothedLongitudes_ = smooth(lon, windowSize_);
  smoothedLatitudes_ = smooth(lat, windowSize_);
}

double EventSpaceModificaitonLayerSmoothingImpl::getDoubleAttributeValue(const DoubleAttribute* attribute, int event) {
  if (attribute == &vocabulary::longitude) return smoothedLongitudes_[size_t(event)];
  if (attribute == &vocabulary::latitude) return smoothedLatitudes_[size_t(event)];
  return input_->getDoubleAttributeValue(attribute, event);
}
