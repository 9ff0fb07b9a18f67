/*
 * Maps annotations, which carry millisecond times, onto virtual sample numbers of a burst line and
 * onto bursts of a burst space. Burst numbers come from findBurstNoByTimestamp, where a negative
 * number means the time is outside the bursts; sample numbers within a burst come from binary
 * searches over sample times. AnnotationPaintSpanCache keeps the painted span of every annotation
 * per set and rebuilds it all when the line's generation, the set's identity, version or count
 * changes. spansThatMayPaint then prunes start-sorted spans block by block. The remaining
 * functions join GPS-covered bursts into runs and plan moving annotations into "[buf]" layers.
 */
#include "bursts/BurstAnnotationSpans.h"

#include <QDebug>

#include <algorithm>
#include <climits>
#include <iostream>
#include <stdexcept>

#include "annotation/AnnotationCategories.h"
#include "annotation/BurstAnnotation.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "model/BurstSpace.h"
#include "model/Identity.h"
#include "model/IEventsByBursts.h"
#include "model/Timestamp.h"
#include "model/VirtualBurstSpace.h"

const char* const kExtractSuffix = "[buf]";

namespace {
// No bounds check: callers pass burst numbers returned by findBurstNoByTimestamp or advanced no
// further than another such number.
const VirtualBurst& vb(const VirtualBurstSpace& line, int b) { return *line.bursts_[static_cast<size_t>(b)]; }

// The binary searches below assume this time grows with j.
int64_t sampleTime(const VirtualBurst& b, int64_t j) { return b.timestamp_ + U_BurstSampleOffsetMs(j, b.maxFrequency_); }

// The end of a burst as the skip rule sees it: start + trunc(count / frequency * 1000).
int64_t truncatedEnd(int64_t start, int count, double frequency) {
  // A frequency of 0, negative or not a number gives a burst that ends where it starts instead of
  // dividing by it; e.g. 10 samples at 3 Hz end at start + 3333.
  if (!(frequency > 0)) return start;
  return start + U_SaturatedMs(count / frequency * 1000.0);
}

// Advances b0 over bursts that end before `start`, never beyond b1.
int skipEndedBursts(const VirtualBurstSpace& line, int b0, int b1, int64_t start) {
  // Stops at b1 even when b1 also ends before start, so the result stays a valid burst whenever b1
  // is.
  while (b0 < b1 && truncatedEnd(vb(line, b0).timestamp_, vb(line, b0).maxNumSamples_, vb(line, b0).maxFrequency_) < start)
    ++b0;
  return b0;
}

// First sample j of the burst whose time is at or after t (the count when none is).
int64_t firstSampleAtOrAfter(const VirtualBurst& b, int64_t t) {
  // Lower bound over [0, count): with sample times 0, 40, 80 ms and t = 50 it returns 2; with t
  // past the last sample it returns the count.
  int64_t lo = 0, hi = b.maxNumSamples_;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (sampleTime(b, mid) < t)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Last sample j whose time is at or before t; -1 when none is.
int64_t lastSampleAtOrBefore(const VirtualBurst& b, int64_t t) {
  // Upper bound minus one: the same times with t = 50 give 1, and a t before the first sample
  // gives -1.
  int64_t lo = 0, hi = b.maxNumSamples_;
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (sampleTime(b, mid) <= t)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo - 1;
}

int64_t exactSample(const VirtualBurst& b, int64_t t) {
  const int64_t j = firstSampleAtOrAfter(b, t);
  // -1 unless some sample lies exactly at t.
  return j < b.maxNumSamples_ && sampleTime(b, j) == t ? j : -1;
}
}  // namespace

bool annotationPaintSpan(const VirtualBurstSpace& line, const BurstAnnotation& a, int64_t& s0, int64_t& s1) {
  // A negative burst number means the time lies outside every burst; each granularity below
  // handles that differently.
  int b0 = line.findBurstNoByTimestamp(a.start);
  const int b1 = line.findBurstNoByTimestamp(a.end);
  switch (a.granularity) {
    case BurstAnnotation::GRANULARITY_BURST: {
      if (b0 < 0 && b1 < 0) {
        std::cerr << "annotation not in burst range (burst granularity)" << std::endl;
        return false;
      }
      // Only one end inside the bursts: not drawn, and unlike both ends outside, not traced.
      if (b0 < 0 || b1 < 0) return false;
      b0 = skipEndedBursts(line, b0, b1, a.start);
      s0 = vb(line, b0).firstSampleNo_;
      // The last sample of the end burst, inclusive, unlike the one-past-the-end s1 of the sample
      // and timestamp cases.
      s1 = vb(line, b1).firstSampleNo_ + vb(line, b1).maxNumSamples_ - 1;
      break;
    }
    case BurstAnnotation::GRANULARITY_SAMPLE: {
      if (b0 < 0 && b1 < 0) {
        std::cerr << "annotation not in burst range (sample granularity)" << std::endl;
        return false;
      }
      if (b0 < 0 || b1 < 0) return false;
      const int64_t j0 = exactSample(vb(line, b0), a.start);
      // The start must hit a sample time exactly; otherwise s0 is -1 and the final check drops the
      // span.
      s0 = j0 < 0 ? -1 : vb(line, b0).firstSampleNo_ + j0;
      const int64_t j1 = exactSample(vb(line, b1), a.end);
      if (j1 < 0) return false;
      s1 = vb(line, b1).firstSampleNo_ + j1 + 1;
      break;
    }
    case BurstAnnotation::GRANULARITY_TIMESTAMP: {
      // Only the end has to lie in a burst; a start outside the bursts is moved to burst 0 below.
      if (b1 < 0) {
        qDebug().noquote() << "annotation not in burst range (timestamp granularity):"
                           << QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(a.start)) << "to"
                           << QString::fromStdString(Timestamp::printMillisToTimestampUTCQt(a.end));
        return false;
      }
      // The bar begins at the first sample at or after the start, in a later burst when the
      // start lies between two bursts or before the first one.
      int64_t j0 = 0;
      if (b0 < 0) {
        b0 = 0;
      } else {
        j0 = firstSampleAtOrAfter(vb(line, b0), a.start);
        // The start lies after the last sample of its burst, e.g. in the gap after it: the bar
        // starts at the next burst's first sample, but never past the end's burst.
        if (j0 >= vb(line, b0).maxNumSamples_ && b0 < b1) {
          ++b0;
          j0 = 0;
        }
      }
      // -1 when even the end's own burst has no sample at or after the start, which drops the
      // span.
      s0 = j0 < vb(line, b0).maxNumSamples_ ? vb(line, b0).firstSampleNo_ + j0 : -1;
      const int64_t j1 = lastSampleAtOrBefore(vb(line, b1), a.end);
      if (j1 < 0) return false;
      s1 = vb(line, b1).firstSampleNo_ + 1 + j1;
      break;
    }
    default:
      return false;
  }
  // A span with s0 > s1 still counts as drawn; the cache keeps such spans in its reversed list.
  return s0 >= 0 && s1 >= 0;
}

