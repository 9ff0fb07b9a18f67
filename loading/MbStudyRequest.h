#pragma once
// The road from a list of input files to a study: the worker-thread request that hands each
// file to its loader and catches every failure into a result code, and the GUI-thread step
// that turns the result into an mbstudy for the window or into an "Open failed" warning.
// No widgets here; ProgressLoaderMbstudy shows the boxes.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "loading/LoaderAnnotations.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/ReferenceData.h"
#include "loading/progress_loader_runnable.h"
#include "tabular/LoaderFileTypes.h"

class OpenGUIStudyInterface;

// The options with which an opening road started a load. Loading reads none of them; the
// window keeps them with the study.
struct LoadProjectContext {
  bool enableAnnotationsModification = false;
  bool enableAnnotationsSaving = false;
  // The input files, as passed to start_loading.
  std::vector<LoaderFile> existingFiles;
  // Files that may be created later (the annotation file of a Movebank download).
  std::vector<LoaderFile> potentialFiles;
};

// Outcome of one request.
enum ELoaderState : int {
  ELS_SUCCESS = 1,
  ELS_WRONG_HEADER = 2,
  ELS_CANCELLED = 3,
  ELS_CORRUPTED = 5,
  ELS_UNKNOWN_SENSOR_TYPE = 6,
  ELS_FILE_ACCESS = 7,  // a file is missing or cannot be read
  ELS_NO_DATA = 8,      // every file was read, but no grouping came of them
};

// What the worker hands back. On failure only the code is set: everything read is discarded.
class MbStudyResult : public progress_loader_result {
 public:
  ~MbStudyResult() override;

  std::unique_ptr<LoaderMbstudy> loader;
  std::unique_ptr<ReferenceData> referenceData;
  std::unique_ptr<LoaderAnnotations> annotationLoader;
  int resultCode = 0;
  // On failure: the file it is about (several, one a line, when no file gave data) and why, as
  // the user is to read it ("line 17: wrong number of fields 1, expected 2"); may be empty.
  std::string failedFile;
  std::string failureReason;
};

// Loads every file of one request into one LoaderMbstudy, so the duplicate-grouping checks
// hold across files. Runs on the worker thread and touches only its own copies.
class MbStudyRequest : public progress_loader_request {
 public:
  MbStudyRequest(const LoaderMbstudyParameters& parameters, const std::vector<LoaderFile>& files);
  ~MbStudyRequest() override;

  // A new MbStudyResult; never throws (every failure becomes a result code).
  progress_loader_result* get_result(ILoaderProgress& progress) override;

  // The files in loading order: GPS CSV files first, then all others, each group in its order.
  static std::vector<LoaderFile> loadOrder(std::vector<LoaderFile> files);

  LoaderMbstudyParameters parameters;
  std::vector<LoaderFile> files;
};

// What one file added to the study, for the log: "<kind> <path>: 2 groupings, 1500 fixes, 0
// bursts" and, for a study CSV, the rows dropped and why and its header warnings.
struct StudyCounts {
  size_t groupings = 0;
  int64_t fixes = 0;
  int64_t bursts = 0;
};
StudyCounts countStudy(const StudyMaps& maps);
// For a GPX file `points` adds its point count and the points left out without a position.
std::string describeFileLoad(const LoaderFile& file, const StudyCounts& before, const StudyCounts& after,
                             const LoaderMbstudy::Summary* csvSummary,
                             const LoaderMbstudy::PositionFileCounts* points = nullptr);
// Why a GPX file gave no grouping: nothing in it, or every point without a position.
std::string describeEmptyPositionFile(const LoaderMbstudy::PositionFileCounts& points);
// Why a study CSV file gave no grouping, from its summary.
std::string describeEmptyCsv(const LoaderMbstudy::Summary& summary);
// The name of a file kind for messages ("study CSV", "GPX", ...).
const char* loaderFileTypeName(LoaderFileType type);

// Moves every audio burst space so that it starts at the earliest start among the primary
// acceleration burst spaces; nothing happens without an acceleration space.
void alignAudioToAcceleration(StudyMaps& maps);

// Which annotation sets of the annotation files went where.
struct AnnotationAttachment {
  // Study grouping names that received a set from the files.
  std::vector<std::string> attached;
  // Sets whose grouping is not in the study. They are stored in the study under their own
  // names all the same (not shown, but saved again with the study's annotations).
  std::vector<std::string> unmatched;
};

// Attaches the sets read from annotation files to the study's groupings: to the only grouping
// when both study and files have exactly one, otherwise by exact name. Traces go to `log`.
AnnotationAttachment attachAnnotationSets(mbstudy& study, LoaderAnnotations& annotations, std::ostream& log);

// The support address that ends the unknown-sensor-type warning.
extern const char* const kSupportEmailAddress;

// What the GUI shows for a finished load.
struct OpenStudyOutcome {
  bool opened = false;  // the study went to onOpenGui
  // Without a study: the warning to show (title "Open failed"), its headline ("File
  // corrupted!") and below it the file and the reason.
  std::string title;
  std::string text;
  std::string details;
  // Headline, a blank line and the details (the headline alone without details).
  std::string fullText() const { return details.empty() ? text : text + "\n\n" + details; }
  // With a study: annotation sets that match no grouping (the user is told).
  std::vector<std::string> unmatchedAnnotationSets;
};

// The title and text of the notice about annotation sets that match no grouping.
std::string unmatchedAnnotationsTitle();
std::string unmatchedAnnotationsText(const std::vector<std::string>& groupings);

// "File: <path>" (or "Files:" and one a line) and, after a blank line, the reason; what the
// "Open failed" box shows below its headline.
std::string failureDetails(const std::string& file, const std::string& reason);

// Turns a finished result into a study handed to `window` (with the reference data and the
// context), or into a warning; deletes the result. A cancelled load, a failed one, or one
// whose study cannot be built never reaches the window. Never throws.
OpenStudyOutcome finishMbStudyLoad(std::unique_ptr<MbStudyResult> result, bool wasCanceled,
                                   OpenGUIStudyInterface& window, const LoadProjectContext& context);
