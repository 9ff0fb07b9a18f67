/*
 * Adapts a loaded study to the map's track interface: readLists builds four parallel vectors with
 * one entry per grouping name that has an event space, and every per-track query indexes those
 * vectors and reads through that grouping's modification stack. The constructor reads the lists
 * and configures each stack at once. prepare() rereads and reconfigures only when names or
 * pointers differ, while setColorTrackBy() and invalidate() empty the lists so that the next
 * prepare() reconfigures. Between an emptying call and prepare() there are no tracks, and a track
 * index is only valid against the lists of the last read.
 */
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"

#include <iostream>
#include <limits>

#include "loading/StudyInterfaces.h"
#include "loading/mbstudy.h"
#include "model/EventSpace.h"
#include "model/EventSpaceModificationStackUtils.h"
#include "model/vocabulary.h"

namespace {
// Hands out the stack as non-const from a const space, since stacks are configured and read while
// the source itself stays const.
EventSpaceModificationStack* stackOf(const EventSpace* space) { return space->getModificationStack(); }
}  // namespace

// Compares the names and the pointer values of spaces, bursts and annotations, not their contents,
// so prepare() sees a change only when a grouping appears, disappears, is renamed or is backed by
// another object.
bool MapTrackDataSourceMbStudySmoothingImpl::Lists::operator==(const Lists& o) const {
  return groupingNames == o.groupingNames && eventSpaces == o.eventSpaces && burstSpaces == o.burstSpaces &&
         annotations == o.annotations;
}

MapTrackDataSourceMbStudySmoothingImpl::MapTrackDataSourceMbStudySmoothingImpl(const mbstudy& study,
                                                                               IStudies* studies,
                                                                               MapTrackSettings* settings)
    : study_(study), studies_(studies), settings_(settings) {
  std::cerr << "MapTrackDataSourceMbStudySmoothingImpl" << std::endl;
  // The lists must be read first, because checkModStack walks lists_ and would touch no stack
  // while it is empty.
  lists_ = readLists();
  checkModStack();
}

MapTrackDataSourceMbStudySmoothingImpl::~MapTrackDataSourceMbStudySmoothingImpl() {
  std::cerr << "~MapTrackDataSourceMbStudySmoothingImpl" << std::endl;
}

// Groupings without an event space are skipped and leave no gap: with names a, b, c and no space
// for b, a is track 0 and c is track 1. All four vectors are pushed together, so they always share
// one length; the burst space and the annotations may be null.
MapTrackDataSourceMbStudySmoothingImpl::Lists MapTrackDataSourceMbStudySmoothingImpl::readLists() const {
  Lists fresh;
  for (const std::string& name : study_.grouping_names) {
    const EventSpace* space = study_.get_event_space(name);
    if (!space) continue;
    fresh.groupingNames.push_back(name);
    fresh.eventSpaces.push_back(space);
    fresh.burstSpaces.push_back(study_.get_acc_burst_space(name));
    fresh.annotations.push_back(study_.get_burst_space_annotations(name));
  }
  return fresh;
}

void MapTrackDataSourceMbStudySmoothingImpl::prepare() const {
  Lists fresh = readLists();
  // Unchanged lists return before checkModStack, so new settings or a new mode reach the stacks
  // only after invalidate() or setColorTrackBy() has emptied lists_, which differs from any
  // non-empty read.
  if (fresh == lists_) return;
  lists_ = std::move(fresh);
  checkModStack();
}

