#pragma once
#include <QString>

#include <string>
#include <vector>

class IBurstSpaceAnnotations;

// The annotation CSV writers. Format: UTF-8 without byte-order mark, "\n" line ends, fields
// separated by ", ", texts between double quotes (a quote inside a name is doubled, so a name
// with a quote or a comma keeps the file's structure), times as "yyyy-MM-dd hh:mm:ss.zzz" in
// UTC, granularity "burst", "sample" or "timestamp". The initial names are not written.
//
// The writers write only the path they are given, through a temporary file in the same folder
// that replaces the path once every byte was written and flushed: a failed write leaves an
// existing file as it was. They return false, with the system's reason in *error, on failure.

// One set: "category, layer, start-burst-start-timestamp, end-burst-start-timestamp, granularity".
class BurstSpaceAnnotationsSave {
 public:
  bool save(const std::string& fileName, const IBurstSpaceAnnotations& set, QString* error = nullptr);
};

// Several groupings in one file, with a leading "grouping" column; names[i] belongs to sets[i],
// lines are written set by set in the given order.
class BurstSpaceAnnotationsSaveMultipleGroupings {
 public:
  bool save(const std::string& fileName, const std::vector<std::string>& groupingNames,
            const std::vector<const IBurstSpaceAnnotations*>& sets, QString* error = nullptr);
};

// The save of a study's annotation file: writes `target` + ".tmp" (the single-set file for one
// set, the several-groupings file otherwise), copies the present target byte for byte to
// `target` + ".bak" (no backup when there is no target yet), renames the ".tmp" file over
// the target, and only then clears the sets' needs-saving flags. A stale ".tmp" of an earlier
// failed save is removed first. On failure nothing is renamed, the target keeps its content,
// the flags stay set and *error holds the reason.
bool saveAnnotationFileWithBackup(const std::string& target, const std::vector<std::string>& groupingNames,
                                  const std::vector<IBurstSpaceAnnotations*>& sets, QString* error = nullptr);
