/*
 * annotate walks the requested variables one by one. For each, groupByTile groups the fixes by
 * source tile, each tile's file is checked once, and a column is filled in track order, NaN
 * wherever no value was found. An Elevation2 column also yields a derived height above ground when
 * the event space has a height auxiliary. Progress goes to the callback every kProgressStep fixes,
 * and a false answer cancels the run with a null result.
 */
#include "geodata/EnvDataAnnotation.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <set>
#include <sstream>

#include "geodata/EnvDataVariableContextAsterDEM.h"
#include "geodata/EnvDataVariables.h"
#include "geodata/GeodataTrace.h"
#include "loading/GeoidEgm96.h"
#include "model/EventSpace.h"
#include "model/utils.h"
#include "model/vocabulary.h"

namespace {
constexpr double kNoSample = -99999;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Fixes between two progress reports (and cancel checks).
constexpr int64_t kProgressStep = 1 << 14;

// Height above the ground per fix; NaN where the ground is unknown (no tile, or the tile's
// no-data value) or the fix has no height of its own, so a missing value never reads as a
// plausible height. The terrain is above mean sea level: an ellipsoidal height is brought onto
// the EGM96 geoid first.
std::vector<double> heightAboveGround(const EventSpace& space, const std::vector<double>& height,
                                      const std::vector<char>& heightValid, const std::vector<double>& elevation,
                                      bool heightAboveEllipsoid) {
  std::vector<double> out(elevation.size());
  std::ostringstream geoidWarnings;  // a latitude off the world is already NaN ground here
  const EGM96Calc* geoid = heightAboveEllipsoid ? &EGM96Calc::instance() : nullptr;
  for (size_t i = 0; i < elevation.size(); ++i) {
    const double e = elevation[i];
    // A sample equal to kNoSample also counts as unknown ground. height and heightValid must be at
    // least as long as elevation.
    const bool known = !std::isnan(e) && e != kNoSample && heightValid[i] != 0;
    if (!known) {
      out[i] = kNaN;
      continue;
    }
    double h = height[i];
    if (geoid) {
      const GpsData& fix = space.getEvent(int(i));
      // A height of 350 above the ellipsoid, a geoid offset of 40 and ground at 300 give 350 − 40
      // − 300 = 10; without the geoid step the result would be 50.
      h -= geoid->getEllipsoidOffset(fix.longitude, fix.latitude, geoidWarnings);
    }
    out[i] = h - e;
  }
  return out;
}

std::string report(int fixes, int successes, int failures, const std::vector<std::string>& missingFiles,
                   const std::string& folder, bool derived, bool heightAboveEllipsoid) {
  std::ostringstream r;
  r << "Number of events: " << fixes << "\n";
  r << " - Number of successful annotations: " << successes << "\n";
  r << " - Number of failed annotations: " << failures << "\n";
  r << "\n";
  // Missing files appear in the order annotate first met them, each once.
  if (!missingFiles.empty()) {
    r << "\n";
    r << "The track was not completely annotated because there are missing data files:\n";
    for (const std::string& f : missingFiles) r << "  " << f << "\n";
    r << "\n";
    r << "Please download these data files, place them in the data source folder and rerun the annotation "
         "process.\n";
    r << "Data source folder: " << folder << "\n";
  }
  if (derived) {
    r << "\n";
    r << (heightAboveEllipsoid ? "Height above Elevation2: the fix's height above the WGS84 ellipsoid, brought onto "
                                 "the EGM96 geoid (mean sea level), minus the terrain elevation (m amsl).\n"
                               : "Height above Elevation2: the fix's height above mean sea level minus the terrain "
                                 "elevation (m amsl).\n");
  }
  return r.str();
}

// The fixes of a track grouped by the source file they need: the groups in the order the
// track first needs them, each with its fixes in track order.
struct TileGroups {
  std::vector<EnvDataSourceDataId> ids;
  std::vector<int> start;  // group g holds order[start[g] .. start[g + 1])
  std::vector<int> order;
};

TileGroups groupByTile(const EventSpace& space, IEnvDataAnnotationVariableContext& context) {
  const int n = space.getNumEvents();
  TileGroups groups;
  std::vector<int> groupOf(size_t(n), 0);
  // index maps each identifier to its group, so a tile the track returns to later joins its first
  // group.
  std::map<EnvDataSourceDataId, int> index;
  // Consecutive fixes mostly lie in the same degree cell: the identifier is only built anew
  // when the cell changes.
  double cellLon = kNaN, cellLat = kNaN;
  int current = -1;
  for (int i = 0; i < n; ++i) {
    const GpsData& fix = space.getEvent(i);
    // The cell cache relies on the context giving one identifier for every position in the same
    // whole-degree longitude and latitude. A NaN coordinate never matches, so its identifier is
    // always built anew.
    const double lon = std::floor(fix.longitude), lat = std::floor(fix.latitude);
    if (current < 0 || !(lon == cellLon && lat == cellLat)) {
      EnvDataSourceDataId id = context.getSourceDataIdForLocation(fix.longitude, fix.latitude);
      const auto [it, added] = index.emplace(id, int(groups.ids.size()));
      if (added) groups.ids.push_back(std::move(id));
      current = it->second;
      cellLon = lon;
      cellLat = lat;
    }
    groupOf[size_t(i)] = current;
  }
  // This is a counting sort. groupOf [0,1,0,1,1] gives start = [0,2,5] after the prefix sums, and
  // placing each fix at next[group]++ gives order = [0,2,1,3,4].
  groups.start.assign(groups.ids.size() + 1, 0);
  for (int g : groupOf) ++groups.start[size_t(g) + 1];
  for (size_t g = 1; g < groups.start.size(); ++g) groups.start[g] += groups.start[g - 1];
  std::vector<int> next(groups.start.begin(), groups.start.end() - 1);
  groups.order.resize(size_t(n));
  for (int i = 0; i < n; ++i) groups.order[size_t(next[size_t(groupOf[size_t(i)])]++)] = i;
  return groups;
}
}  // namespace

