/*
 * Computes a per-event colour attribute from an annotation set and a burst space, as a layer that
 * forwards every other attribute to its input. evaluate records the input and the set's version
 * count, and computeColors then places each annotation as a time interval with one colour lookup
 * per category. It sweeps the events in time order while tracking the active intervals.
 * getCacheToken issues a fresh token whenever the set's version count differs from the one last
 * recorded. getInt64AttributeValue reads colors_ and input_, so it needs evaluate to have run
 * first.
 */
#include "annotation/EventSpaceColoringByAnnotation.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <queue>
#include <stdexcept>

#include "annotation/AnnotationCategories.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "model/Attribute.h"
#include "model/BurstSpace.h"
#include "model/EventSpaceModificationStack.h"
#include "model/EventSpaceModificationStackUtils.h"
#include "model/vocabulary.h"

namespace {

// The alpha byte is full and the colour bits are zero. Computed colours get the same full alpha by
// OR-ing it into the category's QRgb.
constexpr int64_t kOpaqueBlack = 0xFF000000LL;

void checkArguments(const IBurstSpaceAnnotations* annotations, const BurstSpace* burstSpace) {
  if (!annotations) throw std::invalid_argument("expected IBurstSpaceAnnotations");
  if (!burstSpace) throw std::invalid_argument("expected BurstSpace");
}

// One annotation placed on the time line.
struct Placed {
  int order;       // position in the set
  int64_t start;   // the annotation's own start: "started last" compares this
  int64_t lo, hi;  // covered interval [lo, hi)
  const std::string* layer;
  int64_t color;
};

// The exclusive end of the sample in force at time t inside burst b.
int64_t sampleEndExclusive(const BurstIndexEntry& e, int64_t t) {
  // Estimates the sample index from the offset and the frequency in Hz; for example, 25 ms at 100
  // Hz gives 2. It clamps the index into the burst, and the two loops then correct rounding until
  // U_BurstSampleOffsetMs(j) <= off < U_BurstSampleOffsetMs(j + 1), as far as the burst's samples
  // allow.
  const int64_t off = t - e.getStartTimestamp();
  int64_t j = int64_t(double(off) * e.frequency_ / 1000.0);
  j = std::max<int64_t>(0, std::min<int64_t>(j, int64_t(e.numSamples_) - 1));
  while (j + 1 < e.numSamples_ && U_BurstSampleOffsetMs(j + 1, e.frequency_) <= off) ++j;
  while (j > 0 && U_BurstSampleOffsetMs(j, e.frequency_) > off) --j;
  return e.getStartTimestamp() + U_BurstSampleOffsetMs(j + 1, e.frequency_);
}

}  // namespace

EventSpaceModificaitonLayerColoringByAnnotationImpl::EventSpaceModificaitonLayerColoringByAnnotationImpl(
    const IBurstSpaceAnnotations* annotations, const BurstSpace* burstSpace)
    : annotations_(annotations), burstSpace_(burstSpace) {
  std::cerr << "EventSpaceModificaitonLayerColoringByAnnotationImpl" << std::endl;
  checkArguments(annotations, burstSpace);
  cacheToken_ = EventSpaceModificationLayerCacheToken::make();
}

const std::string& EventSpaceModificaitonLayerColoringByAnnotationImpl::layerName() {
  static const std::string name("Coloring by annotation");
  return name;
}

void EventSpaceModificaitonLayerColoringByAnnotationImpl::update(const IBurstSpaceAnnotations* annotations,
                                                                 const BurstSpace* burstSpace) {
  std::cerr << "EventSpaceModificaitonLayerColoringByAnnotationImpl::update:" << std::endl;
  checkArguments(annotations, burstSpace);
  annotations_ = annotations;
  burstSpace_ = burstSpace;
  // -1 matches no version count, so the next getCacheToken call also takes a new token.
  bsaVersionCount_ = -1;
  cacheToken_ = EventSpaceModificationLayerCacheToken::make();
}

EventSpaceModificationLayerCacheToken EventSpaceModificaitonLayerColoringByAnnotationImpl::getCacheToken() {
  if (annotations_) {
    const int64_t version = int64_t(annotations_->getVersionCount());
    if (version != bsaVersionCount_) {
      std::cerr << "bsaVersionCount_ changed!" << std::endl;
      bsaVersionCount_ = version;
      cacheToken_ = EventSpaceModificationLayerCacheToken::make();
    }
  }
  return cacheToken_;
}

