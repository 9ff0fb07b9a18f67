/*
 * Runs the wind and current particles and draws them, with the work split between a worker thread
 * and the GUI thread. WindLayer::paint starts the worker on its first call. Each worker cycle
 * reads the current time and screen and calls Wind::update, which rebuilds or refreshes the
 * WindField3 grids from the raster provider, balances the density, steps the transitions and
 * advects the particles. The new trails are then published through an atomic owning pointer. paint
 * takes that frame, draws it with drawWindPaths into an image it reuses, and wakes the worker for
 * the next cycle.
 */
#include "map/Wind.h"

#include <QDebug>
#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "loading/StudyTimeControl.h"
#include "map/BlockStore.h"
#include "map/WindPainter.h"
#include "map/WindRaster.h"
#include "map/map_widget.h"

// All five fields must match; WindField3 compatibility and Wind::update's screen-change test both
// rely on this.
bool operator==(utils_screen const& a, utils_screen const& b) {
  return a.level == b.level && a.xofs == b.xofs && a.yofs == b.yofs && a.xsize == b.xsize && a.ysize == b.ysize;
}

IWindField::~IWindField() = default;

// ---------------------------------------------------------------------------------------
// Field

WindField3::WindField3(utils_screen const& screen, IWindRasterProvider* provider)
    : screen_(screen),
      provider_(provider),
      nx_(std::max(0, screen.xsize / Wind::CELL)),
      ny_(std::max(0, screen.ysize / Wind::CELL)) {
  // A screen narrower or shorter than one cell gives empty grids; the max with 0 keeps sizes such
  // as the initial -1 from going negative.
  grid0_.resize(size_t(nx_) * size_t(ny_));
  grid1_.resize(size_t(nx_) * size_t(ny_));
}

bool WindField3::is_compatible(utils_screen const& screen) const { return screen == screen_; }

// time_ is stored before the early return, so the time interpolation stays current even when the
// bracketing rasters are unchanged.
void WindField3::update(long long time) {
  time_ = time;
  const WindRasterPair pair = provider_->get_by_timestamp(time);
  if (pair.version == version_ && pair.time0 == time0_ && pair.time1 == time1_) return;
  if (pair.version != version_) {
    std::cerr << "provider version changed!" << std::endl;
    version_ = pair.version;
  }
  if (!pair.raster0) throw std::logic_error("raster provider answered without a raster");
  sample(*pair.raster0, grid0_);
  time0_ = pair.time0;
  // time1_ == 0 marks a single raster; get_field_vector then skips the time interpolation.
  if (pair.time1 != 0 && pair.raster1) {
    sample(*pair.raster1, grid1_);
    time1_ = pair.time1;
  } else {
    time1_ = 0;
  }
}

// Samples are taken in map coordinates normalised by the map size S and scaled back by S, so
// velocities come out in pixels per time unit.
void WindField3::sample(IWindRaster const& raster, std::vector<UV>& grid) const {
  const int64_t S = mercator_projection::mapSize(screen_.level);
  const double size = double(S);
  for (int j = 0; j < ny_; ++j) {
    const double y = (double(screen_.yofs) + Wind::CELL * j) / size;
    for (int i = 0; i < nx_; ++i) {
      // The map repeats the world sideways; so does the field.
      int64_t wx = (int64_t(screen_.xofs) + Wind::CELL * i) % S;
      if (wx < 0) wx += S;
      UV& c = grid[size_t(i + j * nx_)];
      raster.get_wind_uv_lerp_nms(double(wx) / size, y, c.u, c.v);
      c.u *= size;
      c.v *= size;
    }
  }
}

WindField3::UV WindField3::lerp(std::vector<UV> const& grid, double gx, double gy) const {
  const int i = int(std::floor(gx));
  const int j = int(std::floor(gy));
  if (i < 0 || i > nx_ - 2 || j < 0 || j > ny_ - 2) return UV{};
  const double fx = gx - i;
  const double fy = gy - j;
  UV const& c00 = grid[size_t(i + j * nx_)];
  UV const& c10 = grid[size_t(i + 1 + j * nx_)];
  UV const& c01 = grid[size_t(i + (j + 1) * nx_)];
  UV const& c11 = grid[size_t(i + 1 + (j + 1) * nx_)];
  UV r;
  r.u = (c00.u * (1 - fx) + c10.u * fx) * (1 - fy) + (c01.u * (1 - fx) + c11.u * fx) * fy;
  r.v = (c00.v * (1 - fx) + c10.v * fx) * (1 - fy) + (c01.v * (1 - fx) + c11.v * fx) * fy;
  return r;
}

