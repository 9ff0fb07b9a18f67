#include "loading/LoaderAnnotations.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "annotation/BorisAnnotationImport.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderCorruptedFileException.h"
#include "model/Timestamp.h"
#include "tabular/CsvReader.h"
#include "tabular/LoaderExceptions.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A field as written: blanks around it are ignored; a quoted field yields the text between
// its quotes, with a doubled quote standing for one.
std::string fieldText(std::string_view raw) {
  size_t a = 0, b = raw.size();
  while (a < b && isBlank(raw[a])) ++a;
  while (b > a && isBlank(raw[b - 1])) --b;
  raw = raw.substr(a, b - a);
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    raw = raw.substr(1, raw.size() - 2);
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      out.push_back(raw[i]);
      if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"') ++i;
    }
    return out;
  }
  return std::string(raw);
}

BurstAnnotation::AnnotationGranularity granularityOf(const std::string& text) {
  if (text == "sample") return BurstAnnotation::GRANULARITY_SAMPLE;
  // What the savers write for free-time annotations, so a save and reload keeps them.
  if (text == "timestamp") return BurstAnnotation::GRANULARITY_TIMESTAMP;
  return BurstAnnotation::GRANULARITY_BURST;
}

// The columns of one kind of annotation table, by header name; an empty name means the kind
// has no such column, `layerRequired` whether a table without "layer" is refused.
struct TableColumns {
  const char* grouping;
  const char* category;
  const char* layer;
  const char* start;
  const char* end;
  const char* granularity;
  bool layerRequired;
};

struct TableRow {
  std::string grouping;
  std::string category;
  std::string layer;  // empty text and hasLayer false when the table has no layer column
  bool hasLayer;
  int64_t start;
  int64_t end;
  std::string granularity;
};

// Reads an annotation table row by row, asking the progress before each row. Throws
// LoaderWrongHeaderException ("header mismatch") when a required column is missing,
// LoaderFileAccessException for a file that cannot be read, std::logic_error for a malformed
// row. Returns false when the user cancelled (the rows before remain delivered).
template <class OnRow>
bool readAnnotationTable(const std::string& fileName, ILoaderProgress& progress, const TableColumns& names,
                         OnRow onRow) {
  CsvReader reader(fileName);
  const char* const wanted[6] = {names.grouping, names.category, names.layer,
                                 names.start,    names.end,      names.granularity};
  int column[6];
  for (int i = 0; i < 6; ++i) {
    column[i] = *wanted[i] ? reader.getHeaderField(wanted[i]) : -1;
    if (*wanted[i] && column[i] < 0)
      std::cerr << "warning: can not find header field '" << wanted[i] << "'" << std::endl;
  }
  const int groupingCol = column[0], categoryCol = column[1], layerCol = column[2], startCol = column[3],
            endCol = column[4], granularityCol = column[5];
  if (categoryCol < 0 || (names.layerRequired && layerCol < 0) || startCol < 0 || endCol < 0) {
    std::cerr << "header mismatch" << std::endl;
    throw LoaderWrongHeaderException();
  }

  // The reader's own splitter checks the field count; this one keeps the quotes, so that
  // blanks outside them can be told from blanks inside.
  StringSplitter raw(static_cast<int>(reader.getNumHeaderFields()), reader.getCurrentSplitter()->getSeparator(), false,
                     false, false);
  std::string scratch;
  TableRow row;
  row.hasLayer = layerCol >= 0;
  for (;;) {
    if (progress.loaderProgressCancelled()) {
      std::cerr << "loaderProgressCancelled is true" << std::endl;
      return false;
    }
    if (!reader.nextLine()) return true;
    const std::string& line = reader.getCurrentLine();
    raw.update(line);
    auto get = [&](int col) { return col >= 0 ? fieldText(raw.getView(line, col, scratch)) : std::string(); };
    row.grouping = get(groupingCol);
    row.category = get(categoryCol);
    row.layer = get(layerCol);
    row.start = Timestamp::parseTimestampToMillisUTCStd(get(startCol));
    row.end = Timestamp::parseTimestampToMillisUTCStd(get(endCol));
    row.granularity = get(granularityCol);
    onRow(row);
  }
}

void throwCancelled() {
  std::cerr << "loader was cancelled!" << std::endl;
  throw LoaderCancelledException();
}

}  // namespace

LoaderAnnotations::LoaderAnnotations() = default;
LoaderAnnotations::~LoaderAnnotations() = default;

