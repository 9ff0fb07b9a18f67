/*
 * Writes an annotation set as a CSV of category, layer, start and end, with burst annotations
 * widened to whole bursts of the given burst space. alignToBursts computes the widened times, and
 * exportAnnotationsBurstAligned skips sample annotations and unplaceable burst ones with a message
 * on stderr. The whole text is built in memory and then handed to one AnnotationCsvText::writeFile
 * call.
 */
#include "annotation/BurstSpaceAnnotationsExport.h"

#include <iostream>

#include "annotation/AnnotationCsvText.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "model/BurstSpace.h"
#include "model/Timestamp.h"

namespace {

// The burst-aligned times of a burst annotation; false when no burst lies at or before its end.
bool alignToBursts(const BurstAnnotation& a, const BurstSpace& bursts, int64_t& start, int64_t& end) {
  const int endNo = bursts.findBurstNoByTimestamp(a.end);
  if (endNo < 0) return false;
  // Before the first burst the annotation reaches into the bursts from their beginning.
  const int startNo = std::max(0, bursts.findBurstNoByTimestamp(a.start));
  int taken = startNo;
  // Walks forward from startNo to the first burst still running at the annotation's start. For
  // example, if burst startNo spans [200, 300) and the start is 350, that burst is passed over and
  // the next burst's start is taken. endNo is the fallback, so the start never moves past the end
  // burst.
  if (startNo < endNo) {
    taken = endNo;
    for (int i = startNo; i < endNo; ++i) {
      if (bursts.entries_[static_cast<size_t>(i)].getEndTimestampEndExclusive() >= a.start) {
        taken = i;
        break;
      }
    }
  }
  start = bursts.entries_[static_cast<size_t>(taken)].getStartTimestamp();
  end = bursts.entries_[static_cast<size_t>(endNo)].getEndTimestampEndExclusive();
  return true;
}

}  // namespace

bool exportAnnotationsBurstAligned(const std::string& path, const IBurstSpaceAnnotations& set,
                                   const BurstSpace& accBursts, QString* error) {
  QByteArray out("category, layer, start-timestamp, end-timestamp\n");
  const int n = set.getNumAnnotations();
  for (int i = 0; i < n; ++i) {
    const BurstAnnotation& a = *set.getAnnotation(i);
    int64_t start = a.start, end = a.end;
    if (a.granularity == BurstAnnotation::GRANULARITY_SAMPLE) {
      std::cerr << "annotation of granularity SAMPLE not supported yet" << std::endl;
      continue;
    }
    if (a.granularity == BurstAnnotation::GRANULARITY_BURST && !alignToBursts(a, accBursts, start, end)) {
      std::cerr << "annotation not in burst range" << std::endl;
      continue;
    }
    const std::string line = AnnotationCsvText::quoted(a.category) + ", " + AnnotationCsvText::quoted(a.layer) +
                             ", " + Timestamp::printMillisToTimestampUTCQt(start) + ", " +
                             Timestamp::printMillisToTimestampUTCQt(end) + "\n";
    out.append(line.data(), static_cast<int>(line.size()));
  }
  return AnnotationCsvText::writeFile(path, out, error);
}
