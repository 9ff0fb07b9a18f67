#pragma once
// Wind and ocean currents as 15000 moving particles, each drawn as a short trail fading
// toward its tail. The simulation runs on a worker thread of the layer: it samples the
// velocity field of the raster provider on an 8-pixel grid of the visible screen, advects
// the particles, keeps their density even by moving particles from crowded 8 x 8 pixel
// cells into empty ones (fading out and in) and publishes the trails. The GUI thread only
// draws the newest trails.
//
// Shared between the threads: the stop flag, the newest-trails slot (an atomic exchange of
// an owning pointer), the map's screen and the hub's current time (both published by their
// owners for any thread). Everything else belongs to the worker while it runs.
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "map/ILayerRef.h"
#include "map/layer.h"
#include "map/mercator_projection.h"

class BlockStoreReader;
class IStudyTimeControl;
class IWindRasterProvider;
class QImage;
class WindPainter;
class map_widget;
struct VarDefXYT;

struct Particle {
  bool inTransition = false;
  double x = 0;
  double y = 0;
  double alpha = 0;
};

// A particle being moved to a sparse cell: fades out over five cycles, jumps, fades in.
struct Transition {
  Particle* particle = nullptr;
  int step = 0;  // 0 to 10
  double x = 0;  // target
  double y = 0;
};

// One 8 x 8 pixel cell of the screen and the free particles in it.
struct Density {
  int i = 0;
  int j = 0;
  int count = 0;
};

// One particle's trail: point 0 is the particle, later points lie further back along the flow.
struct Path {
  static constexpr int N = 12;
  int n = N;
  double xs[N] = {};
  double ys[N] = {};
  double alpha = 0;
};

// The trails of one cycle and the screen they were computed on.
struct WindFrame {
  utils_screen screen;
  std::vector<Path> paths;
};

bool operator==(utils_screen const& a, utils_screen const& b);
inline bool operator!=(utils_screen const& a, utils_screen const& b) { return !(a == b); }

class IWindField {
 public:
  virtual ~IWindField();
  virtual bool is_compatible(utils_screen const& screen) const = 0;
  virtual void update(long long time) = 0;
  // Velocity in screen pixels per unit of dt at screen position (x, y).
  virtual void get_field_vector(double x, double y, double& u, double& v) const = 0;
};

// The velocity on an 8-pixel grid of one screen: nx = xsize / 8 by ny = ysize / 8 cells,
// cell (i, j) sampled at screen pixel (8i, 8j), for the two rasters that bracket the time.
class WindField3 : public IWindField {
 public:
  struct UV {
    double u = 0;
    double v = 0;
  };
  WindField3(utils_screen const& screen, IWindRasterProvider* provider);

  bool is_compatible(utils_screen const& screen) const override;
  // Rebuilds the grids when the bracketing rasters changed.
  void update(long long time) override;
  // Bilinear in space between the grid cells (0 beyond the last full cell) and linear in
  // time between the two rasters. Throws std::logic_error "timestamp0_ == 0 &&
  // timestamp1_ == 0" before the first update.
  void get_field_vector(double x, double y, double& u, double& v) const override;

  int gridWidth() const { return nx_; }
  int gridHeight() const { return ny_; }
  UV const& cell0(int i, int j) const { return grid0_[size_t(i + j * nx_)]; }
  UV const& cell1(int i, int j) const { return grid1_[size_t(i + j * nx_)]; }

 private:
  void sample(class IWindRaster const& raster, std::vector<UV>& grid) const;
  UV lerp(std::vector<UV> const& grid, double gx, double gy) const;

  utils_screen screen_;
  IWindRasterProvider* provider_;
  long long time_ = 0;
  int version_ = 0;
  long long time0_ = 0;
  std::vector<UV> grid0_;
  long long time1_ = 0;
  std::vector<UV> grid1_;
  int nx_;
  int ny_;
};

// (u, v) at the particle, then one Euler step of dt.
void moveParticleInCellField(Particle& p, IWindField const& field, double dt, utils_screen const& screen);

// The particle system.
class Wind {
 public:
  static constexpr int PARTICLES = 15000;
  static constexpr int CELL = 8;  // pixels per sampling and density cell
  static constexpr int STEPS = 12;
  static constexpr double DT = 300;
  static constexpr double TRAIL_DT = -900;

  // Not owned; must outlive the Wind. The seed fixes every random choice (positions and
  // respawn targets), so a run can be repeated.
  explicit Wind(IWindRasterProvider* provider, unsigned seed = std::random_device{}());
  ~Wind();
  Wind(Wind const&) = delete;
  Wind& operator=(Wind const&) = delete;

  // 15000 particles at random positions of the screen, alpha 0.
  void init();
  // One cycle: brings the field to the screen and time, evens out the density, runs the
  // transitions, advects every particle and publishes the new trails. A screen smaller
  // than one cell is skipped.
  void update(utils_screen screen, long long time);
  // The newest trails, or null when none were published since the last call (any thread).
  std::unique_ptr<WindFrame> takeFrame();
  bool hasNewFrame() const { return frame_.load() != nullptr; }