void LoaderAnnotations::load(const std::string& fileName, ILoaderProgress& progress) {
  progress.loaderProgressSetText("loading annotations file...");
  // No setlocale: times are parsed by Timestamp, which does not depend on the C locale.
  static const TableColumns kColumns = {"grouping", "category", "layer", "start-burst-start-timestamp",
                                        "end-burst-start-timestamp", "granularity", true};
  std::map<std::string, std::vector<BurstAnnotation>> byGrouping;
  size_t total = 0;
  const bool complete = readAnnotationTable(fileName, progress, kColumns, [&](const TableRow& row) {
    byGrouping[row.grouping].emplace_back(row.layer, row.category, row.start, row.end,
                                          granularityOf(row.granularity));
    ++total;
  });
  std::cerr << "total groupings: " << byGrouping.size() << std::endl;
  std::cerr << "total annotations: " << total << std::endl;
  if (!complete) throwCancelled();
  for (auto& entry : byGrouping) {
    if (annotations_.count(entry.first)) continue;  // an earlier file's set stays
    annotations_[entry.first] = std::make_unique<BurstSpaceAnnotations>(std::move(entry.second));
  }
}

BurstSpaceExternalAnnotationsLoader::BurstSpaceExternalAnnotationsLoader(const std::string& fileName,
                                                                         ILoaderProgress& progress, int64_t from,
                                                                         int64_t to) {
  std::cerr << "BurstSpaceExternalAnnotationsLoader: " << fileName << std::endl;
  static const TableColumns kColumns = {"", "category", "layer", "start-timestamp", "end-timestamp", "", false};
  std::vector<BurstAnnotation> list;
  const bool complete = readAnnotationTable(fileName, progress, kColumns, [&](const TableRow& row) {
    if (row.start < from || row.start > to || row.end < from || row.end > to || row.start > row.end) {
      std::cerr << "filtered annotation (range/consistency): " << Timestamp::printMillisToTimestampUTCQt(row.start)
                << " to " << Timestamp::printMillisToTimestampUTCQt(row.end) << std::endl;
      return;
    }
    list.emplace_back(row.hasLayer ? row.layer : std::string("default_layer"), row.category, row.start, row.end,
                      BurstAnnotation::GRANULARITY_TIMESTAMP);
  });
  std::cerr << "total annotations: " << list.size() << std::endl;
  if (!complete) throwCancelled();
  annotations_ = std::make_unique<BurstSpaceAnnotations>(std::move(list));
}

BurstSpaceExternalAnnotationsLoader::~BurstSpaceExternalAnnotationsLoader() = default;

std::unique_ptr<BurstSpaceAnnotations> BurstSpaceExternalAnnotationsLoader::createBurstSpaceAnnotations() {
  return std::move(annotations_);
}

BurstSpaceBORISAnnotationsLoader::BurstSpaceBORISAnnotationsLoader(const std::string& path,
                                                                   ILoaderProgress& progress) {
  std::cerr << "BurstSpaceBORISAnnotationsLoader::BurstSpaceBORISAnnotationsLoader" << std::endl;
  // A file that cannot be read is named as such, not taken for an unknown layout.
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe.is_open() || QFileInfo(QFile::decodeName(path.c_str())).isDir())
      throw LoaderFileAccessException("can not open file: " + path, path);
  }
  BorisAnnotationImport read;
  try {
    read = BorisAnnotationImport::read(path);
  } catch (const BorisImportError& e) {
    throw LoaderCorruptedFileException(e.what());
  }
  if (!read.recognised) {
    std::cerr << "no BORIS export layout recognised" << std::endl;
    throw LoaderWrongHeaderException();
  }
  // A file cut off after its header, or one whose events make no interval, is not an import of
  // nothing.
  if (read.annotations.empty())
    throw LoaderCorruptedFileException("BORIS export " + path + ": no annotation in " + std::to_string(read.rows) +
                                       " event rows");
  if (read.unstopped > 0)
    qWarning().noquote() << "BORIS export" << QString::fromStdString(path) << ":" << read.unstopped
                         << "started items are never stopped and were left out";
  if (progress.loaderProgressCancelled()) throwCancelled();
  annotations_ = std::make_unique<BurstSpaceAnnotations>(std::move(read.annotations));
}

BurstSpaceBORISAnnotationsLoader::~BurstSpaceBORISAnnotationsLoader() = default;

std::unique_ptr<BurstSpaceAnnotations> BurstSpaceBORISAnnotationsLoader::createBurstSpaceAnnotations() {
  return std::move(annotations_);
}
