#pragma once
// Small in-memory studies for the study-tree tests, and a map that records what it is asked.
#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "annotation/BurstSpaceAnnotations.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/StudyTimeControl.h"
#include "loading/mbstudy.h"
#include "model/BurstSpace.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"

namespace treetest {

struct Fix {
  int64_t t;
  double lon;
  double lat;
};

inline std::unique_ptr<EventSpace> eventSpace(const std::string& grouping, const std::vector<Fix>& fixes) {
  std::vector<std::unique_ptr<GpsData>> events;
  for (const Fix& f : fixes) events.push_back(std::make_unique<GpsData>(GpsData{f.t, f.lon, f.lat}));
  return std::make_unique<EventSpace>(events, grouping, "test.csv");
}

// Bursts of 10 samples at 10 Hz starting at the given times (each ends 900 ms later).
inline std::unique_ptr<BurstSpace> burstSpace(const std::string& grouping, BurstSpaceType type,
                                              const std::vector<int64_t>& starts) {
  std::vector<BurstIndexEntry> entries;
  int no = 0;
  for (int64_t s : starts) entries.emplace_back(no++, std::streampos(0), s, 10.0, 10, 0.f, 1.f, 0.f, 1.f, 0.f, 1.f);
  return std::make_unique<BurstSpace>(entries, std::shared_ptr<IBurstDataProvider>(), type,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, grouping, "test.csv");
}

inline std::unique_ptr<IBurstSpaceAnnotations> annotations(const std::vector<std::string>& categories) {
  std::vector<BurstAnnotation> list;
  int64_t t = 1000;
  for (const std::string& c : categories) {
    list.emplace_back("behaviour", c, t, t + 100, BurstAnnotation::GRANULARITY_TIMESTAMP);
    t += 1000;
  }
  return std::make_unique<BurstSpaceAnnotations>(std::move(list));
}

// Grouping "A": annotations (2), GPS 1000..3000 ms, ACC bursts at 1500 and 5000 ms.
// Grouping "B": GPS 10000..20000 ms. Grouping "C": one ECG burst at 30000 ms.
inline std::unique_ptr<mbstudy> threeGroupings() {
  StudyMaps maps;
  maps.event_spaces["A"] = eventSpace("A", {{1000, 8.0, 47.0}, {2000, 8.5, 47.5}, {3000, 9.0, 48.0}});
  maps.event_spaces["B"] = eventSpace("B", {{10000, -3.0, 50.0}, {20000, -2.0, 51.0}});
  maps.acc_burst_spaces["A"] = burstSpace("A", BurstSpaceType_ACC, {1500, 5000});
  maps.ecg_burst_spaces["C"] = burstSpace("C", BurstSpaceType_ECG, {30000});
  maps.burst_space_annotations["A"] = annotations({"fly", "rest"});
  return std::make_unique<mbstudy>(std::move(maps));
}

// A map that records the fits and repaints it is asked for.
class RecordingMap : public QObject, public IStudyMapView {
  Q_OBJECT
 public:
  void fit_to(const bounding_box& box) override {
    fits.push_back(box);
    emit fitted();
  }
  void center_to(double lon, double lat) override { centres.push_back({lon, lat}); }
  void center_to(int level, double lon, double lat) override {
    levels.push_back(level);
    centres.push_back({lon, lat});
  }
  void scheduleRepaint() override { ++repaints; }
  const TimeClient* getTimeClient() const override { return timeClient; }

  const TimeClient* timeClient = nullptr;
  std::vector<bounding_box> fits;
  std::vector<std::pair<double, double>> centres;
  std::vector<int> levels;  // of the centrings that set one
  int repaints = 0;

 signals:
  void fitted();
};

// A time widget that records the ranges and times it is given.
class RecordingTime : public IStudyTimeControl {
 public:
  bool setStartTimeAndEndTime(const time_range& range) override {
    ranges.push_back(range);
    return currentTimeChanges;
  }
  void initSettings() override { ++initSettingsCalls; }
  void set_current_time(const TimeClient* source, int64_t t) override { sent.push_back({source, t}); }
  int64_t get_current_time() const override { return now; }
  bool isMapFollowsEnabled() const override { return follow; }
  bool isPlaybackEnabled() const override { return playback; }

  std::vector<time_range> ranges;
  std::vector<std::pair<const TimeClient*, int64_t>> sent;
  bool currentTimeChanges = false;
  int initSettingsCalls = 0;
  int64_t now = 0;
  bool follow = false;
  bool playback = false;
};

}  // namespace treetest
