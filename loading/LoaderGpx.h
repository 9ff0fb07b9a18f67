#pragma once
// GPX files and the event-space step shared by the loaders of position files (GPX,
// OpenCollar JSON).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loading/GpsEventsBuilder.h"
#include "model/GpsData.h"

class ILoaderProgress;
class LoaderMbstudy;
class LoaderMbstudyParameters;
struct StudyMaps;

// Fixes and per-event attribute values of the groupings of one file, by grouping name.
struct GroupedFixes {
  std::map<std::string, std::vector<std::unique_ptr<GpsData>>> fixes;
  GpsEventsBuilders builders;

  // Appends one fix to the grouping (made on first use).
  void addFix(const std::string& grouping, int64_t timestamp, double longitude, double latitude);
};

// One event space per grouping of `grouped` (ascending name order) with the builder's
// attribute columns (attributes without any valid value are dropped). Either all of them are
// stored in maps.event_spaces or none: when the map already holds one of the names, it throws
// std::logic_error "<duplicatePrefix>: there is already an event space with this grouping
// name: '<name>'" before storing anything. `grouped` is emptied.
void storeEventSpaces(StudyMaps& maps, GroupedFixes& grouped, const std::string& fileName,
                      const std::string& duplicatePrefix);

// Reads a GPX file (UTF-8 path) into event spaces of `loader`: one per track segment, named
// "trk_<track name>_seg_<k>_gpx", and one for all waypoints, "wpt_<document name>" (names with
// blanks as "-", lower case); every fix carries its elevation as vocabulary::height (valid when
// it is a finite number). A point or waypoint whose position is not a number or not on the
// world is left out, counted in loader.lastPositionFile and named in a warning of the log.
// Parameters and progress are not used: a GPX load is quick and cannot be cancelled.
// Throws LoaderFileAccessException for a file that cannot be opened,
// LoaderWrongHeaderException for one that is not XML or holds no "gpx" element,
// std::logic_error for a cut-off "rte" / track "extensions" element and for a grouping name
// the loader already holds (nothing of the file is kept then).
void loadGPXTrack(LoaderMbstudy& loader, const LoaderMbstudyParameters& parameters, const std::string& fileName,
                  ILoaderProgress& progress);
