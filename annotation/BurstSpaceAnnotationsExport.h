#pragma once
#include <QString>

#include <string>

class BurstSpace;
class IBurstSpaceAnnotations;

// The exported annotation file: header "category, layer, start-timestamp, end-timestamp", then
// one line per annotation with category and layer between double quotes (a quote inside
// doubled) and the times as "yyyy-MM-dd hh:mm:ss.zzz" in UTC; "\n" line ends.
//
// Times are aligned to the acceleration bursts: a timestamp annotation keeps its times; a
// burst annotation starts at the first burst, from the one holding its start on, whose end
// reaches its start, and ends at the exclusive end of the burst holding its end. One that
// begins before the first burst starts at the first burst; one that also ends before it is
// left out ("annotation not in burst range"). Sample annotations are left out.
//
// Written through a temporary file that replaces the path only when complete. False, with the
// system's reason in *error, when the file could not be written.
bool exportAnnotationsBurstAligned(const std::string& path, const IBurstSpaceAnnotations& set,
                                   const BurstSpace& accBursts, QString* error = nullptr);
