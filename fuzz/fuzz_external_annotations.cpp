// The external annotation tables on any bytes, with the time filter of the open study: the
// first byte picks the filter (none, or a window that cuts through the table's times).
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderAnnotations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool window = data[0] & 1;
  const std::string path = fuzzsupport::writeInput(data + 1, size - 1, ".csv");
  LoaderProgressDefaultImpl progress;
  try {
    BurstSpaceExternalAnnotationsLoader loader(path, progress, window ? 1577836800000 : INT64_MIN,
                                               window ? 1577923200000 : INT64_MAX);
    std::unique_ptr<BurstSpaceAnnotations> set = loader.createBurstSpaceAnnotations();
    volatile int64_t sink = 0;
    if (set)
      for (int i = 0; i < set->getNumAnnotations(); ++i) sink = sink + set->getAnnotation(i)->start;
    (void)sink;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
  }
  return 0;
}
