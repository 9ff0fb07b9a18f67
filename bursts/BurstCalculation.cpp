/*
 * Per-burst calculations over accelerometer samples: ODBA with the axis means, activity as the
 * mean absolute change between consecutive samples, and z-scores, clipped after an optional
 * removal of a moving average. Each calculation writes into a result made by its
 * createReusableResult and checks it by dynamic_cast on every calculate call, so one result object
 * serves burst after burst. Results answer by the address of a vocabulary attribute and throw for
 * any other. U_OdbaActivityColumns runs ODBA and activity over every burst of a space into five
 * columns; the per-space wrapper keeps one space's failure from stopping the rest.
 */
#include "bursts/BurstCalculation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <stdexcept>

#include "model/Attribute.h"
#include "model/BurstData.h"
#include "model/BurstSpace.h"
#include "model/vocabulary.h"

BurstCalculationResult::~BurstCalculationResult() = default;
BurstCalculationInputParameters::~BurstCalculationInputParameters() = default;
BurstCalculation::~BurstCalculation() = default;

namespace {
// Being noreturn lets the getters end in this call with no return statement.
[[noreturn]] void unknownAttribute() { throw std::invalid_argument("unknown attribute"); }

template <typename R>
R* resultAs(BurstCalculationResult* result) {
  // A result made by another calculation fails here, before anything is written.
  R* r = dynamic_cast<R*>(result);
  if (!r) throw std::invalid_argument("incompatible result type");
  return r;
}

void requireComponents(const BurstData& burst, int components) {
  if (burst.components_ != components)
    throw std::invalid_argument("expected burst with " + std::to_string(components) + " components");
}
}  // namespace

// A negative sample count counts as 0; vectors longer than the count pass, and their extra values
// are ignored.
size_t U_CheckedSampleCount(const BurstData& burst, int components) {
  const size_t n = burst.numSamples_ > 0 ? static_cast<size_t>(burst.numSamples_) : 0;
  for (int c = 0; c < components; ++c) {
    // A missing component vector fails just like a short one.
    const std::vector<float>* v = burst.componentVector(c);
    if (!v || v->size() < n) throw std::invalid_argument("burst sample vectors differ from the sample count");
  }
  return n;
}

BurstCalculationResultBase::BurstCalculationResultBase(std::vector<const Attribute*> scalars,
                                                       std::vector<const Attribute*> vectors)
    : scalars_(std::move(scalars)), vectors_(std::move(vectors)) {}
BurstCalculationResultBase::~BurstCalculationResultBase() = default;

// Default for results without vector attributes; the z-score result overrides it.
const std::vector<double>& BurstCalculationResultBase::getDoubleVector(const Attribute*) const { unknownAttribute(); }

// ---------------------------------------------------------------------------------------
// ODBA

BurstCalculationResultODBAImpl::BurstCalculationResultODBAImpl()
    : BurstCalculationResultBase({&vocabulary::accOdba, &vocabulary::accXMean, &vocabulary::accYMean,
                                  &vocabulary::accZMean},
                                 {}) {}
BurstCalculationResultODBAImpl::~BurstCalculationResultODBAImpl() = default;

double BurstCalculationResultODBAImpl::getDoubleScalar(const Attribute* a) const {
  if (a == &vocabulary::accOdba) return odba;
  if (a == &vocabulary::accXMean) return meanX;
  if (a == &vocabulary::accYMean) return meanY;
  if (a == &vocabulary::accZMean) return meanZ;
  unknownAttribute();
}

BurstCalculationODBAImpl::~BurstCalculationODBAImpl() = default;

std::unique_ptr<BurstCalculationResult> BurstCalculationODBAImpl::createReusableResult() {
  return std::make_unique<BurstCalculationResultODBAImpl>();
}

void BurstCalculationODBAImpl::calculate(const BurstData& burst, BurstCalculationResult* result,
                                         BurstCalculationInputParameters*) {
  // Result type, component count and vector lengths are checked in this order, each throwing
  // before the result changes.
  auto* r = resultAs<BurstCalculationResultODBAImpl>(result);
  requireComponents(burst, 3);
  const size_t n = U_CheckedSampleCount(burst, 3);
  const float* x = burst.x_.data();
  const float* y = burst.y_.data();
  const float* z = burst.z_.data();
  double sx = 0, sy = 0, sz = 0;
  for (size_t i = 0; i < n; ++i) {
    sx += x[i];
    sy += y[i];
    sz += z[i];
  }
  // An empty burst has no mean: 0 * (1 / 0) is not a number, as intended.
  const double f = 1.0 / static_cast<double>(n);
  const double mx = sx * f, my = sy * f, mz = sz * f;
  // A sum over all samples, not an average: x = 1, 3 with y and z constant gives mean 2 and odba
  // |1 - 2| + |3 - 2| = 2.
  double odba = 0;
  for (size_t i = 0; i < n; ++i) {
    odba += std::fabs(x[i] - mx);
    odba += std::fabs(y[i] - my);
    odba += std::fabs(z[i] - mz);
  }
  r->odba = odba;
  r->meanX = mx;
  r->meanY = my;
  r->meanZ = mz;
}

