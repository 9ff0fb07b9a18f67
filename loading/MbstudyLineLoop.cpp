/*
 * Implements the study file's line loop and the folding of chunk loops into it. ColumnRecord
 * keeps, per sensor type, one bit per header column for columns that held a value. run() takes
 * each line through grouping, sensor-type rules, counting, the fix or burst readers and the
 * line-wise chain, and reports progress through MbstudyLineEvents. absorb() appends a later
 * chunk's counters, fixes and bursts to this loop. It keeps the chunk's attribute columns per
 * block in `absorbed` until flattenAbsorbed() merges them, so canAbsorb() must be asked first.
 */
#include "loading/MbstudyLineLoop.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "loading/GpsAttributes.h"
#include "loading/LoaderMbstudy.h"
#include "model/vocabulary.h"
#include "tabular/CsvReader.h"
#include "tabular/StringSplitter.h"

// ---- columns by sensor type

void ColumnRecord::add(const std::string& sensorType, const StringSplitter& splitter) {
  // Only a change of sensor type rebuilds the unseen list, so a run of same-type rows skips the
  // map lookup; pointers into the std::map stay valid when other types are inserted.
  if (!current_ || sensorType != currentType_) {
    auto& bits = bits_[sensorType];
    if (bits.empty()) bits.assign(words_, 0);
    current_ = &bits;
    currentType_ = sensorType;
    // Only the columns no row of this type filled yet need looking at.
    unseen_.clear();
    // Column i lives in word i >> 6 at bit i & 63; column 70, for example, is bit 6 of word 1.
    for (size_t i = 0; i < numColumns_; ++i)
      if (!(bits[i >> 6] & (uint64_t(1) << (i & 63)))) unseen_.push_back(static_cast<uint32_t>(i));
  }
  uint64_t* w = current_->data();
  // Walking backwards lets a filled column be swapped with the last entry, which was already
  // checked, so no entry is missed; once filled, a column is never looked at again for this type.
  for (size_t k = unseen_.size(); k-- > 0;) {
    const uint32_t i = unseen_[k];
    if (splitter.isEmpty(static_cast<int>(i))) continue;
    w[i >> 6] |= uint64_t(1) << (i & 63);
    unseen_[k] = unseen_.back();
    unseen_.pop_back();
  }
}

void ColumnRecord::absorb(const ColumnRecord& other) {
  for (const auto& kv : other.bits_) {
    auto& bits = bits_[kv.first];
    if (bits.empty()) bits.assign(words_, 0);
    // Both bounds are checked so a shorter vector from the other record is never read past its
    // end; OR-ing gives the union of seen columns.
    for (size_t k = 0; k < words_ && k < kv.second.size(); ++k) bits[k] |= kv.second[k];
  }
  current_ = nullptr;  // bits_ may have grown, and the unseen columns are made anew
}

// Lists each type's filled columns by header name, in header order.
std::map<std::string, std::vector<std::string>> ColumnRecord::names(const ICsvReader& reader) const {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& kv : bits_) {
    auto& list = out[kv.first];
    for (size_t i = 0; i < numColumns_; ++i)
      if (kv.second[i >> 6] & (uint64_t(1) << (i & 63))) list.push_back(reader.getHeaderFieldAt(static_cast<int>(i)));
  }
  return out;
}

// ---- the loop

MbstudyLineEvents::~MbstudyLineEvents() = default;

// Compares the traits field by field, so a trait that is not listed here is ignored by canAbsorb.
bool sameTraits(const MbstudyFileTraits& a, const MbstudyFileTraits& b) {
  return a.technoSmartEvents == b.technoSmartEvents && a.technoSmartAccLines == b.technoSmartAccLines &&
         a.technoSmartMagnetometer == b.technoSmartMagnetometer && a.msEpochTime == b.msEpochTime &&
         a.ornitela == b.ornitela && a.eventBasedOrnitela == b.eventBasedOrnitela &&
         a.eventBasedOrnitelaZ == b.eventBasedOrnitelaZ && a.accessory == b.accessory && a.milsarAcc == b.milsarAcc &&
         a.milsarMag == b.milsarMag && a.milsarGyro == b.milsarGyro && a.milsarGps == b.milsarGps &&
         a.rawMagnetometer == b.rawMagnetometer && a.rawQuaternion == b.rawQuaternion &&
         a.vectronicActivity == b.vectronicActivity && a.imu == b.imu && a.utmAvailable == b.utmAvailable;
}