// Outputs are zeroed first, so each early return yields no motion.
void WindField3::get_field_vector(double x, double y, double& u, double& v) const {
  u = 0;
  v = 0;
  if (time0_ == 0 && time1_ == 0) throw std::logic_error("timestamp0_ == 0 && timestamp1_ == 0");
  if (!std::isfinite(x) || !std::isfinite(y) || nx_ < 1 || ny_ < 1) return;
  // The pixel is clamped to the screen and then turned into grid units: x = 21 gives gx = 2.625.
  const double gx = std::clamp(std::trunc(x), 0.0, double(screen_.xsize - 1)) / Wind::CELL;
  const double gy = std::clamp(std::trunc(y), 0.0, double(screen_.ysize - 1)) / Wind::CELL;
  const UV a = lerp(grid0_, gx, gy);
  if (time1_ == 0) {
    u = a.u;
    v = a.v;
    return;
  }
  const UV b = lerp(grid1_, gx, gy);
  // Example: time_ = 150, time0_ = 100 and time1_ = 200 give lambda = 0.5, the mean of the two
  // rasters.
  const double lambda = double(time_ - time0_) / double(time1_ - time0_);
  u = lambda * b.u + (1 - lambda) * a.u;
  v = lambda * b.v + (1 - lambda) * a.v;
}

void moveParticleInCellField(Particle& p, IWindField const& field, double dt, utils_screen const&) {
  double u = 0;
  double v = 0;
  field.get_field_vector(p.x, p.y, u, v);
  p.x += u * dt;
  p.y += v * dt;
}

// ---------------------------------------------------------------------------------------
// Particle system

Wind::Wind(IWindRasterProvider* provider, unsigned seed) : provider(provider), random_(seed) {}

// Frees a frame the GUI never took.
Wind::~Wind() { delete frame_.exchange(nullptr); }

// The shift maps the generator's 32-bit output onto 0 to 2147483647, so the quotient covers [0, 1]
// including 1.
double Wind::random_between_0_and_1() {
  // The range of rand() with glibc: 0 to 2147483647.
  return double(random_() >> 1) / 2147483647.0;
}

// Truncation toward zero: a = 0, b = 8 and r = 0.5 give 4; b itself comes out only when r is
// exactly 1.
int Wind::random_range(int a, int b) { return a + int(std::trunc(random_between_0_and_1() * (b - a))); }

void Wind::init() {
  particles.clear();
  particles.reserve(PARTICLES);
  for (int k = 0; k < PARTICLES; ++k) {
    Particle p;
    p.x = random_range(0, screen.xsize);
    p.y = random_range(0, screen.ysize);
    particles.push_back(p);
  }
}

std::unique_ptr<WindFrame> Wind::takeFrame() { return std::unique_ptr<WindFrame>(frame_.exchange(nullptr)); }

// The field is brought to the screen before the density and advection steps, which read it. init
// runs only for the first usable screen.
void Wind::update(utils_screen s, long long time) {
  // Without one whole cell there is nothing to sample and no density to keep.
  if (s.xsize / CELL < 1 || s.ysize / CELL < 1) return;
  if (!field || !field->is_compatible(s)) {
    field.reset();
    field = std::make_unique<WindField3>(s, provider);
    std::cerr << "WindField3" << std::endl
              << " scree: level=" << s.level << ", xofs=" << s.xofs << ", yofs=" << s.yofs << ", xsize=" << s.xsize
              << ", yszie=" << s.ysize << std::endl;
  }
  field->update(time);
  if (s != screen) {
    screen = s;
    // Particles stay where they are on a pan or zoom; the density step spreads them.
    if (particles.empty()) init();
  }
  balanceDensity();
  runTransitions();
  advect();
}

