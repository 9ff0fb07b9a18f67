// The study reference table, read whole.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "loading/ReferenceData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".csv");
  try {
    ReferenceData reference(path);
    size_t sink = reference.header.size();
    for (const auto& row : reference.rows)
      for (const auto& value : row) sink += value.size();
    (void)sink;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The reader's refusal of the file is a correct answer.
  }
  return 0;
}
