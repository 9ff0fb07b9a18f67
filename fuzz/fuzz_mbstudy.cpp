// The Movebank-style CSV study reader as the load request calls it: the untyped study road and
// one typed road (gps, acceleration, ...) picked by the input's length, then every event and
// burst read back (e-obs bursts are re-read from the file) and the study assembled.
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/mbstudy.h"
#include "tabular/SynonymManager.h"

namespace {

const char* const kSensorTypes[] = {"gps", "acceleration", "ecg", "magnetometer", "orientation",
                                    "accessory-measurements", "radio-transmitter"};

void run(const std::string& path, int csvReaderImpl, bool speedFilter, const std::string& sensorType) {
  static const std::unique_ptr<SynonymManager> synonyms = CSVFieldDefaults::createDefaultSynonymManager();
  LoaderMbstudyParameters parameters;
  parameters.synonymManager_ = synonyms.get();
  parameters.filterOutliersBySpeed_ = speedFilter;
  LoaderProgressDefaultImpl progress;
  try {
    auto loader = std::make_unique<LoaderMbstudy>();
    loader->csvReaderImpl = csvReaderImpl;
    loader->loadMbStudy(parameters, path, progress, sensorType, sensorType);
    fuzzsupport::touchAll(loader->maps);
    mbstudy study(std::move(loader));
    (void)study.get_bounding_box_for_all_event_spaces();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The loader's refusal of the file is a correct answer.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".csv");
  run(path, 0, false, "");
  run(path, 1, true, kSensorTypes[size % (sizeof kSensorTypes / sizeof *kSensorTypes)]);
  return 0;
}
