#include "geodata/EnvDataVariableContextAsterDEM.h"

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

EnvDataSourceDataId EnvDataVariableContextAsterDEM::getSourceDataIdForLocation(double lon, double lat) {
  return dataIdForLocation(lon, lat);
}

bool EnvDataVariableContextAsterDEM::hasSourceDataFileForLocation(const EnvDataSourceDataId& id) {
  return repository_->hasDataFileForDataId(id);
}

double EnvDataVariableContextAsterDEM::getValueForDataIdAndLocation(const EnvDataSourceDataId& id, double lon,
                                                                    double lat) {
  auto it = tiles_.find(id);
  if (it == tiles_.end()) {
    const std::string path = repository_->getDataFilePathForDataId(id);
    std::unique_ptr<EnvDataTileAsterDEM> tile;
    try {
      tile = u_make_unique<EnvDataTileAsterDEM>(path);
    } catch (const std::exception& e) {
      throw EnvDataTileLoadError(path, e.what());
    }
    it = tiles_.emplace(id, std::move(tile)).first;
  }
  return it->second->getData(std::string(), lon, lat);
}

std::string EnvDataVariableContextAsterDEM::getSourceDataFileNameForDataId(const EnvDataSourceDataId& id) {
  return repository_->getDataFileNameForDataId(id);
}
