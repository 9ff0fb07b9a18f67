// Reading a study file on several threads gives exactly what one pass gives: the same
// groupings, fixes in the same order, attribute values to the bit, burst index entries with
// their line offsets, the same trace and warnings with their line numbers, the same progress
// calls and the same failure at the same line; a cancelled load keeps nothing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <regex>
#include <sstream>

#include "LoaderMbstudyTestSupport.h"
#include "model/Attribute.h"
#include "model/Timestamp.h"
#include "tabular/LoaderExceptions.h"

namespace {

using mbtest::CountingProgress;

// The bits of a double, so that -0.0, NaN payloads and the last place all count.
std::string bits(double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return std::to_string(u);
}

void describeBursts(std::ostream& out, const char* kind, const StudyMaps::ByGrouping<BurstSpace>& spaces) {
  for (const auto& kv : spaces) {
    const BurstSpace& s = *kv.second;
    out << kind << " " << kv.first << " " << s.getNumBursts() << "\n";
    for (const BurstIndexEntry& e : s.entries_) {
      out << " " << e.burstNo_ << "@" << static_cast<int64_t>(static_cast<std::streamoff>(e.filePos_)) << " "
          << e.startTimestamp_ << " " << bits(e.frequency_) << " " << e.numSamples_ << " " << e.components_;
      for (int k = 0; k < 4; ++k) out << " " << bits(e.min_[k]) << "/" << bits(e.max_[k]);
      out << "\n";
    }
    for (size_t a = 0; a < s.burstAuxData_.size(); ++a) {
      out << " aux" << a << ":";
      for (double v : s.burstAuxData_[a]) out << " " << bits(v);
      out << "\n";
    }
  }
}

// Everything a load leaves, as text: equal texts, equal results.
struct Outcome {
  std::string result;     // failure and spaces
  std::string summary;    // the loader's counts
  std::string trace;      // standard error during the load
  std::string progress;   // the calls on the progress interface
  int64_t lines = 0;
  int64_t linesInBlocks = 0;  // lines the reader threads read
};

Outcome loadWith(const std::string& path, int threads, int cancelAtCall = 0, int64_t chunkBytes = 1500) {
  LoaderMbstudy loader;
  loader.readerThreads = threads;
  loader.chunkBytes = chunkBytes;
  CountingProgress progress(cancelAtCall);
  std::ostringstream err;
  std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
  std::ostringstream out;
  try {
    loader.loadMbStudy(mbtest::defaultParameters(), path, progress, "", "");
    out << "loaded\n";
  } catch (const LoaderCancelledException&) {
    out << "cancelled\n";
  } catch (const LoaderUnknownSensorType&) {
    out << "unknown sensor type\n";
  } catch (const std::exception& e) {
    out << "failed: " << typeid(e).name() << " " << e.what() << "\n";
  }
  std::cerr.rdbuf(old);
  out << "failed line " << loader.failedLine() << "\n";
  std::ostringstream sum;
  const LoaderMbstudy::Summary& s = loader.lastSummary();
  sum << "summary " << s.gpsRows << " " << s.argosRows << " " << s.accRows << " " << s.totalSamples << " " << s.ecgRows
      << " " << s.magRows << " " << s.quatRows << " " << s.restrictedRows << " " << s.skippedRows << " "
      << s.qualityCheckFailed << " " << s.invalidTimestampRows << " " << s.noPositionRows << " "
      << s.speedFilteredRows << " " << s.rows << " " << s.lines << "\n";
  for (const auto& w : s.headerWarnings) sum << "warning " << w << "\n";
  for (const auto& kv : s.columnsBySensorType) {
    sum << "columns " << kv.first << ":";
    for (const auto& c : kv.second) sum << " " << c;
    sum << "\n";
  }
  for (const auto& kv : loader.maps.event_spaces) {
    const EventSpace& e = *kv.second;
    out << "events " << kv.first << " " << e.getNumEvents() << "\n";
    for (int i = 0; i < e.getNumEvents(); ++i) {
      const GpsData& g = e.getEvent(i);
      out << " " << g.timestamp << " " << bits(g.longitude) << " " << bits(g.latitude) << "\n";
    }
    for (size_t a = 0; a < e.getAuxiliaryAttributes().size(); ++a) {
      out << " " << e.getAuxiliaryAttributes()[a]->key_ << ":";
      for (size_t k = 0; k < e.getAuxiliaryValues()[a].size(); ++k)
        out << " " << int(e.getAuxiliaryValid()[a][k]) << "," << bits(e.getAuxiliaryValues()[a][k]);
      out << "\n";
    }
  }
  describeBursts(out, "acc", loader.maps.acc_burst_spaces);
  describeBursts(out, "ecg", loader.maps.ecg_burst_spaces);
  describeBursts(out, "mag", loader.maps.mag_burst_spaces);
  describeBursts(out, "quat", loader.maps.quat_burst_spaces);
  describeBursts(out, "gyro", loader.maps.gyro_burst_spaces);
  describeBursts(out, "act", loader.maps.act_burst_spaces);
  for (const auto& kv : loader.maps.burst_space_annotations)
    out << "annotations " << kv.first << " " << kv.second->getNumAnnotations() << "\n";

  std::ostringstream calls;
  calls << progress.cancelledCalls << " cancel calls\n";
  for (const auto& t : progress.texts) calls << t << "\n";
  // Identities, cache tokens and addresses of the made spaces count on for the process.
  static const std::regex perProcess("(Identity |cache token: |0x)[0-9a-f]+");
  return Outcome{out.str(), sum.str(), std::regex_replace(err.str(), perProcess, "$1#"), calls.str(), s.lines,
                 s.linesInBlocks};
}

// The share of lines the threads read (the rest the calling thread read itself).
double expectSameLoad(const std::string& path, int cancelAtCall = 0) {
  const Outcome one = loadWith(path, 1, cancelAtCall);
  EXPECT_EQ(one.linesInBlocks, 0);
  double share = 1.0;
  for (int threads : {2, 5}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const Outcome many = loadWith(path, threads, cancelAtCall);
    EXPECT_EQ(one.result, many.result);
    EXPECT_EQ(one.progress, many.progress);
    // A cancelled load's counts and trace are diagnostics of lines that were thrown away.
    if (cancelAtCall == 0) {
      EXPECT_EQ(one.summary, many.summary);
      EXPECT_EQ(one.trace, many.trace);
    }
    share = std::min(share, many.lines ? double(many.linesInBlocks) / double(many.lines) : 0.0);
  }
  return share;
}

const int64_t T0 = 1577836800000;  // 2020-01-01 00:00:00 UTC
std::string ts(int64_t seconds) { return Timestamp::printMillisToTimestampUTCQt(T0 + 1000 * seconds); }

const char* const kAllSensorsHead =
    "timestamp,location-long,location-lat,eobs:battery-voltage,eobs:temperature,ground-speed,heading,"
    "height-above-ellipsoid,gps:satellite-count,sensor-type,individual-local-identifier,tag-local-identifier,"
    "eobs:acceleration-axes,eobs:acceleration-sampling-frequency-per-axis,eobs:accelerations-raw,"
    "ecg-sampling-frequency,ecg-raw,magnetic-field-sampling-frequency-per-axis,magnetic-fields-raw,"
    "quaternions-sampling-frequency,quaternions-raw,barometric-depth,light-level\n";

// Animals interleaved, several rows per timestamp, every sensor type. Radio-transmitter and
// accessory rows only come in the last part, where they change what later rows mean.
std::string allSensorsFile(int rows) {
  std::string csv = kAllSensorsHead;
  for (int i = 0; i < rows; ++i) {
    const int animal = i % 3;
    const std::string id = "A" + std::to_string(animal) + ",T" + std::to_string(animal);
    const std::string t = ts(i / 4);  // four rows share each timestamp
    const bool late = i > rows * 7 / 10;
    switch (i % 11) {
      case 0:
      case 1:
      case 2:
      case 3:
        csv += t + "," + std::to_string(-73.9 + i * 1e-5) + "," + std::to_string(44.1 + (i % 97) * 1e-4) + "," +
               (i < 40 ? "" : std::to_string(3600 + i % 50)) + "," + std::to_string(20 + i % 9) + "," +
               std::to_string(0.25 * (i % 13)) + "," + std::to_string(i % 360) + "," +
               (i % 17 == 0 ? "" : std::to_string(100.5 + i % 7)) + "," + std::to_string(3 + i % 6) + ",gps," + id +
               ",,,,,,,,,,,\n";
        break;
      case 4:
        csv += t + ",,,,,,,,,acceleration," + id + ",XYZ,20,1 2 3 4 5 " + std::to_string(6 + i % 9) + ",,,,,,,,\n";
        break;
      case 5:
        csv += t + ",,,,," + std::to_string(i % 4) + ",,,,ecg," + id + ",,,,100,7 8 " + std::to_string(i % 30) +
               ",,,,,,\n";
        break;
      case 6:
        csv += t + ",,,,,,,,,magnetometer," + id + ",,,,,,8,0 -512 " + std::to_string(i % 512) + ",,,,\n";
        break;
      case 7:
        csv += t + ",,,,,,,,,orientation," + id + ",,,,,,,,8,1 2 3 " + std::to_string(i % 7) + ",,\n";
        break;
      case 8:
        csv += (i % 5 == 0 ? std::string("not a time") : t) + ",-73.5,44.5,3700,21,1,2,50,7,gps," + id +
               ",,,,,,,,,,,\n";  // some with a time that cannot be read: a warning with the row
        break;
      case 9:
        csv += t + ",,,,,,,,," + std::string(i % 2 ? "No Fix" : "") + "," + id + ",,,,,,,,,,,\n";
        break;
      default:
        if (late && i % 2)
          csv += t + ",-73.6,44.6,,,,,,,radio-transmitter," + id + ",,,,,,,,,,,\n";
        else if (late)
          csv += t + ",,,,,,,,,accessory-measurements," + id + ",,,,,,,,,," + std::to_string(i % 11) + "," +
                 std::to_string(i % 5) + "\n";
        else
          csv += t + ",-73.7,44.7,,,,,,,gps," + id + ",,,,,,,,,,,\n";
    }
  }
  return csv;
}

// Fixes without a speed column (the speed comes from consecutive fixes, across blocks),
// Windows line ends, blank lines and a voltage column that is empty at first; `backwards`:
// now and then a fix earlier than the one before, so the tracks must be sorted.
std::string derivedSpeedFile(int rows, bool backwards) {
  std::string csv = "timestamp,location-long,location-lat,eobs:battery-voltage [V],sensor-type,tag-local-identifier\r\n";
  for (int i = 0; i < rows; ++i) {
    csv += ts(backwards && i % 50 == 7 ? i / 3 : i / 2 * 30) + "," + std::to_string(8.0 + (i % 7) * 1e-3 + i * 1e-5) + "," +
           std::to_string(47.0 + (i % 5) * 1e-3) + "," + (i < 300 ? "" : std::to_string(3.5 + (i % 9) * 0.01)) +
           ",gps," + std::to_string(10 + i % 2) + "\r\n";
    if (i % 97 == 0) csv += "\r\n";
  }
  return csv;
}

class LoaderMbstudyChunked : public ::testing::Test {
 protected:
  QTemporaryDir dir;
};

TEST_F(LoaderMbstudyChunked, RealExportsLoadTheSameOnOneAndOnManyThreads) {
  for (const char* name : {"fishers.csv.gz", "leroy.csv.gz"}) {
    SCOPED_TRACE(name);
    const std::string path = mbtest::unpackShared(dir, name);
    if (path.empty()) GTEST_SKIP() << "shared Movebank data not found";
    EXPECT_GT(expectSameLoad(path), 0.9);
  }
}

TEST_F(LoaderMbstudyChunked, GeneratedFilesLoadTheSameOnOneAndOnManyThreads) {
  const std::string all = mbtest::writeFile(dir, "all.csv", allSensorsFile(3000));
  const Outcome one = loadWith(all, 1);
  // The file gives something of every kind, so the comparison covers them.
  for (const char* kind : {"\nevents individual|A0|tag|T0 ", "\nevents individual|A1|tag|T1_ams ", "\nacc ", "\necg ", "\nmag ", "\nquat "})
    EXPECT_NE(one.result.find(kind), std::string::npos) << kind;
  EXPECT_NE(one.trace.find("Warning: invalid timestamp encountered in line: "), std::string::npos);
  EXPECT_NE(one.trace.find("empty sensor, skipping"), std::string::npos);
  // Up to the first radio-transmitter row the threads read; from there on one pass.
  const double share = expectSameLoad(all);
  EXPECT_GT(share, 0.5);
  EXPECT_LT(share, 0.8);
  EXPECT_GT(expectSameLoad(mbtest::writeFile(dir, "speed.csv", derivedSpeedFile(4000, false))), 0.9);
  EXPECT_GT(expectSameLoad(mbtest::writeFile(dir, "unsorted.csv", derivedSpeedFile(4000, true))), 0.9);
}

TEST_F(LoaderMbstudyChunked, AFailingRowFailsTheSameWayAtTheSameLine) {
  std::string csv = allSensorsFile(2000);
  // A coordinate that is no number, well after the first blocks.
  const size_t at = csv.find(",gps,A1,T1", csv.size() / 2);
  ASSERT_NE(at, std::string::npos);
  const size_t lineStart = csv.rfind('\n', at) + 1;
  const size_t firstComma = csv.find(',', lineStart);
  csv.replace(firstComma + 1, csv.find(',', firstComma + 1) - firstComma - 1, "east");
  const std::string path = mbtest::writeFile(dir, "bad.csv", csv);
  const Outcome one = loadWith(path, 1);
  EXPECT_NE(one.result.find("failed: "), std::string::npos);
  EXPECT_EQ(one.result.find("failed line -1"), std::string::npos);
  expectSameLoad(path);

  // An unknown sensor type in the middle.
  std::string unknown = allSensorsFile(2000);
  const size_t gps = unknown.find(",gps,A2,T2", unknown.size() / 3);
  unknown.replace(gps + 1, 3, "xyz");
  expectSameLoad(mbtest::writeFile(dir, "unknown.csv", unknown));
}

TEST_F(LoaderMbstudyChunked, ACancelledLoadOnManyThreadsKeepsNothing) {
  const std::string path = mbtest::writeFile(dir, "all.csv", allSensorsFile(3000));
  for (int at : {1, 700, 2999}) {
    SCOPED_TRACE(at);
    const Outcome many = loadWith(path, 4, at);
    EXPECT_EQ(many.result.rfind("cancelled\n", 0), 0u);
    EXPECT_EQ(many.result.find("events "), std::string::npos);
    EXPECT_EQ(many.result.find("acc "), std::string::npos);
    expectSameLoad(path, at);
  }
}

}  // namespace
