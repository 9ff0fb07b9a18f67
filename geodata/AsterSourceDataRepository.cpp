/*
 * Builds each tile's file name and path under one folder and probes the file once with fopen.
 * Present and missing identifiers are cached in two sets, and later calls answer from those sets.
 */
#include "geodata/AsterSourceDataRepository.h"

#include <cstdio>
#include <iostream>

#include "geodata/GeodataTrace.h"

AsterSourceDataRepository::AsterSourceDataRepository(const std::string& dataFolder) : dataFolder_(dataFolder) {}

std::string AsterSourceDataRepository::fileNameForDataId(const EnvDataSourceDataId& id) {
  return "ASTGTMV003_" + id.id_ + "_dem.tif";
}

bool AsterSourceDataRepository::hasDataFileForDataId(const EnvDataSourceDataId& id) {
  if (missingDataIds_.count(id)) return false;
  if (availableDataIds_.count(id)) return true;
  const std::string name = fileNameForDataId(id);
  const std::string path = dataFolder_ + "/" + name;
  // These are stored before the probe, so the getters also return a name and path for a missing
  // tile.
  dataFileNames_[id] = name;
  dataFilePaths_[id] = path;
  if (geodata::tracing()) std::cerr << "check for: " << path << std::endl;
  // Opened and closed at once: only whether the file can be read counts here.
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    availableDataIds_.insert(id);
    return true;
  }
  missingDataIds_.insert(id);
  return false;
}

std::string AsterSourceDataRepository::getDataFilePathForDataId(const EnvDataSourceDataId& id) {
  // Called only to fill both maps on first use; an identifier already seen returns from the cache.
  hasDataFileForDataId(id);
  return dataFilePaths_[id];
}

std::string AsterSourceDataRepository::getDataFileNameForDataId(const EnvDataSourceDataId& id) {
  hasDataFileForDataId(id);
  return dataFileNames_[id];
}
