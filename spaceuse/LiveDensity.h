#pragma once
// Live density updates off the GUI thread. Each request holds copies of the fixes of every
// study; one request computes at a time on the global pool. A request that arrives while one
// computes waits, and a later one replaces it, so a burst of changes (a dragged time region)
// costs one run for the newest and one for the run already going. The finished outcome is
// handed back on the GUI thread through finished().
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/GpsData.h"
#include "spaceuse/KDETypes.h"

struct LiveDensityStudy {
  int id = 0;  // the study's gang id
  QStringList groupings;
  std::vector<GpsData> fixes;
  std::vector<size_t> trackStarts;
};

struct LiveDensityRequest {
  uint64_t sequence = 0;
  KDESettings settings;
  std::vector<LiveDensityStudy> studies;
};

// The studies are computed in order; the first failure ends the run (studies before it keep
// their result).
struct LiveDensityOutcome {
  struct Done {
    int id = 0;
    std::shared_ptr<KernelRasterResult> result;
  };
  uint64_t sequence = 0;
  KDESettings settings;
  std::vector<Done> done;
  // The study that failed, its failure and whether it was the live reachability budget.
  std::optional<LiveDensityStudy> failedStudy;
  std::string failure;
  bool tooExpensive = false;
};

class LiveDensity : public QObject {
  Q_OBJECT
 public:
  explicit LiveDensity(QObject* parent = nullptr);
  // Waits for a run that is still going.
  ~LiveDensity() override;
  void request(LiveDensityRequest&& request);
  bool busy() const { return running_; }
  // Drops a waiting request (the one computing still finishes).
  void dropPending() { pending_.reset(); }
  // Blocks until no run is going (closing the window).
  void wait();

  static LiveDensityOutcome compute(const LiveDensityRequest& request);

 signals:
  void finished(std::shared_ptr<LiveDensityOutcome> outcome);

 private:
  void start(LiveDensityRequest&& request);
  void onRunFinished();

  bool running_ = false;
  std::unique_ptr<LiveDensityRequest> pending_;
  QFutureWatcher<std::shared_ptr<LiveDensityOutcome>> watcher_;
};
