/*
 * Turns a GPX document into event spaces of a study loader. loadGPXTrack has GpxReader parse the
 * file and turns each failing read status into a loader exception. It then walks track points and
 * waypoints, drops those off the world, and files the rest with their elevation under one grouping
 * name each in a GroupedFixes. storeEventSpaces checks every grouping name against the loader's
 * maps, builds one EventSpace per grouping with the builder's columns, and stores them only once
 * all are made, so a failure leaves the loader's maps as they were.
 */
#include "loading/LoaderGpx.h"

#include <QDebug>
#include <QString>

#include <cmath>
#include <iostream>
#include <stdexcept>

#include "loading/GpsFixReader.h"
#include "loading/GpxReader.h"
#include "loading/LoaderCorruptedFileException.h"
#include "loading/LoaderMbstudy.h"
#include "loading/mbstudy.h"
#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "tabular/LoaderExceptions.h"

void GroupedFixes::addFix(const std::string& grouping, int64_t timestamp, double longitude, double latitude) {
  auto fix = std::make_unique<GpsData>();
  fix->timestamp = timestamp;
  fix->longitude = longitude;
  fix->latitude = latitude;
  fixes[grouping].push_back(std::move(fix));
}

void storeEventSpaces(StudyMaps& maps, GroupedFixes& grouped, const std::string& fileName,
                      const std::string& duplicatePrefix) {
  // Checked before anything is made, so a failing file leaves the loader as it was.
  for (const auto& kv : grouped.fixes) {
    if (maps.event_spaces.count(kv.first))
      throw std::logic_error(duplicatePrefix + ": there is already an event space with this grouping name: '" +
                             kv.first + "'");
  }
  // Spaces wait here until all are built, so a throw from an EventSpace or its columns stores none
  // of them.
  StudyMaps::ByGrouping<EventSpace> made;
  for (auto& kv : grouped.fixes) {
    const std::string& g = kv.first;
    std::cerr << "create EventSpace: " << g << std::endl;
    auto space = std::make_unique<EventSpace>(kv.second, g, fileName);
    auto it = grouped.builders.find(g);
    if (it != grouped.builders.end()) {
      std::cerr << " GpsEventsBuilder: " << it->second.arrays().size() << std::endl;
      for (auto& a : it->second.arrays()) {
        GpsEventsBuilder::AttributeArray& array = a.second;
        if (!array.anyValid) {
          std::cerr << " ignore " << a.first->key_ << " without any value" << std::endl;
          continue;
        }
        array.ensureSorted();
        // A column the space already holds for this attribute is removed first, so the builder's
        // values take its place.
        space->removeAuxiliaryData(*a.first);
        space->addAuxiliaryData(*a.first, array.validFlags(), array.values());
      }
    }
    made.emplace(g, std::move(space));
  }
  // No name can be taken here: the first loop checked each key, and the keys of grouped are
  // unique.
  for (auto& kv : made) maps.event_spaces.emplace(kv.first, std::move(kv.second));
  // Reached only on success; after a throw, grouped keeps its fixes and builders.
  grouped.fixes.clear();
  grouped.builders.clear();
}

namespace {

// For example, 'Day One' gives 'day-one'.
std::string groupingPart(const QString& name) {
  QString s = name;
  s.replace(QLatin1Char(' '), QLatin1Char('-'));
  return s.toLower().toUtf8().toStdString();
}

}  // namespace

void loadGPXTrack(LoaderMbstudy& loader, const LoaderMbstudyParameters& /*parameters*/, const std::string& fileName,
                  ILoaderProgress& /*progress*/) {
  std::cerr << "LoaderMbstudy::loadGPXTrack: " << fileName << std::endl;
  // Cleared first and set only at the end, so a load that throws leaves no counts of an earlier
  // file.
  loader.lastPositionFile = {};
  GpxReader::Status status = GpxReader::Status::Read;
  QString problem;
  const GpxTopLevel document = GpxReader::read(QString::fromUtf8(fileName.c_str()), &status, &problem);
  switch (status) {
    case GpxReader::Status::Read: break;
    case GpxReader::Status::CannotOpen:
      throw LoaderFileAccessException("cannot open GPX file: " + fileName + " (" + problem.toStdString() + ")",
                                      fileName);
    case GpxReader::Status::NoGpxElement:
      std::cerr << "not a GPX file: " << fileName << std::endl;
      throw LoaderWrongHeaderException("not a GPX file: " + problem.toStdString());
    case GpxReader::Status::Refused:
      std::cerr << "GPX file refused: " << problem.toStdString() << std::endl;
      throw LoaderWrongHeaderException(problem.toStdString());
    case GpxReader::Status::Malformed:
      std::cerr << "GPX file not well-formed: " << problem.toStdString() << std::endl;
      throw LoaderCorruptedFileException(problem.toStdString());
  }

  GroupedFixes grouped;
  LoaderMbstudy::PositionFileCounts counts;
  // A position that is not a number or off the world is no fix, as in a study CSV: a NaN
  // poisons every distance and estimate, a huge number puts the track off the map.
  auto keep = [&counts](double longitude, double latitude) {
    ++counts.points;
    if (GpsFixRules::isOnTheWorld(longitude, latitude)) return true;
    ++counts.noPosition;
    return false;
  };
  for (const GpxTrack& track : document.tracks) {
    const std::string base = "trk_" + groupingPart(track.name);
    // k restarts for each track, so two tracks with the same name give the same grouping names and
    // their points share one event space; a segment whose points are all dropped gives no
    // grouping.
    int k = 0;
    for (const GpxTrackSegment& segment : track.segments) {
      const std::string g = base + "_seg_" + std::to_string(k++) + "_gpx";
      qDebug() << "segment: " << QString::fromStdString(g);
      for (const GpxTrackPoint& p : segment.points) {
        if (!keep(p.longitude, p.latitude)) continue;
        grouped.addFix(g, p.time, p.longitude, p.latitude);
        // The elevation is kept per timestamp and marked valid only when finite, so a NaN or
        // infinite elevation becomes an invalid entry.
        grouped.builders[g].add(vocabulary::height, p.time, std::isfinite(p.elevation), p.elevation);
      }
    }
  }
  // Waypoints share one grouping without the '_gpx' ending; a document without waypoints adds
  // none.
  const std::string waypointGrouping = "wpt_" + groupingPart(document.name);
  qDebug() << "waypoints: " << QString::fromStdString(waypointGrouping);
  for (const GpxWaypoint& w : document.waypoints) {
    if (!keep(w.longitude, w.latitude)) continue;
    grouped.addFix(waypointGrouping, w.time, w.longitude, w.latitude);
    grouped.builders[waypointGrouping].add(vocabulary::height, w.time, std::isfinite(w.elevation), w.elevation);
  }
  if (counts.noPosition > 0)
    qWarning("GPX '%s': %lld of %lld points left out without a position (not a number or not on the world)",
             fileName.c_str(), static_cast<long long>(counts.noPosition), static_cast<long long>(counts.points));
  // A duplicate grouping name throws here, before lastPositionFile is set.
  storeEventSpaces(loader.maps, grouped, fileName, "GPX loader");
  loader.lastPositionFile = counts;
}
