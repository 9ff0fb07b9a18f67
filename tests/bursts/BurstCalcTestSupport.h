#pragma once
// Bursts and spaces for the calculation tests: three-axis and one-component bursts from
// sample lists, synthetic ECG spike trains, and an in-memory space over them.
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/BurstSpace.h"
#include "model/InCoreProvider.h"

namespace calctest {

inline BurstData xyz(int64_t start, double frequency, const std::vector<float>& x, const std::vector<float>& y,
                     const std::vector<float>& z) {
  return BurstData(start, frequency, int(x.size()), x, y, z);
}

// A one-component burst (as ECG loaders make them: x only).
inline BurstData single(int64_t start, double frequency, const std::vector<float>& x) {
  BurstData d(start, frequency, 0, {}, {}, {});
  d.components_ = 1;
  d.axisPos_[1] = d.axisPos_[2] = -1;
  d.x_ = x;
  d.numSamples_ = int(x.size());
  return d;
}

// An ECG-like spike train: one sample of height 1 (the QRS spike) nearest to every beat,
// beats `60 / bpm` seconds apart on average from a phase, each interval varying by 1 % (as
// hearts do), a small T wave after each, a slow baseline wander and Gaussian noise of `noise`
// standard deviation. The detector listens to the top
// third of the band, where a spike one sample wide keeps its energy.
struct SpikeTrain {
  std::vector<float> samples;
  int beats = 0;
  double bpm = 0;  // the train's own rate: 60 / its mean interval
};
inline SpikeTrain spikeTrain(double bpm, double frequency, double seconds, double noise, unsigned seed) {
  const size_t n = size_t(seconds * frequency);
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, noise);
  const double period = 60.0 / bpm * frequency;  // samples
  const double tw = std::max(1.0, period / 8);
  std::normal_distribution<double> variability(1.0, 0.01);
  std::vector<double> s(n, 0.0);
  SpikeTrain train;
  double first = -1, last = 0;
  for (double beat = 0.3 * period; beat < double(n); beat += period * variability(rng)) {
    const size_t at = size_t(std::lround(beat));
    if (at >= n) break;
    s[at] += 1.0;
    if (first < 0) first = double(at);
    last = double(at);
    ++train.beats;
    for (size_t i = at; i < n && double(i) < beat + period; ++i)
      s[i] += 0.15 * std::exp(-0.5 * std::pow((double(i) - beat - period / 3) / tw, 2));
  }
  train.bpm = 60.0 / ((last - first) / (train.beats - 1) / frequency);
  train.samples.resize(n);
  for (size_t i = 0; i < n; ++i)
    train.samples[i] = float(s[i] + 0.1 * std::sin(2 * M_PI * 0.3 * double(i) / frequency) + gauss(rng));
  return train;
}

// A space over the bursts, held in memory, with the given source file.
inline std::unique_ptr<BurstSpace> space(std::vector<BurstData> bursts, BurstSpaceType type,
                                         const std::string& file = "/data/tag.csv") {
  std::vector<BurstIndexEntry> entries;
  int no = 0;
  for (const BurstData& b : bursts)
    entries.emplace_back(no++, std::streampos(0), b.timestamp_, b.frequency_, b.numSamples_, b);
  return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(bursts), type,
                                      BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{}, "bird", file);
}

}  // namespace calctest
