/*
 * Compares the annotation intervals of linked prediction and reference names and sums, in
 * milliseconds, the time covered by both, by the prediction only and by the reference only. An
 * index maps each layer name or each category name, depending on the mode, to the positions of its
 * annotations. linkLayers and linkCategories switch the mode, which clears the index and the
 * links, before they record a pair. compare turns both names of each pair into intervals inside a
 * shared time window, sweeps the two interval maps side by side, traces every step into the log,
 * and can write each overlap back into the annotation set.
 */
#include "annotation/AnnotationEvaluation.h"

#include <QDebug>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "annotation/AnnotationCategories.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "model/BurstSpace.h"
#include "model/Timestamp.h"

namespace {

std::string ts(int64_t ms) { return Timestamp::printMillisToTimestampUTCQt(ms); }

const char* const kSeparator = "=vs=";

}  // namespace

std::string PairwiseEvaluation::summary() const {
  std::ostringstream os;
  // The sums are milliseconds held as doubles, so dividing by 1000 gives fractional seconds. For
  // example, 1500 ms of overlap plus 500 ms of prediction only prints 2 as the prediction length.
  os << "length of prediction (sec):\t" << (sum_overlap + sum_prd_only) / 1000 << "\n";
  os << "only prediction (sec):\t" << sum_prd_only / 1000 << "\n";
  os << "length of reference (sec):\t" << (sum_overlap + sum_ref_only) / 1000 << "\n";
  os << "only reference (sec):\t" << sum_ref_only / 1000 << "\n";
  return os.str();
}

AnnotationEvaluation::AnnotationEvaluation(IBurstSpaceAnnotations* annotations_,
                                           BurstSpaceAnnotationLengthHelper* lengthHelper_)
    : annotations(annotations_), lengthHelper(lengthHelper_) {}

std::vector<std::string> AnnotationEvaluation::getLayers() {
  // The index is built only when it is empty. An index built earlier, in either mode, is used as
  // it stands.
  if (categoryIndex.empty()) updateCategoryIndex(true);
  return collectCategoriesOrLayers();
}

std::vector<std::string> AnnotationEvaluation::getCategories() {
  if (categoryIndex.empty()) updateCategoryIndex(false);
  return collectCategoriesOrLayers();
}

std::vector<std::string> AnnotationEvaluation::collectCategoriesOrLayers() const {
  std::vector<std::string> names;
  for (const auto& [name, positions] : categoryIndex) names.push_back(name);
  return names;
}

void AnnotationEvaluation::updateCategoryIndex(bool byLayer) {
  qDebug() << "AnnotationEvaluation::updateCategoryIndex";
  categoryIndex.clear();
  // A null annotation set leaves the index empty.
  const int n = annotations ? annotations->getNumAnnotations() : 0;
  for (int i = 0; i < n; ++i) {
    const BurstAnnotation* a = annotations->getAnnotation(i);
    categoryIndex[byLayer ? a->layer : a->category].push_back(i);
  }
  // categoryMode is true when the keys are category names. The link methods compare it with the
  // mode they need.
  categoryMode = !byLayer;
  qDebug() << "index updated (" << n << " annotations )";
}

void AnnotationEvaluation::resetIndexAndLinks() {
  std::cerr << "AnnotationEvaluation::resetIndexAndLinks" << std::endl;
  categoryIndex.clear();
  links.clear();
}

void AnnotationEvaluation::linkLayers(const std::string& prediction, const std::string& reference) {
  qDebug() << "link layers" << QString::fromStdString(prediction) << QString::fromStdString(reference);
  // Switching from category mode to layer mode discards the index and the links, because the
  // existing links name keys of the other index.
  if (categoryMode) resetIndexAndLinks();
  if (categoryIndex.empty()) updateCategoryIndex(true);
  link(prediction, reference);
}

void AnnotationEvaluation::linkCategories(const std::string& prediction, const std::string& reference) {
  qDebug() << "link categories" << QString::fromStdString(prediction) << QString::fromStdString(reference);
  if (!categoryMode) resetIndexAndLinks();
  if (categoryIndex.empty()) updateCategoryIndex(false);
  link(prediction, reference);
}

