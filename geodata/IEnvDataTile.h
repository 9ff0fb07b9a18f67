#pragma once
// An environmental-data tile: named variables with a unit, answered for a longitude and a
// latitude in degrees.
#include <string>
#include <vector>

class IEnvDataTile {
 public:
  virtual ~IEnvDataTile();
  virtual std::vector<std::string>& getVariables() = 0;
  virtual std::string getDataUnit(const std::string& variable) = 0;
  // Whether the tile covers the position.
  virtual bool hasData(const std::string& variable, double lon, double lat) = 0;
  virtual double getData(const std::string& variable, double lon, double lat) = 0;
};
