#include "loading/MbStudyRequest.h"

#include <algorithm>
#include <iostream>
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

std::vector<LoaderFile> MbStudyRequest::loadOrder(std::vector<LoaderFile> list) {
  std::stable_partition(list.begin(), list.end(), [](const LoaderFile& f) { return f.type == LoaderFileType::Gps; });
  return list;
}

void alignAudioToAcceleration(StudyMaps& maps) {
  bool any = false;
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

namespace {

void loadFile(const LoaderFile& file, const LoaderMbstudyParameters& parameters, ILoaderProgress& progress,
              LoaderMbstudy& loader, LoaderAnnotations& annotations, std::unique_ptr<ReferenceData>& referenceData) {
  auto csv = [&](const char* type) { loader.loadMbStudy(parameters, file.path, progress, type, type); };
  switch (file.type) {
    case LoaderFileType::MbStudy: loader.loadMbStudy(parameters, file.path, progress, "", ""); return;
    case LoaderFileType::RefData:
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
    default: throw std::logic_error("file type not handled");
  }
}

}  // namespace

progress_loader_result* MbStudyRequest::get_result(ILoaderProgress& progress) {
  auto result = std::make_unique<MbStudyResult>();
  try {
    auto loader = u_make_unique<LoaderMbstudy>();
    auto annotations = u_make_unique<LoaderAnnotations>();
    std::unique_ptr<ReferenceData> referenceData;
    for (const LoaderFile& file : loadOrder(files)) {
      std::cerr << "MbStudyRequest: load " << static_cast<int>(file.type) << " " << file.path << std::endl;
      loadFile(file, parameters, progress, *loader, *annotations, referenceData);
    }
    alignAudioToAcceleration(loader->maps);
    result->loader = std::move(loader);
    result->referenceData = std::move(referenceData);
    result->annotationLoader = std::move(annotations);
    result->resultCode = ELS_SUCCESS;
  } catch (const LoaderCancelledException&) {
    std::cerr << " LoaderMbstudy LoaderCancelledException" << std::endl;
    result->resultCode = ELS_CANCELLED;
  } catch (const LoaderWrongHeaderException&) {
    std::cerr << " LoaderMbstudy LoaderWrongHeaderException" << std::endl;
    result->resultCode = ELS_WRONG_HEADER;
  } catch (const LoaderCorruptedFileException&) {
    std::cerr << " LoaderMbstudy LoaderCorruptedFileException" << std::endl;
    result->resultCode = ELS_CORRUPTED;
  } catch (const LoaderUnknownSensorType&) {
    std::cerr << " LoaderMbstudy LoaderUnkownSensorType" << std::endl;
    result->resultCode = ELS_UNKNOWN_SENSOR_TYPE;
  } catch (const std::logic_error& e) {
    std::cerr << " logic error caught: " << e.what() << std::endl;
    result->resultCode = ELS_CORRUPTED;
  } catch (const std::exception& e) {
    std::cerr << " caught unspecific exception: " << e.what() << std::endl;
    result->resultCode = ELS_CORRUPTED;
  } catch (...) {
    std::cerr << " caught unspecific exception" << std::endl;
    result->resultCode = ELS_CORRUPTED;
  }
  // A failure keeps nothing: the locals above are gone, and the result holds only its code.
  return result.release();
}

AnnotationAttachment attachAnnotationSets(mbstudy& study, LoaderAnnotations& annotations, std::ostream& log) {
  AnnotationAttachment out;
  LoaderAnnotations::AnnotationsByGrouping& sets = annotations.getAnnotations();
  log << "found annotation loader with " << annotations.getNumGroupings() << " groupings" << std::endl;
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
  sets.clear();
  return out;
}

std::string unmatchedAnnotationsTitle() { return "Annotations not attached"; }

std::string unmatchedAnnotationsText(const std::vector<std::string>& groupings) {
  std::string text =
      "The annotation file holds annotations of groupings that are not part of this study. They are not shown, "
      "and they are kept, so saving the annotations writes them back unchanged:";
  for (const std::string& g : groupings) text += "\n" + (g.empty() ? std::string("(no grouping name)") : g);
  return text;
}

OpenStudyOutcome finishMbStudyLoad(std::unique_ptr<MbStudyResult> result, bool wasCanceled,
                                   OpenGUIStudyInterface& window, const LoadProjectContext& context) {
  OpenStudyOutcome outcome;
  outcome.title = "Open failed";
  if (wasCanceled) {
    outcome.text = "Load cancelled.";
    return outcome;
  }
  const int code = result ? result->resultCode : 0;
  switch (code) {
    case ELS_SUCCESS: break;
    case ELS_WRONG_HEADER: outcome.text = "File format not recognized."; return outcome;
    case ELS_CORRUPTED: outcome.text = "File corrupted!"; return outcome;
    case ELS_UNKNOWN_SENSOR_TYPE:
      outcome.text = std::string("Unknown sensor type, please contact ") + kSupportEmailAddress;
      return outcome;
    default: outcome.text = "!ELS_SUCCESS"; return outcome;
  }
  // Everything that can fail happens before the window sees the study, so a failure here
  // leaves the open studies as they were.
  std::unique_ptr<mbstudy> study;
  AnnotationAttachment attachment;
  try {
    if (!result->loader) throw std::logic_error("successful load without loader");
    study = u_make_unique<mbstudy>(std::move(result->loader));
    if (result->annotationLoader) attachment = attachAnnotationSets(*study, *result->annotationLoader, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "finishMbStudyLoad: " << e.what() << std::endl;
    outcome.text = "File corrupted!";
    return outcome;
  }
  std::cerr << "===== onOpenGui =====" << std::endl;
  try {
    window.onOpenGui(std::move(study), std::move(result->referenceData), context);
  } catch (const std::exception& e) {
    // The window took the study; what it did with it is its own affair.
    std::cerr << "finishMbStudyLoad: onOpenGui: " << e.what() << std::endl;
  }
  std::cerr << "===== END =====" << std::endl;
  outcome.opened = true;
  outcome.title.clear();
  outcome.unmatchedAnnotationSets = std::move(attachment.unmatched);
  return outcome;
}
