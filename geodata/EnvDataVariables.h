#pragma once
// The environmental variables a track can be annotated with, and the catalogue of them.
// Today there is one: ASTER terrain elevation, read from the tile folder.
#include <memory>
#include <string>
#include <vector>

#include "geodata/IEnvDataAnnotationVariableContext.h"

class DoubleAttribute;

class IEnvDataVariable {
 public:
  virtual ~IEnvDataVariable();
  virtual const std::string& getSource() const = 0;
  virtual const std::string& getVariable() const = 0;
  virtual const std::string& getUnit() const = 0;
  // The column the values are stored under.
  virtual const DoubleAttribute* getTargetAttribute() const = 0;
  // The variable's data access for one run.
  virtual std::unique_ptr<IEnvDataAnnotationVariableContext> createContext() const = 0;
};

class EnvDataVariable : public IEnvDataVariable {
 public:
  EnvDataVariable(const std::string& source, const std::string& variable, const std::string& unit,
                  const DoubleAttribute* targetAttribute);
  const std::string& getSource() const override { return source_; }
  const std::string& getVariable() const override { return variable_; }
  const std::string& getUnit() const override { return unit_; }
  const DoubleAttribute* getTargetAttribute() const override { return targetAttribute_; }

 private:
  std::string source_;
  std::string variable_;
  std::string unit_;
  const DoubleAttribute* targetAttribute_;
};

// "ASTER DEM", stored as vocabulary::envdataElevation2; tiles come from `tileFolder`.
class EnvDataVariableAsterDEM : public EnvDataVariable {
 public:
  EnvDataVariableAsterDEM(const std::string& variable, const std::string& unit, const std::string& tileFolder);
  std::unique_ptr<IEnvDataAnnotationVariableContext> createContext() const override;

 private:
  std::string tileFolder_;
};

class EnvDataVariables {
 public:
  explicit EnvDataVariables(const std::string& asterTileFolder);

  // source + ": " + variable + " (" + unit + ")", e.g. "ASTER DEM: Elevation (m amsl)".
  static std::string key(const IEnvDataVariable& variable);
  // The variable whose key is exactly `key`; std::invalid_argument "env data variable not
  // found" when none is.
  const IEnvDataVariable* find(const std::string& key) const;
  const std::vector<std::unique_ptr<IEnvDataVariable>>& entries() const { return entries_; }

 private:
  std::vector<std::unique_ptr<IEnvDataVariable>> entries_;
};
