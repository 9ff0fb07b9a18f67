/*
 * Opens one cloud scene folder. It reads groupings.csv into one record per grouping. It then looks
 * in the mb-track subfolder for each grouping's index and points files and builds a BakedTrack
 * from each pair it finds. Last, it loads the tile cache from the same folder. The study owns the
 * tracks in owned_, while each Grouping and bakedTracks_ hold plain pointers into them, so those
 * pointers are usable only while the study lives.
 */
#include "projects/PendrovaCloudStudy.h"

#include "tabular/CsvField.h"
#include "tabular/CsvReader.h"

#include <fstream>
#include <iostream>
#include <stdexcept>

namespace {

// Not empty, not "." or "..", no path separator and no control character.
bool isPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

// Groupings must be read first, because each grouping's track files are found through its key.
PendrovaCloudStudy::PendrovaCloudStudy(std::string folder) : folder_(std::move(folder)) {
  loadGroupings(folder_ + "/groupings.csv");
  loadBakedTracks();
  loadTileCache();
}

void PendrovaCloudStudy::loadTileCache() { tileCache_ = std::make_unique<tile_cache_ns::TileCacheData>(folder_); }

PendrovaCloudStudy::~PendrovaCloudStudy() = default;

void PendrovaCloudStudy::loadGroupings(const std::string& path) {
  CsvReader reader(path);
  const char* names[] = {"studyId",    "individualId",      "tagId",
                         "deploymentId", "sensorId",        "groupingKey",
                         "individualLocalIdentifier", "tagLocalIdentifier", "deploymentLocalIdentifier",
                         "sensorTypeId", "deployOnTs",      "deployOffTs",
                         "size"};
  std::vector<CsvField2> fields;
  for (const char* n : names) {
    fields.emplace_back(reader, n);
    // All thirteen columns are looked up and a warning is printed for each one that is absent, but
    // only the seven read below make the file unusable when absent.
    if (!fields.back().isBound()) std::cerr << "warning: can not find header field '" << n << "'" << std::endl;
  }
  // Copies a bound column out, or throws an error naming the file and the missing column.
  const auto kept = [&](int i) {
    if (!fields[i].isBound())
      throw std::runtime_error("broken groupings file " + path + ": no column '" + names[i] + "'");
    return fields[i];
  };
  const CsvField2 studyId = kept(0), individualId = kept(1), tagId = kept(2), groupingKey = kept(5),
                  individualLocal = kept(6), tagLocal = kept(7), size = kept(12);
  while (reader.nextLine()) {
    const StringSplitter& s = *reader.getCurrentSplitter();
    const std::string& line = reader.getCurrentLine();
    Grouping g;
    g.studyId = studyId.get(s, line);
    g.individualId = individualId.get(s, line);
    g.individualLocalIdentifier = individualLocal.get(s, line);
    g.tagId = tagId.get(s, line);
    g.tagLocalIdentifier = tagLocal.get(s, line);
    g.groupingKey = groupingKey.get(s, line);
    // The key becomes part of the track files' paths: only a plain name stays in the folder.
    if (!isPlainName(g.groupingKey))
      throw std::runtime_error("broken groupings file " + path + " line " +
                               std::to_string(reader.getLineNumberOfCurrentLine()) + ": grouping key '" +
                               g.groupingKey + "' is not a plain file name");
    const std::string sizeText = size.get(s, line);
    try {
      // std::stoll throws for text that does not start with a number, such as an empty cell, or
      // for a number too large for 64 bits; either becomes an error naming the file and the text.
      g.size = std::stoll(sizeText);
    } catch (const std::exception&) {
      throw std::runtime_error("broken groupings file " + path + ": size '" + sizeText + "' is not a number");
    }
    std::cerr << "studyId=" << g.studyId << ", individualId=" << g.individualId
              << ", individualLocalIdentifier=" << g.individualLocalIdentifier << ", size=" << g.size << std::endl;
    groupings_.push_back(std::move(g));
  }
}

void PendrovaCloudStudy::loadBakedTracks() {
  int64_t total = 0;
  std::cerr << "BakedTracks: " << std::endl;
  for (Grouping& g : groupings_) {
    const std::string indexPath = folder_ + "/mb-track/" + g.groupingKey + "_index.bin";
    const std::string pointsPath = folder_ + "/mb-track/" + g.groupingKey + "_points.bin";
    std::cerr << " indexFilename=" << indexPath << ", pointsFilename=" << pointsPath << std::endl;
    // Both files are opened only to see that they can be read. When either fails, the grouping
    // keeps a null track and is left out of bakedTracks_.
    if (!std::ifstream(indexPath, std::ios::binary) || !std::ifstream(pointsPath, std::ios::binary)) {
      std::cerr << " missing files for track " << g.groupingKey << std::endl;
      continue;
    }
    // owned_ keeps each track alive. Growing owned_ moves the unique_ptrs, not the tracks, so
    // g.track stays valid.
    owned_.push_back(std::make_unique<BakedTrack>(indexPath, pointsPath));
    g.track = owned_.back().get();
    bakedTracks_.push_back(g.track);
    total += g.track->size();
  }
  std::cerr << " total points: " << total << std::endl;
}

std::string PendrovaCloudStudy::getGroupingName(int index) const {
  // at() throws std::out_of_range for an index outside the groupings; a negative index wraps to a
  // huge size_t and throws too.
  const Grouping& g = groupings_.at(static_cast<size_t>(index));
  std::string name;
  // Local identifiers are preferred over ids, and an id of "null" counts as absent. For example,
  // local individual "A1", no local tag identifier and tag id "17" give "individual_A1_tag_#17";
  // with neither individual nor tag named, the result is empty.
  if (!g.individualLocalIdentifier.empty())
    name = "individual_" + g.individualLocalIdentifier;
  else if (g.individualId != "null")
    name = "individual_#" + g.individualId;
  const std::string sep = name.empty() ? "" : "_";
  if (!g.tagLocalIdentifier.empty())
    name += sep + "tag_" + g.tagLocalIdentifier;
  else if (g.tagId != "null")
    name += sep + "tag_#" + g.tagId;
  return name;
}