  // rand()-like values from the Wind's own generator: [0, 1] and a + trunc(r x (b - a)).
  double random_between_0_and_1();
  int random_range(int a, int b);

  std::vector<Particle>& getParticles() { return particles; }
  std::vector<Transition> const& getTransitions() const { return transitions; }
  IWindField const* getField() const { return field.get(); }
  utils_screen const& getScreen() const { return screen; }
  // The density grid of the last cycle, column by column.
  std::vector<Density> const& getDensity() const { return density_; }

 private:
  void balanceDensity();
  void runTransitions();
  void advect();

  IWindRasterProvider* provider;
  utils_screen screen{-1, 0, 0, -1, -1};
  std::unique_ptr<IWindField> field;
  std::vector<Particle> particles;
  std::vector<Transition> transitions;
  std::atomic<WindFrame*> frame_{nullptr};
  std::vector<Density> density_;
  std::mt19937 random_;
};

// Draws the trails as 1-pixel lines fading from 0.75 x the particle's alpha at the head to 0
// at the tail, shifted by (-dx, -dy); segments with an end outside the image are skipped.
void drawWindPaths(WindPainter& painter, WindFrame const& frame, double dx, double dy);

// Carries the worker's failure report to the GUI thread: the worker invokes `failed` queued
// (by name, so the hand-over stays inside Qt's event queue).
class WindLayerFailureRelay : public QObject {
  Q_OBJECT
 public:
  std::function<void()> onFailed;
 public slots:
  void failed() {
    if (onFailed) onFailed();
  }
};

// Draws a Wind's trails over the map and runs its worker thread, from the first paint until
// the layer is destroyed.
class WindLayer : public layer {
 public:
  // The worker waits at least this long between two cycles, and computes a new cycle only
  // after the previous trails were drawn.
  static constexpr int DEFAULT_FRAME_INTERVAL_MS = 40;
  // Trail colour: red 0xC0, green 0xC0, blue 0xFF.
  static constexpr uint32_t TRAIL_RGB = 0xc0c0ff;

  // None of the three is owned; all must outlive the layer.
  WindLayer(Wind* wind, map_widget& map, IStudyTimeControl const& time);
  ~WindLayer() override;

  // Starts the worker on the first call and draws the newest trails (the last ones again
  // when none are new). Throws std::logic_error "painter not active".
  void paint(QPainter& painter, QImage* image, mercator_projection const& projection, int64_t x,
             int64_t y) override;

  // Called on the GUI thread, later, when the worker stopped on an error (with the reason),
  // unless the layer is destroyed first. Set before the first paint.
  void setFailureHandler(std::function<void(std::string const&)> handler);
  void setFrameInterval(int ms) { frameIntervalMs_ = ms; }

  bool isWorkerStarted() const { return worker_.joinable(); }
  // Cycles the worker has finished.
  int cycles() const { return cycles_.load(); }
  // Worker threads of all wind layers that are running now.
  static int runningWorkers() { return runningWorkers_.load(); }

 private:
  void run();
  // On the worker: keeps the reason and queues the report to the GUI thread.
  void reportFailure(std::string const& reason);
  void waitForNextCycle(std::chrono::steady_clock::time_point next);

  Wind* wind_;
  map_widget& map_;
  IStudyTimeControl const& time_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
  std::unique_ptr<WindFrame> paths_;  // the trails last taken from the Wind
  std::atomic<bool> failed_{false};
  std::unique_ptr<QImage> image_;
  std::function<void(std::string const&)> onFailure_;
  // Written by the worker before it sets failed_.
  std::string failureReason_;
  // Lives on the GUI thread and goes with the layer, and a report not yet delivered with it.
  WindLayerFailureRelay relay_;
  int frameIntervalMs_ = DEFAULT_FRAME_INTERVAL_MS;

  // Pacing: the worker waits for the interval and for its trails to be taken.
  std::mutex pacingMutex_;
  std::condition_variable pacing_;
  std::atomic<int> cycles_{0};
  static std::atomic<int> runningWorkers_;
};

// Everything one shown field needs, destroyed layer first, so the worker has stopped before
// anything it uses goes.
struct WindOwner {
  WindOwner();
  ~WindOwner();
  WindOwner(WindOwner const&) = delete;
  WindOwner& operator=(WindOwner const&) = delete;

  std::unique_ptr<VarDefXYT> uDef;
  std::unique_ptr<VarDefXYT> vDef;
  std::unique_ptr<BlockStoreReader> reader;
  std::unique_ptr<IWindRasterProvider> provider;
  std::unique_ptr<Wind> wind;
  std::unique_ptr<ILayerRef> layerRef;
};
