#include "geodata/EnvDataAnnotation.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>

#include "geodata/EnvDataVariables.h"
#include "geodata/GeodataTrace.h"
#include "model/EventSpace.h"
#include "model/utils.h"
#include "model/vocabulary.h"

namespace {
constexpr double kNoSample = -99999;

// Height above the ground per fix; NaN where the ground is unknown (no tile, or the tile's
// no-data value) or the fix has no height of its own, so a missing value never reads as a
// plausible height.
std::vector<double> heightAboveGround(const std::vector<double>& height, const std::vector<char>& heightValid,
                                      const std::vector<double>& elevation) {
  std::vector<double> out(elevation.size());
  for (size_t i = 0; i < elevation.size(); ++i) {
    const double e = elevation[i];
    const bool known = !std::isnan(e) && e != kNoSample && heightValid[i] != 0;
    out[i] = known ? height[i] - e : std::numeric_limits<double>::quiet_NaN();
  }
  return out;
}

std::string report(int fixes, int successes, int failures, const std::vector<std::string>& missingFiles) {
  std::ostringstream r;
  r << "Number of events: " << fixes << "\n";
  r << " - Number of successful annotations: " << successes << "\n";
  r << " - Number of failed annotations: " << failures << "\n";
  r << "\n";
  if (!missingFiles.empty()) {
    r << "\n";
    r << "The track was not completely annotated because there are missing data files:\n";
    for (const std::string& f : missingFiles) r << "  " << f << "\n";
    r << "\n";
    r << "Please download these data files, place them in the data source folder and rerun the annotation "
         "process.\n";
  }
  return r.str();
}
}  // namespace

IEnvDataAnnotationVariableContext& EnvDataAnnotationContext::getVariableContext(const IEnvDataVariable* variable) {
  auto& context = contexts_[variable];
  if (!context) context = variable->createContext();
  return *context;
}

EnvDataAnnotation::EnvDataAnnotation(const std::string& asterTileFolder) : asterTileFolder_(asterTileFolder) {}

std::unique_ptr<EnvDataAnnotation::Result> EnvDataAnnotation::annotate(const EventSpace* eventSpace,
                                                                       const EnvDataParameter& params) const {
  const bool trace = geodata::tracing();
  if (trace) {
    std::cerr << "EnvDataAnnotation::annotated: eventSpace=" << eventSpace << ", params=variables_:" << std::endl;
    for (const std::string& k : params.variables_) std::cerr << " " << k << std::endl;
    std::cerr << std::endl;
  }
  const EnvDataVariables catalogue(asterTileFolder_);
  std::vector<const IEnvDataVariable*> variables;
  for (const std::string& k : params.variables_) variables.push_back(catalogue.find(k));

  EnvDataAnnotationContext runContext;
  std::set<EnvDataSourceDataId> usedIds;
  std::set<EnvDataSourceDataId> missingIds;
  std::vector<std::string> missingFiles;
  int successes = 0;
  int failures = 0;
  auto result = u_make_unique<Result>();
  const int n = eventSpace->getNumEvents();

  for (const IEnvDataVariable* variable : variables) {
    IEnvDataAnnotationVariableContext& context = runContext.getVariableContext(variable);
    std::vector<double> column;
    column.reserve(size_t(n));
    // Consecutive fixes mostly share a tile: its answers are kept for the next fix.
    EnvDataSourceDataId previous;
    bool previousPresent = false;
    bool havePrevious = false;
    for (int i = 0; i < n; ++i) {
      const GpsData& fix = eventSpace->getEvent(i);
      EnvDataSourceDataId id = context.getSourceDataIdForLocation(fix.longitude, fix.latitude);
      const bool same = havePrevious && id == previous;
      const bool present = same ? previousPresent : context.hasSourceDataFileForLocation(id);
      if (!same) {
        if (!present && missingIds.insert(id).second)
          missingFiles.push_back(context.getSourceDataFileNameForDataId(id));
        usedIds.insert(id);
      }
      double value = std::numeric_limits<double>::quiet_NaN();
      if (present) {
        value = context.getValueForDataIdAndLocation(id, fix.longitude, fix.latitude);
        ++successes;
      } else {
        ++failures;
      }
      if (trace)
        std::cerr << "lon: " << fix.longitude << ", lat: " << fix.latitude << ", dataId: " << id
                  << ", hasData: " << (present ? 1 : 0) << ", value: " << value << std::endl;
      column.push_back(value);
      previousPresent = present;
      previous = std::move(id);
      havePrevious = true;
    }
    const DoubleAttribute* target = variable->getTargetAttribute();
    if (target == &vocabulary::envdataElevation2) {
      const int h = eventSpace->findAuxiliaryIndex(&vocabulary::height);
      if (h >= 0)
        result->attributeValues_[&vocabulary::derivedHeightAboveElevation2] =
            heightAboveGround(eventSpace->getAuxiliaryValues()[size_t(h)],
                              eventSpace->getAuxiliaryValid()[size_t(h)], column);
    }
    result->attributeValues_[target] = std::move(column);
  }

  result->report_ = report(n, successes, failures, missingFiles);
  if (trace)
    for (const EnvDataSourceDataId& id : usedIds) std::cerr << "used dataId: " << id << std::endl;
  return result;
}
