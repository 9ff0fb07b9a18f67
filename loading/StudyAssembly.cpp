/*
 * Turns the builders gathered by the line-wise sample chain into spaces. inCoreSpaces walks one
 * builder map and checks each grouping against both stored and fresh maps, through a pointer to a
 * StudyMaps member. It then cuts the bursts, frees the raw samples, moves the bursts into a
 * LineWiseBurstDataProvider and emplaces the new BurstSpace into the fresh maps. Because spaces
 * enter fresh as they are made, a later builder of the same kind and grouping finds the earlier
 * one present and is skipped or throws, so call order decides which wins. TechnoSmart positions
 * become EventSpaces with four auxiliary series instead.
 */
#include "loading/StudyAssembly.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "model/utils.h"
#include "model/vocabulary.h"

namespace {

using SpaceMap = StudyMaps::ByGrouping<BurstSpace>;

// Value range given to every new burst space except quaternion spaces, which get kQuatRange.
const BurstSpaceValueRange kDefaultRange{0.0, 4096.0};
const BurstSpaceValueRange kQuatRange{-1.0, 1.0};

// AssemblyMaps is taken by value but only holds references, so the lookup reaches the caller's
// maps; member picks the kind of space map, e.g. &StudyMaps::acc_burst_spaces.
bool present(AssemblyMaps maps, SpaceMap StudyMaps::*member, const std::string& grouping) {
  return (maps.stored.*member).count(grouping) != 0 || (maps.fresh.*member).count(grouping) != 0;
}

// Names the kind in the "create ... burst space" trace; any type not listed reads "burst".
const char* kindName(BurstSpaceType type) {
  switch (type) {
    case BurstSpaceType_ACC: return "acc";
    case BurstSpaceType_MAG: return "mag";
    case BurstSpaceType_QUAT: return "quat";
    case BurstSpaceType_GYRO: return "gyro";
    case BurstSpaceType_ACTIVITY: return "activity";
    default: return "burst";
  }
}

// What a grouping that already has a space of the kind gets: skipped with a trace, or an error.
struct OnPresent {
  // True: log text and go on to the next grouping; false: throw std::logic_error carrying text.
  bool skip;
  const char* text;
};

// The raw samples are not needed once the bursts are cut; dropping them before the provider
// is made keeps the peak at one copy of the bursts plus the index.
void releaseSamples(LineWiseSampleBuilder& b) {
  // Swapping with an empty vector frees the storage, which clear() would keep.
  std::vector<int64_t>().swap(b.timestamps);
  std::vector<float>().swap(b.x);
  std::vector<float>().swap(b.y);
  std::vector<float>().swap(b.z);
}
void releaseSamples(LineWiseDataBurstBuilder& b) {
  std::vector<int64_t>().swap(b.timestamps);
  std::vector<std::vector<float>>().swap(b.components);
}

// Per-sample columns of one burst space: each attribute with at least one valid value, sorted
// by time, cut to the space's sample count.
void addSampleAttributes(BurstSpace& space, GpsEventsBuilders* attributes, const std::string& grouping,
                         std::ostream& log) {
  // A null attribute map, or a grouping without an entry, adds no columns.
  if (!attributes) return;
  auto it = attributes->find(grouping);
  if (it == attributes->end()) return;
  for (auto& kv : it->second.arrays()) {
    GpsEventsBuilder::AttributeArray& array = kv.second;
    // Attributes with no valid value are logged and left out, so a space never gets an all-invalid
    // column.
    if (!array.anyValid) {
      log << " ignore " << kv.first->key_ << " without any value" << std::endl;
      continue;
    }
    array.ensureSorted();
    std::vector<double> values = array.values();
    // Extra values are dropped: 1200 values for a space of 1000 samples keep the first 1000; fewer
    // values are kept as they are.
    if (values.size() > size_t(space.totalNumSamples_)) values.resize(size_t(space.totalNumSamples_));
    // Any earlier column of the attribute is removed before the new one is added.
    space.removeAuxiliarySampleData(*kv.first);
    space.addAuxiliarySampleData(*kv.first, values);
  }
}

// Builder needs bursts, index and a releaseSamples overload; finish is the cut applied before the
// raw samples are released.
template <typename Builder, typename Finish>
void inCoreSpaces(AssemblyMaps maps, std::map<std::string, Builder>& builders, SpaceMap StudyMaps::*member,
                  BurstSpaceType type, OnPresent onPresent, Finish finish, GpsEventsBuilders* sampleAttributes,
                  const std::string& fileName, std::ostream& log) {
  for (auto& kv : builders) {
    const std::string& grouping = kv.first;
    Builder& builder = kv.second;
    // Either the stored maps or the fresh maps holding the grouping count as present.
    if (present(maps, member, grouping)) {
      if (!onPresent.skip) throw std::logic_error(onPresent.text);
      log << onPresent.text << std::endl;
      continue;
    }
    // finish must run before releaseSamples, which empties the raw sample vectors the bursts are
    // cut from.
    finish(builder);
    releaseSamples(builder);
    // The burst count is logged here, before the provider takes builder.bursts over and leaves it
    // empty.
    log << "create " << kindName(type) << " burst space (line-wise, " << builder.bursts.size()
        << " bursts): " << grouping << std::endl;
    auto space = std::make_unique<BurstSpace>(builder.index, StudyAssembly::takeIntoInCoreProvider(builder.bursts),
                                              type, BurstSpaceGeneration_PRIMARY,
                                              type == BurstSpaceType_QUAT ? kQuatRange : kDefaultRange, grouping,
                                              fileName);
    // Runs only after the BurstSpace constructor has used builder.index, then frees the builder's
    // index vector.
    std::vector<BurstIndexEntry>().swap(builder.index);
    addSampleAttributes(*space, sampleAttributes, grouping, log);
    (maps.fresh.*member).emplace(grouping, std::move(space));
  }
}

// Clamps a negative sample limit to 0 before the unsigned conversion: -1 gives 0, not a wrapped
// large value.
unsigned limit(int value) { return value < 0 ? 0u : unsigned(value); }

}  // namespace

