/*
 * Reads a BIN V2 motion file into one acceleration burst space per collar tag and re-reads its
 * records on demand. loadVectronicBINV2 checks the 512-byte header, then walks every whole
 * 512-byte record once with VectronicBINV2_parse_burst_data to build the burst index. It hands
 * that index and a VectronicBINV2_BurstDataProvider to a new BurstSpace. The provider later seeks
 * to an entry's file position, parses the same record again and adds the time shift the space has
 * gathered.
 */
#include "loading/LoaderVectronicBinV2.h"

#include <QString>

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/mbstudy.h"
#include "model/BurstSpace.h"
#include "model/Timestamp.h"
#include "tabular/LoaderExceptions.h"

namespace {

// Header and records share this size: a record's 166 samples of three bytes start at byte 14 and
// end exactly at byte 511 (14 + 166 * 3 = 512).
constexpr int kBlock = 512;
constexpr int kSamplesPerRecord = 166;
constexpr double kFrequency = 8.0;

// Bytes to mebibytes with two decimals for the progress text, e.g. 1572864 gives "1.50".
std::string megabytes(double bytes) { return QString::number(bytes / 1048576.0, 'f', 2).toStdString(); }

// The reason goes only to standard error; the exception itself is thrown without one.
[[noreturn]] void refuse(const char* message) {
  std::cerr << message << std::endl;
  throw LoaderWrongHeaderException();
}

}  // namespace

// Computed once, on the first call, and reused for every record.
int64_t VectronicBINV2_timeBase() {
  static const int64_t tbase = Timestamp::parseTimestampToMillisUTCStd("2000-01-01 00:00:00");
  return tbase;
}

std::unique_ptr<BurstData> VectronicBINV2_parse_burst_data(std::istream& in) {
  unsigned char r[kBlock] = {};
  in.read(reinterpret_cast<char*>(r), kBlock);
  // Little-endian fields: seconds at bytes 0-3, the fraction at 8-9, the data type at 12. Example:
  // seconds 86400 and fraction 40000 give the time base plus 86 400 000 ms plus 1 ms.
  const uint32_t seconds = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
  const uint32_t fraction = uint32_t(r[8]) | uint32_t(r[9]) << 8;
  const uint8_t dataType = r[12];
  if (dataType != 0) std::cerr << "unknown data type: " << int(dataType) << std::endl;
  // The 16-bit value adds below 2 ms; truncating the sum equals adding its whole part.
  const int64_t start = VectronicBINV2_timeBase() + int64_t(seconds) * 1000 + int64_t(fraction / 32768);

  std::vector<float> x, y, z;
  x.reserve(kSamplesPerRecord);
  y.reserve(kSamplesPerRecord);
  z.reserve(kSamplesPerRecord);
  const unsigned char* p = r + 14;
  for (int i = 0; i < kSamplesPerRecord; ++i, p += 3) {
    // Skipping the whole triple keeps x, y and z of equal length, so a record yields at most 166
    // samples.
    if (p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF) continue;  // no sample
    // A signed byte times 1/128 times 4, i.e. divided by 32: 64 gives 2.0, -128 gives -4.0.
    x.push_back(float(int8_t(p[0])) * 0.0078125f * 4.f);
    y.push_back(float(int8_t(p[1])) * 0.0078125f * 4.f);
    z.push_back(float(int8_t(p[2])) * 0.0078125f * 4.f);
  }
  const int n = int(x.size());
  return std::make_unique<BurstData>(start, kFrequency, n, x, y, z);
}

VectronicBINV2_BurstDataProvider::VectronicBINV2_BurstDataProvider(const std::string& fileName)
    : FileRecordBurstDataProvider(fileName, "Vectronic BIN V2") {}

VectronicBINV2_BurstDataProvider::~VectronicBINV2_BurstDataProvider() = default;

std::unique_ptr<BurstData> VectronicBINV2_BurstDataProvider::parse(std::istream& in, const BurstIndexEntry& /*entry*/,
                                                                   int64_t shiftMs) const {
  // The record's own time is absolute, so the shift the space has gathered since loading is added
  // here; the index entry is not needed.
  std::unique_ptr<BurstData> burst = VectronicBINV2_parse_burst_data(in);
  burst->timestamp_ += shiftMs;
  return burst;
}

