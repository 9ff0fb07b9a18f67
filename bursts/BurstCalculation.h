#pragma once
// Per-burst calculations: each turns the samples of one burst into named outputs, scalars
// (one number per burst) and vectors (one number per sample), each named by a descriptor of
// the vocabulary, so callers store or show the outputs without knowing the calculation.
//
//   BurstCalculationODBAImpl odba;
//   std::unique_ptr<BurstCalculationResult> r = odba.createReusableResult();
//   for (each burst b) {
//     odba.calculate(b, r.get(), nullptr);
//     double v = r->getDoubleScalar(&vocabulary::accOdba);
//   }
//
// A result is made once and passed to every calculate() call: nothing is allocated per burst
// but the vectors of the vector outputs. Attributes are recognised by address.
// Failures are std::invalid_argument with fixed texts; nothing is written into the result
// before the checks have passed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Attribute;
class BurstData;
class BurstSpace;
class DoubleAttribute;

class BurstCalculationResult {
 public:
  virtual ~BurstCalculationResult();
  virtual const std::vector<const Attribute*>& getScalarOutputAttributes() const = 0;
  virtual const std::vector<const Attribute*>& getVectorOutputAttributes() const = 0;
  // Throw std::invalid_argument "unknown attribute" for an attribute that is not an output.
  virtual double getDoubleScalar(const Attribute* attribute) const = 0;
  virtual const std::vector<double>& getDoubleVector(const Attribute* attribute) const = 0;
};

class BurstCalculationInputParameters {
 public:
  virtual ~BurstCalculationInputParameters();
};

class BurstCalculation {
 public:
  virtual ~BurstCalculation();
  virtual std::unique_ptr<BurstCalculationResult> createReusableResult() = 0;
  virtual void calculate(const BurstData& burst, BurstCalculationResult* result,
                         BurstCalculationInputParameters* parameters) = 0;
};

// The attribute lists every result holds, filled once when the result is made.
class BurstCalculationResultBase : public BurstCalculationResult {
 public:
  BurstCalculationResultBase(std::vector<const Attribute*> scalars, std::vector<const Attribute*> vectors);
  ~BurstCalculationResultBase() override;
  const std::vector<const Attribute*>& getScalarOutputAttributes() const override { return scalars_; }
  const std::vector<const Attribute*>& getVectorOutputAttributes() const override { return vectors_; }
  // Throws "unknown attribute": for results without vector outputs.
  const std::vector<double>& getDoubleVector(const Attribute* attribute) const override;

 private:
  std::vector<const Attribute*> scalars_;
  std::vector<const Attribute*> vectors_;
};

// ---------------------------------------------------------------------------------------
// ODBA: the overall dynamic body acceleration of a three-axis burst, the sum over all samples
// of the absolute deviations of x, y and z from their burst means (a sum, not a mean), and
// the three means. An empty burst gives ODBA 0 and means that are not a number.

class BurstCalculationResultODBAImpl : public BurstCalculationResultBase {
 public:
  BurstCalculationResultODBAImpl();
  ~BurstCalculationResultODBAImpl() override;
  double getDoubleScalar(const Attribute* attribute) const override;

  double odba = 0;
  double meanX = 0;
  double meanY = 0;
  double meanZ = 0;
};

class BurstCalculationODBAImpl : public BurstCalculation {
 public:
  ~BurstCalculationODBAImpl() override;
  std::unique_ptr<BurstCalculationResult> createReusableResult() override;
  // Throws "incompatible result type", "expected burst with 3 components".
  void calculate(const BurstData& burst, BurstCalculationResult* result,
                 BurstCalculationInputParameters* parameters) override;
};

// ---------------------------------------------------------------------------------------
// Activity: the mean absolute difference of consecutive samples over the three axes. One
// sample gives not a number (no difference exists), no sample gives 0.