// ---------------------------------------------------------------------------------------
// Activity

double U_ActivityOfSamples(const float* x, const float* y, const float* z, size_t n) {
  // No samples gives 0 rather than not a number, unlike a single sample below.
  if (n == 0) return 0.0;
  // e.g. two samples (0, 0, 0) and (1, 2, 3): one term of 6, divided by 1 * 3, gives 2.
  double sum = 0;
  for (size_t i = 1; i < n; ++i) {
    // Each term is formed in float before it is added to the double sum.
    const float term = std::fabs(x[i - 1] - x[i]) + std::fabs(y[i - 1] - y[i]) + std::fabs(z[i - 1] - z[i]);
    sum += term;
  }
  // One sample: 0 * (1 / 0), not a number: there is no difference to average.
  return sum * (1.0 / (static_cast<double>(n - 1) * 3.0));
}

BurstCalculationResultActivityImpl::BurstCalculationResultActivityImpl()
    : BurstCalculationResultBase({&vocabulary::accActivity}, {}) {}
BurstCalculationResultActivityImpl::~BurstCalculationResultActivityImpl() = default;

double BurstCalculationResultActivityImpl::getDoubleScalar(const Attribute* a) const {
  if (a == &vocabulary::accActivity) return activity;
  unknownAttribute();
}

BurstCalculationActivityImpl::~BurstCalculationActivityImpl() = default;

std::unique_ptr<BurstCalculationResult> BurstCalculationActivityImpl::createReusableResult() {
  return std::make_unique<BurstCalculationResultActivityImpl>();
}

void BurstCalculationActivityImpl::calculate(const BurstData& burst, BurstCalculationResult* result,
                                             BurstCalculationInputParameters*) {
  auto* r = resultAs<BurstCalculationResultActivityImpl>(result);
  requireComponents(burst, 3);
  const size_t n = U_CheckedSampleCount(burst, 3);
  r->activity = U_ActivityOfSamples(burst.x_.data(), burst.y_.data(), burst.z_.data(), n);
}

// ---------------------------------------------------------------------------------------
// Z-score clipping

BurstCalculationInputParametersZScoreClipperImpl::BurstCalculationInputParametersZScoreClipperImpl(
    bool removeMovingAverage, int movingAverageWindowSize, double maxAbsZScore)
    : removeMovingAverage(removeMovingAverage),
      movingAverageWindowSize(movingAverageWindowSize),
      maxAbsZScore(maxAbsZScore) {}
BurstCalculationInputParametersZScoreClipperImpl::~BurstCalculationInputParametersZScoreClipperImpl() = default;

BurstCalculationResultZScoreClipperImpl::BurstCalculationResultZScoreClipperImpl()
    : BurstCalculationResultBase({&vocabulary::statMean, &vocabulary::statStdDev},
                                 {&vocabulary::statMovingAverage, &vocabulary::statZScore}) {}
BurstCalculationResultZScoreClipperImpl::~BurstCalculationResultZScoreClipperImpl() = default;

double BurstCalculationResultZScoreClipperImpl::getDoubleScalar(const Attribute* a) const {
  if (a == &vocabulary::statMean) return mean;
  if (a == &vocabulary::statStdDev) return stdDev;
  unknownAttribute();
}

const std::vector<double>& BurstCalculationResultZScoreClipperImpl::getDoubleVector(const Attribute* a) const {
  if (a == &vocabulary::statMovingAverage) return movingAverage;
  if (a == &vocabulary::statZScore) return zScores;
  unknownAttribute();
}

BurstCalculationZScoreClipperImpl::~BurstCalculationZScoreClipperImpl() = default;

std::unique_ptr<BurstCalculationResult> BurstCalculationZScoreClipperImpl::createReusableResult() {
  return std::make_unique<BurstCalculationResultZScoreClipperImpl>();
}

namespace {
// Centred moving average over j = i - h .. i + h, the window cut (not padded) at the ends;
// prefix sums keep it linear in the burst length whatever the window.
std::vector<double> centredMovingAverage(const float* x, size_t n, int64_t h) {
  // prefix[i] holds the sum of the first i values, so every window sum is one subtraction.
  std::vector<double> prefix(n + 1, 0.0);
  for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + static_cast<double>(x[i]);
  std::vector<double> ma(n, 0.0);
  const int64_t last = static_cast<int64_t>(n) - 1;
  for (int64_t i = 0; i <= last; ++i) {
    const int64_t lo = std::max<int64_t>(0, i - h);
    const int64_t hi = std::min<int64_t>(last, i + h);
    if (hi < lo) continue;  // an empty window (negative size): 0
    // e.g. n = 5, h = 1 at i = 0: the window is 0..1, averaged over 2 values, not 3.
    ma[size_t(i)] = (prefix[size_t(hi) + 1] - prefix[size_t(lo)]) / static_cast<double>(hi - lo + 1);
  }
  return ma;
}
}  // namespace