bool AnnotationEvaluation::link(const std::string& prediction, const std::string& reference) {
  const auto pair = std::make_pair(prediction, reference);
  // Both names must be keys of the current index and the pair must be new. Otherwise nothing is
  // recorded and false is returned, which linkLayers and linkCategories ignore.
  if (!categoryIndex.count(prediction) || !categoryIndex.count(reference) ||
      std::find(links.begin(), links.end(), pair) != links.end()) {
    qDebug() << "failed to link " << QString::fromStdString(prediction) << QString::fromStdString(reference);
    return false;
  }
  links.push_back(pair);
  return true;
}

// Classifies A = [a, b) against B = [c, d), with ends exclusive; the tests run in this order. For
// example, (0,10) against (10,20) is no overlap with A left of B, and (0,10) against (5,20) is an
// overlap with A left of B. (0,20) against (5,10) is B in A, and (0,10) against (0,20) is A in B.
AnnotationEvaluation::IntervalOverlap AnnotationEvaluation::intervalsOverlap(int64_t a, int64_t b, int64_t c,
                                                                             int64_t d) {
  if (a == c && b == d) return AEqualsB;
  if (c >= b) return NoOverlapALeftOfB;
  if (a >= d) return NoOverlapARightOfB;
  if (a < c && b <= d) return OverlapALeftOfB;
  if (a > c && b >= d) return OverlapARightOfB;
  if (a <= c && b >= d) return BInA;
  if (a >= c && b <= d) return AInB;
  throw std::logic_error("Warning: unknown case");
}

std::string AnnotationEvaluation::overlapToString(IntervalOverlap overlap) {
  switch (overlap) {
    case AEqualsB: return "A equals B";
    case NoOverlapALeftOfB: return "No overlap, A left of B";
    case NoOverlapARightOfB: return "No overlap, A right of B";
    case OverlapALeftOfB: return "Overlap, A left of B";
    case OverlapARightOfB: return "Overlap, A right of B";
    case BInA: return "B in A";
    case AInB: return "A in B";
  }
  throw std::logic_error("unmatched interval overlap type");
}

AnnotationEvaluation::IntervalMap AnnotationEvaluation::sortedIntervals(const std::string& name, time_range window) {
  std::cerr << "AnnotationEvaluation::sortedIntervals" << std::endl;
  IntervalMap intervals;
  int filtered = 0;
  auto it = categoryIndex.find(name);
  // A name that is not in the index gives an empty map.
  if (it == categoryIndex.end()) return intervals;
  for (int32_t position : it->second) {
    const BurstAnnotation* a = annotations->getAnnotation(position);
    int64_t start, end;
    if (a->granularity == BurstAnnotation::GRANULARITY_TIMESTAMP) {
      start = a->start;
      end = a->end;
    } else if (a->granularity == BurstAnnotation::GRANULARITY_BURST && lengthHelper && lengthHelper->burstSpace) {
      const BurstSpace& space = *lengthHelper->burstSpace;
      const int s = space.findBurstNoByTimestamp(a->start);
      const int e = space.findBurstNoByTimestamp(a->end);
      // Burst-granular annotations store timestamps that are mapped to burst numbers. An
      // annotation is skipped only when neither of its timestamps maps to a burst.
      if (s < 0 && e < 0) {
        std::cerr << "annotation not in burst range" << std::endl;
        continue;
      }
      // An annotation that starts before the first burst begins at the first burst.
      int n = std::max(s, 0);
      while (n < e && space.entries_.at(n).getEndTimestampEndExclusive() < a->start) ++n;
      start = space.entries_.at(n).getStartTimestamp();
      end = space.entries_.at(e).getEndTimestampEndExclusive();
    } else {
      // Any other granularity, or burst granularity without a length helper and burst space, ends
      // the whole comparison with invalid_argument.
      throw std::invalid_argument("annotation granularity not supported!");
    }
    // The map holds one end per start, so a later annotation with the same start replaces the
    // earlier one.
    if (intervals.count(start)) std::cerr << "Warning: replacing duplicate timestamp in annotations" << std::endl;
    if (end == start) {
      std::cerr << "zero length annotation: " << ts(start) << " to " << ts(end) << std::endl;
      ++filtered;
      continue;
    }
    // A window with max below min, such as the {0, -1} that compare starts from, turns filtering
    // off. Otherwise only annotations equal to or inside the window are kept, and they are kept
    // whole. With window [100, 200), [150, 180) stays and [150, 250) is dropped, not clipped.
    if (window.max >= window.min) {
      const IntervalOverlap o = intervalsOverlap(window.min, window.max, start, end);
      if (o != AEqualsB && o != BInA) continue;
    }
    intervals[start] = end;
  }
  if (filtered > 0) std::cerr << "zero length annotations filtered: " << filtered << std::endl;
  return intervals;
}

