// The reader of Movebank's CSV answers: the quote-aware line reader, every record split,
// every field read, then the records read again from the first line.
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "FuzzSupport.h"
#include "movebank/rest_response_csvreader.h"

namespace {
void readRecords(rest_response_csvreader& reader, size_t& sink) {
  try {
    while (reader.nextLine())
      for (size_t i = 0; i < reader.getHeaderFields().size(); ++i) sink += reader.get(static_cast<int>(i)).size();
  } catch (const std::logic_error&) {
    // A record the splitter refuses ends the reading, as it ends a parse.
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".csv");
  try {
    rest_response_csvreader reader(path);
    size_t sink = 0;
    (void)reader.getHeaderField("id");
    readRecords(reader, sink);
    reader.setFileOfsToFirstLine();
    readRecords(reader, sink);
    (void)sink;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The reader's own refusal is a correct answer.
  }
  return 0;
}
