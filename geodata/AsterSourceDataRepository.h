#pragma once
// The folder of ASTER elevation tiles: the file name and path of each tile identifier, and
// whether its file is there. Each identifier is probed once; the answer then holds for the
// life of the repository, also when the file appears or goes later.
#include <map>
#include <set>
#include <string>

#include "geodata/EnvDataSourceDataId.h"

class AsterSourceDataRepository {
 public:
  explicit AsterSourceDataRepository(const std::string& dataFolder);

  // "ASTGTMV003_" + identifier + "_dem.tif".
  static std::string fileNameForDataId(const EnvDataSourceDataId& id);

  bool hasDataFileForDataId(const EnvDataSourceDataId& id);
  // Both probe the file first when the identifier is new.
  std::string getDataFilePathForDataId(const EnvDataSourceDataId& id);
  std::string getDataFileNameForDataId(const EnvDataSourceDataId& id);

  const std::string& dataFolder() const { return dataFolder_; }

 private:
  std::string dataFolder_;
  std::map<EnvDataSourceDataId, std::string> dataFilePaths_;
  std::map<EnvDataSourceDataId, std::string> dataFileNames_;
  std::set<EnvDataSourceDataId> availableDataIds_;
  std::set<EnvDataSourceDataId> missingDataIds_;
};