MbstudyLineLoop::MbstudyLineLoop(const MbstudyLineSetup& s, std::ostream& l)
    : setup(s),
      log(l),
      traits(s.traits),
      eobs(s.lookup),
      gps(s.gpsOptions, s.lookup, s.traits.utmAvailable, l),
      lineWise(s.lookup, gps.vectronicLock(), l),
      namer(s.lookup),
      rules(s.lookup),
      columns(s.numColumns) {}

// lineNo counts every line read, including the one on which cancellation is noticed; rowCounter
// advances for handled, NoFix and skipped rows alike.
bool MbstudyLineLoop::run(ICsvReader& reader, MbstudyLineEvents& events) {
  const std::string& defaultSensorType = setup.defaultSensorType;
  const std::string& onlySensorType = setup.onlySensorType;
  std::string& sensorType = sensorType_;
  while (reader.nextLine()) {
    ++lineNo;
    if (events.cancelled()) {
      log << "loaderProgressCancelled is true" << std::endl;
      return true;
    }
    const std::streampos filePos = reader.getFileOfsOfCurrentLine();
    const std::string& line = reader.getCurrentLine();
    const StringSplitter& splitter = *reader.getCurrentSplitter();

    const std::string& grouping = namer.groupingName(splitter, line);
    const SensorTypeRules::Decision decision =
        rules.determine(splitter, line, defaultSensorType, sensorType, traits, endRow, log);
    // Runs after the rules may have changed traits or endRow; a false here ends the loop without
    // reporting a cancel, before the row is dispatched.
    if (!events.traitsStillHold(traits, endRow)) return false;
    if (decision == SensorTypeRules::Decision::NoFix) {
      ++rowCounter;
      continue;
    }
    switch (SensorTypeRules::countRow(sensorType, traits, counters)) {
      case SensorTypeRules::Count::Counted:
        break;
      case SensorTypeRules::Count::Skip:
        events.skipped(sensorType.empty(), counters.skipped);
        ++counters.skipped;
        ++rowCounter;
        continue;
      case SensorTypeRules::Count::Unknown:
        log << "unknown sensor type: " << sensorType << std::endl;
        log << "line: " << line << std::endl;
        // An unrecognised sensor type aborts the whole read after logging the type and the
        // offending line.
        throw LoaderUnknownSensorType();
    }
    // A row of another type than the only one wanted is counted as restricted and its type is
    // cleared, so none of the branches below matches it.
    if (!onlySensorType.empty() && onlySensorType != sensorType) {
      ++counters.restricted;
      sensorType.clear();
    }
    columns.add(sensorType, splitter);

    if (sensorType == "gps") {
      gps.readGpsRow(splitter, line, rowCounter, grouping, traits.milsarGps, fixes, fixAttributes);
    } else if (sensorType == "radio-transmitter") {
      gps.readRadioTransmitterRow(splitter, line, rowCounter, grouping, fixes, fixAttributes);
    } else if (sensorType == "acceleration") {
      eobs.addBurstRow(EobsBurstRows::Kind::Acc, filePos, splitter, line, grouping, bursts, log);
    } else if (sensorType == "ecg") {
      eobs.addBurstRow(EobsBurstRows::Kind::Ecg, filePos, splitter, line, grouping, bursts, log);
    } else if (sensorType == "magnetometer") {
      eobs.addBurstRow(EobsBurstRows::Kind::Mag, filePos, splitter, line, grouping, bursts, log);
    } else if (sensorType == "orientation") {
      eobs.addBurstRow(EobsBurstRows::Kind::Quat, filePos, splitter, line, grouping, bursts, log);
    } else if (sensorType == "accessory-measurements") {
      eobs.addAccessoryRow(splitter, line, grouping, fixes, fixAttributes);
    }

    // Whatever the branch did, the row goes on through the line-wise sample chain.
    lineWise.addRow(splitter, line, grouping, traits, endRow, rowCounter, lineNo);

    // Checked before the increment, so rows 0, 10000, 20000 and so on each give one mark, with
    // this loop's own counts.
    if (rowCounter % 10000 == 0)
      events.rowMark(rowCounter, static_cast<int64_t>(static_cast<std::streamoff>(filePos)), counters.gps,
                     eobs.totalSamples(), counters.acc);
    ++rowCounter;
  }
  return false;
}

