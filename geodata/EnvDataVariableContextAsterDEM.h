#pragma once
// Terrain elevation during one annotation run: tiles found in the tile folder and loaded
// once each, then answered from memory.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "geodata/AsterSourceDataRepository.h"
#include "geodata/EnvDataTileAsterDEM.h"
#include "geodata/IEnvDataAnnotationVariableContext.h"

// A tile file that is there but cannot be loaded as a tile (wrong size or layout, several
// frames, unreadable samples). what() is the loader's reason; file() names the file.
class EnvDataTileLoadError : public std::runtime_error {
 public:
  EnvDataTileLoadError(const std::string& file, const std::string& reason)
      : std::runtime_error(reason), file_(file) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

class EnvDataVariableContextAsterDEM : public IEnvDataAnnotationVariableContext {
 public:
  explicit EnvDataVariableContextAsterDEM(const std::string& tileFolder);
  ~EnvDataVariableContextAsterDEM() override;

  // The tile named by the south-west corner of the degree that holds the position.
  static EnvDataSourceDataId dataIdForLocation(double lon, double lat);

  EnvDataSourceDataId getSourceDataIdForLocation(double lon, double lat) override;
  bool hasSourceDataFileForLocation(const EnvDataSourceDataId& id) override;
  // Loads the tile on first use; a tile that fails to load throws EnvDataTileLoadError and
  // is not kept.
  double getValueForDataIdAndLocation(const EnvDataSourceDataId& id, double lon, double lat) override;
  std::string getSourceDataFileNameForDataId(const EnvDataSourceDataId& id) override;

 private:
  std::unique_ptr<AsterSourceDataRepository> repository_;
  std::map<EnvDataSourceDataId, std::unique_ptr<EnvDataTileAsterDEM>> tiles_;
};
