/*
 * Builds the study from one load's containers. It answers lookups by grouping name for event
 * spaces, primary and derived burst spaces, events-by-bursts indexes and annotation sets. Every
 * lookup goes through find, which returns null both for a missing grouping and for an entry
 * holding no object. Private switches pick which map a type and generation use and give null where
 * there is none; the public methods turn that into null or a logic_error. Setters move the old
 * object out first, so it is destroyed only after the new one is stored.
 */
#include "loading/mbstudy.h"

#include <algorithm>
#include <stdexcept>

BurstSpaceAnnotationsEmptyImpl empty_burst_space_annotations;

namespace {

// Uses map::find, never operator[], so a lookup adds no entry to the map.
template <typename T>
T* find(const std::map<std::string, std::unique_ptr<T>>& map, const std::string& grouping) {
  const auto it = map.find(grouping);
  return it == map.end() ? nullptr : it->second.get();
}

// std::map iterates in key order, which gives the grouping-name order the getters promise; entries
// without an object are skipped.
template <typename T>
void appendAll(const std::map<std::string, std::unique_ptr<T>>& map, std::vector<T*>& out) {
  for (const auto& entry : map)
    if (entry.second) out.push_back(entry.second.get());
}

}  // namespace

mbstudy::mbstudy(StudyMaps&& maps) {
  // operator[] moves each object across; the source map keeps its keys, now with null pointers.
  for (auto& entry : maps.event_spaces) event_spaces[entry.first] = std::move(entry.second);
  for (auto& entry : maps.burst_space_annotations)
    burst_space_annotations[entry.first] = std::move(entry.second);

  for (const auto& entry : event_spaces) {
    // Example: event spaces under "b" and "a" give grouping_names {"a", "b"} and event_space_list
    // in the same order, since the map is sorted.
    if (!entry.second) continue;  // an entry without an object counts as absent
    grouping_names.push_back(entry.first);
    event_space_list.push_back(entry.second.get());
  }

  // Each pair is a source and a destination map. The array order acc, ecg, mag, quat, audio, gyro,
  // act fixes where groupings with only burst spaces join grouping_names.
  const std::pair<ByGrouping<BurstSpace>*, ByGrouping<BurstSpace>*> kinds[] = {
      {&maps.acc_burst_spaces, &acc_burst_spaces},     {&maps.ecg_burst_spaces, &ecg_burst_spaces},
      {&maps.mag_burst_spaces, &mag_burst_spaces},     {&maps.quat_burst_spaces, &quat_burst_spaces},
      {&maps.audio_burst_spaces, &audio_burst_spaces}, {&maps.gyro_burst_spaces, &gyro_burst_spaces},
      {&maps.act_burst_spaces, &act_burst_spaces},
  };
  for (const auto& kind : kinds) {
    for (auto& entry : *kind.first) {
      // Null entries are not moved and add no grouping.
      if (!entry.second) continue;
      // Continuing the example, acc spaces under "c" and "a" add only "c", giving {"a", "b", "c"};
      // the linear search keeps each name once, in first-seen order.
      if (std::find(grouping_names.begin(), grouping_names.end(), entry.first) == grouping_names.end())
        grouping_names.push_back(entry.first);
      (*kind.second)[entry.first] = std::move(entry.second);
    }
  }
}

mbstudy::~mbstudy() = default;

EventSpace* mbstudy::get_event_space(const std::string& grouping) const { return find(event_spaces, grouping); }

std::vector<EventSpace*> mbstudy::get_all_event_spaces() const {
  std::vector<EventSpace*> out;
  appendAll(event_spaces, out);
  return out;
}

bounding_box mbstudy::get_event_space_bounding_box(std::string grouping) const {
  const EventSpace* space = get_event_space(grouping);
  if (!space) throw std::logic_error("no event space for grouping: " + grouping);
  return space->getBoundingBox();
}

time_range mbstudy::get_event_space_time_range(std::string grouping) const {
  const EventSpace* space = get_event_space(grouping);
  if (!space) throw std::logic_error("no event space for grouping: " + grouping);
  return time_range{space->getFirstTimestamp(), space->getLastTimestamp()};
}

bounding_box mbstudy::get_bounding_box_for_all_event_spaces() const {
  bounding_box result;
  // Reads event_space_list, which the constructor filled with non-null pointers only.
  for (const EventSpace* space : event_space_list) {
    const bounding_box box = space->getBoundingBox();
    // A space without positions leaves the union as it is; when no box is non-empty the default
    // box is returned.
    if (box.isEmpty()) continue;
    // Extending by two opposite corners is enough to cover the whole box.
    result.extend(box.xmin, box.ymin);
    result.extend(box.xmax, box.ymax);
  }
  return result;
}