// The swap hands the caller's bursts over without copying samples. The caller's vector then holds
// the provider's empty starting vector, and the second swap leaves it with no storage.
LineWiseBurstDataProvider::LineWiseBurstDataProvider(std::vector<BurstData>& bursts) {
  bursts_.swap(bursts);
  std::vector<BurstData>().swap(bursts);
}

LineWiseBurstDataProvider::~LineWiseBurstDataProvider() = default;

// burstNo_ is a position, so burstNo_ 3 is bursts_[3]; the lock covers only the lookup, not later
// reads through the returned pointer into bursts_.
const BurstData* LineWiseBurstDataProvider::getBurstData(const BurstIndexEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entry.burstNo_ < 0 || size_t(entry.burstNo_) >= bursts_.size()) throw std::out_of_range("out of range");
  return &bursts_[size_t(entry.burstNo_)];
}

// Unlike getBurstData, an out-of-range number is ignored without an exception; otherwise the slot
// is overwritten with a copy of data.
void LineWiseBurstDataProvider::updateBurstData(const BurstIndexEntry& entry, BurstData& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entry.burstNo_ < 0 || size_t(entry.burstNo_) >= bursts_.size()) return;
  bursts_[size_t(entry.burstNo_)] = data;
}

// Every burst start moves by deltaMs (-3600000 moves them one hour earlier); burst numbers, and so
// lookups, stay the same.
void LineWiseBurstDataProvider::shiftTimestamps(int64_t deltaMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (BurstData& b : bursts_) b.timestamp_ += deltaMs;
}

size_t LineWiseBurstDataProvider::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bursts_.size();
}

