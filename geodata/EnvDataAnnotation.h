#pragma once
// Annotates every fix of one track with environmental values from local data files (today
// terrain elevation from ASTER tiles), and for elevation the fix's height above the ground.
// A fix whose tile file is missing gets NaN and is named in the report; a tile that is
// there but cannot be loaded ends the run with EnvDataTileLoadError.
//
//   EnvDataParameter p;
//   p.variables_.push_back("ASTER DEM: Elevation (m amsl)");
//   auto result = EnvDataAnnotation(tileFolder).annotate(&space, p);
//   for (auto& [attribute, column] : result->attributeValues_) space.addOrReplaceAuxiliaryData(*attribute, column);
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
  struct Result {
    std::string report_;
    // One column per target attribute, one value per fix in the space's order.
    std::map<const DoubleAttribute*, std::vector<double>> attributeValues_;
  };

  explicit EnvDataAnnotation(const std::string& asterTileFolder);

  // Reads the space, never changes it. Throws std::invalid_argument "env data variable not
  // found" for an unknown key (before any fix is looked at) and EnvDataTileLoadError for a
  // tile that cannot be loaded.
  std::unique_ptr<Result> annotate(const EventSpace* eventSpace, const EnvDataParameter& params) const;

 private:
  std::string asterTileFolder_;
};
