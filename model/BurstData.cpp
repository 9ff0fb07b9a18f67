/*
 * Holds one burst of samples on up to four axes and turns it into text. The constructor checks the
 * frequency and that the X, Y and Z vectors each hold numSamples values. axisPos_ gives each axis
 * (X, Y, Z, W) its position in the source order. getAxesString and getRawString both walk
 * positions 0 to components_-1 and look up the axis at each one, so their output follows the
 * source order rather than X-Y-Z order.
 */
#include "model/BurstData.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

BurstData::BurstData(int64_t timestamp, double frequency, int numSamples, const std::vector<float>& x,
                     const std::vector<float>& y, const std::vector<float>& z)
    : components_(3), timestamp_(timestamp), frequency_(frequency), numSamples_(numSamples), x_(x), y_(y), z_(z) {
  // The negated comparison also rejects NaN, because every comparison with NaN is false; isfinite
  // rejects infinity.
  if (!(frequency > 0.0) || !std::isfinite(frequency))
    throw std::invalid_argument("burst frequency must be positive and finite");
  if (numSamples < 0) throw std::invalid_argument("burst sample count must not be negative");
  const auto n = static_cast<size_t>(numSamples);
  if (x.size() != n || y.size() != n || z.size() != n)
    throw std::invalid_argument("burst sample vectors differ from the sample count");
}

// Moving delegates to the copy constructor, so `other` keeps its samples.
BurstData::BurstData(BurstData&& other) : BurstData(static_cast<const BurstData&>(other)) {}

BurstData::~BurstData() = default;

const std::vector<float>* BurstData::componentVector(int comp) const {
  switch (comp) {
    case 0: return &x_;
    case 1: return &y_;
    case 2: return &z_;
    case 3: return &w_;
    default: return nullptr;
  }
}

namespace {
// The sample vector whose axis sits at source position p (X, Y, Z, W tested in this order).
const std::vector<float>* axisAtPosition(const BurstData& d, int p) {
  const std::vector<float>* vecs[4] = {&d.x_, &d.y_, &d.z_, &d.w_};
  for (int a = 0; a < 4; ++a)
    if (d.axisPos_[a] == p) return vecs[a];
  return nullptr;
}
}  // namespace

std::string BurstData::getAxesString() const {
  static const char letters[4] = {'X', 'Y', 'Z', 'W'};
  std::string s;
  // A position that no axis maps to adds no letter, so the result can be shorter than components_.
  for (int p = 0; p < components_; ++p) {
    for (int a = 0; a < 4; ++a) {
      if (axisPos_[a] == p) {
        s += letters[a];
        break;
      }
    }
  }
  return s;
}

std::string BurstData::getRawString() const {
  std::ostringstream os;
  // The classic locale keeps '.' as the decimal point and adds no digit grouping, whatever the
  // global locale is.
  os.imbue(std::locale::classic());
  bool first = true;
  // Samples are interleaved by index: with three axes in X, Y, Z order and two samples, the text
  // is "x0 y0 z0 x1 y1 z1". An unmapped position or a short vector is skipped and leaves no gap
  // marker.
  for (int i = 0; i < numSamples_; ++i) {
    for (int p = 0; p < components_; ++p) {
      const std::vector<float>* v = axisAtPosition(*this, p);
      if (!v || static_cast<size_t>(i) >= v->size()) continue;
      if (!first) os << ' ';
      os << static_cast<double>((*v)[static_cast<size_t>(i)]);
      first = false;
    }
  }
  return os.str();
}