int64_t EventSpaceModificaitonLayerColoringByAnnotationImpl::getInt64AttributeValue(const Int64Attribute* attribute,
                                                                                    int event) {
  // colors_ is empty after evaluate when the set had no annotations or computing failed, so every
  // event reads 0 in those cases.
  if (attribute == &vocabulary::color) return colors_.empty() ? 0 : colors_[size_t(event)];
  return input_->getInt64AttributeValue(attribute, event);
}

bool EventSpaceModificaitonLayerColoringByAnnotationImpl::isAttributeAvailable(const Attribute* attribute) {
  if (attribute == static_cast<const Attribute*>(&vocabulary::color)) return true;
  return input_->isAttributeAvailable(attribute);
}

void EventSpaceModificaitonLayerColoringByAnnotationImpl::evaluate(EventSpaceModificationLayer* input) {
  std::cerr << "EventSpaceModificaitonLayerColoringByAnnotationImpl::evaluate" << std::endl;
  input_ = input;
  colors_.clear();
  // Runs while the map paints: a failure leaves the track uncoloured instead of escaping.
  try {
    const int n = input->getNumEvents();
    // Recording the version here stops getCacheToken from issuing another token for the state just
    // evaluated.
    bsaVersionCount_ = int64_t(annotations_->getVersionCount());
    if (annotations_->getNumAnnotations() == 0) {
      std::cerr << "no annotations for coloring" << std::endl;
      return;
    }
    computeColors(n);
  } catch (const std::exception& e) {
    colors_.clear();
    std::cerr << "EventSpaceModificaitonLayerColoringByAnnotationImpl::evaluate failed: " << e.what() << std::endl;
  }
}

