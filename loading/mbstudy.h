#pragma once
// The in-memory form of one opened study: every model object of the study, keyed by
// grouping name (one animal, tag or deployment).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "annotation/IBurstSpaceAnnotations.h"
#include "loading/BurstSpaceAnnotationsEmptyImpl.h"
#include "model/bounding_box.h"
#include "model/BurstSpace.h"
#include "model/EventSpace.h"
#include "model/IEventsByBursts.h"
#include "model/utils.h"

class LoaderMbstudy;

// The containers one load fills on the worker thread: the event spaces, the seven kinds of
// primary burst spaces and the annotation sets read with the data, each keyed by grouping
// name. LoaderMbstudy keeps its results in one of these; the study takes them over whole.
struct StudyMaps {
  template <typename T>
  using ByGrouping = std::map<std::string, std::unique_ptr<T>>;

  ByGrouping<EventSpace> event_spaces;
  ByGrouping<BurstSpace> acc_burst_spaces;    // type 0
  ByGrouping<BurstSpace> ecg_burst_spaces;    // type 1
  ByGrouping<BurstSpace> mag_burst_spaces;    // type 2
  ByGrouping<BurstSpace> quat_burst_spaces;   // type 3
  ByGrouping<BurstSpace> audio_burst_spaces;  // type 5
  ByGrouping<BurstSpace> gyro_burst_spaces;   // type 6
  ByGrouping<BurstSpace> act_burst_spaces;    // type 7
  ByGrouping<IBurstSpaceAnnotations> burst_space_annotations;
};

// The one shared empty annotation set, made before main runs; no study owns it.
extern BurstSpaceAnnotationsEmptyImpl empty_burst_space_annotations;

// Built once on the GUI thread from what the loaders read, then owned by the main window
// for as long as the study is open. GUI thread only; no locking.
//
// A map entry may exist without an object; every accessor treats it as absent. Members are
// destroyed in reverse order: annotation sets, indexes, derived and then primary burst
// spaces, event spaces last, so no index outlives the spaces it refers to.
// Misuse throws std::logic_error and leaves the study unchanged.
class mbstudy {
 public:
  template <typename T>
  using ByGrouping = std::map<std::string, std::unique_ptr<T>>;

  // Takes over the loader's containers and releases the emptied loader. Defined beside
  // LoaderMbstudy, which knows where its containers are; it delegates to the form below.
  explicit mbstudy(std::unique_ptr<LoaderMbstudy> loader);
  // Takes over the containers of one load.
  explicit mbstudy(StudyMaps&& maps);
  ~mbstudy();
  mbstudy(const mbstudy&) = delete;
  mbstudy& operator=(const mbstudy&) = delete;

  // Event spaces.
  EventSpace* get_event_space(const std::string& grouping) const;
  // All event spaces in grouping-name order.
  std::vector<EventSpace*> get_all_event_spaces() const;
  // Precondition for both: the grouping has an event space (check get_event_space first).
  bounding_box get_event_space_bounding_box(std::string grouping) const;
  time_range get_event_space_time_range(std::string grouping) const;
  // Union of the non-empty boxes of all event spaces; the empty box when there is none.
  bounding_box get_bounding_box_for_all_event_spaces() const;

  // Burst spaces; null when the grouping has none of that kind.
  BurstSpace* get_acc_burst_space(const std::string& grouping) const;
  BurstSpace* get_ecg_burst_space(const std::string& grouping) const;
  BurstSpace* get_mag_burst_space(const std::string& grouping) const;
  BurstSpace* get_quat_burst_space(const std::string& grouping) const;
  BurstSpace* get_audio_burst_space(const std::string& grouping) const;
  BurstSpace* get_gyro_burst_space(const std::string& grouping) const;
  BurstSpace* get_act_burst_space(const std::string& grouping) const;
  BurstSpace* get_derived_mag_burst_space(const std::string& grouping) const;
  BurstSpace* get_derived_quat_burst_space(const std::string& grouping) const;
  BurstSpace* get_derived_euler_burst_space(const std::string& grouping) const;
  // Types 0, 1, 2, 3, 5, 6, 7; null for any other type.
  BurstSpace* get_primary_burst_space(BurstSpaceType type, const std::string& grouping) const;
  // Types 2, 3, 4; null for any other type.
  BurstSpace* get_derived_burst_space(BurstSpaceType type, const std::string& grouping) const;
  // Generation 0 or 1; any other throws "generation type not supported".
  BurstSpace* get_burst_space(BurstSpaceType type, BurstSpaceGeneration generation,
                              const std::string& grouping) const;
  // Kind by kind (acc, ecg, mag, gyro, act, quat, audio, derived mag, quat, euler), each in
  // grouping-name order.
  std::vector<BurstSpace*> get_all_burst_spaces() const;
  // Stores a derived mag/quat/euler or a primary acceleration space under the grouping,
  // destroying one stored there, and empties the caller's pointer. Any other kind throws
  // "set_burst_space not allowed for combination of passed type and generation" and the
  // caller keeps the space.
  void set_burst_space(const std::string& grouping, std::unique_ptr<BurstSpace>&& burstSpace);
  // Removes and destroys a derived space stored under the grouping. Throws "not the same
  // burst space" when that exact object is not stored there, and "remove_burst_space not
  // allowed for combination of passed type and generation" for any other kind.
  void remove_burst_space(const std::string& grouping, BurstSpace* burstSpace);

