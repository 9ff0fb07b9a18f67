#pragma once
// The main window's side of the study tree: the virtual spaces it refills after every change
// (kept here until the event and burst views that read them take them over), the overall
// time range, the map the rows zoom, and an index of the sensor rows by identity.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/Identity.h"
#include "model/VirtualBurstSpace.h"
#include "model/VirtualEventSpace.h"
#include "model/utils.h"

class AppState;
class GuiSensor;
class GuiStudy;
class IStudyMapView;
class IStudyTimeControl;

// Sensor rows by identity, in tree order. Rebuilt on the first query after the set of rows
// or of opened studies changed, so a query costs a hash look-up, not a walk of all rows.
class SensorIdentityIndex {
 public:
  // The rows holding `identity`, in tree order; null when none does.
  const std::vector<GuiSensor*>* find(AppState& appState, const Identity& identity);
  // Every sensor row in tree order.
  const std::vector<GuiSensor*>& allSensors(AppState& appState);
  void invalidate() { valid_ = false; }

 private:
  void refreshIfStale(AppState& appState);

  bool valid_ = false;
  uint64_t revision_ = 0;
  std::vector<std::pair<int, GuiStudy*>> studies_;
  std::unordered_map<Identity, std::vector<GuiSensor*>> byIdentity_;
  std::vector<GuiSensor*> sensors_;
};

class StudyTreeState {
 public:
  StudyTreeState();
  ~StudyTreeState();

  VirtualEventSpace virtualEventSpace;
  VirtualBurstSpace virtualBurstSpace;
  time_range overallTimeRange;
  IStudyMapView* mapView = nullptr;
  IStudyTimeControl* timeControl = nullptr;
  SensorIdentityIndex index;
  // The grouping of the last selected grouping or sensor row (UTF-8); the burst view and
  // IMU preview take it from here once they exist.
  std::string activeGroupingName;
};