void AnnotationEvaluation::checkConsistency(const IntervalMap& intervals) {
  // Only writes warnings and changes nothing. An interval that starts before the previous
  // interval's end means that annotations of one name overlap.
  int64_t previousEnd = 0;
  for (const auto& [start, end] : intervals) {
    if (start == end) std::cerr << "Warning: zero length prediction at " << end << " to " << end << std::endl;
    if (start < previousEnd) std::cerr << "Warning: overlap detected at " << start << " to " << end << std::endl;
    previousEnd = end;
  }
}

// Walks both maps together. Each step classifies the current reference interval against the
// current prediction interval and moves past whichever one is finished. mark records where the
// unused rest of an interval that reaches past the other one begins, so the next step counts that
// interval from the mark instead of from its start.
PairwiseEvaluation AnnotationEvaluation::sweep(const IntervalMap& ref, const IntervalMap& prd,
                                               const std::string* overlapName, std::ostream& trace) {
  PairwiseEvaluation result{0, 0, 0};
  auto ri = ref.begin();
  auto pi = prd.begin();
  int64_t mark = -1;
  while (ri != ref.end() || pi != prd.end()) {
    int64_t rs = 0, re = 0, ps = 0, pe = 0;
    if (ri != ref.end()) {
      rs = ri->first;
      re = ri->second;
    }
    if (pi != prd.end()) {
      ps = pi->first;
      pe = pi->second;
    }
    // An exhausted side stands still at the other side's end, so the rest is drained.
    if (pi == prd.end()) ps = pe = re;
    if (ri == ref.end()) rs = re = pe;
    const IntervalOverlap k = intervalsOverlap(rs, re, ps, pe);
    // Only a positive mark is used; -1 means the previous step left no partly used interval.
    const int64_t rsMarked = mark > 0 ? mark : rs;
    const int64_t psMarked = mark > 0 ? mark : ps;
    int64_t refOnly = 0, prdOnly = 0, overlap = 0, from = 0, to = 0;
    bool annotate = false, nextRef = false, nextPrd = false;
    int64_t newMark = -1;
    switch (k) {
      case NoOverlapALeftOfB:
        refOnly = re - rsMarked;
        nextRef = true;
        break;
      case NoOverlapARightOfB:
        prdOnly = pe - psMarked;
        nextPrd = true;
        break;
      case OverlapALeftOfB:
        // Example: ref [0, 10) against prd [5, 20) adds 5 reference-only and 5 overlap, advances
        // ref and marks 10. With ref exhausted, the next step sees [20, 20) against [5, 20) and
        // adds 20 - 10 = 10 prediction-only. Together that accounts for all 10 of ref and all 15
        // of prd.
        refOnly = ps - rsMarked;
        overlap = re - ps;
        annotate = true, from = ps, to = re;
        nextRef = true;
        if (re != pe) newMark = re;
        else nextPrd = true;
        break;
      case OverlapARightOfB:
        prdOnly = rs - psMarked;
        overlap = pe - rs;
        annotate = true, from = rs, to = pe;
        nextPrd = true;
        // The reference runs on past the prediction's end, so the rest of the reference is counted
        // from pe in the next step.
        newMark = pe;
        break;
      case AEqualsB:
        overlap = re - rs;
        annotate = true, from = rs, to = re;
        nextRef = nextPrd = true;
        break;
      case BInA:
        refOnly = ps - rsMarked;
        overlap = pe - ps;
        annotate = true, from = ps, to = pe;
        nextPrd = true;
        newMark = pe;
        break;
      case AInB:
        prdOnly = rs - psMarked;
        overlap = re - rs;
        annotate = true, from = rs, to = re;
        nextRef = true;
        newMark = re;
        break;
      default:
        throw std::logic_error("Unmatched case");
    }
    result.sum_ref_only += double(refOnly);
    result.sum_prd_only += double(prdOnly);
    result.sum_overlap += double(overlap);
    // Overlaps are added to the same set that is being evaluated, as timestamp-granular
    // annotations whose layer and category are both the pair name. compare removes them before the
    // next run.
    if (overlapName && annotate)
      annotations->addAnnotation(
          BurstAnnotation(*overlapName, *overlapName, from, to, BurstAnnotation::GRANULARITY_TIMESTAMP));
    trace << "--- type:  " << overlapToString(k) << "\n"
          << "ref: " << ts(rsMarked) << " -> " << ts(re) << "\n"
          << "prd: " << ts(psMarked) << " -> " << ts(pe) << "\n"
          << "partial:   " << newMark << "\n"
          << "ref only:  " << refOnly << "\n"
          << "prd only:  " << prdOnly << "\n"
          << "overlap:   " << overlap << "\n"
          << "sum_overlap: " << result.sum_overlap << ", sum_prd_only: " << result.sum_prd_only
          << ", sum_ref_only: " << result.sum_ref_only << "\n"
          << (nextRef && nextPrd ? "next prd/ref" : nextRef ? "next ref" : "next prd") << "\n\n";
    // The mark is replaced on every step, so it only affects the step that directly follows the
    // one that set it.
    mark = newMark;
    if (nextRef && ri != ref.end()) ++ri;
    if (nextPrd && pi != prd.end()) ++pi;
  }
  return result;
}