// ---- folding a chunk in

namespace {

// True when each attribute array of a grouping has exactly as many entries as that grouping has
// fixes. A grouping with attributes but no fixes needs all its arrays to be empty.
bool columnsMatch(const GpsFixLists& fixes, const GpsEventsBuilders& builders) {
  for (const auto& kv : builders) {
    const auto it = fixes.find(kv.first);
    const size_t n = it == fixes.end() ? 0 : it->second.size();
    for (const auto& a : kv.second.arrays())
      if (a.second.size() != n) return false;
  }
  return true;
}

// A chunk numbers its bursts from its own start; adding burstBase continues the numbering, so with
// base 12 the chunk's burst 0 becomes 12.
void appendBursts(std::map<std::string, std::vector<BurstIndexEntry>>& dst,
                  std::map<std::string, std::vector<BurstIndexEntry>>& src, uint32_t burstBase) {
  for (auto& kv : src) {
    std::vector<BurstIndexEntry>& out = dst[kv.first];
    // Growing to at least double the capacity keeps repeated appends from reallocating on every
    // chunk.
    if (out.capacity() < out.size() + kv.second.size()) out.reserve(std::max(out.size() + kv.second.size(), 2 * out.capacity()));
    for (BurstIndexEntry& e : kv.second) {
      e.burstNo_ += static_cast<int32_t>(burstBase);
      out.push_back(std::move(e));
    }
  }
  src.clear();
}

}  // namespace

bool MbstudyLineLoop::columnsMatchFixes() const { return columnsMatch(fixes, fixAttributes); }

void MbstudyLineLoop::flattenAbsorbed() {
  // before[g] sums the fix counts of grouping g in the blocks already merged.
  std::map<std::string, size_t> before;  // fixes of each grouping in the blocks so far
  for (AbsorbedColumns& block : absorbed) {
    for (auto& kv : block.builders) {
      GpsEventsBuilder& into = fixAttributes[kv.first];
      const std::vector<std::unique_ptr<GpsData>>& all = fixes[kv.first];
      const size_t count = before[kv.first];
      const auto speed = block.firstSpeed.find(kv.first);
      for (auto& a : kv.second.arrays()) {
        GpsEventsBuilder::AttributeArray& target = into.array(*a.first);
        // A column not filled for all earlier fixes gets invalid entries first, as the row
        // that adds to it would have given them.
        if (target.size() < count) U_PadToFixes(target, all, count);
        size_t from = 0;
        // The chunk's own first speed entry had no earlier fix to use. It is replaced by the speed
        // computed across the block boundary in absorb, and copying then starts at entry 1.
        if (a.first == &vocabulary::speedByLocation && speed != block.firstSpeed.end() && a.second.size() > 0) {
          target.add(a.second.at(0).timestamp, speed->second.first, speed->second.second);
          from = 1;
        }
        target.appendFrom(a.second, from);
        // The block's array is released once copied, so memory is freed block by block.
        a.second.release();
      }
    }
    for (const auto& kv : block.fixCounts) before[kv.first] += kv.second;
  }
  absorbed.clear();
}