BurstSpace* mbstudy::get_acc_burst_space(const std::string& g) const { return find(acc_burst_spaces, g); }
BurstSpace* mbstudy::get_ecg_burst_space(const std::string& g) const { return find(ecg_burst_spaces, g); }
BurstSpace* mbstudy::get_mag_burst_space(const std::string& g) const { return find(mag_burst_spaces, g); }
BurstSpace* mbstudy::get_quat_burst_space(const std::string& g) const { return find(quat_burst_spaces, g); }
BurstSpace* mbstudy::get_audio_burst_space(const std::string& g) const { return find(audio_burst_spaces, g); }
BurstSpace* mbstudy::get_gyro_burst_space(const std::string& g) const { return find(gyro_burst_spaces, g); }
BurstSpace* mbstudy::get_act_burst_space(const std::string& g) const { return find(act_burst_spaces, g); }
BurstSpace* mbstudy::get_derived_mag_burst_space(const std::string& g) const {
  return find(derived_mag_burst_spaces, g);
}
BurstSpace* mbstudy::get_derived_quat_burst_space(const std::string& g) const {
  return find(derived_quat_burst_spaces, g);
}
BurstSpace* mbstudy::get_derived_euler_burst_space(const std::string& g) const {
  return find(derived_euler_burst_spaces, g);
}

// BurstSpaceType_EULER has no primary map and falls to the default, as does any unlisted value.
const mbstudy::ByGrouping<BurstSpace>* mbstudy::primaryMap(BurstSpaceType type) const {
  switch (type) {
    case BurstSpaceType_ACC: return &acc_burst_spaces;
    case BurstSpaceType_ECG: return &ecg_burst_spaces;
    case BurstSpaceType_MAG: return &mag_burst_spaces;
    case BurstSpaceType_QUAT: return &quat_burst_spaces;
    case BurstSpaceType_AUDIO: return &audio_burst_spaces;
    case BurstSpaceType_GYRO: return &gyro_burst_spaces;
    case BurstSpaceType_ACTIVITY: return &act_burst_spaces;
    default: return nullptr;
  }
}

// Only mag, quat and euler have derived maps; every other type gives null.
const mbstudy::ByGrouping<BurstSpace>* mbstudy::derivedMap(BurstSpaceType type) const {
  switch (type) {
    case BurstSpaceType_MAG: return &derived_mag_burst_spaces;
    case BurstSpaceType_QUAT: return &derived_quat_burst_spaces;
    case BurstSpaceType_EULER: return &derived_euler_burst_spaces;
    default: return nullptr;
  }
}

BurstSpace* mbstudy::get_primary_burst_space(BurstSpaceType type, const std::string& grouping) const {
  const auto* map = primaryMap(type);
  return map ? find(*map, grouping) : nullptr;
}

BurstSpace* mbstudy::get_derived_burst_space(BurstSpaceType type, const std::string& grouping) const {
  const auto* map = derivedMap(type);
  return map ? find(*map, grouping) : nullptr;
}

BurstSpace* mbstudy::get_burst_space(BurstSpaceType type, BurstSpaceGeneration generation,
                                     const std::string& grouping) const {
  // The generation picks the map family and the type is then checked inside it, so an unsupported
  // type gives null, not an exception.
  switch (generation) {
    case BurstSpaceGeneration_PRIMARY: return get_primary_burst_space(type, grouping);
    case BurstSpaceGeneration_DERIVED: return get_derived_burst_space(type, grouping);
    default: throw std::logic_error("generation type not supported");
  }
}

std::vector<BurstSpace*> mbstudy::get_all_burst_spaces() const {
  std::vector<BurstSpace*> out;
  // This order puts gyro and act before quat, unlike the constructor's, so positions in the two
  // listings do not correspond.
  for (const auto* map : {&acc_burst_spaces, &ecg_burst_spaces, &mag_burst_spaces, &gyro_burst_spaces,
                          &act_burst_spaces, &quat_burst_spaces, &audio_burst_spaces, &derived_mag_burst_spaces,
                          &derived_quat_burst_spaces, &derived_euler_burst_spaces})
    appendAll(*map, out);
  return out;
}

void mbstudy::set_burst_space(const std::string& grouping, std::unique_ptr<BurstSpace>&& burstSpace) {
  if (!burstSpace) throw std::logic_error("set_burst_space: no burst space");
  ByGrouping<BurstSpace>* map = nullptr;
  // Type and generation are read from the object itself, before the move empties burstSpace.
  const BurstSpaceType type = burstSpace->type_;
  const BurstSpaceGeneration generation = burstSpace->generation_;
  if (generation == BurstSpaceGeneration_DERIVED) {
    if (type == BurstSpaceType_MAG) map = &derived_mag_burst_spaces;
    else if (type == BurstSpaceType_QUAT) map = &derived_quat_burst_spaces;
    else if (type == BurstSpaceType_EULER) map = &derived_euler_burst_spaces;
  } else if (generation == BurstSpaceGeneration_PRIMARY && type == BurstSpaceType_ACC) {
    map = &acc_burst_spaces;
  }
  if (!map) throw std::logic_error("set_burst_space not allowed for combination of passed type and generation");
  // Keep the old space alive until the new one is in place, then let it go.
  std::unique_ptr<BurstSpace> old = std::move((*map)[grouping]);
  (*map)[grouping] = std::move(burstSpace);
}