const std::vector<AnnotationPaintSpanCache::Span>& AnnotationPaintSpanCache::spans(const VirtualBurstSpace& line,
                                                                                  const IBurstSpaceAnnotations& set) {
  return entry(line, set).spans;
}

AnnotationPaintSpanCache::Entry& AnnotationPaintSpanCache::entry(const VirtualBurstSpace& line,
                                                                 const IBurstSpaceAnnotations& set) {
  // The first use of a set creates an empty entry, which never matches and so is built below;
  // entries stay until clear().
  Entry& e = entries_[&set];
  const int n = set.getNumAnnotations();
  // The identity tells a new set at a freed address from the old one.
  if (e.line == &line && e.lineGeneration == line.generation_ && e.identity == set.getIdentity().value() &&
      e.version == set.getVersionCount() && e.spans.size() == size_t(n))
    return e;
  e.line = &line;
  e.lineGeneration = line.generation_;
  e.identity = set.getIdentity().value();
  e.version = set.getVersionCount();
  e.spans.assign(size_t(n), Span());
  e.byStart.clear();
  e.reversed.clear();
  for (int k = 0; k < n; ++k) {
    Span& s = e.spans[size_t(k)];
    s.drawn = annotationPaintSpan(line, *set.getAnnotation(k), s.s0, s.s1);
    if (!s.drawn) continue;
    (s.s0 <= s.s1 ? e.byStart : e.reversed).push_back(k);
  }
  // Stable, so equal starts keep set order: starts 5, 2, 5 at indices 0, 1, 2 give the order 1, 0,
  // 2.
  std::stable_sort(e.byStart.begin(), e.byStart.end(),
                   [&](int32_t a, int32_t b) { return e.spans[size_t(a)].s0 < e.spans[size_t(b)].s0; });
  // Ceiling division: 130 sorted spans make 3 blocks of 64 and 17 sub-blocks of 8, the last of
  // each partial.
  const size_t blocks = (e.byStart.size() + kBlock - 1) / kBlock;
  const size_t subs = (e.byStart.size() + kSubBlock - 1) / kSubBlock;
  e.blockFirstStart.assign(blocks, 0);
  e.blockMaxEnd.assign(blocks, INT64_MIN);
  e.blockPrefixMaxEnd.assign(blocks, INT64_MIN);
  e.subFirstStart.assign(subs, 0);
  e.subMaxEnd.assign(subs, INT64_MIN);
  for (size_t i = 0; i < e.byStart.size(); ++i) {
    const Span& span = e.spans[size_t(e.byStart[i])];
    if (i % kBlock == 0) e.blockFirstStart[i / kBlock] = span.s0;
    if (i % kSubBlock == 0) e.subFirstStart[i / kSubBlock] = span.s0;
    e.blockMaxEnd[i / kBlock] = std::max(e.blockMaxEnd[i / kBlock], span.s1);
    e.subMaxEnd[i / kSubBlock] = std::max(e.subMaxEnd[i / kSubBlock], span.s1);
  }
  for (size_t b = 0; b < blocks; ++b)
    e.blockPrefixMaxEnd[b] = std::max(b ? e.blockPrefixMaxEnd[b - 1] : INT64_MIN, e.blockMaxEnd[b]);
  return e;
}

