#pragma once
// Short-time spectra of acceleration bursts for the spectrum row of the burst view: per pixel
// column twelve magnitudes (bins 1 to 4 of an 8-point transform, for X, Y and Z) and the
// colour range of all magnitudes computed so far in the process.
//
// Spectra are computed once per burst, on the first column that shows the burst at least as
// long as the column, and kept in a process-wide cache keyed by the burst space's identity
// (never by its address, which a later space may reuse). A space's entries go when it is
// destroyed, and the cache holds at most a set number of bytes, dropping the least recently
// used bursts first. The colour range only widens while the program runs.
#include <cstddef>
#include <cstdint>
#include <vector>

class BurstSpace;

class FFTBurstData2 {
 public:
  FFTBurstData2(int numSamples, int numCoeffs, int windowSize);

  // The magnitudes of bins 1 .. numCoeffs of a windowed, mean-free transform of windowSize
  // samples slid by one sample over the burst: row k holds, at position s + windowSize / 2,
  // the modulus of bin k + 1 of the window starting at s, for s = 0 .. n - windowSize - 1;
  // the other positions stay 0. Samples are first scaled by 1 / (max - min) in single
  // precision. A component without span (max not above min, or not finite) gives all zeros.
  static std::vector<std::vector<double>> calculate(const std::vector<double>& samples, double min, double max,
                                                    int windowSize, int numCoeffs);

  // Bytes held by the spectra (what the cache's bound counts).
  size_t byteSize() const;

  int32_t numSamples;
  int32_t numCoeffs;
  int32_t windowSize;
  std::vector<std::vector<double>> coeffsX, coeffsY, coeffsZ;
  std::vector<double> maxX, maxY, maxZ;
};

class FFTBurstSpaceSampler2 {
 public:
  // [from, to]: the column's global sample numbers, both included.
  FFTBurstSpaceSampler2(const BurstSpace& space, int64_t from, int64_t to);

  int getNumCoeffs() const { return 12; }
  // values: getNumCoeffs() floats, X bins 1-4, Y bins 1-4, Z bins 1-4; all 0 when the column
  // holds no burst (min and max then stay as they were). Throws std::logic_error "illegal
  // comp: <n>" for a space with fewer than three components; provider errors pass through.
  void getAcc(float* values, float& min, float& max) const;

  int firstBurst() const { return firstBurst_; }
  int lastBurst() const { return lastBurst_; }

  // The process-wide cache. All members are safe to call from any thread.
  static size_t cacheSize();       // bursts held
  static size_t cacheBytes();      // bytes held
  static size_t cacheByteLimit();  // 256 MiB unless changed
  // Lowers or raises the bound; entries beyond it go at once.
  static void setCacheByteLimit(size_t bytes);
  // The colour range over all spectra built so far (+FLT_MAX / -FLT_MAX before any).
  static double coeffMin();
  static double coeffMax();
  // Empties the cache and resets the colour range; for tests only.
  static void resetForTesting();

 private:
  const BurstSpace* space_;
  int64_t from_;
  int64_t to_;
  int32_t firstBurst_ = -1;
  int32_t lastBurst_ = -1;
};
