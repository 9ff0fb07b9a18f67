#pragma once
// The data access of one environmental variable during one annotation run: which source
// file a position needs, whether that file is there, the value at a position, and the
// file's name for the report.
#include <string>

#include "geodata/EnvDataSourceDataId.h"

class IEnvDataAnnotationVariableContext {
 public:
  virtual ~IEnvDataAnnotationVariableContext();
  virtual EnvDataSourceDataId getSourceDataIdForLocation(double lon, double lat) = 0;
  virtual bool hasSourceDataFileForLocation(const EnvDataSourceDataId& id) = 0;
  virtual double getValueForDataIdAndLocation(const EnvDataSourceDataId& id, double lon, double lat) = 0;
  virtual std::string getSourceDataFileNameForDataId(const EnvDataSourceDataId& id) = 0;
};