void AnnotationPaintSpanCache::spansThatMayPaint(const VirtualBurstSpace& line, const IBurstSpaceAnnotations& set,
                                                 const std::function<int(int64_t)>& toX, int width,
                                                 std::vector<int>& out) {
  const Entry& e = entry(line, set);
  // Reversed spans are outside the start order, so they all pass on untested.
  out.assign(e.reversed.begin(), e.reversed.end());
  const size_t blocks = e.blockMaxEnd.size();
  // Blocks before the first whose spans reach past column 0 paint nothing (x1 <= 0 <= max(x0, 0)).
  size_t b = size_t(std::partition_point(e.blockPrefixMaxEnd.begin(), e.blockPrefixMaxEnd.end(),
                                         [&](int64_t end) { return toX(end) <= 0; }) -
                    e.blockPrefixMaxEnd.begin());
  for (; b < blocks; ++b) {
    const int firstX = toX(e.blockFirstStart[b]);
    // Spans are sorted by start: from here on every x0 lies right of the canvas.
    if (firstX > width) break;
    // Every span of the block has x1 <= toX(largest end) <= max(firstX, 0) <= max(x0, 0).
    if (toX(e.blockMaxEnd[b]) <= std::max(firstX, 0)) continue;
    // The same test per sub-block, then per span.
    const size_t firstSub = b * (kBlock / kSubBlock), lastSub = std::min(firstSub + kBlock / kSubBlock, e.subMaxEnd.size());
    for (size_t sub = firstSub; sub < lastSub; ++sub) {
      const int subX = toX(e.subFirstStart[sub]);
      // Sub-block starts are also in start order, so the rest of this block lies right of the
      // canvas too, and the next block's first start stops the outer loop.
      if (subX > width) break;
      if (toX(e.subMaxEnd[sub]) <= std::max(subX, 0)) continue;
      for (size_t i = sub * kSubBlock, last = std::min(i + kSubBlock, e.byStart.size()); i < last; ++i) {
        const Span& s = e.spans[size_t(e.byStart[i])];
        const int x0 = toX(s.s0);
        // The canvas's own paint test, applied per span.
        if (x0 <= width && toX(s.s1) > std::max(x0, 0)) out.push_back(e.byStart[i]);
      }
    }
  }
  // Candidates arrive in start order; sorting puts them back in set order, skipped when the two
  // orders already agree.
  if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
}

bool annotationBurstSpan(const VirtualBurstSpace& line, const BurstAnnotation& a, int64_t& s0, int64_t& s1) {
  // Unlike the burst case of annotationPaintSpan, a start outside the bursts falls back to burst 0
  // instead of dropping the span.
  int s = line.findBurstNoByTimestamp(a.start);
  const int e = line.findBurstNoByTimestamp(a.end);
  if (s == -1 && e == -1) {
    std::cerr << "annotation not in burst range (context menu)" << std::endl;
    return false;
  }
  // A start before the line begins at its first burst.
  if (s < 0) s = 0;
  // An end outside the bursts fails without a trace; only both ends outside is reported.
  if (e < 0) return false;
  s = skipEndedBursts(line, s, e, a.start);
  s0 = vb(line, s).firstSampleNo_;
  s1 = vb(line, e).firstSampleNo_ + vb(line, e).maxNumSamples_ - 1;
  return true;
}