void EventSpaceModificaitonLayerColoringByAnnotationImpl::computeColors(int n) {
  // Every event starts as opaque black, so events no interval covers, and the case without
  // timestamps, need no further writes.
  colors_.assign(size_t(std::max(n, 0)), kOpaqueBlack);
  if (!input_->isAttributeAvailable(&vocabulary::timestamp)) return;

  // Place every annotation once; colours are looked up once per category.
  const std::vector<BurstIndexEntry>& bursts = burstSpace_->entries_;
  std::map<AnnotationCategory, int64_t> colorOf;
  std::vector<Placed> placed;
  int notInBurstRange = 0;
  const int m = annotations_->getNumAnnotations();
  placed.reserve(size_t(m));
  for (int k = 0; k < m; ++k) {
    const BurstAnnotation* a = annotations_->getAnnotation(k);
    // Placed keeps the annotation's own start apart from lo, because burst alignment can move lo
    // while the grouping below compares the original starts.
    Placed p{k, a->start, 0, 0, &a->layer, 0};
    switch (a->granularity) {
      case BurstAnnotation::GRANULARITY_TIMESTAMP:
        p.lo = a->start;
        p.hi = a->end;
        break;
      case BurstAnnotation::GRANULARITY_BURST: {
        // b1 and b2 are the burst numbers for start and end, and a negative b2 leaves no burst to
        // end on. Afterwards, b moves past bursts that ended before the annotation's start; the
        // walk is bounded by b2, so lo never passes the end burst.
        const int b1 = burstSpace_->findBurstNoByTimestamp(a->start);
        const int b2 = burstSpace_->findBurstNoByTimestamp(a->end);
        if (b2 < 0) {
          std::cerr << "annotation not in burst range" << std::endl;
          continue;
        }
        // An annotation starting before the first burst begins with the first burst.
        int b = std::max(b1, 0);
        while (b < b2 && bursts[size_t(b)].getEndTimestampEndExclusive() < a->start) ++b;
        p.lo = bursts[size_t(b)].getStartTimestamp();
        p.hi = bursts[size_t(b2)].getEndTimestampEndExclusive();
        break;
      }
      case BurstAnnotation::GRANULARITY_SAMPLE: {
        // Start and end are the times of the first and last annotated sample; the end
        // becomes exclusive at the end of that sample.
        const int b2 = burstSpace_->findBurstNoByTimestamp(a->end);
        // An end at or after the exclusive end of its burst has no sample of that burst in force,
        // so the annotation is counted as out of range.
        if (b2 < 0 || a->end >= bursts[size_t(b2)].getEndTimestampEndExclusive()) {
          ++notInBurstRange;
          continue;
        }
        p.lo = a->start;
        p.hi = sampleEndExclusive(bursts[size_t(b2)], a->end);
        break;
      }
      default:
        ++notInBurstRange;
        continue;
    }
    if (p.hi <= p.lo) continue;  // covers no time
    const AnnotationCategory category = a->getCategory();
    auto it = colorOf.find(category);
    if (it == colorOf.end()) {
      const QRgb rgb = AnnotationCategories::getColorByCategoryName(category).rgb();
      // The QRgb is forced to full alpha and widened through uint32_t so the int64 value stays
      // positive.
      it = colorOf.emplace(category, int64_t(uint32_t(rgb | 0xFF000000u))).first;
    }
    p.color = it->second;
    placed.push_back(p);
  }
  if (notInBurstRange > 0)
    std::cerr << "warning: " << notInBurstRange
              << " annotation(s) outside the burst range left out of the track colouring" << std::endl;
  if (placed.empty()) return;

  // Events in time order (the input is normally sorted already).
  std::vector<int64_t> times(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) times[size_t(i)] = input_->getTimestampAttributeValue(&vocabulary::timestamp, i);
  std::vector<int> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[size_t(i)] = i;
  // Sorts only when needed, and stably, so events with equal times keep their index order.
  if (!std::is_sorted(times.begin(), times.end()))
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return times[size_t(x)] < times[size_t(y)]; });

  // Sweep: annotations enter when their interval begins and leave when it ends. The active
  // ones are grouped by their own start; the group that started last decides.
  std::vector<int> byLo(placed.size());
  for (size_t k = 0; k < placed.size(); ++k) byLo[k] = int(k);
  std::sort(byLo.begin(), byLo.end(), [&](int x, int y) { return placed[size_t(x)].lo < placed[size_t(y)].lo; });
  using Ending = std::pair<int64_t, int>;  // (hi, placed index)
  // A min-heap on hi: the earliest-ending active interval is always on top, with ties broken by
  // placed index.
  std::priority_queue<Ending, std::vector<Ending>, std::greater<Ending>> endings;
  std::map<int64_t, std::vector<int>> active;  // start -> placed indices, set order kept by sorting
  size_t next = 0;
  int64_t lastColor = kOpaqueBlack;
  bool groupChanged = true;

  for (int idx : order) {
    const int64_t t = times[size_t(idx)];
    // Admission comes before removal, and an interval already over at t is never admitted. An
    // admitted interval whose hi equals t would be removed in the same step, matching the
    // exclusive end.
    while (next < byLo.size() && placed[size_t(byLo[next])].lo <= t) {
      const int k = byLo[next++];
      if (placed[size_t(k)].hi <= t) continue;  // already over
      std::vector<int>& g = active[placed[size_t(k)].start];
      // The insertion point keeps each group sorted by set position, which the candidate map below
      // relies on.
      g.insert(std::upper_bound(g.begin(), g.end(), k,
                                [&](int x, int y) { return placed[size_t(x)].order < placed[size_t(y)].order; }),
               k);
      endings.push({placed[size_t(k)].hi, k});
      groupChanged = true;
    }
    while (!endings.empty() && endings.top().first <= t) {
      const int k = endings.top().second;
      endings.pop();
      auto git = active.find(placed[size_t(k)].start);
      std::vector<int>& g = git->second;
      g.erase(std::find(g.begin(), g.end(), k));
      if (g.empty()) active.erase(git);
      groupChanged = true;
    }
    if (active.empty()) {
      colors_[size_t(idx)] = kOpaqueBlack;
      continue;
    }
    // groupChanged is set on any entry or exit, even outside the deciding group, and only forces
    // the colour to be recomputed; events between changes reuse lastColor.
    if (groupChanged) {
      // Per layer the later annotation of the set wins; then the smallest layer name.
      const std::vector<int>& g = active.rbegin()->second;
      // Example: the group with start 10 holds A (layer "b", red) and then B (layer "a", blue), so
      // the map becomes {a: blue, b: red} and blue wins. An annotation in layer "b" later in the
      // set would overwrite red.
      std::map<std::string, int64_t> candidates;
      for (int k : g) candidates[*placed[size_t(k)].layer] = placed[size_t(k)].color;
      lastColor = candidates.begin()->second;
      groupChanged = false;
    }
    colors_[size_t(idx)] = lastColor;
  }
}

void EventSpaceModificationStackUtils::enableColoring(EventSpaceModificationStack* stack, bool enable,
                                                      const IBurstSpaceAnnotations* annotations,
                                                      const BurstSpace* burstSpace) {
  // Passes enable, the set and the burst space through to enableLayer, instantiated for this layer
  // type.
  enableLayer<EventSpaceModificaitonLayerColoringByAnnotationImpl>(stack, enable, annotations, burstSpace);
}