void MapTrackDataSourceMbStudySmoothingImpl::checkModStack() const {
  // Modes 1 to 7 colour by an attribute layer; the default and annotation modes both switch that
  // layer off.
  const bool attributeColoring = colorTrackBy_ != ColorDefault && colorTrackBy_ != ColorAnnotation;
  for (size_t i = 0; i < lists_.eventSpaces.size(); ++i) {
    EventSpaceModificationStack* stack = stackOf(lists_.eventSpaces[i]);
    // Both colour layers are set on every pass, on or off, so a mode change also turns off the
    // layer of the previous mode.
    EventSpaceModificationStackUtils::enableSmoothing(stack, settings_->smoothingEnabled,
                                                      settings_->smoothingWindowSize);
    EventSpaceModificationStackUtils::enableColoring(stack, attributeColoring,
                                                     static_cast<ColorTrackBy>(colorTrackBy_));
    const IBurstSpaceAnnotations* annotations = lists_.annotations[i];
    const BurstSpace* bursts = lists_.burstSpaces[i];
    // Annotation colouring needs both the annotations and the burst space; with either one null,
    // that grouping gets no colour layer and getTrackPointColor falls back to the sensor colour.
    const bool byAnnotation = colorTrackBy_ == ColorAnnotation && annotations && bursts;
    EventSpaceModificationStackUtils::enableColoring(stack, byAnnotation, annotations, bursts);
  }
}

void MapTrackDataSourceMbStudySmoothingImpl::setColorTrackBy(ColorTrackBy mode) {
  colorTrackBy_ = mode;
  // The mode reaches the stacks at the next prepare(); until then getNumTracks() returns 0.
  invalidate();
}

void MapTrackDataSourceMbStudySmoothingImpl::invalidate() { lists_ = Lists(); }

int MapTrackDataSourceMbStudySmoothingImpl::getNumTracks() const { return int(lists_.eventSpaces.size()); }

// Linear search that returns the first match, or -1 when the name is absent or the list has been
// emptied.
int MapTrackDataSourceMbStudySmoothingImpl::getTrackIndexByName(const std::string& name) const {
  for (size_t i = 0; i < lists_.groupingNames.size(); ++i)
    if (lists_.groupingNames[i] == name) return int(i);
  return -1;
}

bool MapTrackDataSourceMbStudySmoothingImpl::isTrackEnabled(int track) const {
  // Enabled state and colour are held by the studies, keyed by the event space's identity rather
  // than by the track index.
  return studies_->isSensorEnabled(lists_.eventSpaces[size_t(track)]->getIdentity());
}

QColor MapTrackDataSourceMbStudySmoothingImpl::getTrackColor(int track) const {
  return studies_->getSensorColor(lists_.eventSpaces[size_t(track)]->getIdentity());
}

int MapTrackDataSourceMbStudySmoothingImpl::getTrackNumPoints(int track) const {
  return lists_.eventSpaces[size_t(track)]->getNumEvents();
}

void MapTrackDataSourceMbStudySmoothingImpl::getTrackPoint(int track, int point, double& lon, double& lat,
                                                           long long& timestamp) const {
  const EventSpaceModificationStackAccess access(stackOf(lists_.eventSpaces[size_t(track)]));
  timestamp = access.getTimestampAttributeValue(&vocabulary::timestamp, point);
  lon = access.getDoubleAttributeValue(&vocabulary::longitude, point);
  lat = access.getDoubleAttributeValue(&vocabulary::latitude, point);
}

void MapTrackDataSourceMbStudySmoothingImpl::getTrackPoint3D(int track, int point, double& lon, double& lat,
                                                             double& height, long long& timestamp) const {
  const EventSpaceModificationStackAccess access(stackOf(lists_.eventSpaces[size_t(track)]));
  timestamp = access.getTimestampAttributeValue(&vocabulary::timestamp, point);
  lon = access.getDoubleAttributeValue(&vocabulary::longitude, point);
  lat = access.getDoubleAttributeValue(&vocabulary::latitude, point);
  // Not every study has heights; asking the stack for an absent attribute throws.
  height = access.isAttributeAvailable(&vocabulary::height) ? access.getDoubleAttributeValue(&vocabulary::height, point)
                                                            : std::numeric_limits<double>::quiet_NaN();
}

