#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The samples of one burst: up to four axes recorded at a fixed frequency from a known start.
// Fields are public: loaders and the IMU code fill four-component bursts (quaternions) by
// setting `w_`, `axisPos_` and `components_` after construction.
class BurstData {
 public:
  // A three-component burst with the axes X, Y, Z in source order 0, 1, 2 and no W.
  // Throws std::invalid_argument for a frequency that is not positive, a negative sample
  // count, or a sample vector whose length differs from the sample count: sample times are
  // derived from the frequency, and readers index the vectors up to the count.
  BurstData(int64_t timestamp, double frequency, int numSamples, const std::vector<float>& x,
            const std::vector<float>& y, const std::vector<float>& z);
  BurstData(const BurstData&) = default;
  // Moving copies: a provider hands out pointers to its records, so the source of a move
  // keeps its samples.
  BurstData(BurstData&& other);
  BurstData& operator=(const BurstData&) = default;
  ~BurstData();

  // The axis letters in source order, e.g. "XYZ".
  std::string getAxesString() const;
  // All values, sample by sample and component by component in source order, separated by
  // single blanks, default stream formatting, no line break.
  std::string getRawString() const;

  // The sample vector of component position `comp` (0 = x_, 1 = y_, 2 = z_, 3 = w_), or null
  // for any other number.
  const std::vector<float>* componentVector(int comp) const;

  int32_t components_ = 3;
  int64_t timestamp_ = 0;
  double frequency_ = 0.0;
  int32_t numSamples_ = 0;
  int8_t axisPos_[4] = {0, 1, 2, -1};  // X, Y, Z, W: position among the source components
  std::vector<float> x_;
  std::vector<float> y_;
  std::vector<float> z_;
  std::vector<float> w_;
};
