// The OpenCollar JSON loader, then every fix of the event spaces it made; a fix that is not a
// position on the world (NaN, infinite, huge) is a finding.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "loading/GpsFixReader.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/LoaderOpenCollarJson.h"
#include "model/EventSpace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".json");
  LoaderMbstudyParameters parameters;
  LoaderProgressDefaultImpl progress;
  try {
    LoaderMbstudy loader;
    loadOpenCollarJson(loader, parameters, path, progress);
    fuzzsupport::touchAll(loader.maps);
    for (const auto& [name, space] : loader.maps.event_spaces)
      for (int i = 0; space && i < space->getNumEvents(); ++i)
        if (!GpsFixRules::isOnTheWorld(space->getEvent(i).longitude, space->getEvent(i).latitude)) __builtin_trap();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The loader's refusal of the file is a correct answer.
  }
  return 0;
}

PENDROVA_FUZZ_SUPPRESS_QT_JSON_LEAK