namespace StudyAssembly {

std::unique_ptr<LineWiseBurstDataProvider> takeIntoInCoreProvider(std::vector<BurstData>& bursts) {
  return u_make_unique<LineWiseBurstDataProvider>(bursts);
}

void technoSmartEventSpaces(AssemblyMaps maps, LineWiseCollections& collections, const std::string& fileName,
                            std::ostream& log) {
  for (auto& kv : collections.technoSmartEvents) {
    const std::string& grouping = kv.first;
    TechnoSmartEventBuilder& b = kv.second;
    // A duplicate event grouping always throws; events have no skip option.
    if (maps.stored.event_spaces.count(grouping) || maps.fresh.event_spaces.count(grouping))
      throw std::logic_error("MbStudy/Events: there is already an event space with this grouping name: '" +
                             grouping + "'");
    log << "create event space (TechnoSmart events): " << grouping << std::endl;
    auto space = std::make_unique<EventSpace>(b.fixes, grouping, fileName);
    space->addOrReplaceAuxiliaryData(vocabulary::height, b.heights);
    space->addOrReplaceAuxiliaryData(vocabulary::speedOverGround, b.speeds);
    space->addOrReplaceAuxiliaryData(vocabulary::satelliteCount, b.satellites);
    space->addOrReplaceAuxiliaryData(vocabulary::hdop, b.hdops);
    maps.fresh.event_spaces.emplace(grouping, std::move(space));
  }
}

void lineWiseBurstSpaces(AssemblyMaps maps, LineWiseCollections& c, int minSamples, int maxSamples,
                         const std::string& fileName, std::ostream& log) {
  // Shared texts for kinds whose duplicates throw; the calls that skip pass their own texts.
  const OnPresent accError{false, "there is already an acc burst space with this grouping name"};
  const OnPresent magError{false, "there is already an mag burst space with this grouping name"};
  const OnPresent gyroError{false, "there is already an gyro burst space with this grouping name"};
  // cut passes the limits clamped to unsigned, technoSmartCut passes them as long with their sign
  // kept, and plain applies no limits.
  const auto cut = [&](auto& b) { b.finish(limit(minSamples), limit(maxSamples)); };
  const auto technoSmartCut = [&](TechnoSmartBurstBuilder& b) { b.finish(long(minSamples), long(maxSamples)); };
  const auto plain = [](auto& b) { b.finish(); };

  // Ornitela acc runs first and skips a grouping that already has an acc space, while every later
  // acc builder throws on one, including one Ornitela has just made.
  inCoreSpaces(maps, c.ornitelaAcc, &StudyMaps::acc_burst_spaces, BurstSpaceType_ACC,
               {true, "There is already an acc burst space with this grouping name. So, ignore the on-the-fly acc "
                      "bursts!"},
               cut, nullptr, fileName, log);
  inCoreSpaces(maps, c.eventBasedAcc, &StudyMaps::acc_burst_spaces, BurstSpaceType_ACC, accError, plain, nullptr,
               fileName, log);
  inCoreSpaces(maps, c.eventBasedMag, &StudyMaps::mag_burst_spaces, BurstSpaceType_MAG, magError, plain, nullptr,
               fileName, log);
  // Only TechnoSmart acc gets per-sample attributes, taken from lineAccAttributes.
  inCoreSpaces(maps, c.technoSmartAcc, &StudyMaps::acc_burst_spaces, BurstSpaceType_ACC, accError, technoSmartCut,
               &c.lineAccAttributes, fileName, log);
  inCoreSpaces(maps, c.rawMag, &StudyMaps::mag_burst_spaces, BurstSpaceType_MAG,
               {true, "there is already a mag burst space with this grouping name, skipping"}, plain, nullptr,
               fileName, log);
  inCoreSpaces(maps, c.technoSmartMag, &StudyMaps::mag_burst_spaces, BurstSpaceType_MAG, magError, technoSmartCut,
               nullptr, fileName, log);
  inCoreSpaces(maps, c.milsarAcc, &StudyMaps::acc_burst_spaces, BurstSpaceType_ACC, accError, cut, nullptr,
               fileName, log);
  inCoreSpaces(maps, c.milsarMag, &StudyMaps::mag_burst_spaces, BurstSpaceType_MAG,
               {false, "there is already an magnetic field burst space with this grouping name"}, cut, nullptr,
               fileName, log);
  inCoreSpaces(maps, c.milsarGyro, &StudyMaps::gyro_burst_spaces, BurstSpaceType_GYRO, gyroError, cut, nullptr,
               fileName, log);
  // Activity spaces get per-sample attributes from activityAttributes.
  inCoreSpaces(maps, c.activity, &StudyMaps::act_burst_spaces, BurstSpaceType_ACTIVITY,
               {false, "there is already an activity burst space with this grouping name"}, plain,
               &c.activityAttributes, fileName, log);
  // IMU builders come last, so an IMU grouping that an earlier builder already gave an acc, gyro
  // or mag space throws.
  inCoreSpaces(maps, c.imuAcc, &StudyMaps::acc_burst_spaces, BurstSpaceType_ACC, accError, plain, nullptr, fileName,
               log);
  inCoreSpaces(maps, c.imuGyro, &StudyMaps::gyro_burst_spaces, BurstSpaceType_GYRO, gyroError, plain, nullptr,
               fileName, log);
  inCoreSpaces(maps, c.imuMag, &StudyMaps::mag_burst_spaces, BurstSpaceType_MAG, magError, plain, nullptr, fileName,
               log);
}

void lineWiseQuaternionSpaces(AssemblyMaps maps, LineWiseCollections& c, const std::string& fileName,
                              std::ostream& log) {
  // Quaternions get kQuatRange through inCoreSpaces and skip rather than throw, so an earlier
  // quaternion space of the grouping is kept.
  inCoreSpaces(maps, c.rawQuat, &StudyMaps::quat_burst_spaces, BurstSpaceType_QUAT,
               {true, "there is already a quat burst space with this grouping name, skipping"},
               [](LineWiseDataBurstBuilder& b) { b.finish(); }, nullptr, fileName, log);
}

}  // namespace StudyAssembly
