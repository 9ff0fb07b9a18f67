/*
 * Runs a study load over a list of files and turns its outcome into what the window shows.
 * MbStudyRequest::get_result loads the files in loadOrder into one LoaderMbstudy, dispatching each
 * by type in loadFile, and logs what each file added through countStudy and the describe
 * functions. It ends with an MbStudyResult that holds either the loader, reference data and
 * annotations, or a result code with the failed file and a reason. finishMbStudyLoad then builds
 * the mbstudy, attaches annotation sets with attachAnnotationSets and passes the study to the
 * window, or turns a failure code into a headline and details.
 */
#include "loading/MbStudyRequest.h"

#include <QtGlobal>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <limits>
#include <stdexcept>

#include "loading/LoaderCorruptedFileException.h"
#include "loading/LoaderGpx.h"
#include "loading/LoaderOpenCollarJson.h"
#include "loading/LoaderVectronicBinV2.h"
#include "loading/LoaderWav.h"
#include "loading/StudyInterfaces.h"
#include "loading/mbstudy.h"
#include "model/utils.h"
#include "tabular/LoaderExceptions.h"

const char* const kSupportEmailAddress = "support@pendrova.org";

MbStudyResult::~MbStudyResult() = default;

MbStudyRequest::MbStudyRequest(const LoaderMbstudyParameters& p, const std::vector<LoaderFile>& f)
    : parameters(p), files(f) {}

MbStudyRequest::~MbStudyRequest() = default;

// GPS CSV files are moved to the front and the rest keep their order: Acc, Gps, Wav, Gps becomes
// Gps, Gps, Acc, Wav.
std::vector<LoaderFile> MbStudyRequest::loadOrder(std::vector<LoaderFile> list) {
  std::stable_partition(list.begin(), list.end(), [](const LoaderFile& f) { return f.type == LoaderFileType::Gps; });
  return list;
}

void alignAudioToAcceleration(StudyMaps& maps) {
  bool any = false;
  // The target is the earliest start among acceleration spaces that hold bursts; without one, the
  // audio spaces keep their times. Every audio space is moved to start there, whichever tag the
  // acceleration came from.
  int64_t earliest = std::numeric_limits<int64_t>::max();
  for (const auto& kv : maps.acc_burst_spaces) {
    if (!kv.second || kv.second->getNumBursts() == 0) continue;
    any = true;
    earliest = std::min(earliest, kv.second->startTimestamp_);
  }
  if (!any) return;
  for (auto& kv : maps.audio_burst_spaces) {
    if (!kv.second) continue;
    std::cerr << "align audio burst space " << kv.first << " to " << earliest << std::endl;
    kv.second->shiftStartToTimestamp(earliest);
  }
}

// Groupings are counted as distinct names across event and burst spaces, so a name with both
// events and bursts counts once; null spaces are skipped.
StudyCounts countStudy(const StudyMaps& maps) {
  StudyCounts c;
  std::set<std::string> names;
  for (const auto& kv : maps.event_spaces) {
    if (!kv.second) continue;
    names.insert(kv.first);
    c.fixes += kv.second->getNumEvents();
  }
  for (const StudyMaps::ByGrouping<BurstSpace>* m :
       {&maps.acc_burst_spaces, &maps.ecg_burst_spaces, &maps.mag_burst_spaces, &maps.quat_burst_spaces,
        &maps.audio_burst_spaces, &maps.gyro_burst_spaces, &maps.act_burst_spaces}) {
    for (const auto& kv : *m) {
      if (!kv.second) continue;
      names.insert(kv.first);
      c.bursts += kv.second->getNumBursts();
    }
  }
  c.groupings = names.size();
  return c;
}

// NoType, and any value not listed, gives the fallback text.
const char* loaderFileTypeName(LoaderFileType type) {
  switch (type) {
    case LoaderFileType::MbStudy: return "study CSV";
    case LoaderFileType::RefData: return "reference data";
    case LoaderFileType::Gps: return "GPS CSV";
    case LoaderFileType::Acc: return "acceleration CSV";
    case LoaderFileType::Ecg: return "ECG CSV";
    case LoaderFileType::Magnetic: return "magnetometer CSV";
    case LoaderFileType::Quat: return "orientation CSV";
    case LoaderFileType::Annotations: return "annotations";
    case LoaderFileType::BinV2: return "Vectronic BIN V2";
    case LoaderFileType::Accessory: return "accessory CSV";
    case LoaderFileType::Wav: return "WAV";
    case LoaderFileType::Json: return "OpenCollar JSON";
    case LoaderFileType::Gpx: return "GPX";
    case LoaderFileType::RadioTel: return "radio-telemetry CSV";
    case LoaderFileType::NoType: break;
  }
  return "unrecognised file";
}

