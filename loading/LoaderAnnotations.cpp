#include "loading/LoaderAnnotations.h"

#include <iostream>
#include <string_view>
#include <vector>

#include "annotation/BurstSpaceAnnotations.h"
#include "loading/ILoaderProgress.h"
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

}  // namespace

LoaderAnnotations::LoaderAnnotations() = default;
LoaderAnnotations::~LoaderAnnotations() = default;

void LoaderAnnotations::load(const std::string& fileName, ILoaderProgress& progress) {
  progress.loaderProgressSetText("loading annotations file...");
  // No setlocale: times are parsed by Timestamp, which does not depend on the C locale.
  CsvReader reader(fileName);

  static const char* const kNames[] = {"grouping",
                                       "category",
                                       "layer",
                                       "start-burst-start-timestamp",
                                       "end-burst-start-timestamp",
                                       "granularity"};
  int column[6];
  for (int i = 0; i < 6; ++i) {
    column[i] = reader.getHeaderField(kNames[i]);
    if (column[i] < 0) std::cerr << "warning: can not find header field '" << kNames[i] << "'" << std::endl;
  }
  const int groupingCol = column[0], categoryCol = column[1], layerCol = column[2], startCol = column[3],
            endCol = column[4], granularityCol = column[5];
  if (categoryCol < 0 || layerCol < 0 || startCol < 0 || endCol < 0) {
    std::cerr << "header mismatch" << std::endl;
    throw LoaderWrongHeaderException();
  }

  // The reader's own splitter checks the field count; this one keeps the quotes, so that
  // blanks outside them can be told from blanks inside.
  StringSplitter raw(static_cast<int>(reader.getNumHeaderFields()), reader.getCurrentSplitter()->getSeparator(), false,
                     false, false);
  std::map<std::string, std::vector<BurstAnnotation>> byGrouping;
  size_t total = 0;
  bool cancelled = false;
  std::string scratch;
  for (;;) {
    if (progress.loaderProgressCancelled()) {
      std::cerr << "loaderProgressCancelled is true" << std::endl;
      cancelled = true;
      break;
    }
    if (!reader.nextLine()) break;
    const std::string& line = reader.getCurrentLine();
    raw.update(line);
    auto get = [&](int col) { return fieldText(raw.getView(line, col, scratch)); };
    const std::string grouping = groupingCol >= 0 ? get(groupingCol) : std::string();
    const std::string category = get(categoryCol);
    const std::string layer = get(layerCol);
    const int64_t start = Timestamp::parseTimestampToMillisUTCStd(get(startCol));
    const int64_t end = Timestamp::parseTimestampToMillisUTCStd(get(endCol));
    const BurstAnnotation::AnnotationGranularity granularity =
        granularityCol >= 0 ? granularityOf(get(granularityCol)) : BurstAnnotation::GRANULARITY_BURST;
    byGrouping[grouping].emplace_back(layer, category, start, end, granularity);
    ++total;
  }
  std::cerr << "total groupings: " << byGrouping.size() << std::endl;
  std::cerr << "total annotations: " << total << std::endl;
  if (cancelled) {
    std::cerr << "loader was cancelled!" << std::endl;
    throw LoaderCancelledException();
  }
  for (auto& entry : byGrouping) {
    if (annotations_.count(entry.first)) continue;  // an earlier file's set stays
    annotations_[entry.first] = std::make_unique<BurstSpaceAnnotations>(std::move(entry.second));
  }
}
