#pragma once
// Compares predicted annotations with reference annotations of one annotation set: per linked
// (prediction, reference) pair of layer or category names, the time covered by both, by the
// prediction only and by the reference only, found in one sweep over both sides' intervals.
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "model/utils.h"

class BurstSpace;
class IBurstSpaceAnnotations;

// The burst space whose index times burst-granular annotations; owned by the burst canvas.
struct BurstSpaceAnnotationLengthHelper {
  BurstSpace* burstSpace = nullptr;
};

// The result of one pair, in milliseconds; -1 in all three until computed.
struct PairwiseEvaluation {
  double sum_overlap = -1;
  double sum_prd_only = -1;
  double sum_ref_only = -1;
  // Four lines: lengths of prediction and reference and their unshared parts, in seconds.
  std::string summary() const;
};

struct EvaluationSet {
  // Keyed by (prediction name, reference name).
  std::map<std::pair<std::string, std::string>, std::unique_ptr<PairwiseEvaluation>> evaluations;
  std::stringstream log;
};

class AnnotationEvaluation {
 public:
  // The relation of interval A = [a, b) to B = [c, d).
  enum IntervalOverlap : int32_t {
    NoOverlapALeftOfB = 0,
    NoOverlapARightOfB = 1,
    OverlapALeftOfB = 2,
    OverlapARightOfB = 3,
    AEqualsB = 4,
    BInA = 5,
    AInB = 6,
  };
  // Start (ms) to exclusive end (ms), in start order.
  using IntervalMap = std::map<int64_t, int64_t>;

  // Both must outlive the evaluation.
  AnnotationEvaluation(IBurstSpaceAnnotations* annotations, BurstSpaceAnnotationLengthHelper* lengthHelper);
  AnnotationEvaluation(const AnnotationEvaluation&) = delete;
  AnnotationEvaluation& operator=(const AnnotationEvaluation&) = delete;

  // The layer or category names of the index, built when empty (so after getLayers,
  // getCategories returns layers until resetIndexAndLinks).
  std::vector<std::string> getLayers();
  std::vector<std::string> getCategories();
  std::vector<std::string> collectCategoriesOrLayers() const;
  void updateCategoryIndex(bool byLayer);
  void resetIndexAndLinks();
  void linkLayers(const std::string& prediction, const std::string& reference);
  void linkCategories(const std::string& prediction, const std::string& reference);
  // False (and nothing linked) for a name not in the index or a pair linked already.
  bool link(const std::string& prediction, const std::string& reference);

  // Throws std::invalid_argument "annotation granularity not supported!" for a sample-granular
  // annotation (and for a burst-granular one without a burst space), std::out_of_range for a
  // burst number outside the index.
  IntervalMap sortedIntervals(const std::string& name, time_range window);
  static void checkConsistency(const IntervalMap& intervals);
  static IntervalOverlap intervalsOverlap(int64_t a, int64_t b, int64_t c, int64_t d);
  static std::string overlapToString(IntervalOverlap overlap);

  // Every link over the window spanned by ranges (everything for no range). With showOverlaps
  // the overlaps of each pair become annotations of the set in the layer and category
  // "<prediction>=vs=<reference>", replacing those of an earlier comparison.
  std::unique_ptr<EvaluationSet> compare(const std::vector<time_range>& ranges, bool showOverlaps);

  const std::vector<std::pair<std::string, std::string>>& getLinks() const { return links; }
  bool isCategoryMode() const { return categoryMode; }

 private:
  // Sweeps both sides once; adds overlap annotations named `name` when given.
  PairwiseEvaluation sweep(const IntervalMap& ref, const IntervalMap& prd, const std::string* overlapName,
                           std::ostream& trace);

  IBurstSpaceAnnotations* annotations;
  BurstSpaceAnnotationLengthHelper* lengthHelper;
  std::map<std::string, std::vector<int32_t>> categoryIndex;
  std::vector<std::pair<std::string, std::string>> links;
  bool categoryMode = true;
};