std::unique_ptr<EvaluationSet> AnnotationEvaluation::compare(const std::vector<time_range>& ranges, bool showOverlaps) {
  auto set = std::make_unique<EvaluationSet>();
  // {0, -1} has max below min, so it means no window when no ranges are given.
  time_range window{0, -1};
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Ranges are merged into their hull, gaps included: [100, 200) and [300, 400) give [100, 400).
    // While the window is invalid, the next range replaces it instead of widening it.
    if (i == 0 || window.max < window.min) {
      window = ranges[i];
    } else {
      window.min = std::min(window.min, ranges[i].min);
      window.max = std::max(window.max, ranges[i].max);
    }
  }
  if (showOverlaps && annotations) {
    // The overlaps of an earlier comparison go first; the index then no longer matches the set.
    const int before = annotations->getNumAnnotations();
    for (const auto& [p, r] : links) {
      const std::string name = p + kSeparator + r;
      annotations->removeAllByCategory(AnnotationCategory(name, name));
    }
    // The index is rebuilt in the current mode, since byLayer is the negation of categoryMode.
    // This happens only when something was removed, because removal changes positions.
    if (annotations->getNumAnnotations() != before) updateCategoryIndex(!categoryMode);
  }
  for (const auto& [p, r] : links) {
    const std::string name = p + kSeparator + r;
    // Registers the pair's category, with a colour, before sweep adds annotations of that
    // category.
    if (showOverlaps) AnnotationCategories::findOrCreateCategoryName(AnnotationCategory(name, name));
    std::ostringstream trace;
    trace << "compare: " << p << " vs " << r << "\n";
    const IntervalMap prd = sortedIntervals(p, window);
    const IntervalMap ref = sortedIntervals(r, window);
    checkConsistency(ref);
    checkConsistency(prd);
    // The reference is side A and the prediction is side B of every classification in the sweep.
    const PairwiseEvaluation result = sweep(ref, prd, showOverlaps ? &name : nullptr, trace);
    set->log << trace.str();
    // Results are keyed by the (prediction, reference) pair, and the set owns each result.
    auto& slot = set->evaluations[{p, r}];
    if (slot) std::cerr << "Warning: duplicate entry in EvaluationStatistics" << std::endl;
    slot = std::make_unique<PairwiseEvaluation>(result);
  }
  return set;
}
