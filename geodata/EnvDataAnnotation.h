#pragma once
// Annotates every fix of one track with environmental values from local data files (today
// terrain elevation from ASTER tiles), and for elevation the fix's height above the ground.
// A fix whose tile file is missing gets NaN and is named in the report; a fix over the tile's
// no-data ground gets NaN too, and both count as failed annotations; a tile that is there
// but cannot be loaded is listed in unreadableTiles_ with its reason (its fixes get NaN), and
// the caller stores nothing of such a run. The fixes are visited tile by tile, so only a few
// tiles are held in memory whatever the track's extent.
//
//   EnvDataParameter p;
//   p.variables_.push_back("ASTER DEM: Elevation (m amsl)");
//   auto result = EnvDataAnnotation(tileFolder).annotate(&space, p);
//   for (auto& [attribute, column] : result->attributeValues_) space.addOrReplaceAuxiliaryData(*attribute, column);
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "geodata/IEnvDataAnnotationVariableContext.h"

class DoubleAttribute;
class EventSpace;
class IEnvDataVariable;

struct EnvDataParameter {
  // Catalogue keys of the chosen variables, in order.
  std::vector<std::string> variables_;
  // Whether the track's height column is above the WGS84 ellipsoid (as the Movebank reader
  // stores it) rather than above mean sea level: the terrain is above mean sea level, so an
  // ellipsoidal height is first brought onto the EGM96 geoid.
  bool heightAboveEllipsoid_ = true;
};

// One context per variable for one run.
class EnvDataAnnotationContext {
 public:
  IEnvDataAnnotationVariableContext& getVariableContext(const IEnvDataVariable* variable);

 private:
  std::map<const IEnvDataVariable*, std::unique_ptr<IEnvDataAnnotationVariableContext>> contexts_;
};

class EnvDataAnnotation {
 public:
  struct UnreadableTile {
    std::string file;
    std::string reason;
  };
  struct Result {
    std::string report_;
    // One column per target attribute, one value per fix in the space's order.
    std::map<const DoubleAttribute*, std::vector<double>> attributeValues_;
    // Tile files that are there but could not be read, each once, in the order the track
    // needs them. A result with any is no annotation to store.
    std::vector<UnreadableTile> unreadableTiles_;
  };
  // Told the fixes done so far of all fixes of all variables; false stops the run.
  using Progress = std::function<bool(int64_t done, int64_t total)>;

  explicit EnvDataAnnotation(const std::string& asterTileFolder);

  // Reads the space, never changes it; may run on any thread while nothing changes the space.
  // Throws std::invalid_argument "env data variable not found" for an unknown key (before any
  // fix is looked at). Returns null when `progress` stopped the run.
  std::unique_ptr<Result> annotate(const EventSpace* eventSpace, const EnvDataParameter& params,
                                   const Progress& progress = Progress()) const;

  // Where the report tells the user to place missing tiles.
  const std::string& tileFolder() const { return asterTileFolder_; }

 private:
  std::string asterTileFolder_;
};