std::vector<time_range> burstRunsByGpsCoverage(const BurstSpace& space, const IEventsByBursts& index, bool without) {
  std::vector<time_range> runs;
  bool open = false;
  time_range run;
  for (int n = 0; n < space.getNumBursts(); ++n) {
    // A burst counts as covered when the index gives at least one GPS record for it.
    const bool hasFix = !index.getAllGpsDataByBurstNo(n).empty();
    // Bursts of the other kind do not close the open run; only the time gap to the next matching
    // burst decides.
    if (hasFix == without) continue;
    const BurstIndexEntry& e = space.entries_[static_cast<size_t>(n)];
    const time_range r{e.getStartTimestamp(), e.getEndTimestamp()};
    // Joins when the next burst starts less than 500 ms after the run's end, overlaps included: a
    // run ending at 1000 and a burst starting at 1499 merge, one starting at 1500 does not.
    if (open && r.min - run.max < 500) {
      run.max = r.max;
      continue;
    }
    if (open) runs.push_back(run);
    run = r;
    open = true;
  }
  // The run still open after the last burst is added here.
  if (open) runs.push_back(run);
  return runs;
}

namespace {
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The annotation's time span for the extraction; false when it lies outside the bursts.
bool extractionSpan(const BurstSpace& space, const BurstAnnotation& a, int64_t& from, int64_t& to) {
  // Timestamp annotations keep their own times, even where no burst lies.
  if (a.granularity == BurstAnnotation::GRANULARITY_TIMESTAMP) {
    from = a.start;
    to = a.end;
    return true;
  }
  int b1 = space.findBurstNoByTimestamp(a.start);
  const int b2 = space.findBurstNoByTimestamp(a.end);
  if (b1 == -1 && b2 == -1) {
    std::cerr << "annotation not in burst range" << std::endl;
    return false;
  }
  // One end before the first burst: the span begins with the first burst.
  if (b1 < 0) b1 = 0;
  if (b2 < 0) return false;
  // A burst's end by the same truncated rule as skipEndedBursts, here on index entries; the loop
  // after it skips bursts ending before the start, stopping at b2.
  auto end = [&](int b) {
    const BurstIndexEntry& e = space.entries_[static_cast<size_t>(b)];
    return truncatedEnd(e.startTimestamp_, e.numSamples_, e.frequency_);
  };
  while (b1 < b2 && end(b1) < a.start) ++b1;
  from = space.entries_[static_cast<size_t>(b1)].getStartTimestamp();
  to = space.entries_[static_cast<size_t>(b2)].getEndTimestampEndExclusive();
  return true;
}
}  // namespace

ExtractionPlan planExtraction(const IBurstSpaceAnnotations& set, const BurstSpace& space,
                              const std::vector<time_range>& ranges, int layerNo, double fraction) {
  ExtractionPlan plan;
  for (int k = 0; k < set.getNumAnnotations(); ++k) {
    const BurstAnnotation* a = set.getAnnotation(k);
    if (layerNo >= 0 && AnnotationCategories::findLayerNoByCategoryName(a->getCategory()) != layerNo) continue;
    if (endsWith(a->layer, kExtractSuffix)) continue;
    if (a->granularity == BurstAnnotation::GRANULARITY_SAMPLE)
      throw std::invalid_argument("annotation granularity not supported!");
    // Any other granularity is passed over silently.
    if (a->granularity != BurstAnnotation::GRANULARITY_BURST && a->granularity != BurstAnnotation::GRANULARITY_TIMESTAMP)
      continue;
    int64_t from = 0, to = 0;
    if (!extractionSpan(space, *a, from, to)) continue;
    // One target per candidate, so the same layer and category can appear more than once.
    plan.targets.emplace_back(a->layer + kExtractSuffix, a->category + kExtractSuffix);
    // A reversed span counts as length 0; then overlap / length is 0 / 0, not a number, so the
    // annotation is never moved.
    const double length = std::max<int64_t>(0, to - from);
    for (const time_range& r : ranges) {
      // Closed-interval test: a range that only touches the span passes it but yields an overlap
      // of 0.
      if (!(r.min <= to && r.max >= from)) continue;
      const double overlap = std::max<int64_t>(0, std::min(to, r.max) - std::max(r.min, from));
      // e.g. a 1000 ms span with 300 ms inside one range gives 0.3, moved when fraction <= 0.3;
      // overlaps with several ranges are not added together.
      if (overlap / length >= fraction) {
        plan.moves.push_back(ExtractionMove{k, a->layer + kExtractSuffix, a->category + kExtractSuffix});
        break;
      }
    }
  }
  return plan;
}
