#pragma once
// One opened cloud scene: its groupings from "groupings.csv", each with its own baked track
// (or none when the grouping's files are missing). Read-only; releases its tracks, mappings
// and files when it is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "projects/BakedTrack.h"
#include "projects/TileCacheData.h"

class PendrovaCloudStudy {
 public:
  struct Grouping {
    std::string studyId;
    std::string individualId;
    std::string individualLocalIdentifier;
    std::string tagId;
    std::string tagLocalIdentifier;
    std::string groupingKey;
    int64_t size = 0;
    // The grouping's own track; null when its files are missing.
    BakedTrack* track = nullptr;
  };

  // Opens the scene folder; throws (naming the file) when a scene file is missing or broken.
  explicit PendrovaCloudStudy(std::string folder);
  ~PendrovaCloudStudy();

  void loadGroupings(const std::string& path);
  void loadBakedTracks();
  void loadTileCache();
  std::string getGroupingName(int index) const;

  const std::string& folder() const { return folder_; }
  const std::vector<Grouping>& groupings() const { return groupings_; }
  // The tracks of the groupings that have one, in grouping order.
  const BakedTracks& bakedTracks() const { return bakedTracks_; }
  tile_cache_ns::TileCacheData* tileCache() const { return tileCache_.get(); }

 private:
  std::string folder_;
  std::vector<Grouping> groupings_;
  std::vector<std::unique_ptr<BakedTrack>> owned_;
  BakedTracks bakedTracks_;
  std::unique_ptr<tile_cache_ns::TileCacheData> tileCache_;
};
