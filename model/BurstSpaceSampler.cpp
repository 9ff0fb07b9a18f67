/*
 * Reduces the inclusive span of global sample numbers from fromSampleNo_ to toSampleNo_ of one
 * burst space to per-column summaries: component extremes, a nearest value, auxiliary extremes,
 * GPS presence and whether a burst starts inside. The constructor maps both ends to burst numbers
 * once. Every query then walks those bursts. A burst narrower than the span is taken from the
 * index or the per-burst auxiliary extremes without loading its samples; any other burst is loaded
 * through the space and only its in-range samples are folded. Extremes start at plus and minus the
 * float maximum, so a span without samples returns that inverted pair.
 */
#include "model/BurstSpaceSampler.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "model/BurstSpace.h"
#include "model/IEventsByBursts.h"

namespace {
constexpr float kFloatMax = std::numeric_limits<float>::max();

[[noreturn]] void illegalComp(int comp) { throw std::logic_error("illegal comp: " + std::to_string(comp)); }

// Positions 0 to 3 are all componentVector knows, and the burst's own component count caps them
// further.
bool componentUsable(int comp, int components) { return comp >= 0 && comp <= 3 && comp < components; }

// NaN leaves the extremes unchanged, as the comparisons are false for it.
inline void fold(float v, float& lo, float& hi) {
  if (v < lo) lo = v;
  if (v > hi) hi = v;
}
}  // namespace

BurstSpaceSampler::BurstSpaceSampler(const BurstSpace& burstSpace, int64_t fromSampleNo, int64_t toSampleNo)
    : burstSpace_(burstSpace), fromSampleNo_(fromSampleNo), toSampleNo_(toSampleNo) {
  // A start past the total leaves the burst numbers as initialised, so the sampler has no bursts;
  // a start below 0 maps to -1, with the same effect. A start equal to the total maps to the last
  // burst, whose in-range part is then empty.
  if (fromSampleNo_ > burstSpace_.totalNumSamples_) return;
  firstBurstNo_ = burstSpace_.findBurstNoBySampleNo(fromSampleNo_);
  if (firstBurstNo_ != -1) lastBurstNo_ = burstSpace_.findBurstNoBySampleNo(toSampleNo_);
}

// Short means fewer samples than the span's width to - from, e.g. 50 samples against the span 100
// to 199 (width 99). Queries then use the whole burst's stored extremes, not only its in-range
// part.
bool BurstSpaceSampler::isShort(int burstNo) const {
  return burstSpace_.burstNumSamples_[static_cast<size_t>(burstNo)] < toSampleNo_ - fromSampleNo_;
}

// Gives the local sample indices [kBegin, kEnd) of a burst that lie inside the span. Example:
// first sample 90, span 100 to 199, 60 samples: kBegin 10, kEnd min(60, 110) = 60. A burst outside
// the span gives kBegin >= kEnd.
void BurstSpaceSampler::inRange(int burstNo, int64_t numSamples, int64_t& kBegin, int64_t& kEnd) const {
  const int64_t first = burstSpace_.firstSampleNos_[static_cast<size_t>(burstNo)];
  kBegin = std::max<int64_t>(0, fromSampleNo_ - first);
  kEnd = std::min<int64_t>(numSamples, toSampleNo_ - first + 1);
}

void BurstSpaceSampler::getBurstStart(bool& burstStart) const {
  // True when the span's first and last bursts differ, so a burst boundary falls inside it.
  burstStart = firstBurstNo_ >= 0 && firstBurstNo_ != lastBurstNo_;
}

void BurstSpaceSampler::getGpsEvent(bool& hasGps, bool& overflow, const IEventsByBursts* eventsByBursts) const {
  hasGps = false;
  overflow = false;
  if (!hasBursts() || !eventsByBursts) return;
  // After a fix is found, the loop goes on only to collect the overflow flags of the remaining
  // bursts.
  for (int i = firstBurstNo_; i <= lastBurstNo_; ++i) {
    // Any burst of the column with fixes after its end marks the column.
    overflow = overflow || eventsByBursts->hasOverflowGpsEventsByBurstNo(i);
    if (hasGps) continue;
    // A short burst counts any fix of its own, without matching times.
    if (isShort(i)) {
      hasGps = eventsByBursts->getNumGpsEventsByBurstNo(i) > 0;
      continue;
    }
    const std::vector<const GpsData*> fixes = eventsByBursts->getAllGpsDataByBurstNo(i);
    if (fixes.empty()) continue;  // nothing to place: no need to load the burst
    // Range and provider errors of the load pass through to the caller.
    const BurstData* d = burstSpace_.getBurstData(i);
    int64_t kBegin, kEnd;
    inRange(i, d->numSamples_, kBegin, kEnd);
    // Sample k (from 1) covers [start + offset(k - 1), start + offset(k)], both inclusive.
    for (int64_t k = kBegin + 1; k <= kEnd && !hasGps; ++k) {
      // Example at 50 Hz: offsets are k * 20 ms, so the first sample covers start to start + 20
      // and the second start + 20 to start + 40; a fix on the shared edge matches either.
      const int64_t lo = d->timestamp_ + U_BurstSampleOffsetMs(k - 1, d->frequency_);
      const int64_t hi = d->timestamp_ + U_BurstSampleOffsetMs(k, d->frequency_);
      for (const GpsData* fix : fixes) {
        if (fix->timestamp >= lo && fix->timestamp <= hi) {
          hasGps = true;
          break;
        }
      }
    }
  }
}

