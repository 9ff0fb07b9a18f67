/*
 * Reads the e-obs burst rows and accessory rows of one CSV file into per-grouping collections. The
 * constructor resolves every column once through the field lookup. addBurstRow then hands each row
 * to the provider for its kind, records an index entry numbered by a counter shared by all four
 * kinds, and attaches an ECG temperature or acceleration label. addAccessoryRow turns accessory
 * rows into fixes and attributes on the grouping's "_ams" track. burstNo_ and totalSamples_ only
 * grow, here or through absorb.
 */
#include "loading/EobsBurstRows.h"

#include <ostream>
#include <stdexcept>

#include "loading/MbstudyNumbers.h"
#include "model/Timestamp.h"
#include "model/vocabulary.h"
#include "tabular/StringSplitter.h"

using F = FieldDefinition;

EobsBurstRows::EobsBurstRows(const MbstudyFieldLookup& fields) {
  acc_.acceleration_axes = fields(F::acceleration_axes);
  acc_.acceleration_sampling_frequency_per_axis = fields(F::acceleration_sampling_frequency_per_axis);
  acc_.accelerations_raw = fields(F::accelerations_raw);
  acc_.accelerations_start_timestamp = fields(F::accelerations_start_timestamp);
  acc_.timestamp = fields(F::timestamp);
  ecg_.ecg_sampling_frequency = fields(F::ecg_sampling_frequency);
  ecg_.ecg_raw = fields(F::ecg_raw);
  // The ECG, magnetic and quaternion column sets read their start time from the same column as the
  // acceleration set.
  ecg_.accelerations_start_timestamp = fields(F::accelerations_start_timestamp);
  mag_.magnetic_field_sampling_frequency_per_axis = fields(F::magnetic_field_sampling_frequency_per_axis);
  mag_.magnetic_field_raw = fields(F::magnetic_field_raw);
  mag_.accelerations_start_timestamp = fields(F::accelerations_start_timestamp);
  quat_.quat_sampling_frequency_per_axis = fields(F::quat_sampling_frequency_per_axis);
  quat_.quat_raw = fields(F::quat_raw);
  quat_.accelerations_start_timestamp = fields(F::accelerations_start_timestamp);
  label_ = fields(F::label);
  temperature_ = fields(F::eobs_temperature);
  timestamp_ = fields(F::timestamp);
  depth_ = fields(F::barometric_depth);
  externalTemperature_ = fields(F::external_temperature);
  lightLevel_ = fields(F::light_level);
  // Only acceleration rows are gated on their columns; the other three kinds are parsed whatever
  // is bound.
  accColumnsPresent_ = acc_.acceleration_axes.isBound() && acc_.acceleration_sampling_frequency_per_axis.isBound() &&
                       acc_.accelerations_raw.isBound();
}

