/*
 * Refines the heading of an orientation stream with a magnetic-field stream and derives roll,
 * pitch and yaw from the result. EobsIMU_Fusion walks the quaternion bursts in order and pairs
 * each with the magnetic burst that has the same start time. It feeds every sample of a selected
 * burst through a single EobsIMUHeadingFilter, whose integrator state carries over from sample to
 * sample and from burst to burst. Each corrected quaternion is also turned into Euler angles,
 * while unselected bursts keep identity quaternions and zero angles. The collected bursts become a
 * derived quaternion space and a derived Euler space.
 */
#include <cmath>
#include <stdexcept>
#include <string>

#include "imu/EobsIMU.h"
#include "model/EobsIMU_Merge.h"

namespace {

// Throws unless the selection mask has exactly one entry per burst; a mask of 5 entries for 6
// bursts throws and quotes both counts.
void checkMask(const BurstSpace* space, const std::vector<char>& mask) {
  if (mask.size() != space->entries_.size())
    throw std::invalid_argument("burst mask has " + std::to_string(mask.size()) + " entries for " +
                                std::to_string(space->entries_.size()) + " bursts");
}

// Looks the magnetic burst up by the quaternion burst's start time; any index outside the space
// throws, so a negative not-found result never reaches getBurstData.
const BurstData* matchingMagBurst(const BurstSpace* magSpace, int64_t start) {
  const int no = magSpace->findBurstNoByTimestamp(start);
  if (no < 0 || no >= magSpace->getNumBursts()) throw std::logic_error("burst no out of range");
  return magSpace->getBurstData(no);
}

}  // namespace

EobsIMUQuat EobsIMUQuat::operator*(const EobsIMUQuat& b) const {
  const EobsIMUQuat& a = *this;
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// A quaternion whose squared norm is off 1 by more than 0.01 is returned as given, and the filter
// state stays untouched. Otherwise q is turned about z by the quaternion {0, 0, S, C} left by the
// previous accepted sample, and the field is rotated into that frame. e = atan2(v.x, v.y) is the
// rotated field's angle from the y axis in the xy plane.
EobsIMUQuat EobsIMUHeadingFilter::step(const EobsIMUQuat& q, double mx, double my, double mz) {
  if (std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0) > 0.01) return q;
  const EobsIMUQuat o{C * q.x - S * q.y, C * q.y + S * q.x, C * q.z + S * q.w, C * q.w - S * q.z};
  const EobsIMUQuat v = o * EobsIMUQuat{mx, my, mz, 0.0} * EobsIMUQuat{-o.x, -o.y, -o.z, o.w};
  const double e = std::atan2(v.x, v.y);
  // F adds the old E before E takes this error, so E integrates the error and F integrates E. With
  // k1 = 0.1, k2 = 0 and errors 0.2 then 0.1, theta goes 0.02 then 0.03. The new C and S act on
  // the next sample, not on this one.
  F += E;
  E += e;
  const double theta = k1 * E + k2 * F;
  C = std::cos(theta);
  S = std::sin(theta);
  return o;
}

void EobsIMU_QuaternionToEuler(double x, double y, double z, double w, double& roll, double& pitch, double& yaw) {
  roll = std::atan2(2.0 * (w * x + y * z), 1.0 - 2.0 * (x * x + y * y));
  const double sp = 2.0 * (w * y - x * z);
  // Rounding can push sp just past ±1, where asin would give NaN; such values pin pitch to ±π/2
  // with the sign of sp.
  pitch = std::fabs(sp) >= 1.0 ? std::copysign(M_PI / 2.0, sp) : std::asin(sp);
  yaw = std::atan2(2.0 * (w * z + x * y), 1.0 - 2.0 * (y * y + z * z));
}

