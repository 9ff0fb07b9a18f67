// Magnetometer calibration and sensor fusion over 10 million samples on one core, with the
// peak of newly allocated memory per sample (counted by a replaced operator new).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include <QImage>
#include <QPainter>

#include "WidgetBenchMain.h"
#include "imu/EllipsoidFittingPaintPanel.h"
#include "imu/EobsIMU.h"
#include "model/EobsIMU_Merge.h"

namespace {
// Bytes currently held through the replaced operator new, measured with malloc_usable_size so that
// new and delete add and subtract the same figure; peakBytes is the highest value liveBytes has
// reached since a benchmark last stored a new start into it.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void noteAlloc(void* p) {
  // The usable size can exceed the requested n. The loop raises peakBytes only while now is
  // larger: a failed compare-exchange reloads peak, so the loop ends once peak is at least now.
  const long long now = liveBytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

void* operator new(std::size_t n) {
  // A zero-byte request asks malloc for one byte, so a null result here always means failure and
  // throws bad_alloc.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  noteAlloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  // Subtracts the same usable size that noteAlloc added for this block, so liveBytes returns to
  // its earlier value once everything allocated since then is freed.
  liveBytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
// Sized deallocations go through the plain form, so they are subtracted from liveBytes too.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr int kSamples = 10'000'000;
constexpr int kPerBurst = 100;

struct Quat {
  double x, y, z, w;
};
// Hamilton product with vector part x, y, z and scalar w. It is not commutative, so the order of
// the arguments matters.
Quat mul(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Cuts kSamples into 10 000 000 / 100 = 100 000 bursts of 100 samples each. Every burst gets its
// own axis vectors, plus w when components is 4.
std::unique_ptr<BurstSpace> buildSpace(BurstSpaceType type, int components,
                                       void (*sample)(int, float*)) {
  std::vector<BurstIndexEntry> entries;
  std::vector<BurstData> bursts;
  const int nBursts = kSamples / kPerBurst;
  entries.reserve(nBursts);
  bursts.reserve(nBursts);
  for (int b = 0; b < nBursts; ++b) {
    std::vector<float> x(kPerBurst), y(kPerBurst), z(kPerBurst), w;
    if (components == 4) w.resize(kPerBurst);
    for (int i = 0; i < kPerBurst; ++i) {
      float v[4];
      sample(b * kPerBurst + i, v);
      x[i] = v[0];
      y[i] = v[1];
      z[i] = v[2];
      if (components == 4) w[i] = v[3];
    }
    // Burst b starts at the fixed base plus b * 10 000; for example, burst 3 starts at 1 600 000
    // 000 030 000.
    const int64_t t = 1'600'000'000'000LL + int64_t(b) * 10'000;
    bursts.emplace_back(t, 10.0, kPerBurst, x, y, z);
    // The burst constructor takes three axes, so a quaternion burst gets its w vector, component
    // count and fourth axis position set afterwards.
    if (components == 4) {
      bursts.back().w_ = std::move(w);
      bursts.back().components_ = 4;
      bursts.back().axisPos_[3] = 3;
    }
    entries.emplace_back(b, std::streampos(0), t, 10.0, kPerBurst, bursts.back());
  }
  // With failbit set, output to std::cerr is discarded; clear() turns it back on once the call
  // returns.
  std::cerr.setstate(std::ios::failbit);
  auto space = EobsIMU_CreateInCoreBurstSpace(type, BurstSpaceGeneration_PRIMARY, {-4096, 4096}, "bench.csv",
                                              entries, bursts);
  std::cerr.clear();
  return space;
}

Quat tagQuat(int i) {
  const double t = i * 0.1;
  // t advances 0.1 per sample. The yaw about z is 0.37t and the roll about x is 1.2 sin(0.23t),
  // both halved because a unit quaternion holds half its rotation angle. For example, i = 10 gives
  // t = 1 and a = 0.185.
  const double a = 0.37 * t / 2, r = 1.2 * std::sin(0.23 * t) / 2;
  return mul(Quat{0, 0, std::sin(a), std::cos(a)}, Quat{std::sin(r), 0, 0, std::cos(r)});
}

// Field (0, 0.45, -0.9) seen through the tag's orientation, distorted onto an ellipsoid
// with a little noise.
void magSample(int i, float* v) {
  // thread_local generators with a fixed seed give the same noise whenever samples are drawn in
  // the same order on one thread.
  static thread_local std::mt19937 rng(1);
  static thread_local std::normal_distribution<double> noise(0, 0.002);
  const Quat q = tagQuat(i);
  // For a unit quaternion, the conjugate is its inverse, so c·field·q rotates the fixed field into
  // the tag's frame.
  const Quat c{-q.x, -q.y, -q.z, q.w};
  const Quat f = mul(mul(c, Quat{0, 0.45, -0.9, 0}), q);
  // Each axis gets an offset, a scale and, on x and y, cross-coupling, which together put the
  // samples on an ellipsoid. The noise has a standard deviation of 0.002 before scaling, so about
  // 0.6 units on x.
  v[0] = static_cast<float>(120 + 300 * (f.x + noise(rng)) + 20 * f.y);
  v[1] = static_cast<float>(-80 + 350 * (f.y + noise(rng)) + 20 * f.x);
  v[2] = static_cast<float>(40 + 280 * (f.z + noise(rng)));
}

void quatSample(int i, float* v) {
  const Quat q = tagQuat(i);
  v[0] = float(q.x);
  v[1] = float(q.y);
  v[2] = float(q.z);
  v[3] = float(q.w);
}

BurstSpace* magSpace() {
  // The function-local static is built once, on the first call, and shared by every benchmark, so
  // only the first run pays for generating 10 million samples.
  static std::unique_ptr<BurstSpace> s = buildSpace(BurstSpaceType_MAG, 3, magSample);
  return s.get();
}
BurstSpace* quatSpace() {
  static std::unique_ptr<BurstSpace> s = buildSpace(BurstSpaceType_QUAT, 4, quatSample);
  return s.get();
}

void BM_CalibrateMagTwoPass(benchmark::State& state) {
  BurstSpace* mag = magSpace();
  const std::vector<char> mask(mag->entries_.size(), 1);
  double perSample = 0;
  for (auto _ : state) {
    const long long before = liveBytes.load();
    // Restarting the peak at the current live count makes peak minus before the extra memory this
    // call needed; for example, an 800 MB rise gives 80 bytes per sample.
    peakBytes.store(before);
    CalibrationResult result;
    std::unique_ptr<BurstSpace> out;
    std::cerr.setstate(std::ios::failbit);
    EobsIMU_CalibrateMag(mag, " (Calibrated)", mask, 2, 10.0, &out, result);
    std::cerr.clear();
    perSample = double(peakBytes.load() - before) / kSamples;
    benchmark::DoNotOptimize(out.get());
  }
  state.counters["peak_new_bytes_per_sample"] = perSample;
}
BENCHMARK(BM_CalibrateMagTwoPass)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Fusion(benchmark::State& state) {
  // These statics calibrate once, before the timed loop, and keep the result across iterations.
  static CalibrationResult cal;
  static std::unique_ptr<BurstSpace> calibrated;
  if (!calibrated) {
    std::cerr.setstate(std::ios::failbit);
    EobsIMU_CalibrateMag(magSpace(), " (Calibrated)", std::vector<char>(magSpace()->entries_.size(), 1), 2, 10.0,
                         &calibrated, cal);
    std::cerr.clear();
  }
  BurstSpace* quat = quatSpace();
  const std::vector<char> mask(quat->entries_.size(), 1);
  for (auto _ : state) {
    std::unique_ptr<BurstSpace> q, e;
    std::cerr.setstate(std::ios::failbit);
    EobsIMU_Fusion(calibrated.get(), quat, " (Sensor Fusion)", mask, 0.01, 0.00025, &q, &e);
    std::cerr.clear();
    benchmark::DoNotOptimize(q.get());
  }
}
BENCHMARK(BM_Fusion)->Unit(benchmark::kMillisecond)->Iterations(2);

// A calibration restricted to half the bursts, merged with an earlier result (as a
// restricted run that keeps earlier results does for the magnetometer space).
void BM_RestrictAndMerge(benchmark::State& state) {
  BurstSpace* mag = magSpace();
  static CalibrationResult cal;
  static std::unique_ptr<BurstSpace> earlier;
  std::cerr.setstate(std::ios::failbit);
  if (!earlier)
    EobsIMU_CalibrateMag(mag, " (Calibrated)", std::vector<char>(mag->entries_.size(), 1), 2, 10.0, &earlier, cal);
  std::vector<char> mask(mag->entries_.size(), 0);
  // Selects the middle half of the bursts, [size/4, 3*size/4), which is bursts 25 000 to 74 999 of
  // 100 000.
  std::fill(mask.begin() + mask.size() / 4, mask.begin() + 3 * mask.size() / 4, 1);
  double perSample = 0;
  for (auto _ : state) {
    const long long before = liveBytes.load();
    peakBytes.store(before);
    std::unique_ptr<BurstSpace> fresh;
    EobsIMU_CalibrateMag(mag, " (Calibrated)", mask, 2, 10.0, &fresh, cal);
    // The earlier full-mask result and the fresh restricted result are merged under the same mask.
    std::unique_ptr<BurstSpace> merged = EobsIMU_Merge(earlier.get(), fresh.get(), mask);
    perSample = double(peakBytes.load() - before) / kSamples;
    benchmark::DoNotOptimize(merged.get());
  }
  std::cerr.clear();
  state.counters["peak_new_bytes_per_sample"] = perSample;
}
BENCHMARK(BM_RestrictAndMerge)->Unit(benchmark::kMillisecond)->Iterations(2);

// The interactive fit of a selection of 1 million samples (what the worker thread runs).
std::vector<char> firstMillionMask() {
  std::vector<char> mask(magSpace()->entries_.size(), 0);
  // The first 1 000 000 / 100 = 10 000 bursts cover one million samples.
  std::fill(mask.begin(), mask.begin() + 1'000'000 / kPerBurst, 1);
  return mask;
}

void BM_InteractiveFit1M(benchmark::State& state) {
  const std::vector<char> mask = firstMillionMask();
  std::cerr.setstate(std::ios::failbit);
  for (auto _ : state) {
    InteractiveCalibrationResult r;
    EobsIMU_InteractiveCalibrateMag(magSpace(), mask, 2, 10.0, r);
    benchmark::DoNotOptimize(r.outlier.data());
  }
  std::cerr.clear();
}
BENCHMARK(BM_InteractiveFit1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// One repaint of the plot with that result, at the form's default size.
void BM_PanelRepaint1M(benchmark::State& state) {
  InteractiveCalibrationResult r;
  // The fit runs once, outside the timed loop, so only the repaint is measured.
  EobsIMU_InteractiveCalibrateMag(magSpace(), firstMillionMask(), 2, 10.0, r);
  EllipsoidFittingPaintPanel panel;
  panel.resize(400, 220);
  panel.setInteractiveResult(std::move(r));
  // The image matches the panel's 400 by 220 size, and each iteration renders into that same
  // image.
  QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    panel.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_PanelRepaint1M)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runWidgetBenchmarks(argc, argv); }
