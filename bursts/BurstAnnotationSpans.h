#pragma once
// Where annotations lie on the burst line, and the selection helpers of the burst view that
// need no widget: the virtual samples an annotation covers, the bursts with or without GPS
// fixes joined into runs, and the extraction of annotations into a "[buf]" layer.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/utils.h"

class BurstAnnotation;
class BurstSpace;
class IBurstSpaceAnnotations;
class IEventsByBursts;
class VirtualBurstSpace;

// The first and the end virtual sample of an annotation as the canvas paints it (burst: whole
// virtual bursts; sample: exact sample times; timestamp: the samples inside its times, the end
// one past the last). False when it is not drawn (outside the bursts, no matching sample); the
// reason is traced where the canvas traces it.
bool annotationPaintSpan(const VirtualBurstSpace& line, const BurstAnnotation& annotation, int64_t& s0, int64_t& s1);

// annotationPaintSpan of every annotation of a set, in the set's order, kept until the line
// is rebuilt or the set changes, so a repaint reads no annotation and searches no burst.
class AnnotationPaintSpanCache {
 public:
  struct Span {
    int64_t s0 = -1;
    int64_t s1 = -1;
    bool drawn = false;  // what annotationPaintSpan returned
  };
  const std::vector<Span>& spans(const VirtualBurstSpace& line, const IBurstSpaceAnnotations& set);
  void clear() { entries_.clear(); }

  // The canvas paints a drawn span from x0 = toX(s0) to x1 = toX(s1) only when x0 <= width
  // and x1 > max(x0, 0) (a bar narrower than a pixel fills nothing). Fills `out`, in set
  // order, with every drawn span that may do so: all that do, and some that do not. toX must
  // not decrease; the spans are searched by start, blocks whose ends stay in the column of
  // their first start are passed over whole, so a long line with a million annotations costs
  // a few thousand steps.
  void spansThatMayPaint(const VirtualBurstSpace& line, const IBurstSpaceAnnotations& set,
                         const std::function<int(int64_t)>& toX, int width, std::vector<int>& out);

 private:
  static constexpr size_t kBlock = 64;
  static constexpr size_t kSubBlock = 8;
  struct Entry {
    const VirtualBurstSpace* line = nullptr;
    uint64_t lineGeneration = 0;
    int64_t identity = 0;
    uint64_t version = 0;
    std::vector<Span> spans;
    // Drawn spans with s0 <= s1 by start; per block of kBlock of them the first start and
    // the largest end, the largest end up to and including each block, and per sub-block of
    // kSubBlock the first start and the largest end.
    std::vector<int32_t> byStart;
    std::vector<int64_t> blockFirstStart;
    std::vector<int64_t> blockMaxEnd;
    std::vector<int64_t> blockPrefixMaxEnd;
    std::vector<int64_t> subFirstStart;
    std::vector<int64_t> subMaxEnd;
    std::vector<int32_t> reversed;  // drawn spans ending before they start, always checked
  };
  Entry& entry(const VirtualBurstSpace& line, const IBurstSpaceAnnotations& set);
  std::map<const IBurstSpaceAnnotations*, Entry> entries_;
};

// The whole virtual bursts from the one holding the annotation's start (skipping bursts that
// end before it) to the one holding its end: the span the context menu hits. False when both
// ends lie before the line.
bool annotationBurstSpan(const VirtualBurstSpace& line, const BurstAnnotation& annotation, int64_t& s0, int64_t& s1);

// Per burst of the space whose fixes exist (or, with `without`, do not), its first to last
// sample time; consecutive ranges less than 500 ms apart joined into one run.
std::vector<time_range> burstRunsByGpsCoverage(const BurstSpace& space, const IEventsByBursts& index, bool without);

// The "[buf]" suffix of extracted layers and categories.
extern const char* const kExtractSuffix;

// The annotations of `set` (layer number `layerNo`, or all when negative) of which at least
// `fraction` of their time span lies inside one of `ranges`, with the category they move to;
// layers already ending in "[buf]" are left alone. Throws std::invalid_argument "annotation
// granularity not supported!" for a sample-granularity candidate, before anything changes.
struct ExtractionMove {
  int index;  // in the set; a change of the set may move annotations, indices stay

  std::string layer;
  std::string category;
};
struct ExtractionPlan {
  std::vector<ExtractionMove> moves;
  // The "[buf]" category of every candidate inside the bursts, moved or not, in order.
  std::vector<std::pair<std::string, std::string>> targets;
};
ExtractionPlan planExtraction(const IBurstSpaceAnnotations& set, const BurstSpace& space,
                              const std::vector<time_range>& ranges, int layerNo, double fraction);