// Fills count entries of each caller array, for points first to first + count - 1, so each array
// must hold at least count values.
void MapTrackDataSourceMbStudySmoothingImpl::getTrackPoints(int track, int first, int count, double* lon,
                                                            double* lat, long long* timestamp) const {
  // One access for the whole pass: the stack is brought up to date once.
  const EventSpaceModificationStackAccess access(stackOf(lists_.eventSpaces[size_t(track)]));
  for (int k = 0; k < count; ++k) {
    timestamp[k] = access.getTimestampAttributeValue(&vocabulary::timestamp, first + k);
    lon[k] = access.getDoubleAttributeValue(&vocabulary::longitude, first + k);
    lat[k] = access.getDoubleAttributeValue(&vocabulary::latitude, first + k);
  }
}

bool MapTrackDataSourceMbStudySmoothingImpl::getTrackPointColors(int track, int first, int count,
                                                                 uint32_t* argb) const {
  const EventSpaceModificationStackAccess access(stackOf(lists_.eventSpaces[size_t(track)]));
  // Returns before writing anything, so argb keeps its previous contents when there is no colour
  // layer.
  if (!access.isAttributeAvailable(&vocabulary::color)) return false;
  // As getTrackPointColor: the low 32 bits are 0xAARRGGBB, the point is drawn opaque.
  for (int k = 0; k < count; ++k)
    argb[k] = static_cast<uint32_t>(access.getInt64AttributeValue(&vocabulary::color, first + k)) | 0xFF000000u;
  return true;
}

MapTrackCacheToken MapTrackDataSourceMbStudySmoothingImpl::getTrackCacheToken(int track) const {
  // The draw-data cache keys its records by this token, so a new token leads to fresh draw data
  // for the track.
  return EventSpaceModificationStackAccess(stackOf(lists_.eventSpaces[size_t(track)])).getCacheToken();
}

QString MapTrackDataSourceMbStudySmoothingImpl::getTrackName(int track) const {
  return QString::fromStdString(lists_.groupingNames[size_t(track)]);
}

// True for every non-default mode, annotation included, even when a stack has no colour layer;
// getTrackPointColor then returns the sensor colour.
bool MapTrackDataSourceMbStudySmoothingImpl::isTrackPointColorEnabled(int) const {
  return colorTrackBy_ != ColorDefault;
}

QColor MapTrackDataSourceMbStudySmoothingImpl::getTrackPointColor(int track, int point) const {
  if (colorTrackBy_ != ColorDefault) {
    const EventSpaceModificationStackAccess access(stackOf(lists_.eventSpaces[size_t(track)]));
    // The colour layers write 0xAARRGGBB in the low 32 bits; the point is drawn opaque.
    if (access.isAttributeAvailable(&vocabulary::color))
      return QColor::fromRgb(static_cast<QRgb>(access.getInt64AttributeValue(&vocabulary::color, point)));
  }
  // Default mode, or no colour attribute: the sensor colour from the studies.
  return getTrackColor(track);
}

float MapTrackDataSourceMbStudySmoothingImpl::getTrackPointSizeColored(int) const {
  // The same size for every track, read from the shared settings on each call.
  return static_cast<float>(settings_->pointSizeColored);
}

bool MapTrackDataSourceMbStudySmoothingImpl::isTrackPointAttributeAvailable(int track,
                                                                            const Attribute* attribute) const {
  // Asks the stack, so attributes that its layers add, such as colour, count as available.
  return EventSpaceModificationStackAccess(stackOf(lists_.eventSpaces[size_t(track)])).isAttributeAvailable(attribute);
}

double MapTrackDataSourceMbStudySmoothingImpl::getTrackPointDoubleAttributeValue(
    int track, int point, const DoubleAttribute* attribute) const {
  return EventSpaceModificationStackAccess(stackOf(lists_.eventSpaces[size_t(track)]))
      .getDoubleAttributeValue(attribute, point);
}