void BurstSpaceSampler::getAuxilaryBurstData(int column, float& min, float& max) const {
  min = kFloatMax;
  max = -kFloatMax;
  if (!hasBursts()) return;
  // at() rejects a bad column number; a column has one value per burst by construction, so
  // indexing it by burst number stays in range.
  const std::vector<double>& values = burstSpace_.burstAuxData_.at(static_cast<size_t>(column));
  for (int i = firstBurstNo_; i <= lastBurstNo_; ++i) fold(static_cast<float>(values[static_cast<size_t>(i)]), min, max);
}

const DoubleAttribute* BurstSpaceSampler::getAuxilarySampleAttribute(int column) const {
  return burstSpace_.sampleAuxAttributes_.at(static_cast<size_t>(column));
}

void BurstSpaceSampler::getAuxilarySampleData(int column, float& min, float& max) const {
  min = kFloatMax;
  max = -kFloatMax;
  if (!hasBursts()) return;
  const auto c = static_cast<size_t>(column);
  const std::vector<double>& values = burstSpace_.sampleAuxData_.at(c);
  for (int i = firstBurstNo_; i <= lastBurstNo_; ++i) {
    const auto bi = static_cast<size_t>(i);
    // Short bursts fold the per-burst extremes computed when the column was added.
    if (isShort(i)) {
      fold(static_cast<float>(burstSpace_.sampleAuxBurstMin_.at(c)[bi]), min, max);
      fold(static_cast<float>(burstSpace_.sampleAuxBurstMax_.at(c)[bi]), min, max);
      continue;
    }
    // The column is numbered like the space, so the index's sample count is all it takes;
    // the samples themselves are not needed.
    int64_t kBegin, kEnd;
    inRange(i, burstSpace_.burstNumSamples_[bi], kBegin, kEnd);
    const int64_t first = burstSpace_.firstSampleNos_[bi];
    for (int64_t k = kBegin; k < kEnd; ++k) fold(static_cast<float>(values[static_cast<size_t>(first + k)]), min, max);
  }
}

// The result is the first in-range sample of the last burst that has one, since later bursts
// overwrite it; 0 when none has one. The component is checked only for bursts with in-range
// samples.
void BurstSpaceSampler::getCompNearest(int comp, float& value) const {
  value = 0.f;
  if (!hasBursts()) return;
  for (int i = firstBurstNo_; i <= lastBurstNo_; ++i) {
    const BurstData* d = burstSpace_.getBurstData(i);
    int64_t kBegin, kEnd;
    inRange(i, d->numSamples_, kBegin, kEnd);
    if (kBegin >= kEnd) continue;
    if (!componentUsable(comp, d->components_)) illegalComp(comp);
    const std::vector<float>& v = *d->componentVector(comp);
    if (static_cast<size_t>(kBegin) < v.size()) value = v[static_cast<size_t>(kBegin)];
  }
}

// Short bursts fold the index entry's extremes; other bursts are loaded and scanned over their
// in-range samples.
void BurstSpaceSampler::getComp(int comp, float& min, float& max) const {
  min = kFloatMax;
  max = -kFloatMax;
  if (!hasBursts()) return;
  for (int i = firstBurstNo_; i <= lastBurstNo_; ++i) {
    if (isShort(i)) {
      const BurstIndexEntry& e = burstSpace_.entries_[static_cast<size_t>(i)];
      if (!componentUsable(comp, e.components_)) illegalComp(comp);
      fold(e.min_[comp], min, max);
      fold(e.max_[comp], min, max);
      continue;
    }
    const BurstData* d = burstSpace_.getBurstData(i);
    if (!componentUsable(comp, d->components_)) illegalComp(comp);
    const std::vector<float>& v = *d->componentVector(comp);
    int64_t kBegin, kEnd;
    // The count is held to the vector's length, so a record with fewer values than its sample
    // count is read only as far as its values go.
    inRange(i, std::min<int64_t>(d->numSamples_, static_cast<int64_t>(v.size())), kBegin, kEnd);
    for (int64_t k = kBegin; k < kEnd; ++k) fold(v[static_cast<size_t>(k)], min, max);
  }
}

void BurstSpaceSampler::getAcc(float& minX, float& maxX, float& minY, float& maxY, float& minZ, float& maxZ,
                               bool& burstStart) const {
  minX = minY = minZ = kFloatMax;
  maxX = maxY = maxZ = -kFloatMax;
  burstStart = false;
  // A sampler without bursts returns inverted extremes and no burst start.
  if (firstBurstNo_ == -1) return;
  float* mins[3] = {&minX, &minY, &minZ};
  float* maxs[3] = {&maxX, &maxY, &maxZ};
  for (int i = firstBurstNo_; i <= lastBurstNo_; ++i) {
    if (isShort(i)) {
      const BurstIndexEntry& e = burstSpace_.entries_[static_cast<size_t>(i)];
      // X, Y and Z are needed; the message carries the burst's component count, raised to 0 when
      // negative, not a component number.
      if (e.components_ < 3) illegalComp(std::max(e.components_, 0));
      for (int c = 0; c < 3; ++c) {
        fold(e.min_[c], *mins[c], *maxs[c]);
        fold(e.max_[c], *mins[c], *maxs[c]);
      }
      continue;
    }
    const BurstData* d = burstSpace_.getBurstData(i);
    if (d->components_ < 3) illegalComp(std::max(d->components_, 0));
    for (int c = 0; c < 3; ++c) {
      const std::vector<float>& v = *d->componentVector(c);
      int64_t kBegin, kEnd;
      inRange(i, std::min<int64_t>(d->numSamples_, static_cast<int64_t>(v.size())), kBegin, kEnd);
      for (int64_t k = kBegin; k < kEnd; ++k) fold(v[static_cast<size_t>(k)], *mins[c], *maxs[c]);
    }
  }
  // Set only after every burst has been folded, so a throw on any burst leaves it false.
  getBurstStart(burstStart);
}