IEnvDataAnnotationVariableContext& EnvDataAnnotationContext::getVariableContext(const IEnvDataVariable* variable) {
  // There is one context per variable pointer, made on first request and reused for the rest of
  // the run, so a variable listed twice shares it.
  auto& context = contexts_[variable];
  if (!context) context = variable->createContext();
  return *context;
}

EnvDataAnnotation::EnvDataAnnotation(const std::string& asterTileFolder) : asterTileFolder_(asterTileFolder) {}

std::unique_ptr<EnvDataAnnotation::Result> EnvDataAnnotation::annotate(const EventSpace* eventSpace,
                                                                       const EnvDataParameter& params,
                                                                       const Progress& progress) const {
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
  std::set<std::string> unreadableFiles;
  int successes = 0;
  int failures = 0;
  bool derived = false;
  auto result = u_make_unique<Result>();
  const int n = eventSpace->getNumEvents();
  // Counted in 64 bits, since fixes times variables can pass the int range.
  const int64_t total = int64_t(n) * int64_t(variables.size());
  int64_t done = 0;
  int64_t reported = 0;
  const auto carryOn = [&] {
    // The callback is called only once done has moved 16384 past the last report. For 40000 fixes
    // of one variable it reports at 16384 and 32768, then 40000 after the loop.
    if (!progress || done - reported < kProgressStep) return true;
    reported = done;
    return progress(done, total);
  };

  for (const IEnvDataVariable* variable : variables) {
    IEnvDataAnnotationVariableContext& context = runContext.getVariableContext(variable);
    std::vector<double> column(size_t(n), kNaN);
    const TileGroups groups = groupByTile(*eventSpace, context);
    for (size_t g = 0; g < groups.ids.size(); ++g) {
      const EnvDataSourceDataId& id = groups.ids[g];
      usedIds.insert(id);
      // Presence is asked once per tile and variable, and the file name goes into the report once
      // even when several variables miss it.
      const bool present = context.hasSourceDataFileForLocation(id);
      if (!present && missingIds.insert(id).second) missingFiles.push_back(context.getSourceDataFileNameForDataId(id));
      for (int k = groups.start[g]; k < groups.start[g + 1]; ++k) {
        const int i = groups.order[size_t(k)];
        const GpsData& fix = eventSpace->getEvent(i);
        double value = kNaN;
        if (present) {
          try {
            value = context.getValueForDataIdAndLocation(id, fix.longitude, fix.latitude);
            // Over the tile's no-data ground the fix keeps NaN: no elevation was found for it.
            if (std::isnan(value))
              ++failures;
            else
              ++successes;
          } catch (const EnvDataTileLoadError& e) {
            // A tile that fails to load is listed once by file name, while each of its fixes
            // counts a failure.
            if (unreadableFiles.insert(e.file()).second) result->unreadableTiles_.push_back({e.file(), e.what()});
            ++failures;
          }
        } else {
          ++failures;
        }
        if (trace)
          std::cerr << "lon: " << fix.longitude << ", lat: " << fix.latitude << ", dataId: " << id
                    << ", hasData: " << (present ? 1 : 0) << ", value: " << value << std::endl;
        column[size_t(i)] = value;
        ++done;
        // A false answer drops the partial result.
        if (!carryOn()) return nullptr;
      }
    }
    const DoubleAttribute* target = variable->getTargetAttribute();
    // This runs before the column is moved into the result below, which would leave the column
    // empty.
    if (target == &vocabulary::envdataElevation2) {
      const int h = eventSpace->findAuxiliaryIndex(&vocabulary::height);
      // Without a height auxiliary no derived column is made, and the report leaves out its
      // explanation.
      if (h >= 0) {
        result->attributeValues_[&vocabulary::derivedHeightAboveElevation2] =
            heightAboveGround(*eventSpace, eventSpace->getAuxiliaryValues()[size_t(h)],
                              eventSpace->getAuxiliaryValid()[size_t(h)], column, params.heightAboveEllipsoid_);
        derived = true;
      }
    }
    result->attributeValues_[target] = std::move(column);
  }
  // The final report comes at done == total, even when the step was never reached; false here also
  // cancels.
  if (progress && !progress(done, total)) return nullptr;

  result->report_ =
      report(n, successes, failures, missingFiles, asterTileFolder_, derived, params.heightAboveEllipsoid_);
  if (trace)
    for (const EnvDataSourceDataId& id : usedIds) std::cerr << "used dataId: " << id << std::endl;
  return result;
}