// Density cells are stored column by column at i * gy + j. Only particles that are not in
// transition are counted.
void Wind::balanceDensity() {
  const int gx = screen.xsize / CELL;
  const int gy = screen.ysize / CELL;
  density_.assign(size_t(gx) * size_t(gy), Density{});
  for (int i = 0; i < gx; ++i)
    for (int j = 0; j < gy; ++j) density_[size_t(i * gy + j)] = Density{i, j, 0};
  auto cellOf = [&](Particle const& p) -> Density& {
    // Particles off the screen count in the border cells; NaN counts in cell 0.
    const double cx = std::clamp(std::trunc(p.x / CELL), 0.0, double(gx - 1));
    const double cy = std::clamp(std::trunc(p.y / CELL), 0.0, double(gy - 1));
    const int i = std::isnan(cx) ? 0 : int(cx);
    const int j = std::isnan(cy) ? 0 : int(cy);
    return density_[size_t(i * gy + j)];
  };
  for (Particle const& p : particles)
    if (!p.inTransition) ++cellOf(p).count;

  // Cells with at most 2 free particles take particles; cells with more than 3 give them away.
  std::vector<Density*> sparse;
  for (Density& d : density_)
    if (d.count <= 2) sparse.push_back(&d);

  for (Particle& p : particles) {
    if (p.inTransition) continue;
    Density& source = cellOf(p);
    // Counts change as particles move, so a cell of 6 gives away 3 and stops at 3.
    if (source.count <= 3) continue;
    if (sparse.empty()) break;
    const int k = random_range(0, int(sparse.size()) - 1);
    Density& target = *sparse[size_t(k)];
    Transition t;
    t.particle = &p;
    t.step = 0;
    // The target is a pixel from 8i to 8i + 6 inside the chosen cell.
    t.x = random_range(CELL * target.i, CELL * target.i + 7);
    t.y = random_range(CELL * target.j, CELL * target.j + 7);
    transitions.push_back(t);
    p.inTransition = true;
    p.alpha = 1;
    ++target.count;
    --source.count;
    if (target.count > 2) {
      // Order within the list does not matter to the picks' fairness; swapping keeps the
      // removal constant-time on screens with tens of thousands of cells.
      sparse[size_t(k)] = sparse.back();
      sparse.pop_back();
    }
  }
}

// Alpha runs 1, 0.75, 0.5, 0.25, 0 over steps 0 to 4, the jump happens at step 4 while invisible,
// then 0 to 0.75 over steps 5 to 9. At step 10 the particle is free again. Transition::particle
// points into particles, so that vector must not reallocate while transitions are pending.
void Wind::runTransitions() {
  size_t kept = 0;
  for (size_t k = 0; k < transitions.size(); ++k) {
    Transition t = transitions[k];
    Particle& p = *t.particle;
    if (t.step >= 10) {
      p.inTransition = false;
      p.alpha = 1.0;
      continue;
    }
    if (t.step <= 4) {
      p.alpha = 1 - 0.25 * t.step;
      if (t.step == 4) {
        p.x = t.x;
        p.y = t.y;
      }
    } else {
      p.alpha = 0.25 * (t.step - 5);
    }
    ++t.step;
    // The list is compacted in place and keeps its order.
    transitions[kept++] = t;
  }
  transitions.resize(kept);
}

// Each particle moves STEPS Euler steps of DT forward. Its trail is then traced from the new
// position by stepping a copy backwards with the negative TRAIL_DT, so the particle itself does
// not move.
void Wind::advect() {
  auto frame = std::make_unique<WindFrame>();
  frame->screen = screen;
  frame->paths.resize(particles.size());
  for (size_t k = 0; k < particles.size(); ++k) {
    Particle& p = particles[k];
    for (int s = 0; s < STEPS; ++s) moveParticleInCellField(p, *field, DT, screen);
    Path& path = frame->paths[k];
    Particle trail = p;
    for (int v = 0; v < Path::N; ++v) {
      path.xs[v] = trail.x;
      path.ys[v] = trail.y;
      moveParticleInCellField(trail, *field, TRAIL_DT, screen);
    }
    path.alpha = p.alpha;
  }
  // The GUI thread claims frames by exchange; one it never took is freed here.
  delete frame_.exchange(frame.release());
}