void EobsIMU_Fusion(const BurstSpace* magCalSpace, const BurstSpace* quatSpace, const std::string& suffix,
                    const std::vector<char>& mask, double k1, double k2, std::unique_ptr<BurstSpace>* outQuat,
                    std::unique_ptr<BurstSpace>* outEuler) {
  checkMask(quatSpace, mask);
  EobsIMUHeadingFilter filter;
  filter.k1 = k1;
  filter.k2 = k2;
  const size_t nBursts = quatSpace->entries_.size();
  std::vector<BurstIndexEntry> quatEntries, eulerEntries;
  std::vector<BurstData> quatBursts, eulerBursts;
  // With nBursts reserved, no vector reallocates inside the loop, so bursts already handed to an
  // entry are not moved.
  quatEntries.reserve(nBursts);
  eulerEntries.reserve(nBursts);
  quatBursts.reserve(nBursts);
  eulerBursts.reserve(nBursts);
  for (size_t n = 0; n < nBursts; ++n) {
    const BurstIndexEntry& entry = quatSpace->entries_[n];
    const BurstData* quat = quatSpace->getBurstData(static_cast<int>(n));
    const BurstData* mag = matchingMagBurst(magCalSpace, entry.startTimestamp_);
    if (mag->numSamples_ != quat->numSamples_)
      throw std::runtime_error("The magnetic-field burst and the quaternion burst starting at " +
                               std::to_string(entry.startTimestamp_) + " ms differ in sample count (" +
                               std::to_string(mag->numSamples_) + " and " + std::to_string(quat->numSamples_) +
                               ")");
    const size_t count = static_cast<size_t>(quat->numSamples_);
    std::vector<float> qx(count, 0.0f), qy(count, 0.0f), qz(count, 0.0f), qw(count, 1.0f);
    std::vector<float> roll(count, 0.0f), pitch(count, 0.0f), yaw(count, 0.0f);
    // The mask byte is read as signed, so only 1 to 127 run the filter; 0 and bytes above 127
    // leave the burst at identity and zero without advancing the filter.
    if (static_cast<signed char>(mask[n]) > 0) {
      for (size_t i = 0; i < count; ++i) {
        const EobsIMUQuat q{quat->x_[i], quat->y_[i], quat->z_[i], quat->w_[i]};
        const EobsIMUQuat o = filter.step(q, mag->x_[i], mag->y_[i], mag->z_[i]);
        qx[i] = static_cast<float>(o.x);
        qy[i] = static_cast<float>(o.y);
        qz[i] = static_cast<float>(o.z);
        qw[i] = static_cast<float>(o.w);
        double r, p, y;
        EobsIMU_QuaternionToEuler(o.x, o.y, o.z, o.w, r, p, y);
        roll[i] = static_cast<float>(r);
        pitch[i] = static_cast<float>(p);
        yaw[i] = static_cast<float>(y);
      }
    }
    const int samples = quat->numSamples_;
    // The constructor takes three axes; w is attached afterwards and the burst declared
    // four-component.
    quatBursts.emplace_back(entry.startTimestamp_, quat->frequency_, samples, qx, qy, qz);
    BurstData& qb = quatBursts.back();
    qb.w_ = std::move(qw);
    qb.components_ = 4;
    qb.axisPos_[3] = 3;
    quatEntries.emplace_back(entry.burstNo_, entry.filePos_, entry.startTimestamp_, entry.frequency_, samples, qb);
    eulerBursts.emplace_back(entry.startTimestamp_, quat->frequency_, samples, roll, pitch, yaw);
    eulerEntries.emplace_back(entry.burstNo_, entry.filePos_, entry.startTimestamp_, entry.frequency_, samples,
                              eulerBursts.back());
  }
  // Outputs are built only for non-null targets and only after every burst has passed its checks,
  // so a throw leaves both untouched.
  if (outQuat) *outQuat = EobsIMU_CreateDerivedInCoreBurstSpace(quatSpace, suffix, quatEntries, quatBursts);
  if (outEuler)
    *outEuler = EobsIMU_CreateInCoreBurstSpace(BurstSpaceType_EULER, BurstSpaceGeneration_DERIVED,
                                               BurstSpaceValueRange{-M_PI, M_PI}, quatSpace->groupingBaseName_ + suffix,
                                               eulerEntries, eulerBursts);
}