void EobsBurstRows::addBurstRow(Kind kind, std::streampos filePos, const StringSplitter& splitter,
                                const std::string& line, const std::string& groupingName, EobsBurstCollections& out,
                                std::ostream& log) {
  std::unique_ptr<const BurstData> burst;
  std::map<std::string, std::vector<BurstIndexEntry>>* target = nullptr;
  switch (kind) {
    case Kind::Acc:
      // Returning before parsing means a skipped acceleration row uses no burst number.
      if (!accColumnsPresent_) return;
      burst = BurstDataProviderAcc::parse_burst_data(line, splitter, acc_);
      target = &out.acc;
      break;
    case Kind::Ecg:
      burst = BurstDataProviderEcg::parse_burst_data(line, splitter, ecg_);
      target = &out.ecg;
      break;
    case Kind::Mag:
      burst = BurstDataProviderMagnetic::parse_burst_data(line, splitter, mag_);
      target = &out.mag;
      break;
    case Kind::Quat:
      burst = BurstDataProviderQuat::parse_burst_data(line, splitter, quat_);
      target = &out.quat;
      break;
  }
  // A row without a burst adds neither an entry nor a label: the label would need the
  // burst's start time, and there is none.
  if (!burst) return;
  totalSamples_ += static_cast<uint64_t>(burst->numSamples_);
  (*target)[groupingName].emplace_back(static_cast<int>(burstNo_), filePos, burst->timestamp_, burst->frequency_,
                                       burst->numSamples_, *burst);
  ++burstNo_;

  if (kind == Kind::Ecg && temperature_.isBound()) {
    std::string scratch;
    const std::string_view text = temperature_.getView(splitter, line, scratch);
    bool valid = false;
    double value = 0.0;
    // Empty text stays invalid at 0 and skips the parse.
    if (!text.empty()) {
      try {
        value = mbnum::stod(text);
        valid = true;
      } catch (const std::invalid_argument&) {
        value = 0.0;  // not a number: kept as an invalid value; out of range still ends the load
      }
    }
    // The temperature is keyed by the burst's start time, so it lines up with the ECG entry just
    // added.
    out.ecgAttributes[groupingName].add(vocabulary::temperature, burst->timestamp_, valid, value);
  }
  if (kind == Kind::Acc && label_.isBound()) addLabel(*burst, splitter, line, groupingName, out, log);
}

void EobsBurstRows::addLabel(const BurstData& burst, const StringSplitter& splitter, const std::string& line,
                             const std::string& groupingName, EobsBurstCollections& out, std::ostream& log) {
  // The single label column, read raw; two columns bound to "label" fail here.
  const std::string label = splitter.get(line, label_.getOfs());
  // Indexing with operator[] creates a builder for the grouping on its first
  // labelled-or-unlabelled acceleration row, even if no label is ever found.
  BurstSpaceAnnotationsBuilder& builder = out.annotations[groupingName];
  // Text made only of whitespace counts as no label and ends the run like an empty cell.
  const size_t first = label.find_first_not_of("\t\n\v\f\r ");
  if (first != std::string::npos) {
    log << "found label for acc burst: " << label << std::endl;
    // The annotation starts and ends at the burst's start time on "default_layer", so it marks the
    // burst itself.
    builder.add(BurstAnnotation("default_layer", label, burst.timestamp_, burst.timestamp_,
                                BurstAnnotation::GRANULARITY_BURST));
  } else {
    builder.finishPending();  // an unlabelled burst ends the run
  }
}

void EobsBurstRows::addAccessoryRow(const StringSplitter& splitter, const std::string& line,
                                    const std::string& groupingName, GpsFixLists& fixes,
                                    GpsEventsBuilders& attributes) {
  // Without a timestamp column there is no time to attach a fix to, so the row is dropped.
  if (!timestamp_.isBound()) return;
  std::string scratch;
  const std::string_view text = timestamp_.getView(splitter, line, scratch);
  if (text.empty()) return;
  const int64_t t = Timestamp::parseTimestampToMillisUTCStd(text);
  // Accessory data goes to its own track name, keeping it apart from the grouping's own fixes.
  const std::string target = groupingName + "_ams";
  // Only the timestamp of the new fix is set here.
  auto fix = std::make_unique<GpsData>();
  fix->timestamp = t;
  fixes[target].push_back(std::move(fix));
  // Each bound column adds exactly one value per row, so the three attribute arrays stay as long
  // as the fix list.
  const std::pair<const CsvField2*, const DoubleAttribute*> values[3] = {
      {&depth_, &vocabulary::barometric_depth},
      {&externalTemperature_, &vocabulary::temperature_external},
      {&lightLevel_, &vocabulary::light_level}};
  GpsEventsBuilder& builder = attributes[target];
  for (const auto& v : values) {
    if (!v.first->isBound()) continue;
    const std::string_view s = v.first->getView(splitter, line, scratch);
    if (s.empty())
      builder.add(*v.second, t, false, 0.0);
    else
      builder.add(*v.second, t, true, mbnum::stod(s));  // not a number ends the load
  }
}