namespace {

// These are the types read through LoaderMbstudy::loadMbStudy, whose summary and failed line
// describe the file.
bool isStudyCsv(LoaderFileType t) {
  switch (t) {
    case LoaderFileType::MbStudy:
    case LoaderFileType::Gps:
    case LoaderFileType::Acc:
    case LoaderFileType::Ecg:
    case LoaderFileType::Magnetic:
    case LoaderFileType::Quat:
    case LoaderFileType::Accessory:
    case LoaderFileType::RadioTel: return true;
    default: return false;
  }
}

// "12 rows without a readable time, 3 without a position"; empty when nothing was dropped.
std::string droppedRows(const LoaderMbstudy::Summary& s) {
  std::vector<std::string> parts;
  // Counts of zero are left out, so an all-zero summary gives an empty text.
  auto add = [&parts](int64_t n, const char* why) {
    if (n > 0) parts.push_back(std::to_string(n) + " " + why);
  };
  add(s.invalidTimestampRows, "without a readable time");
  add(s.noPositionRows, "without a position");
  add(s.qualityCheckFailed, "refused by the quality filters");
  add(s.speedFilteredRows, "refused by the speed filter");
  add(s.skippedRows, "of no or an unhandled sensor type");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

}  // namespace

std::string describeFileLoad(const LoaderFile& file, const StudyCounts& before, const StudyCounts& after,
                             const LoaderMbstudy::Summary* csv, const LoaderMbstudy::PositionFileCounts* points) {
  // Counts are the differences across this one file; a file that only adds events to an existing
  // grouping reports 0 groupings.
  std::string out = std::string("opened ") + loaderFileTypeName(file.type) + " '" + file.path + "': " +
                    std::to_string(after.groupings - before.groupings) + " groupings, " +
                    std::to_string(after.fixes - before.fixes) + " fixes, " +
                    std::to_string(after.bursts - before.bursts) + " bursts";
  if (csv) {
    out += "; " + std::to_string(csv->rows) + " rows";
    const std::string dropped = droppedRows(*csv);
    if (!dropped.empty()) out += "; rows dropped: " + dropped;
    for (const std::string& w : csv->headerWarnings) out += "; header warning: " + w;
  }
  if (points) {
    out += "; " + std::to_string(points->points) + " points";
    if (points->noPosition > 0) out += "; points dropped: " + std::to_string(points->noPosition) + " without a position";
  }
  return out;
}

std::string describeEmptyPositionFile(const LoaderMbstudy::PositionFileCounts& points) {
  // Used when the file added nothing; when no point was dropped, the generic text is given.
  if (points.noPosition == 0) return "no track, fix or burst was found in it";
  return "none of its " + std::to_string(points.points) + " points gave a fix (dropped: " +
         std::to_string(points.noPosition) + " without a position)";
}

std::string describeEmptyCsv(const LoaderMbstudy::Summary& s) {
  std::string out;
  for (const std::string& w : s.headerWarnings) out += (out.empty() ? "" : "\n") + w;
  // A file with no data lines and one whose lines were all dropped are told apart; header warnings
  // come first, one per line.
  std::string rows = s.lines == 0 ? std::string("the file holds no data rows")
                                  : "none of its " + std::to_string(s.lines) + " rows gave a fix or a burst";
  const std::string dropped = droppedRows(s);
  if (!dropped.empty()) rows += " (dropped: " + dropped + ")";
  return out.empty() ? rows : out + "\n" + rows;
}

namespace {

// The text of a failure as the user is to read it: the number texts of the conversions say
// little on their own.
std::string reasonText(const std::string& what) {
  // Only the exact names are matched; any longer text passes unchanged.
  if (what == "stod" || what == "stoi" || what == "stoll")
    return "a value that must be a number is not one (" + what + ")";
  return what;
}

void loadFile(const LoaderFile& file, const LoaderMbstudyParameters& parameters, ILoaderProgress& progress,
              LoaderMbstudy& loader, LoaderAnnotations& annotations, std::unique_ptr<ReferenceData>& referenceData) {
  // Each typed CSV goes through the study CSV reader with its type name in both arguments; the
  // plain study CSV passes empty ones.
  auto csv = [&](const char* type) { loader.loadMbStudy(parameters, file.path, progress, type, type); };
  switch (file.type) {
    case LoaderFileType::MbStudy: loader.loadMbStudy(parameters, file.path, progress, "", ""); return;
    case LoaderFileType::RefData:
      // Only one reference data file is allowed per load.
      if (referenceData) throw std::logic_error("there already is ReferenceData");
      referenceData = u_make_unique<ReferenceData>(file.path);
      return;
    case LoaderFileType::Gps: csv("gps"); return;
    case LoaderFileType::Acc: csv("acceleration"); return;
    case LoaderFileType::Ecg: csv("ecg"); return;
    case LoaderFileType::Magnetic: csv("magnetometer"); return;
    case LoaderFileType::Quat: csv("orientation"); return;
    case LoaderFileType::Annotations: annotations.load(file.path, progress); return;
    case LoaderFileType::Accessory: csv("accessory-measurements"); return;
    case LoaderFileType::RadioTel: csv("radio-transmitter"); return;
    case LoaderFileType::BinV2: loadVectronicBINV2(loader, parameters, file.path, progress); return;
    case LoaderFileType::Wav: loadWaveFile(loader, parameters, file.path, progress); return;
    case LoaderFileType::Json: loadOpenCollarJson(loader, parameters, file.path, progress); return;
    case LoaderFileType::Gpx: loadGPXTrack(loader, parameters, file.path, progress); return;
    // NoType lands here and is reported by get_result as a corrupted file.
    default: throw std::logic_error("file type not handled");
  }
}

}  // namespace

progress_loader_result* MbStudyRequest::get_result(ILoaderProgress& progress) {
  auto result = std::make_unique<MbStudyResult>();
  // current points into this copy, which lives until the function returns, so it stays valid when
  // the catch handlers read it.
  const std::vector<LoaderFile> ordered = loadOrder(files);
  const LoaderFile* current = nullptr;  // in `ordered`
  std::unique_ptr<LoaderMbstudy> loader;
  // Prefixes the line a study CSV failed at, where the reader knew it.
  auto inLine = [&](const std::string& reason) {
    // The line is added only while a study CSV is current and its reader reports a line past 0.
    if (current && loader && isStudyCsv(current->type) && loader->failedLine() > 0)
      return "line " + std::to_string(loader->failedLine()) + ": " + reason;
    return reason;
  };
  try {
    loader = u_make_unique<LoaderMbstudy>();
    auto annotations = u_make_unique<LoaderAnnotations>();
    std::unique_ptr<ReferenceData> referenceData;
    // Why each data file gave nothing, should the whole load give nothing.
    std::vector<std::pair<std::string, std::string>> empty;
    size_t dataFiles = 0;
    for (const LoaderFile& file : ordered) {
      current = &file;
      std::cerr << "MbStudyRequest: load " << static_cast<int>(file.type) << " " << file.path << std::endl;
      const StudyCounts before = countStudy(loader->maps);
      loadFile(file, parameters, progress, *loader, *annotations, referenceData);
      const StudyCounts after = countStudy(loader->maps);
      const bool csv = isStudyCsv(file.type);
      const LoaderMbstudy::PositionFileCounts* gpx =
          file.type == LoaderFileType::Gpx || file.type == LoaderFileType::Json ? &loader->lastPositionFile : nullptr;
      qInfo("%s", describeFileLoad(file, before, after, csv ? &loader->lastSummary() : nullptr, gpx).c_str());
      // Reference data and annotations neither count as data files nor can be listed as empty
      // ones.
      if (file.type == LoaderFileType::RefData || file.type == LoaderFileType::Annotations) continue;
      ++dataFiles;
      // A file counts as empty only when all three counts are unchanged.
      if (after.groupings == before.groupings && after.fixes == before.fixes && after.bursts == before.bursts)
        empty.emplace_back(file.path, csv   ? describeEmptyCsv(loader->lastSummary())
                                      : gpx ? describeEmptyPositionFile(*gpx)
                                            : std::string("no track, fix or burst was found in it"));
    }
    // Cleared so that a failure after the loop is not blamed on the last file.
    current = nullptr;
    // A load that gives nothing to show is no study: tell the user which file and why. Reference
    // data alone is a study without groupings that the window shows.
    if (countStudy(loader->maps).groupings == 0 && !referenceData && dataFiles > 0) {
      result->resultCode = ELS_NO_DATA;
      // Each text gets one line per empty file, in load order, so line k of the reason belongs to
      // line k of the file list.
      for (const auto& f : empty) {
        result->failedFile += (result->failedFile.empty() ? "" : "\n") + f.first;
        result->failureReason += (result->failureReason.empty() ? "" : "\n") + f.second;
      }
      qWarning("open failed, no data: %s: %s", result->failedFile.c_str(), result->failureReason.c_str());
      return result.release();
    }
    // Done only after the no-data check, on the complete set of spaces.
    alignAudioToAcceleration(loader->maps);
    result->loader = std::move(loader);
    result->referenceData = std::move(referenceData);
    result->annotationLoader = std::move(annotations);
    result->resultCode = ELS_SUCCESS;
  } catch (const LoaderCancelledException&) {
    std::cerr << " LoaderMbstudy LoaderCancelledException" << std::endl;
    result->resultCode = ELS_CANCELLED;
  } catch (const LoaderWrongHeaderException& e) {
    std::cerr << " LoaderMbstudy LoaderWrongHeaderException" << std::endl;
    result->resultCode = ELS_WRONG_HEADER;
    result->failureReason = e.reason();
  } catch (const LoaderCorruptedFileException& e) {
    std::cerr << " LoaderMbstudy LoaderCorruptedFileException" << std::endl;
    result->resultCode = ELS_CORRUPTED;
    result->failureReason = e.reason();
  } catch (const LoaderUnknownSensorType&) {
    std::cerr << " LoaderMbstudy LoaderUnkownSensorType" << std::endl;
    result->resultCode = ELS_UNKNOWN_SENSOR_TYPE;
    result->failureReason = inLine("a row of an unknown sensor type");
  } catch (const LoaderFileAccessException& e) {
    std::cerr << " cannot access file: " << e.what() << std::endl;
    result->resultCode = ELS_FILE_ACCESS;
    result->failureReason = e.what();
    // The exception's path is kept only when it names a file other than the one being loaded;
    // otherwise the current file is filled in below.
    if (!e.path().empty() && (!current || e.path() != current->path)) result->failedFile = e.path();
  } catch (const std::logic_error& e) {
    std::cerr << " logic error caught: " << e.what() << std::endl;
    // This also covers the loaders' refusals of a duplicate grouping and their read failures.
    result->resultCode = ELS_CORRUPTED;
    result->failureReason = inLine(reasonText(e.what()));
  } catch (const std::exception& e) {
    std::cerr << " caught unspecific exception: " << e.what() << std::endl;
    result->resultCode = ELS_CORRUPTED;
    result->failureReason = inLine(reasonText(e.what()));
  } catch (...) {
    std::cerr << " caught unspecific exception" << std::endl;
    result->resultCode = ELS_CORRUPTED;
  }
  // Covers every failure that happened while a file was current; the no-data case has already
  // returned.
  if (current && result->failedFile.empty()) result->failedFile = current->path;
  if (result->resultCode != ELS_SUCCESS && result->resultCode != ELS_CANCELLED)
    qWarning("open failed (code %d): %s: %s", result->resultCode, result->failedFile.c_str(),
             result->failureReason.c_str());
  // A failure keeps nothing: the loaders' data go with `loader`, the result holds only its
  // code and the words for the user.
  return result.release();
}

AnnotationAttachment attachAnnotationSets(mbstudy& study, LoaderAnnotations& annotations, std::ostream& log) {
  AnnotationAttachment out;
  LoaderAnnotations::AnnotationsByGrouping& sets = annotations.getAnnotations();
  log << "found annotation loader with " << annotations.getNumGroupings() << " groupings" << std::endl;
  // With one grouping and one set, the set is attached whatever its name; a null set is simply
  // discarded.
  if (study.grouping_names.size() == 1 && sets.size() == 1) {
    auto it = sets.begin();
    log << " use first grouping: " << it->first << std::endl;
    if (it->second) {
      study.set_grouping_annotations(study.grouping_names.front(), std::move(it->second));
      out.attached.push_back(study.grouping_names.front());
    }
    sets.erase(it);
  } else if (study.grouping_names.size() != 1) {
    for (const std::string& name : study.grouping_names) {
      log << "check grouping '" << name << "' for annotations" << std::endl;
      auto it = sets.find(name);
      if (it == sets.end() || !it->second) continue;
      log << " found " << it->second->getNumAnnotations() << " annotations" << std::endl;
      study.set_grouping_annotations(name, std::move(it->second));
      out.attached.push_back(name);
      sets.erase(it);
    }
  }
  // Sets that fit no grouping stay with the study under their own names, so that saving the
  // annotations writes them back instead of dropping them from the file.
  // (With one study grouping and several sets in the files, a set named exactly like that
  // grouping thereby lands on it, as an exact name match does in a study of several.)
  for (auto& kv : sets) {
    if (!kv.second) continue;
    const bool inStudy =
        std::find(study.grouping_names.begin(), study.grouping_names.end(), kv.first) != study.grouping_names.end();
    if (!inStudy)
      log << " annotation set of grouping '" << kv.first << "' matches no grouping of the study" << std::endl;
    study.set_grouping_annotations(kv.first, std::move(kv.second));
    (inStudy ? out.attached : out.unmatched).push_back(kv.first);
  }
  // Clears the null and moved-from entries, so the annotation loader holds no set afterwards.
  sets.clear();
  return out;
}

std::string unmatchedAnnotationsTitle() { return "Annotations not attached"; }

std::string unmatchedAnnotationsText(const std::vector<std::string>& groupings) {
  std::string text =
      "The annotation file holds annotations of groupings that are not part of this study. They are not shown, "
      "and they are kept, so saving the annotations writes them back unchanged:";
  // An empty grouping name would show as a blank line, so it gets a label.
  for (const std::string& g : groupings) text += "\n" + (g.empty() ? std::string("(no grouping name)") : g);
  return text;
}

namespace {

std::string failureHeadline(int code, const std::string& file) {
  switch (code) {
    case ELS_WRONG_HEADER: return "File format not recognized.";
    case ELS_CORRUPTED: return "File corrupted!";
    case ELS_UNKNOWN_SENSOR_TYPE: return std::string("Unknown sensor type, please contact ") + kSupportEmailAddress;
    // std::filesystem::exists with an error code does not throw; it also reports false on an
    // error, which gives the "does not exist" text.
    case ELS_FILE_ACCESS: {
      std::error_code ec;
      return !file.empty() && !std::filesystem::exists(file, ec) ? "File does not exist." : "File cannot be read.";
    }
    case ELS_NO_DATA: return "No data found.";
    // Codes not listed here fall back to this text.
    default: return "!ELS_SUCCESS";
  }
}

}  // namespace

std::string failureDetails(const std::string& file, const std::string& reason) {
  std::string out;
  // Several names joined by newlines (the no-data case) switch the label to "Files:" on its own
  // line.
  if (!file.empty()) out = (file.find('\n') == std::string::npos ? "File: " : "Files:\n") + file;
  if (!reason.empty()) out += (out.empty() ? "" : "\n\n") + reason;
  return out;
}

OpenStudyOutcome finishMbStudyLoad(std::unique_ptr<MbStudyResult> result, bool wasCanceled,
                                   OpenGUIStudyInterface& window, const LoadProjectContext& context) {
  OpenStudyOutcome outcome;
  outcome.title = "Open failed";
  // A cancelled load shows only its text, whatever the result holds.
  if (wasCanceled) {
    outcome.text = "Load cancelled.";
    return outcome;
  }
  // With no result the code is 0, which is compared against ELS_SUCCESS like any other code.
  const int code = result ? result->resultCode : 0;
  if (code != ELS_SUCCESS) {
    outcome.text = failureHeadline(code, result ? result->failedFile : std::string());
    if (result) outcome.details = failureDetails(result->failedFile, result->failureReason);
    return outcome;
  }
  // Everything that can fail happens before the window sees the study, so a failure here
  // leaves the open studies as they were.
  std::unique_ptr<mbstudy> study;
  AnnotationAttachment attachment;
  try {
    if (!result->loader) throw std::logic_error("successful load without loader");
    // The study takes over the loader's spaces; annotations are attached before the window sees
    // it.
    study = u_make_unique<mbstudy>(std::move(result->loader));
    if (result->annotationLoader) attachment = attachAnnotationSets(*study, *result->annotationLoader, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "finishMbStudyLoad: " << e.what() << std::endl;
    qWarning("open failed: %s", e.what());
    outcome.text = "File corrupted!";
    outcome.details = e.what();
    return outcome;
  }
  std::cerr << "===== onOpenGui =====" << std::endl;
  try {
    // Exceptions from the window are logged and dropped, and the load still counts as opened.
    window.onOpenGui(std::move(study), std::move(result->referenceData), context);
  } catch (const std::exception& e) {
    // The window took the study; what it did with it is its own affair.
    std::cerr << "finishMbStudyLoad: onOpenGui: " << e.what() << std::endl;
  }
  std::cerr << "===== END =====" << std::endl;
  outcome.opened = true;
  // The title is only for failures, so it is cleared here.
  outcome.title.clear();
  // Sets that matched no grouping go back to the caller to be announced.
  outcome.unmatchedAnnotationSets = std::move(attachment.unmatched);
  return outcome;
}
