#include "loading/LoaderMbstudy.h"

#include <sched.h>

#include <charconv>
#include <algorithm>
#include <atomic>
#include <iostream>
#include <set>
#include <mutex>
#include <system_error>
#include <thread>
#include <stdexcept>

#include "loading/BurstDataProviders.h"
#include "loading/EobsBurstRows.h"
#include "loading/GpsAttributes.h"
#include "loading/GpsEventsBuilder.h"
#include "loading/GpsFixReader.h"
#include "loading/GroupingsSensorTypes.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/MbstudyChunkedRead.h"
#include "loading/MbstudyLineLoop.h"
#include "loading/StudyAssembly.h"
#include "model/Attribute.h"
#include "model/HugePages.h"
#include "model/vocabulary.h"
#include "tabular/CsvReader.h"
#include "tabular/LoaderExceptions.h"
#include "tabular/StringSplitter.h"
#include "tabular/SynonymManager.h"

using F = FieldDefinition;

LoaderUnknownSensorType::~LoaderUnknownSensorType() = default;
const char* LoaderUnknownSensorType::what() const noexcept { return "unknown sensor type"; }

const std::vector<std::string> LoaderMbstudy::MISSING_VALUES = {"NA", "na", "NULL", "", "-", "(-)"};
const std::vector<std::string> LoaderMbstudy::TRUE_VALUES = {"1", "true", "t", "yes", "y"};

LoaderMbstudy::LoaderMbstudy() = default;
LoaderMbstudy::~LoaderMbstudy() = default;

// The study takes over every container the loads filled.
mbstudy::mbstudy(std::unique_ptr<LoaderMbstudy> loader) : mbstudy(std::move(loader->maps)) {}

bool LoaderMbstudy::is_missing_value(std::string_view text) {
  for (const std::string& m : MISSING_VALUES)
    if (text == m) return true;
  return false;
}

bool LoaderMbstudy::parse_bool(std::string_view text) {
  if (text.size() > 4) return false;  // longer than every true text
  char lower[4];
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const std::string_view l(lower, text.size());
  for (const std::string& t : TRUE_VALUES)
    if (l == t) return true;
  return false;
}

std::shared_ptr<ICsvReader> LoaderMbstudy::createCsvReader(const std::string& fileName) {
  switch (csvReaderImpl) {
    case 0: return std::make_shared<CsvReader>(fileName);
    case 1: return std::make_shared<CsvReaderStdCFileStream>(fileName);
    default: throw std::invalid_argument("unknown csv reader implementation");
  }
}

namespace {

// The cores this process may run on (a process bound to one core reads in one pass).
int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return 1;
}

const BurstSpaceValueRange kDefaultRange{0.0, 4096.0};
const BurstSpaceValueRange kQuatRange{-1.0, 1.0};

// Gives every column with a valid value one entry per fix: fixes whose rows lacked the column
// (radio-transmitter rows among GPS rows) get invalid entries. `fixes` are in row order.
void padColumnsToFixes(GpsEventsBuilder& builder, const std::vector<std::unique_ptr<GpsData>>& fixes) {
  for (auto& kv : builder.arrays())
    if (kv.second.anyValid) U_PadToFixes(kv.second, fixes, fixes.size());
}

// One grouping's attribute columns, in time order and ready to be handed to its event space.
struct PreparedColumn {
  const DoubleAttribute* attribute = nullptr;
  bool anyValid = false;
  std::vector<char> valid;
  std::vector<double> values;
};
using PreparedColumns = std::vector<PreparedColumn>;

// Pads a grouping's columns to its fixes and copies out those with at least one valid value,
// in time order. Each builder column is freed once copied: memory a large study touches for
// the first time is what its loading costs most, and the peak stays near one copy.
PreparedColumns prepareColumns(GpsEventsBuilder& builder, const std::vector<std::unique_ptr<GpsData>>& fixes) {
  padColumnsToFixes(builder, fixes);
  PreparedColumns out;
  for (auto& kv : builder.arrays()) {
    GpsEventsBuilder::AttributeArray& array = kv.second;
    PreparedColumn c;
    c.attribute = kv.first;
    c.anyValid = array.anyValid;
    if (c.anyValid) {
      array.ensureSorted();
      array.copyTo(c.valid, c.values);
      array.release();
    }
    out.push_back(std::move(c));
  }
  return out;
}

using Blocks = std::vector<MbstudyLineLoop::AbsorbedColumns>;

