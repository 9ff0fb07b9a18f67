#pragma once
#include <map>
#include <memory>
#include <string>

#include "annotation/IBurstSpaceAnnotations.h"

class ILoaderProgress;

// Reads annotation CSV files (as the annotation savers write them, one set or several
// groupings) into one annotation set per grouping name. This is the one reader of the format:
// study loading uses it on its worker thread and the window's actions on the GUI thread.
//
// Columns by header name, any order: "grouping" (optional; without it every row belongs to
// the grouping ""), "category", "layer", "start-burst-start-timestamp",
// "end-burst-start-timestamp" and "granularity" (optional: "burst" 0, "sample" 1,
// "timestamp" 2, anything else 0). Unreadable times are kept as -1.
class LoaderAnnotations {
 public:
  using AnnotationsByGrouping = std::map<std::string, std::unique_ptr<IBurstSpaceAnnotations>>;

  LoaderAnnotations();
  ~LoaderAnnotations();
  LoaderAnnotations(const LoaderAnnotations&) = delete;
  LoaderAnnotations& operator=(const LoaderAnnotations&) = delete;

  // Reads one file. A grouping already held (from an earlier file) keeps its set. Throws
  // LoaderWrongHeaderException when a required column is missing, LoaderCancelledException
  // when the progress reports a cancel, LoaderFileAccessException for a file that cannot be
  // read, std::logic_error for a malformed line; nothing is added then.
  void load(const std::string& fileName, ILoaderProgress& progress);

  // The sets read so far by grouping name; callers may move sets out.
  AnnotationsByGrouping& getAnnotations() { return annotations_; }
  const AnnotationsByGrouping& getAnnotations() const { return annotations_; }
  size_t getNumGroupings() const { return annotations_.size(); }

 private:
  AnnotationsByGrouping annotations_;
};