void loadVectronicBINV2(LoaderMbstudy& loader, const LoaderMbstudyParameters& /*parameters*/,
                        const std::string& fileName, ILoaderProgress& progress) {
  std::cerr << "LoaderMbstudy::loadVectronicBINV2: " << fileName << std::endl;
  std::ifstream in(fileName, std::ios::in | std::ios::binary);
  if (!in.is_open()) throw LoaderFileAccessException("cannot open Vectronic BIN V2 file", fileName);
  in.seekg(0, std::ios::end);
  const int64_t fileSize = int64_t(in.tellg());
  std::cerr << "file size: " << fileSize << std::endl;
  in.seekg(0, std::ios::beg);

  // Bytes missing from a short file stay zero and so fail the checks.
  unsigned char h[kBlock] = {};
  in.read(reinterpret_cast<char*>(h), kBlock);
  // Clearing the state after a short header read lets the seek work; the walk below then starts at
  // byte 512, or at the end of a shorter file.
  in.clear();
  in.seekg(std::min<int64_t>(fileSize, kBlock));
  if (h[502] != 1) refuse("unknown temperature mode");
  if (h[503] != 4) refuse("unknown VertexPlus sensor range");
  const int major = h[505], minor = h[506], patch = h[507];
  if (major <= 2) refuse("Firmware major version too old");
  if (major == 3 && minor <= 2) refuse("Firmware minor version too old");
  // Unlike the record fields, the tag id is big-endian: bytes 0, 0, 1, 2 give 258 and the grouping
  // "258".
  const uint32_t tagId = uint32_t(h[508]) << 24 | uint32_t(h[509]) << 16 | uint32_t(h[510]) << 8 | uint32_t(h[511]);
  std::cerr << "Fw: " << major << "." << minor << "." << patch << std::endl << "TagId: " << tagId << std::endl;
  const std::string grouping = std::to_string(tagId);

  // One acceleration space per tag: a second file of the tag (or CSV acceleration of the same
  // grouping) would otherwise be dropped unnoticed.
  if (loader.maps.acc_burst_spaces.count(grouping))
    throw std::logic_error("Vectronic BIN V2 loader: there is already an acc burst space with this grouping name: '" +
                           grouping + "' (file '" + fileName + "')");

  std::vector<BurstIndexEntry> index;
  index.reserve(size_t(std::max<int64_t>(0, fileSize / kBlock - 1)));
  int64_t total = 0;
  int burstNo = 0;
  while (in) {
    const std::streampos pos = in.tellg();
    // A trailing partial record is not read: with 512 * 3 + 100 bytes the records at 512 and 1024
    // are indexed and the walk stops at 1536.
    if (int64_t(pos) + kBlock > fileSize) {
      std::cerr << "reached end: " << int64_t(pos) << ", " << fileSize << std::endl;
      break;
    }
    std::unique_ptr<BurstData> burst = VectronicBINV2_parse_burst_data(in);
    if (!in) throw std::logic_error("Vectronic BIN V2 file could not be read at byte " +
                                    std::to_string(int64_t(pos)) + ": " + fileName);
    // The record number and stream position are what the provider later uses to find and re-read
    // the record.
    index.emplace_back(burstNo, pos, burst->timestamp_, burst->frequency_, burst->numSamples_, *burst);
    if (burstNo % 10000 == 0) {
      std::cerr << "count: " << burstNo << ", samples:" << total << std::endl;
      progress.loaderProgressSetText(megabytes(double(int64_t(pos))) + " MB of " + megabytes(double(fileSize)) + " MB");
    }
    total += burst->numSamples_;
    ++burstNo;
  }
  std::cerr << "total bursts: " << index.size() << ", total samples: " << total << std::endl;

  // The provider opens its own stream on the file and keeps it for its whole life.
  auto provider = std::make_shared<VectronicBINV2_BurstDataProvider>(fileName);
  auto space = std::make_unique<BurstSpace>(index, provider, BurstSpaceType_ACC, BurstSpaceGeneration_PRIMARY,
                                            BurstSpaceValueRange{0, 4096}, grouping, fileName);
  loader.maps.acc_burst_spaces.emplace(grouping, std::move(space));
}