void BurstCalculationZScoreClipperImpl::calculate(const BurstData& burst, BurstCalculationResult* result,
                                                  BurstCalculationInputParameters* parameters) {
  // Required here, while the ODBA and activity calculations ignore their parameters.
  auto* p = dynamic_cast<BurstCalculationInputParametersZScoreClipperImpl*>(parameters);
  if (!p) throw std::invalid_argument("missing input parameters");
  auto* r = resultAs<BurstCalculationResultZScoreClipperImpl>(result);
  requireComponents(burst, 1);
  const size_t n = U_CheckedSampleCount(burst, 1);
  const float* x = burst.x_.data();

  // Works on a double copy, so the burst's samples are left as they are.
  std::vector<double> v(x, x + n);
  if (p->removeMovingAverage) {
    // Half the window, rounded toward zero: a size of 5 gives h = 2, a 5-wide window, and so does
    // a size of 4.
    const int64_t h = p->movingAverageWindowSize / 2;
    r->movingAverage = centredMovingAverage(x, n, h);
    for (size_t i = 0; i < n; ++i) v[i] -= r->movingAverage[i];
  }
  // Population statistics, divided by n rather than n - 1; with n = 0 the mean and deviation are
  // not numbers and no z-scores are produced.
  const double f = 1.0 / static_cast<double>(n);
  double sum = 0;
  for (double value : v) sum += value;
  const double mean = sum * f;
  double squares = 0;
  for (double value : v) squares += (value - mean) * (value - mean);
  // e.g. values 1 and 3: mean 2, squares 2, sd sqrt(2 / 2) = 1, z-scores -1 and 1 before clipping.
  const double sd = std::sqrt(squares * f);

  const double t = p->maxAbsZScore;
  r->zScores.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // Without spread every value is the mean: its distance from it is 0 deviations, not
    // the clip limit that 0 / 0 would turn into below.
    double z = sd == 0.0 ? 0.0 : (v[i] - mean) / sd;
    // A value that is not a number is set to the upper limit.
    z = std::isnan(z) ? t : std::max(std::min(z, t), -t);
    r->zScores[i] = z;
  }
  r->mean = mean;
  r->stdDev = sd;
}

// ---------------------------------------------------------------------------------------
// "Compute ODBA"

const DoubleAttribute* const kOdbaActivityAttributes[5] = {&vocabulary::accOdba, &vocabulary::accXMean,
                                                           &vocabulary::accYMean, &vocabulary::accZMean,
                                                           &vocabulary::accActivity};

// Five columns in the order of kOdbaActivityAttributes, ODBA, the three means, then activity, each
// with one value per burst in burst order.
std::vector<std::vector<double>> U_OdbaActivityColumns(const BurstSpace& space) {
  BurstCalculationODBAImpl odba;
  BurstCalculationActivityImpl activity;
  std::unique_ptr<BurstCalculationResult> odbaResult = odba.createReusableResult();
  std::unique_ptr<BurstCalculationResult> activityResult = activity.createReusableResult();
  std::vector<std::vector<double>> lists(5);
  for (std::vector<double>& l : lists) l.reserve(static_cast<size_t>(space.getNumBursts()));
  for (int b = 0; b < space.getNumBursts(); ++b) {
    // Each burst is fetched once for both calculations; an exception from either leaves the
    // columns unfinished and passes to the caller.
    const BurstData* burst = space.getBurstData(b);
    odba.calculate(*burst, odbaResult.get(), nullptr);
    // The first four attributes come from the ODBA result, the fifth from the activity result.
    for (size_t k = 0; k < 4; ++k) lists[k].push_back(odbaResult->getDoubleScalar(kOdbaActivityAttributes[k]));
    activity.calculate(*burst, activityResult.get(), nullptr);
    lists[4].push_back(activityResult->getDoubleScalar(kOdbaActivityAttributes[4]));
  }
  return lists;
}

std::vector<OdbaActivityOutcome> U_OdbaActivityColumnsOfSpaces(const std::vector<const BurstSpace*>& spaces) {
  U_PrefetchBurstData(spaces);
  std::vector<OdbaActivityOutcome> outcomes(spaces.size());
  for (size_t i = 0; i < spaces.size(); ++i) {
    // One after the other: side by side they would only queue for their shared provider.
    try {
      outcomes[i].columns = U_OdbaActivityColumns(*spaces[i]);
    } catch (const std::exception& e) {
      // A failed space gets empty columns and the exception's message; the spaces after it are
      // still computed.
      outcomes[i].columns.clear();
      outcomes[i].error = e.what();
    }
  }
  return outcomes;
}