// Refuses whenever state carried from row to row could differ from one pass over the file. That
// covers changed traits, an end row, speed filters, a Vectronic lock format the chunk settled,
// burst annotations, misaligned columns and a differing voltage choice.
bool MbstudyLineLoop::canAbsorb(const MbstudyLineLoop& chunk) const {
  return sameTraits(traits, setup.traits) && sameTraits(chunk.traits, setup.traits) && !endRow && !chunk.endRow &&
         chunk.gps.speedFilters().empty() && gps.speedFilters().empty() &&
         chunk.gps.vectronicLock().format() == VectronicTimestampLock::Format::unknown &&
         chunk.bursts.annotations.empty() && bursts.annotations.empty() && chunk.columnsMatchFixes() &&
         columnsMatchFixes() && gps.voltageChoiceAgrees(chunk.gps);
}

void MbstudyLineLoop::absorb(MbstudyLineLoop& chunk) {
  counters.gps += chunk.counters.gps;
  counters.argos += chunk.counters.argos;
  counters.acc += chunk.counters.acc;
  counters.mag += chunk.counters.mag;
  counters.quat += chunk.counters.quat;
  counters.ecg += chunk.counters.ecg;
  counters.restricted += chunk.counters.restricted;
  counters.skipped += chunk.counters.skipped;
  // Assuming the chunk's line numbers continue the file's: with this loop at 1000 and the chunk
  // ending at 1500, 500 lines are recorded as absorbed.
  linesAbsorbed += chunk.lineNo - lineNo;
  lineNo = chunk.lineNo;
  // Taken over, not added, so the chunk's counter must have started where this loop's stood.
  rowCounter = chunk.rowCounter;
  columns.absorb(chunk.columns);
  gps.absorb(chunk.gps);

  // Fixes and their attribute columns, grouping by grouping. The speed between two fixes
  // needs the fix before; for the chunk's first fix of a grouping that one is this loop's last.
  AbsorbedColumns columns;
  // The boundary speeds are computed before the fixes are moved below, while this loop's last fix
  // and the chunk's first are both still reachable.
  for (auto& kv : chunk.fixAttributes) {
    const auto have = fixes.find(kv.first);
    const auto chunkFixes = chunk.fixes.find(kv.first);
    const GpsEventsBuilder::AttributeArray* speed = kv.second.find(vocabulary::speedByLocation);
    if (speed && speed->size() > 0 && have != fixes.end() && !have->second.empty() &&
        chunkFixes != chunk.fixes.end() && !chunkFixes->second.empty()) {
      double v = 0;
      const bool valid = U_DerivedSpeedBetween(*have->second.back(), *chunkFixes->second.front(), v);
      // An invalid speed is stored as false with 0, as its placeholder value.
      columns.firstSpeed[kv.first] = {valid, valid ? v : 0.};
    }
  }
  for (auto& kv : chunk.fixes) {
    columns.fixCounts[kv.first] = kv.second.size();
    auto& out = fixes[kv.first];
    if (out.capacity() < out.size() + kv.second.size())
      out.reserve(std::max(out.size() + kv.second.size(), 2 * out.capacity()));
    for (auto& f : kv.second) out.push_back(std::move(f));
  }
  chunk.fixes.clear();
  // The chunk's columns are moved whole into the block record rather than copied entry by entry;
  // clearing afterwards leaves the chunk's map in a known empty state.
  columns.builders = std::move(chunk.fixAttributes);
  chunk.fixAttributes.clear();
  absorbed.push_back(std::move(columns));

  // Read before eobs.absorb(chunk.eobs) runs, so the offset is this loop's burst count without the
  // chunk's.
  const uint32_t burstBase = eobs.burstNo();
  appendBursts(bursts.acc, chunk.bursts.acc, burstBase);
  appendBursts(bursts.ecg, chunk.bursts.ecg, burstBase);
  appendBursts(bursts.mag, chunk.bursts.mag, burstBase);
  appendBursts(bursts.quat, chunk.bursts.quat, burstBase);
  // ECG attribute arrays are appended in full, starting at entry 0, grouping by grouping.
  for (auto& kv : chunk.bursts.ecgAttributes) {
    GpsEventsBuilder& into = bursts.ecgAttributes[kv.first];
    for (auto& a : kv.second.arrays()) into.array(*a.first).appendFrom(a.second, 0);
  }
  chunk.bursts.ecgAttributes.clear();
  eobs.absorb(chunk.eobs);
}