void mbstudy::remove_burst_space(const std::string& grouping, BurstSpace* burstSpace) {
  // A null pointer fails with the same message as a mismatch.
  if (!burstSpace) throw std::logic_error("not the same burst space");
  ByGrouping<BurstSpace>* map = nullptr;
  // Primary spaces cannot be removed, acceleration included, even though set_burst_space can store
  // an acceleration space.
  if (burstSpace->generation_ == BurstSpaceGeneration_DERIVED) {
    if (burstSpace->type_ == BurstSpaceType_MAG) map = &derived_mag_burst_spaces;
    else if (burstSpace->type_ == BurstSpaceType_QUAT) map = &derived_quat_burst_spaces;
    else if (burstSpace->type_ == BurstSpaceType_EULER) map = &derived_euler_burst_spaces;
  }
  if (!map)
    throw std::logic_error("remove_burst_space not allowed for combination of passed type and generation");
  const auto it = map->find(grouping);
  // The test is pointer identity: if a later set_burst_space replaced the space under this
  // grouping, the old pointer no longer matches and the call throws.
  if (it == map->end() || it->second.get() != burstSpace) throw std::logic_error("not the same burst space");
  map->erase(it);
}

const mbstudy::ByGrouping<IEventsByBursts>* mbstudy::eventsByBurstsMap(BurstSpaceType type,
                                                                       BurstSpaceGeneration generation) const {
  // Reuses the non-const overload, which only chooses a member's address; the result is handed
  // back as const.
  return const_cast<mbstudy*>(this)->eventsByBurstsMap(type, generation);
}

mbstudy::ByGrouping<IEventsByBursts>* mbstudy::eventsByBurstsMap(BurstSpaceType type,
                                                                 BurstSpaceGeneration generation) {
  if (generation == BurstSpaceGeneration_PRIMARY) {
    switch (type) {
      case BurstSpaceType_ACC: return &acc_events_by_bursts;
      case BurstSpaceType_ECG: return &ecg_events_by_bursts;
      case BurstSpaceType_MAG: return &mag_events_by_bursts;
      case BurstSpaceType_QUAT: return &quat_events_by_bursts;
      case BurstSpaceType_AUDIO: return &audio_events_by_bursts;
      case BurstSpaceType_GYRO: return &gyro_events_by_bursts;
      case BurstSpaceType_ACTIVITY: return &act_events_by_bursts;
      default: return nullptr;
    }
  }
  if (generation == BurstSpaceGeneration_DERIVED) {
    switch (type) {
      case BurstSpaceType_MAG: return &derived_mag_events_by_bursts;
      case BurstSpaceType_QUAT: return &derived_quat_events_by_bursts;
      case BurstSpaceType_EULER: return &derived_euler_events_by_bursts;
      default: return nullptr;
    }
  }
  // Any generation other than primary or derived gives null as well.
  return nullptr;
}

IEventsByBursts* mbstudy::get_events_by_bursts(BurstSpaceType type, BurstSpaceGeneration generation,
                                               const std::string& grouping) const {
  const auto* map = eventsByBurstsMap(type, generation);
  // An unsupported combination throws, while a supported one with nothing stored for the grouping
  // returns null.
  if (!map) throw std::logic_error("get_events_by_bursts not allowed for passed type");
  return find(*map, grouping);
}

void mbstudy::set_grouping_events_by_bursts(BurstSpaceType type, BurstSpaceGeneration generation,
                                            const std::string& grouping,
                                            std::unique_ptr<IEventsByBursts>&& eventsByBursts) {
  auto* map = eventsByBurstsMap(type, generation);
  if (!map) throw std::logic_error("set_grouping_events_by_bursts not allowed for passed type");
  // A null eventsByBursts is stored as an entry without an object, which get_events_by_bursts then
  // reports as null.
  std::unique_ptr<IEventsByBursts> old = std::move((*map)[grouping]);
  (*map)[grouping] = std::move(eventsByBursts);
}

IBurstSpaceAnnotations* mbstudy::get_burst_space_annotations(const std::string& grouping) const {
  return find(burst_space_annotations, grouping);
}

IBurstSpaceAnnotations* mbstudy::get_burst_space_annotations_maybe_empty(const std::string& grouping) const {
  IBurstSpaceAnnotations* set = find(burst_space_annotations, grouping);
  // A missing grouping and a null entry both give the shared empty set.
  return set ? set : &empty_burst_space_annotations;
}

bool mbstudy::has_burst_space_annotations() const {
  // Looks for a stored object, not just a key, so a map whose entries are all null counts as
  // having none.
  for (const auto& entry : burst_space_annotations)
    if (entry.second) return true;
  return false;
}

std::vector<IBurstSpaceAnnotations*> mbstudy::get_all_burst_space_annotations() const {
  std::vector<IBurstSpaceAnnotations*> out;
  appendAll(burst_space_annotations, out);
  return out;
}

void mbstudy::set_grouping_annotations(const std::string& grouping,
                                       std::unique_ptr<IBurstSpaceAnnotations>&& annotations) {
  // The previous set is moved out first and destroyed on return; a null annotations leaves an
  // entry without an object.
  std::unique_ptr<IBurstSpaceAnnotations> old = std::move(burst_space_annotations[grouping]);
  burst_space_annotations[grouping] = std::move(annotations);
}
