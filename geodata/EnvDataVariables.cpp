/*
 * Builds the catalogue of annotation variables, each with its source, name, unit and the column
 * its values go to, and looks one up by its display key. Only the ASTER elevation entry is
 * created, and each annotation run gets its own data context from it.
 */
#include "geodata/EnvDataVariables.h"

#include <stdexcept>

#include "geodata/EnvDataVariableContextAsterDEM.h"
#include "model/utils.h"
#include "model/vocabulary.h"

IEnvDataVariable::~IEnvDataVariable() = default;

EnvDataVariable::EnvDataVariable(const std::string& source, const std::string& variable, const std::string& unit,
                                 const DoubleAttribute* targetAttribute)
    : source_(source), variable_(variable), unit_(unit), targetAttribute_(targetAttribute) {}

EnvDataVariableAsterDEM::EnvDataVariableAsterDEM(const std::string& variable, const std::string& unit,
                                                 const std::string& tileFolder)
    : EnvDataVariable("ASTER DEM", variable, unit, &vocabulary::envdataElevation2), tileFolder_(tileFolder) {}

std::unique_ptr<IEnvDataAnnotationVariableContext> EnvDataVariableAsterDEM::createContext() const {
  // Each call gives a new context with an empty tile cache, so tiles loaded in one run are not
  // shared with another.
  return u_make_unique<EnvDataVariableContextAsterDEM>(tileFolder_);
}

EnvDataVariables::EnvDataVariables(const std::string& asterTileFolder) {
  entries_.push_back(u_make_unique<EnvDataVariableAsterDEM>("Elevation", "m amsl", asterTileFolder));
}

std::string EnvDataVariables::key(const IEnvDataVariable& v) {
  return v.getSource() + ": " + v.getVariable() + " (" + v.getUnit() + ")";
}

const IEnvDataVariable* EnvDataVariables::find(const std::string& k) const {
  // A linear scan that compares each entry's built key; it never returns null.
  for (const auto& e : entries_)
    if (key(*e) == k) return e.get();
  throw std::invalid_argument("env data variable not found");
}
