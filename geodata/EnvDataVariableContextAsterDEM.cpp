/*
 * Answers elevation queries for one variable of a run. It turns positions into ASTER tile names,
 * finds their files through the repository and keeps recently used tiles in a small cache. tileFor
 * does every lookup: it returns the last tile directly, rethrows a remembered load failure, or
 * loads, checks and caches a new tile. When the cache is full it evicts the least recently used
 * tile first. Callers get a tile's id from getSourceDataIdForLocation and then ask for values by
 * that id.
 */
#include "geodata/EnvDataVariableContextAsterDEM.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "model/utils.h"

IEnvDataAnnotationVariableContext::~IEnvDataAnnotationVariableContext() = default;

EnvDataVariableContextAsterDEM::EnvDataVariableContextAsterDEM(const std::string& tileFolder)
    : repository_(u_make_unique<AsterSourceDataRepository>(tileFolder)) {}

EnvDataVariableContextAsterDEM::~EnvDataVariableContextAsterDEM() = default;

EnvDataSourceDataId EnvDataVariableContextAsterDEM::dataIdForLocation(double lon, double lat) {
  const char latLetter = lat >= 0 ? 'N' : 'S';
  const char lonLetter = lon >= 0 ? 'E' : 'W';
  // Printed from doubles: whole degrees come out as "%02d" and "%03d" would print them, and a
  // position that is not a number never goes through an integer conversion.
  const double latDegrees = (lat >= 0 ? std::floor(lat) : -std::floor(lat)) + 0.0;  // no "-0"
  const double lonDegrees = (lon >= 0 ? std::floor(lon) : -std::floor(lon)) + 0.0;
  char text[64];
  std::snprintf(text, sizeof text, "%c%02.0f%c%03.0f", latLetter, latDegrees, lonLetter, lonDegrees);
  return EnvDataSourceDataId{text};
}

// This reverses dataIdForLocation for well-formed names: N47E008 gives south 47 and west 8, and
// S01W001 gives south -1 and west -1.
bool EnvDataVariableContextAsterDEM::cellOfDataId(const EnvDataSourceDataId& id, int& west, int& south) {
  const std::string& t = id.id_;
  if (t.size() != 7 || (t[0] != 'N' && t[0] != 'S') || (t[3] != 'E' && t[3] != 'W')) return false;
  int lat = 0, lon = 0;
  const char* s = t.data();
  if (std::from_chars(s + 1, s + 3, lat).ptr != s + 3 || std::from_chars(s + 4, s + 7, lon).ptr != s + 7) return false;
  // from_chars accepts a leading '-', so the first digit of each field is checked separately;
  // "N-1E008" is refused.
  if (!std::isdigit(static_cast<unsigned char>(t[1])) || !std::isdigit(static_cast<unsigned char>(t[4]))) return false;
  south = t[0] == 'N' ? lat : -lat;
  west = t[3] == 'E' ? lon : -lon;
  return true;
}

EnvDataSourceDataId EnvDataVariableContextAsterDEM::getSourceDataIdForLocation(double lon, double lat) {
  return dataIdForLocation(lon, lat);
}

bool EnvDataVariableContextAsterDEM::hasSourceDataFileForLocation(const EnvDataSourceDataId& id) {
  return repository_->hasDataFileForDataId(id);
}

void EnvDataVariableContextAsterDEM::setTileCacheCapacity(size_t tiles) {
  // At least one tile is always kept. The last-tile shortcut is cleared because eviction may free
  // that tile. The least recently used tiles are then dropped until the count fits.
  capacity_ = std::max<size_t>(tiles, 1);
  lastId_ = nullptr;
  lastTile_ = nullptr;
  while (tiles_.size() > capacity_) {
    auto oldest = std::min_element(tiles_.begin(), tiles_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    tiles_.erase(oldest);
  }
}

namespace {
// Why the tile does not hold the degree its file name promises, empty when it does.
std::string cellReason(const EnvDataSourceDataId& id, const EnvDataTileAsterDEM& tile) {
  int west = 0, south = 0;
  if (!EnvDataVariableContextAsterDEM::cellOfDataId(id, west, south))
    return "the tile's name " + id.id_ + " names no one-degree cell";
  const std::string problem = tile.cellProblem(west, south);
  if (problem.empty()) return problem;
  return "the tile's georeference does not lay out its cell " + id.id_ + " in geographic degrees: " + problem;
}
}  // namespace

EnvDataTileAsterDEM& EnvDataVariableContextAsterDEM::tileFor(const EnvDataSourceDataId& id) {
  // A repeat query for the same id skips the map and the use stamp. Its stamp is still the newest,
  // since asking for any other tile would have replaced the shortcut.
  if (lastTile_ && *lastId_ == id) return *lastTile_;
  const auto known = failed_.find(id);
  // A tile that failed once throws its stored error again without a second load attempt.
  if (known != failed_.end()) throw known->second;
  auto it = tiles_.find(id);
  if (it == tiles_.end()) {
    const std::string path = repository_->getDataFilePathForDataId(id);
    std::unique_ptr<EnvDataTileAsterDEM> tile;
    ++tileLoads_;
    try {
      tile = u_make_unique<EnvDataTileAsterDEM>(path);
    } catch (const std::exception& e) {
      // A load exception becomes a stored EnvDataTileLoadError with the path and message. It is
      // thrown now and on every later request for the id.
      throw failed_.emplace(id, EnvDataTileLoadError(path, e.what())).first->second;
    }
    // A tile with no samples or no place on the world would answer -99999 for every fix as if
    // the fixes lay outside it.
    std::string reason = tile->unusableReason();
    if (reason.empty()) reason = cellReason(id, *tile);
    if (!reason.empty()) throw failed_.emplace(id, EnvDataTileLoadError(path, reason)).first->second;
    // Room is made before the insert by dropping the tiles with the smallest use stamps.
    while (tiles_.size() >= capacity_) {
      auto oldest = std::min_element(tiles_.begin(), tiles_.end(),
                                     [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
      tiles_.erase(oldest);
    }
    it = tiles_.emplace(id, Cached{std::move(tile), 0}).first;
  }
  // A rising counter stamps each use, and the smallest stamp is the one evicted.
  it->second.lastUse = ++useClock_;
  // std::map keeps element addresses stable across inserts, so these pointers stay valid until an
  // erase. Every erase path resets or replaces them.
  lastId_ = &it->first;
  lastTile_ = it->second.tile.get();
  return *lastTile_;
}

double EnvDataVariableContextAsterDEM::getValueForDataIdAndLocation(const EnvDataSourceDataId& id, double lon,
                                                                    double lat) {
  // The ASTER tile ignores the variable argument, so an empty string is passed.
  return tileFor(id).getData(std::string(), lon, lat);
}

std::string EnvDataVariableContextAsterDEM::getSourceDataFileNameForDataId(const EnvDataSourceDataId& id) {
  return repository_->getDataFileNameForDataId(id);
}