  // Events-by-bursts indexes: generation 0 with type 0, 1, 2, 3, 5, 6, 7 and generation 1
  // with type 2, 3, 4. Other combinations throw ("get_events_by_bursts not allowed for
  // passed type" / "set_grouping_events_by_bursts not allowed for passed type"; the latter
  // before taking ownership).
  IEventsByBursts* get_events_by_bursts(BurstSpaceType type, BurstSpaceGeneration generation,
                                        const std::string& grouping) const;
  void set_grouping_events_by_bursts(BurstSpaceType type, BurstSpaceGeneration generation,
                                     const std::string& grouping,
                                     std::unique_ptr<IEventsByBursts>&& eventsByBursts);

  // Annotation sets.
  IBurstSpaceAnnotations* get_burst_space_annotations(const std::string& grouping) const;
  // Never null: the shared empty set when the grouping has none.
  IBurstSpaceAnnotations* get_burst_space_annotations_maybe_empty(const std::string& grouping) const;
  bool has_burst_space_annotations() const;
  // Grouping-name order.
  std::vector<IBurstSpaceAnnotations*> get_all_burst_space_annotations() const;
  // Stores the set, destroying one already there; the grouping need not be listed.
  void set_grouping_annotations(const std::string& grouping,
                                std::unique_ptr<IBurstSpaceAnnotations>&& annotations);

  // Members in declaration order (destroyed in reverse).
  ByGrouping<EventSpace> event_spaces;
  // Every grouping once: event-space groupings in name order, then burst-space groupings not
  // yet listed (acc, ecg, mag, quat, audio, gyro, act, each in name order). A grouping with
  // only an annotation set is not listed. Only the constructor changes this list.
  std::vector<std::string> grouping_names;
  // Entry i is the event space of grouping_names[i]; not owning.
  std::vector<EventSpace*> event_space_list;
  ByGrouping<BurstSpace> acc_burst_spaces;
  ByGrouping<BurstSpace> ecg_burst_spaces;
  ByGrouping<BurstSpace> mag_burst_spaces;
  ByGrouping<BurstSpace> quat_burst_spaces;
  ByGrouping<BurstSpace> audio_burst_spaces;
  ByGrouping<BurstSpace> gyro_burst_spaces;
  ByGrouping<BurstSpace> act_burst_spaces;
  ByGrouping<BurstSpace> derived_mag_burst_spaces;
  ByGrouping<BurstSpace> derived_quat_burst_spaces;
  ByGrouping<BurstSpace> derived_euler_burst_spaces;
  ByGrouping<IEventsByBursts> acc_events_by_bursts;
  ByGrouping<IEventsByBursts> mag_events_by_bursts;
  ByGrouping<IEventsByBursts> quat_events_by_bursts;
  ByGrouping<IEventsByBursts> ecg_events_by_bursts;
  ByGrouping<IEventsByBursts> audio_events_by_bursts;
  ByGrouping<IEventsByBursts> gyro_events_by_bursts;
  ByGrouping<IEventsByBursts> act_events_by_bursts;
  ByGrouping<IEventsByBursts> derived_mag_events_by_bursts;
  ByGrouping<IEventsByBursts> derived_quat_events_by_bursts;
  ByGrouping<IEventsByBursts> derived_euler_events_by_bursts;
  ByGrouping<IBurstSpaceAnnotations> burst_space_annotations;

 private:
  const ByGrouping<BurstSpace>* primaryMap(BurstSpaceType type) const;
  const ByGrouping<BurstSpace>* derivedMap(BurstSpaceType type) const;
  const ByGrouping<IEventsByBursts>* eventsByBurstsMap(BurstSpaceType type, BurstSpaceGeneration generation) const;
  ByGrouping<IEventsByBursts>* eventsByBurstsMap(BurstSpaceType type, BurstSpaceGeneration generation);
};
