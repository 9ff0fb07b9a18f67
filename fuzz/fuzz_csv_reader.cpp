// The two CSV readers with the program's synonym binding: header guessing, every field bound
// by the default synonym table, every line split and every bound value read, then lines read
// again by their recorded offsets (as file-backed bursts are).
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tabular/CsvField.h"
#include "tabular/CsvReader.h"
#include "tabular/SynonymManager.h"

namespace {

const SynonymManager& synonyms() {
  static const std::unique_ptr<SynonymManager> table = CSVFieldDefaults::createDefaultSynonymManager();
  return *table;
}

void readAll(ICsvReader& reader) {
  std::vector<CsvField2> fields;
  for (int id = 1; id <= FieldDefinition::kMaxFieldId; ++id) {
    const std::string name = FieldDefinition::unifiedName(static_cast<FieldDefinition::Field_Id>(id));
    if (synonyms().getSynonyms(name).empty()) continue;
    fields.push_back(synonyms().createCsvField(reader, name));
  }
  for (size_t i = 0; i < reader.getNumHeaderFields(); ++i)
    (void)synonyms().getUnifiedNames(reader.getHeaderFieldAt(static_cast<int>(i)));

  std::vector<std::streampos> offsets;
  std::string scratch;
  size_t sink = 0;
  auto readLineValues = [&] {
    StringSplitter* splitter = reader.getCurrentSplitter();
    const std::string& line = reader.getCurrentLine();
    for (const CsvField2& f : fields) {
      if (!f.isBound()) continue;
      sink += f.get(*splitter, line).size();
      sink += f.getView(*splitter, line, scratch).size();
    }
    for (int i = 0; i < splitter->getNumFields(); ++i) sink += splitter->isEmpty(i) ? 1 : 0;
  };
  try {
    while (reader.nextLine()) {
      offsets.push_back(reader.getFileOfsOfCurrentLine());
      readLineValues();
    }
  } catch (const std::logic_error&) {
    // A line the splitter refuses ends the reading, as it ends a load.
  }
  // Back to single lines by offset, last first, as a provider re-reads a burst row.
  for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
    try {
      reader.setFileOfsOfNextLine(*it);
      if (reader.nextLine()) readLineValues();
    } catch (const std::logic_error&) {
    }
  }
  reader.setFileOfsToFirstLine();
  try {
    if (reader.nextLine()) readLineValues();
  } catch (const std::logic_error&) {
  }
  (void)sink;
}

template <typename Reader>
void run(const std::string& path) {
  try {
    Reader reader(path);
    readAll(reader);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The reader's own refusal (wrong header, unreadable file) is a correct answer.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".csv");
  run<CsvReader>(path);
  run<CsvReaderStdCFileStream>(path);
  return 0;
}
