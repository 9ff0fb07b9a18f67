#pragma once
#include <map>
#include <memory>
#include <cstdint>
#include <string>

#include "annotation/BurstSpaceAnnotations.h"
#include "annotation/IBurstSpaceAnnotations.h"

class ILoaderProgress;

// Reads annotation CSV files (as the annotation savers write them, one set or several
// groupings) into one annotation set per grouping name. This is the one reader of the format:
// study loading uses it on its worker thread and the window's actions on the GUI thread.
//
// Columns by header name, any order: "grouping" (optional; without it every row belongs to
// the grouping ""), "category", "layer", "start-burst-start-timestamp",
// "end-burst-start-timestamp" and "granularity" (optional: "burst" 0, "sample" 1,
// "timestamp" 2, anything else 0). A quoted field may hold the separator, and a doubled quote
// inside it stands for one, as the savers write names. Unreadable times are kept as -1.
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

// Reads an external annotation table, as other tools and the annotation export write it:
// columns "category", "start-timestamp", "end-timestamp" and optionally "layer" (without it
// every annotation gets "default_layer"), any order, other columns ignored. Keeps only rows with
// from <= start <= end <= to (inclusive; an unreadable time is -1); every annotation gets the
// timestamp granularity. Throws as LoaderAnnotations::load does.
class BurstSpaceExternalAnnotationsLoader {
 public:
  BurstSpaceExternalAnnotationsLoader(const std::string& fileName, ILoaderProgress& progress, int64_t from,
                                      int64_t to);
  ~BurstSpaceExternalAnnotationsLoader();
  // Hands the set over; a second call returns null.
  std::unique_ptr<BurstSpaceAnnotations> createBurstSpaceAnnotations();

 private:
  std::unique_ptr<BurstSpaceAnnotations> annotations_;
};

// Reads a BORIS tabular event export (see annotation/BorisAnnotationImport.h) into one set of
// timestamp annotations. Throws LoaderFileAccessException for a file that cannot be read,
// LoaderWrongHeaderException when no export layout is recognised, LoaderCancelledException when
// the progress reports a cancel once the rows are read.
class BurstSpaceBORISAnnotationsLoader {
 public:
  BurstSpaceBORISAnnotationsLoader(const std::string& path, ILoaderProgress& progress);
  ~BurstSpaceBORISAnnotationsLoader();
  // Hands the set over; a second call returns null.
  std::unique_ptr<BurstSpaceAnnotations> createBurstSpaceAnnotations();

 private:
  std::unique_ptr<BurstSpaceAnnotations> annotations_;
};
