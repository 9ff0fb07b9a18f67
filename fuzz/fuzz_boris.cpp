// The BORIS export import on any bytes: layout and separator detection, the header search and
// every row turned into annotations, or the file refused naming its first bad line.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "annotation/BorisAnnotationImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".csv");
  try {
    const BorisAnnotationImport read = BorisAnnotationImport::read(path);
    volatile int64_t sink = 0;
    for (const BurstAnnotation& a : read.annotations) sink = sink + a.start + a.end;
    (void)sink;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A refusal of the file is a correct answer.
  }
  return 0;
}