class BurstCalculationResultActivityImpl : public BurstCalculationResultBase {
 public:
  BurstCalculationResultActivityImpl();
  ~BurstCalculationResultActivityImpl() override;
  double getDoubleScalar(const Attribute* attribute) const override;

  double activity = 0;
};

class BurstCalculationActivityImpl : public BurstCalculation {
 public:
  ~BurstCalculationActivityImpl() override;
  std::unique_ptr<BurstCalculationResult> createReusableResult() override;
  // Throws "incompatible result type", "expected burst with 3 components".
  void calculate(const BurstData& burst, BurstCalculationResult* result,
                 BurstCalculationInputParameters* parameters) override;
};

// The activity measure over `n` samples given as three parallel arrays: the sum of
// |Δx| + |Δy| + |Δz| of consecutive samples (each term in single precision, summed in double)
// over 3 (n - 1). Shared with the activity plot, which applies it to the samples of a bin.
double U_ActivityOfSamples(const float* x, const float* y, const float* z, size_t n);

// ---------------------------------------------------------------------------------------
// Z-score clipping of a one-component burst: optionally the centred moving average (window
// 2 * (size / 2) + 1 samples, cut at the burst's ends) is removed, then each value becomes
// its z-score, clipped to ±maxAbsZScore. A burst without spread (standard deviation 0) gets
// z-scores of 0: every value equals the mean.

class BurstCalculationInputParametersZScoreClipperImpl : public BurstCalculationInputParameters {
 public:
  BurstCalculationInputParametersZScoreClipperImpl(bool removeMovingAverage, int movingAverageWindowSize,
                                                   double maxAbsZScore);
  ~BurstCalculationInputParametersZScoreClipperImpl() override;

  bool removeMovingAverage;
  int32_t movingAverageWindowSize;
  double maxAbsZScore;
};

class BurstCalculationResultZScoreClipperImpl : public BurstCalculationResultBase {
 public:
  BurstCalculationResultZScoreClipperImpl();
  ~BurstCalculationResultZScoreClipperImpl() override;
  double getDoubleScalar(const Attribute* attribute) const override;
  const std::vector<double>& getDoubleVector(const Attribute* attribute) const override;

  double mean = 0;
  double stdDev = 0;
  std::vector<double> zScores;
  // Written only when the moving average is removed; otherwise it keeps what it held.
  std::vector<double> movingAverage;
};

class BurstCalculationZScoreClipperImpl : public BurstCalculation {
 public:
  ~BurstCalculationZScoreClipperImpl() override;
  std::unique_ptr<BurstCalculationResult> createReusableResult() override;
  // Throws "missing input parameters", "incompatible result type",
  // "expected burst with 1 components" (tested in this order).
  void calculate(const BurstData& burst, BurstCalculationResult* result,
                 BurstCalculationInputParameters* parameters) override;
};

// The sample count of a burst whose first `components` component vectors must hold it;
// throws std::invalid_argument "burst sample vectors differ from the sample count" for a
// burst whose vectors are shorter (a damaged record must not be read past its end).
size_t U_CheckedSampleCount(const BurstData& burst, int components);

// ---------------------------------------------------------------------------------------
// "Compute ODBA": the burst columns it adds to an acceleration space, in this order (ODBA,
// the means of x, y and z, activity), and their values for every burst of `space`, in burst
// order. Throws what reading a burst or the calculations throw; call U_PrefetchBurstData
// over all spaces first, so their files are read in one pass each.
extern const DoubleAttribute* const kOdbaActivityAttributes[5];
std::vector<std::vector<double>> U_OdbaActivityColumns(const BurstSpace& space);

// U_OdbaActivityColumns of every space, after U_PrefetchBurstData over all of them. A space
// whose calculation fails gets the text of its exception instead.
struct OdbaActivityOutcome {
  std::vector<std::vector<double>> columns;
  std::string error;  // empty when the columns are complete
};
std::vector<OdbaActivityOutcome> U_OdbaActivityColumnsOfSpaces(const std::vector<const BurstSpace*>& spaces);
