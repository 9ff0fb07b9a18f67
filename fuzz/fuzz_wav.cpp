// The WAV loader, then every burst of the audio space read back from the file.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/LoaderWav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".wav");
  LoaderMbstudyParameters parameters;
  LoaderProgressDefaultImpl progress;
  try {
    LoaderMbstudy loader;
    loadWaveFile(loader, parameters, path, progress);
    fuzzsupport::touchAll(loader.maps);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The loader's refusal of the file is a correct answer.
  }
  return 0;
}