void drawWindPaths(WindPainter& wp, WindFrame const& frame, double dx, double dy) {
  const int w = wp.width;
  const int h = wp.height;
  for (Path const& p : frame.paths) {
    if (p.n < 2) continue;
    for (int v = 0; v + 1 < p.n; ++v) {
      const double fx1 = p.xs[v] - dx, fy1 = p.ys[v] - dy;
      const double fx2 = p.xs[v + 1] - dx, fy2 = p.ys[v + 1] - dy;
      // Segments are not clipped: one with an end outside is skipped. The test also keeps
      // NaN and far-off points away from the int conversion.
      if (!(fx1 > -1 && fx1 < w && fy1 > -1 && fy1 < h && fx2 > -1 && fx2 < w && fy2 > -1 && fy2 < h)) continue;
      const int x1 = int(fx1), y1 = int(fy1), x2 = int(fx2), y2 = int(fy2);
      if (x1 == x2 && y1 == y2) continue;
      // From 0.75 of the particle's alpha at the head to 0 at the tail.
      const float a1 = float(0.75 * p.alpha * (1 - double(v) / (p.n - 1)));
      const float a2 = float(0.75 * p.alpha * (1 - double(v + 1) / (p.n - 1)));
      wp.bresenham_line(x1, y1, a1, x2, y2, a2);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Layer

std::atomic<int> WindLayer::runningWorkers_{0};

WindLayer::WindLayer(Wind* wind, map_widget& map, IStudyTimeControl const& time)
    : wind_(wind), map_(map), time_(time) {
  // Runs on the GUI thread through the queued call in reportFailure.
  relay_.onFailed = [this] {
    if (failed_.load() && onFailure_) onFailure_(failureReason_);
  };
}

WindLayer::~WindLayer() {
  std::cerr << "~WindLayer" << std::endl;
  std::cerr << "stop background thread..." << std::endl;
  {
    // stop_ is set under the pacing mutex, so a worker between its predicate check and its sleep
    // cannot miss this notify.
    std::lock_guard<std::mutex> lock(pacingMutex_);
    stop_ = true;
  }
  pacing_.notify_all();
  if (worker_.joinable()) worker_.join();
  std::cerr << "background thread joined" << std::endl;
}

void WindLayer::setFailureHandler(std::function<void(std::string const&)> handler) {
  onFailure_ = std::move(handler);
}

void WindLayer::run() {
  // runningWorkers_ is decremented after the loop however it ends, since both catch clauses fall
  // through to the decrement.
  ++runningWorkers_;
  try {
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
      const long long t = time_.get_current_time();
      const utils_screen s = map_.get_screen();
      wind_->update(s, t);
      ++cycles_;
      // The map widget lives longer than the layer; a queued update is dropped with it.
      if (wind_->hasNewFrame()) QMetaObject::invokeMethod(&map_, "update", Qt::QueuedConnection);
      // A late cycle does not start a burst: if a cycle took 100 ms with a 40 ms interval, next
      // becomes now rather than three cycles in a row.
      next = std::max(next + std::chrono::milliseconds(frameIntervalMs_), std::chrono::steady_clock::now());
      waitForNextCycle(next);
    }
  } catch (std::exception const& e) {
    reportFailure(e.what());
  } catch (...) {
    reportFailure("unknown error");
  }
  --runningWorkers_;
}

void WindLayer::reportFailure(std::string const& reason) {
  // The reason is written before failed_ is set, so a reader that sees failed_ also sees the
  // reason.
  failureReason_ = reason;
  failed_ = true;
  qWarning() << "wind layer stopped:" << QString::fromStdString(reason);
  QMetaObject::invokeMethod(&relay_, "failed", Qt::QueuedConnection);
}

void WindLayer::waitForNextCycle(std::chrono::steady_clock::time_point next) {
  std::unique_lock<std::mutex> lock(pacingMutex_);
  // Waits first for the interval, then until paint has taken the last frame; stop_ ends either
  // wait.
  pacing_.wait_until(lock, next, [this] { return stop_.load(); });
  // A cycle nobody draws is wasted: wait until the last trails were taken.
  pacing_.wait(lock, [this] { return stop_.load() || !wind_->hasNewFrame(); });
}

void WindLayer::paint(QPainter& painter, QImage*, mercator_projection const& projection, int64_t x, int64_t y) {
  if (!painter.isActive()) throw std::logic_error("painter not active");
  // After a failure the layer stops drawing and does not restart the worker.
  if (failed_) return;
  // Once stop_ is set, no new worker is started.
  if (!worker_.joinable() && !stop_) worker_ = std::thread(&WindLayer::run, this);

  const QSize size = painter.viewport().size();
  // The image is kept while the viewport size holds and is cleared to transparent on each paint.
  if (image_ && image_->size() != size) image_.reset();
  if (size.isEmpty()) return;
  if (!image_) image_ = std::make_unique<QImage>(size, QImage::Format_ARGB32);
  image_->fill(qRgba(255, 255, 255, 0));
  WindPainter wp(*image_);
  wp.color = TRAIL_RGB;

  // The empty lock section orders the notify after any wait the worker is entering, so its
  // frame-taken wait wakes up.
  if (auto frame = wind_->takeFrame()) {
    paths_ = std::move(frame);
    { std::lock_guard<std::mutex> lock(pacingMutex_); }
    pacing_.notify_all();
  }
  // Trails of another level would land in the wrong places; the next cycle brings new ones.
  if (!paths_ || paths_->screen.level != projection.level) return;
  std::cerr << "paths: " << paths_->paths.size() << std::endl;

  // Trails are in pixels of the screen they were computed on; this painter's top-left is
  // world pixel (x, y) (a piece of a large map, or a view moved since).
  drawWindPaths(wp, *paths_, double(x - paths_->screen.xofs), double(y - paths_->screen.yofs));
  painter.drawImage(0, 0, *image_);
}

// ---------------------------------------------------------------------------------------

WindOwner::WindOwner() = default;
// Members go in reverse order: the layer reference (joining the worker) first.
WindOwner::~WindOwner() = default;