// One grouping's columns joined from the blocks the reader threads read (fixes in time order:
// the entries of each column follow its fixes). A block whose rows never filled a column
// adds invalid entries for its fixes, as padding the column would have.
PreparedColumns joinColumns(const std::string& g, Blocks& blocks) {
  std::vector<GpsEventsBuilder*> builders(blocks.size(), nullptr);
  std::vector<size_t> counts(blocks.size(), 0);
  std::set<const DoubleAttribute*> attributes;  // the order of a builder's arrays
  size_t total = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const auto c = blocks[b].fixCounts.find(g);
    counts[b] = c == blocks[b].fixCounts.end() ? 0 : c->second;
    total += counts[b];
    const auto it = blocks[b].builders.find(g);
    if (it == blocks[b].builders.end()) continue;
    builders[b] = &it->second;
    for (const auto& a : it->second.arrays()) attributes.insert(a.first);
  }
  PreparedColumns out;
  for (const DoubleAttribute* attribute : attributes) {
    PreparedColumn c;
    c.attribute = attribute;
    const bool speed = attribute == &vocabulary::speedByLocation;
    auto override = [&](size_t b) -> const std::pair<bool, double>* {
      if (!speed) return nullptr;
      const auto it = blocks[b].firstSpeed.find(g);
      return it == blocks[b].firstSpeed.end() ? nullptr : &it->second;
    };
    for (size_t b = 0; b < blocks.size() && !c.anyValid; ++b) {
      const GpsEventsBuilder::AttributeArray* a = builders[b] ? builders[b]->find(*attribute) : nullptr;
      if (!a) continue;
      if (const auto* first = override(b)) {
        c.anyValid = first->first;
        for (size_t k = 1; k < a->size() && !c.anyValid; ++k) c.anyValid = a->at(k).valid != 0;
      } else {
        c.anyValid = a->anyValid;
      }
    }
    if (c.anyValid) {
      reserveHuge(c.valid, total);
      reserveHuge(c.values, total);
      for (size_t b = 0; b < blocks.size(); ++b) {
        GpsEventsBuilder::AttributeArray* a = builders[b] ? builders[b]->find(*attribute) : nullptr;
        if (!a) {
          c.valid.insert(c.valid.end(), counts[b], char(0));
          c.values.insert(c.values.end(), counts[b], 0.);
          continue;
        }
        const size_t start = c.valid.size();
        a->appendTo(c.valid, c.values);
        a->release();
        if (const auto* first = override(b); first && c.valid.size() > start) {
          c.valid[start] = first->first ? char(0xFF) : char(0);
          c.values[start] = first->second;
        }
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Runs `job(0)` .. `job(count - 1)` on up to `threads` threads, this one included; the first
// failure (in index order) is rethrown once all are done.
template <class Job>
void inParallel(size_t count, int threads, Job&& job) {
  std::atomic<size_t> next{0};
  std::vector<std::exception_ptr> failures(count);
  auto run = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        job(i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> pool;
  const size_t helpers = count == 0 ? 0 : std::min(count, static_cast<size_t>(std::max(threads, 1))) - 1;
  try {
    for (size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
  } catch (const std::system_error&) {
    // fewer helpers; this thread does the rest
  }
  run();
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& e : failures)
    if (e) std::rethrow_exception(e);
}

// Prepares the columns of all groupings, the groupings shared out over up to `threads` threads
// (the builders of two groupings share nothing).
std::map<std::string, PreparedColumns> prepareAllColumns(GpsEventsBuilders& builders, Blocks& blocks,
                                                         GpsFixLists& fixes, int threads) {
  std::vector<std::pair<const std::string*, GpsEventsBuilder*>> work;
  for (auto& kv : fixes) {
    const auto it = builders.find(kv.first);
    if (it != builders.end())
      work.emplace_back(&kv.first, &it->second);
    else if (!blocks.empty())
      work.emplace_back(&kv.first, nullptr);
  }
  std::vector<PreparedColumns> done(work.size());
  inParallel(work.size(), threads, [&](size_t i) {
    done[i] = work[i].second ? prepareColumns(*work[i].second, fixes.at(*work[i].first))
                             : joinColumns(*work[i].first, blocks);
  });
  std::map<std::string, PreparedColumns> out;
  for (size_t i = 0; i < work.size(); ++i) out.emplace(*work[i].first, std::move(done[i]));
  return out;
}

// Names the columns of a grouping that held no valid value, which its event space will not get.
void traceIgnoredColumns(const PreparedColumns& columns) {
  for (const PreparedColumn& c : columns)
    if (!c.anyValid) std::cerr << " ignore " << c.attribute->key_ << " without any value" << std::endl;
}

// Hands one grouping's prepared columns to its event space; columns without any valid value
// are left out.
void addEventAttributes(EventSpace& space, PreparedColumns& columns) {
  for (PreparedColumn& c : columns) {
    if (!c.anyValid) continue;
    space.removeAuxiliaryData(*c.attribute);
    space.addAuxiliaryData(*c.attribute, std::move(c.valid), std::move(c.values));
  }
}

// Notes the reader's current line number when the line loop is left by an exception.
struct LineOfFailure {
  const ICsvReader& reader;
  int64_t& line;
  bool passed = false;
  ~LineOfFailure() {
    if (!passed) line = reader.getLineNumberOfCurrentLine();
  }
};

template <typename T>
bool holds(const std::map<std::string, std::unique_ptr<T>>& a, const std::map<std::string, std::unique_ptr<T>>& b,
           const std::string& key) {
  return a.count(key) != 0 || b.count(key) != 0;
}

template <typename T>
void mergeInto(std::map<std::string, std::unique_ptr<T>>& dst, std::map<std::string, std::unique_ptr<T>>& src) {
  for (auto& kv : src) dst.emplace(kv.first, std::move(kv.second));
  src.clear();
}

}  // namespace

void LoaderMbstudy::loadMbStudy(const LoaderMbstudyParameters& parameters, const std::string& fileName,
                                ILoaderProgress& progress, std::string defaultSensorType, std::string onlySensorType) {
  std::cerr << "LoaderMbstudy::loadMbStudy: filename=" << fileName << std::endl;
  failedLine_ = -1;
  summary_ = Summary();
  // Numbers are read locale-independently throughout, so the process locale stays untouched.
  std::shared_ptr<ICsvReader> reader = createCsvReader(fileName);

  std::unique_ptr<SynonymManager> ownSynonyms;
  const SynonymManager* synonyms = parameters.synonymManager_;
  if (!synonyms) {
    ownSynonyms = CSVFieldDefaults::createDefaultSynonymManager();
    synonyms = ownSynonyms.get();
  }

  // Bindings by field id, in the order the study format lists them (65, 66, 67 before 64).
  std::vector<CsvField2> fields(F::kMaxFieldId + 1);
  {
    std::vector<int> order;
    for (int id = 1; id <= 63; ++id) order.push_back(id);
    for (int id : {65, 66, 67, 64}) order.push_back(id);
    for (int id = 68; id <= F::kMaxFieldId; ++id) order.push_back(id);
    for (int id : order) {
      const auto fid = static_cast<F::Field_Id>(id);
      const std::string name = F::unifiedName(fid);
      fields[static_cast<size_t>(id)] = synonyms->createCsvField(*reader, name);
      if (fields[static_cast<size_t>(id)].isBound())
        std::cerr << "field_" << name << ": " << fields[static_cast<size_t>(id)].getNames() << std::endl;
    }
  }
  const MbstudyFieldLookup lookup = [&fields](F::Field_Id id) -> const CsvField2& {
    return fields[static_cast<size_t>(id)];
  };
  auto bound = [&fields](F::Field_Id id) { return fields[static_cast<size_t>(id)].isBound(); };



  // Header warnings; loading goes on after each. They are kept for the summary, which tells
  // the user why a file gave nothing.
  MbstudyFileTraits traits;
  std::vector<std::string> headerWarnings;
  auto warn = [&headerWarnings](std::string text) {
    std::cerr << "header warning: " << text << std::endl;
    headerWarnings.push_back(std::move(text));
  };
  if (!bound(F::timestamp)) warn("'timestamp' not found");
  if (!bound(F::sensor_type) && !bound(F::sensor_type_id)) warn("'sensor_type' or 'sensor_type_id' not found");
  if (!bound(F::location_long) && !bound(F::location_decimal_long)) {
    if (bound(F::location_utm_easting) && bound(F::location_utm_zone))
      traits.utmAvailable = true;
    else
      warn("'location_long' not found");
  }
  if (!bound(F::location_lat) && !bound(F::location_decimal_lat) &&
      !(bound(F::location_utm_northing) && bound(F::location_utm_zone))) {
    warn("'location_lat' not found");
    traits.utmAvailable = false;
  }
  if (!bound(F::tag_local_identifier) && !bound(F::tag_id)) warn("'tag_local_identifier' or 'tag_id' not found");
  for (std::string& problem : describeHeaderProblems(*reader)) warn(std::move(problem));

  MbstudyLineSetup setup;
  setup.lookup = lookup;
  setup.gpsOptions.filterOutliersByAnnotation = parameters.filterOutliersByAnnotation_;
  setup.gpsOptions.filterOutliersByTypeStatus = parameters.filterOutliersByTypeStatus_;
  setup.gpsOptions.filterOutliersBySpeed = parameters.filterOutliersBySpeed_;
  setup.gpsOptions.maxVelocityMs = parameters.maxVelocityMs_;
  setup.traits = traits;
  setup.defaultSensorType = std::move(defaultSensorType);
  setup.onlySensorType = std::move(onlySensorType);
  setup.numColumns = reader->getNumHeaderFields();
  MbstudyLineLoop rows(setup, std::cerr);

  const int threads = readerThreads > 0 ? readerThreads : availableCores();
  // A line that fails the file is named by its number; the loop itself pays nothing for it.
  LineOfFailure lineOfFailure{*reader, failedLine_};
  bool cancelled = false;
  if (auto* common = dynamic_cast<CsvReaderCommon*>(reader.get())) {
    MbstudyChunkOptions chunking;
    chunking.threads = threads;
    chunking.chunkBytes = chunkBytes;
    cancelled = readLinesInChunks(rows, *common, progress, chunking);
  } else {
    ProgressLineEvents events(progress, static_cast<int64_t>(static_cast<std::streamoff>(reader->getFileSize())),
                              std::cerr);
    cancelled = rows.run(*reader, events);
  }
  lineOfFailure.passed = true;
  const MbstudyRowCounters& counters = rows.counters;
  const GpsFixReader& gps = rows.gps;
  const LineWiseSampleRows& lineWise = rows.lineWise;
  const EobsBurstRows& eobs = rows.eobs;
  GpsFixLists& fixes = rows.fixes;
  GpsEventsBuilders& fixAttributes = rows.fixAttributes;
  EobsBurstCollections& bursts = rows.bursts;

  // Summary (diagnostics).
  Summary summary;
  summary.gpsRows = counters.gps;
  summary.argosRows = counters.argos;
  summary.accRows = counters.acc;
  summary.totalSamples = eobs.totalSamples();
  summary.ecgRows = counters.ecg;
  summary.magRows = counters.mag;
  summary.quatRows = counters.quat;
  summary.restrictedRows = counters.restricted;
  summary.skippedRows = counters.skipped;
  summary.qualityCheckFailed = gps.countQualityCheckFailed() + lineWise.qualityCheckFailed();
  summary.invalidTimestampRows = gps.countInvalidTimestamp();
  summary.noPositionRows = gps.countNoPosition();
  for (const auto& kv : gps.speedFilters()) summary.speedFilteredRows += kv.second->rejected;
  summary.headerWarnings = std::move(headerWarnings);
  summary.rows = rows.rowCounter;
  summary.lines = rows.lineNo;
  summary.linesInBlocks = rows.linesAbsorbed;
  summary.columnsBySensorType = rows.columns.names(*reader);
  std::cerr << "count_sensor_type_gps: " << summary.gpsRows << std::endl
            << "count_sensor_type_argos_doppler_shift: " << summary.argosRows << std::endl
            << "count_sensor_type_acc: " << summary.accRows << std::endl
            << "total_sample_count: " << summary.totalSamples << std::endl
            << "count_sensor_type_ecg: " << summary.ecgRows << std::endl
            << "count_sensor_type_mag: " << summary.magRows << std::endl
            << "count_sensor_type_quat: " << summary.quatRows << std::endl
            << "count_sensor_type_restricted: " << summary.restrictedRows << std::endl
            << "count_quality_check_failed: " << summary.qualityCheckFailed << std::endl
            << "count_invalid_timestamp: " << summary.invalidTimestampRows << std::endl
            << "count_no_position: " << summary.noPositionRows << std::endl;
  gps.writeSpeedFilterSummary(std::cerr);
  for (const auto& kv : summary.columnsBySensorType) {
    std::cerr << kv.first << ":" << std::endl;
    for (const std::string& name : kv.second) std::cerr << " " << name << std::endl;
  }
  summary_ = std::move(summary);

  // A cancelled load keeps nothing of the file.
  if (cancelled || progress.loaderProgressCancelled()) {
    std::cerr << "loader was cancelled!" << std::endl;
    throw LoaderCancelledException();
  }

  // Assembly. Everything is made apart first and stored only when all of it succeeded, so a
  // file that fails here leaves nothing half-made in the loader.
  StudyMaps fresh;

  // Columns of blocks are joined as they are when every track is in time order already;
  // otherwise they are put together entry by entry and sorted with their fixes.
  const auto inTimeOrder = [](const std::vector<std::unique_ptr<GpsData>>& list) {
    return std::is_sorted(list.begin(), list.end(), [](const std::unique_ptr<GpsData>& a, const std::unique_ptr<GpsData>& b) {
      return a->timestamp < b->timestamp;
    });
  };
  if (!rows.absorbed.empty()) {
    std::vector<const std::vector<std::unique_ptr<GpsData>>*> tracks;
    for (const auto& kv : fixes) tracks.push_back(&kv.second);
    std::vector<char> ordered(tracks.size());
    inParallel(tracks.size(), threads, [&](size_t i) { ordered[i] = inTimeOrder(*tracks[i]); });
    const bool join = fixAttributes.empty() && std::count(ordered.begin(), ordered.end(), 0) == 0;
    if (!join) rows.flattenAbsorbed();
  }
  std::map<std::string, PreparedColumns> columns = prepareAllColumns(fixAttributes, rows.absorbed, fixes, threads);
  rows.absorbed.clear();
  // The fixes of all groupings are sorted and indexed side by side (each job touches only
  // its own track); the spaces are then made in grouping order, as their traces go.
  {
    std::vector<std::vector<std::unique_ptr<GpsData>>*> tracks;
    for (auto& kv : fixes) {
      if (holds(maps.event_spaces, fresh.event_spaces, kv.first)) break;  // thrown below, in order
      tracks.push_back(&kv.second);
    }
    std::vector<std::unique_ptr<EventSpace::SortedFixes>> sorted(tracks.size());
    inParallel(tracks.size(), threads, [&](size_t i) {
      sorted[i] = std::make_unique<EventSpace::SortedFixes>(*tracks[i]);
      std::vector<std::unique_ptr<GpsData>>().swap(*tracks[i]);  // the sorted fixes own them now
    });
    // Each space takes its columns side by side too, once all are made.
    std::vector<std::pair<EventSpace*, PreparedColumns*>> attributed;
    size_t i = 0;
    for (auto& kv : fixes) {
      const std::string& g = kv.first;
      if (holds(maps.event_spaces, fresh.event_spaces, g))
        throw std::logic_error("MbStudy: there is already an event space with this grouping name: '" + g + "'");
      std::cerr << "create event space: " << g << std::endl;
      auto space = std::make_unique<EventSpace>(std::move(*sorted[i]), g, fileName);
      sorted[i++].reset();
      auto it = columns.find(g);
      if (it != columns.end()) {
        traceIgnoredColumns(it->second);
        attributed.emplace_back(space.get(), &it->second);
        fixAttributes.erase(g);  // its row timestamps too
      }
      fresh.event_spaces.emplace(g, std::move(space));
    }
    inParallel(attributed.size(), threads, [&](size_t k) {
      addEventAttributes(*attributed[k].first, *attributed[k].second);
      PreparedColumns().swap(*attributed[k].second);
    });
    columns.clear();
  }
  fixes.clear();
  fixAttributes.clear();

  const AssemblyMaps assembly{maps, fresh};
  LineWiseCollections& lineWiseCollections = rows.lineWise.collections;
  StudyAssembly::technoSmartEventSpaces(assembly, lineWiseCollections, fileName, std::cerr);
  StudyAssembly::lineWiseBurstSpaces(assembly, lineWiseCollections, parameters.minBurstSamples_,
                                     parameters.maxBurstSamples_, fileName, std::cerr);

  for (auto& kv : bursts.annotations) {
    const std::string& g = kv.first;
    if (holds(maps.burst_space_annotations, fresh.burst_space_annotations, g))
      throw std::logic_error("there is already a BurstSpaceAnnotations with this grouping name");
    kv.second.finishPending();
    std::cerr << "create annotation set: " << g << std::endl;
    fresh.burst_space_annotations.emplace(g, std::make_unique<BurstSpaceAnnotations>(kv.second.annotations_));
  }

  // File-backed e-obs burst spaces: one provider per sensor shares the file's reader and lock.
  {
    auto readerMutex = std::make_shared<std::mutex>();
    auto makeSpaces = [&](std::shared_ptr<IBurstDataProvider> provider,
                          std::map<std::string, std::vector<BurstIndexEntry>>& entries, BurstSpaceType type,
                          StudyMaps::ByGrouping<BurstSpace>& target, StudyMaps::ByGrouping<BurstSpace>& fresher,
                          const char* duplicateText, GpsEventsBuilders* burstAttributes) {
      // Each grouping's index is sorted and numbered side by side; the spaces are then made in
      // grouping order, as their traces and failures go.
      std::vector<std::vector<BurstIndexEntry>*> indexes;
      for (auto& kv : entries) {
        if (holds(target, fresher, kv.first)) break;  // thrown below, in order
        indexes.push_back(&kv.second);
      }
      std::vector<std::unique_ptr<BurstSpace::SortedEntries>> sorted(indexes.size());
      std::vector<std::exception_ptr> failed(indexes.size());
      inParallel(indexes.size(), threads, [&](size_t i) {
        try {
          sorted[i] = std::make_unique<BurstSpace::SortedEntries>(std::move(*indexes[i]));
        } catch (...) {
          failed[i] = std::current_exception();
        }
      });
      size_t i = 0;
      for (auto& kv : entries) {
        const std::string& g = kv.first;
        if (holds(target, fresher, g)) throw std::logic_error(duplicateText);
        std::cerr << "create " << (type == BurstSpaceType_ACC   ? "acc"
                                   : type == BurstSpaceType_ECG ? "ecg"
                                   : type == BurstSpaceType_MAG ? "mag"
                                                                : "quat")
                  << " burst space: " << g << std::endl;
        if (failed[i]) std::rethrow_exception(failed[i]);
        auto space = std::make_unique<BurstSpace>(std::move(*sorted[i]), provider, type, BurstSpaceGeneration_PRIMARY,
                                                  type == BurstSpaceType_QUAT ? kQuatRange : kDefaultRange, g,
                                                  fileName);
        sorted[i++].reset();
        if (burstAttributes) {
          auto it = burstAttributes->find(g);
          if (it != burstAttributes->end()) {
            for (auto& a : it->second.arrays()) {
              if (!a.second.anyValid) continue;
              a.second.ensureSorted();
              space->removeAuxiliaryBurstData(*a.first);
              space->addAuxiliaryBurstData(*a.first, a.second.values());
            }
          }
        }
        fresher.emplace(g, std::move(space));
        std::vector<BurstIndexEntry>().swap(kv.second);  // moved into the space; its room goes too
      }
    };
    makeSpaces(std::make_shared<BurstDataProviderAcc>(reader, eobs.accFields(), readerMutex), bursts.acc,
               BurstSpaceType_ACC, maps.acc_burst_spaces, fresh.acc_burst_spaces,
               "there is already an acc burst space with this grouping name", nullptr);
    makeSpaces(std::make_shared<BurstDataProviderEcg>(reader, eobs.ecgFields(), readerMutex), bursts.ecg,
               BurstSpaceType_ECG, maps.ecg_burst_spaces, fresh.ecg_burst_spaces,
               "there is already an ecg burst space with this grouping name", &bursts.ecgAttributes);
    makeSpaces(std::make_shared<BurstDataProviderMagnetic>(reader, eobs.magFields(), readerMutex), bursts.mag,
               BurstSpaceType_MAG, maps.mag_burst_spaces, fresh.mag_burst_spaces,
               "there is already an mag burst space with this grouping name", nullptr);
    makeSpaces(std::make_shared<BurstDataProviderQuat>(reader, eobs.quatFields(), readerMutex), bursts.quat,
               BurstSpaceType_QUAT, maps.quat_burst_spaces, fresh.quat_burst_spaces,
               "there is already an quat burst space with this grouping name", nullptr);
  }

  StudyAssembly::lineWiseQuaternionSpaces(assembly, lineWiseCollections, fileName, std::cerr);

  mergeInto(maps.event_spaces, fresh.event_spaces);
  mergeInto(maps.acc_burst_spaces, fresh.acc_burst_spaces);
  mergeInto(maps.ecg_burst_spaces, fresh.ecg_burst_spaces);
  mergeInto(maps.mag_burst_spaces, fresh.mag_burst_spaces);
  mergeInto(maps.quat_burst_spaces, fresh.quat_burst_spaces);
  mergeInto(maps.gyro_burst_spaces, fresh.gyro_burst_spaces);
  mergeInto(maps.act_burst_spaces, fresh.act_burst_spaces);
  mergeInto(maps.burst_space_annotations, fresh.burst_space_annotations);
}
