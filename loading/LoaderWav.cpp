/*
 * Turns RIFF/WAVE files into audio burst spaces and re-reads their samples on demand.
 * FileRecordBurstDataProvider holds one open stream, a burst cache keyed by burst number and the
 * accumulated time shift, all under one mutex; subclasses only parse a record at the stream's
 * position. loadWaveFile validates the RIFF header, locates the format and data chunks and derives
 * a WaveSampleLayout. It then reads the data once in bursts of 512 frames with
 * WaveFile_parse_burst_data to build the index, and hands that index and a
 * WaveFile_BurstDataProvider with the same layout to a new BurstSpace.
 */
#include "loading/LoaderWav.h"

#include <QString>

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "loading/BurstDataProviders.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/mbstudy.h"
#include "model/BurstSpace.h"
#include "tabular/LoaderExceptions.h"

// ---- FileRecordBurstDataProvider ----

FileRecordBurstDataProvider::FileRecordBurstDataProvider(const std::string& fileName, const char* what)
    : fileName_(fileName), what_(what), in_(fileName, std::ios::in | std::ios::binary) {
  // The stream is opened in the initializer list, so this check runs right after; `what` is kept
  // as a pointer, not copied, so it must outlive the provider, as the string literals passed by
  // the subclasses here do.
  if (!in_.is_open()) throw LoaderFileAccessException(std::string("cannot open ") + what, fileName);
}

FileRecordBurstDataProvider::~FileRecordBurstDataProvider() = default;

const BurstData* FileRecordBurstDataProvider::getBurstData(const BurstIndexEntry& entry) {
  // Holding the lock for the whole seek and parse keeps one thread's seek from moving the stream
  // under another thread's read.
  std::lock_guard<std::mutex> lock(mutex_);
  // Each burst number is read at most once; cache entries are only ever added, so the returned
  // pointer, owned by the cache, stays valid while the provider lives.
  const auto it = cache_.find(entry.burstNo_);
  if (it != cache_.end()) return it->second.get();
  // Clearing first matters: an earlier read that hit the end of the file would otherwise leave the
  // stream failed, and a failed stream ignores the seek.
  in_.clear();
  in_.seekg(entry.filePos_);
  std::unique_ptr<BurstData> burst = parse(in_, entry, shiftMs_);
  if (in_.fail() || in_.bad() || !burst) {
    // Cleared again so that a later call can still read another burst; nothing is cached for this
    // one.
    in_.clear();
    throw BurstReadException(std::string(what_) + " burst " + std::to_string(entry.burstNo_) + " of '" + fileName_ +
                             "' can no longer be read (the file changed after loading)");
  }
  const BurstData* out = burst.get();
  cache_.emplace(entry.burstNo_, std::move(burst));
  return out;
}

void FileRecordBurstDataProvider::shiftTimestamps(int64_t deltaMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Bursts read later receive the total shift through parse, and cached ones are moved in place,
  // so both agree.
  shiftMs_ += deltaMs;
  for (auto& kv : cache_) kv.second->timestamp_ += deltaMs;
}

size_t FileRecordBurstDataProvider::numCachedBursts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cache_.size();
}

// ---- WAV samples ----

std::unique_ptr<BurstData> WaveFile_parse_burst_data(std::istream& in, int count, int64_t startTimestamp,
                                                     double frequency, const WaveSampleLayout& layout) {
  // A zero or negative count gives an empty burst and reads nothing.
  const size_t n = count > 0 ? size_t(count) : 0;
  std::vector<unsigned char> bytes(n * size_t(layout.frameBytes));
  // The read is not checked here; short input leaves the buffer's zero bytes and a failed stream
  // for the caller to see.
  if (!bytes.empty()) in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  std::vector<float> x(n), zeros(n, 0.f);
  const unsigned char* p = bytes.data();
  // Only the first channel's bytes of each frame are decoded; p steps over the whole frame.
  for (size_t i = 0; i < n; ++i, p += layout.frameBytes) {
    float v = 0.f;
    if (layout.isFloat && layout.containerBytes == 4) {
      // Little-endian bits copied into a float: 0.5 becomes 16384, -1.0 becomes -32768.
      uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      float f;
      std::memcpy(&f, &u, 4);
      v = f * 32768.f;
    } else if (layout.isFloat && layout.containerBytes == 8) {
      uint64_t u = 0;
      for (int b = 7; b >= 0; --b) u = u << 8 | p[b];
      double d;
      std::memcpy(&d, &u, 8);
      v = float(d * 32768.0);
    } else if (layout.containerBytes == 1) {
      // Unsigned 8-bit around 128: 0 gives -32768, 128 gives 0, 255 gives 32512.
      v = float((int(p[0]) - 128) * 256);
    } else {
      // Little-endian signed integer of 2 to 4 bytes, scaled so its top 16 bits are the value.
      uint32_t u = 0;
      for (int b = layout.containerBytes - 1; b >= 0; --b) u = u << 8 | p[b];
      // For 3 bytes the value is moved to the top of the word and shifted back arithmetically, so
      // 0x800000 becomes -8388608, which divided by 256 gives -32768; 4 bytes are divided by
      // 65536, and 2 bytes are taken as they are.
      const int shift = 32 - 8 * layout.containerBytes;
      const int32_t s = int32_t(u << shift) >> shift;  // sign-extend
      v = layout.containerBytes == 2 ? float(s) : float(double(s) / double(1 << (8 * (layout.containerBytes - 2))));
    }
    x[i] = v;
  }
  return std::make_unique<BurstData>(startTimestamp, frequency, int(n), x, zeros, zeros);
}

WaveFile_BurstDataProvider::WaveFile_BurstDataProvider(const std::string& fileName, WaveSampleLayout layout)
    : FileRecordBurstDataProvider(fileName, "WAV"), layout_(layout) {}

WaveFile_BurstDataProvider::~WaveFile_BurstDataProvider() = default;

std::unique_ptr<BurstData> WaveFile_BurstDataProvider::parse(std::istream& in, const BurstIndexEntry& entry,
                                                             int64_t /*shiftMs*/) const {
  // The entry already carries the moved start time.
  return WaveFile_parse_burst_data(in, entry.numSamples_, entry.startTimestamp_, entry.frequency_, layout_);
}

// ---- loader ----

namespace {

constexpr int kBurstSamples = 512;
constexpr int kHeaderBytes = 44;

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

[[noreturn]] void refuse(const std::string& message) {
  std::cerr << message << std::endl;
  // Leading spaces, '=' and '>' are stripped for the exception text, so " => A-law" becomes "WAV
  // header: A-law", while standard error shows the message as given.
  const size_t first = message.find_first_not_of(" =>");
  throw LoaderWrongHeaderException("WAV header: " + message.substr(first == std::string::npos ? 0 : first));
}

std::string megabytes(double bytes) { return QString::number(bytes / 1048576.0, 'f', 2).toStdString(); }

constexpr uint16_t kFormatExtensible = 0xFFFE;

// Where the samples are: other chunks ("fact", "LIST" — FFmpeg writes one by default) may lie
// between the format chunk and the data chunk; they are skipped.
struct DataChunk {
  // Byte offset of the first sample, just past the chunk's 8-byte header; the size beside it is
  // the chunk's claim and may exceed the file.
  int64_t start = 0;
  uint32_t size = 0;
};

DataChunk findDataChunk(std::istream& in, int64_t at, int64_t fileSize) {
  // Each chunk is a 4-byte id and a little-endian 4-byte size; fewer than 8 bytes left ends the
  // walk with a refusal.
  while (at + 8 <= fileSize) {
    unsigned char chunk[8];
    in.clear();
    in.seekg(at);
    in.read(reinterpret_cast<char*>(chunk), 8);
    if (in.gcount() != 8) break;
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) return DataChunk{at + 8, size};
    std::cerr << "skip chunk '" << std::string(reinterpret_cast<char*>(chunk), 4) << "' of " << size << " bytes"
              << std::endl;
    // Chunks are padded to even length: a 26-byte chunk at 36 leads to 70, a 27-byte one to 72.
    // The sum is 64-bit, so a huge claimed size only ends the loop.
    at += 8 + int64_t(size) + (size & 1);
  }
  refuse("'data' header not found");
}


// The header with the extensible format chunk (tag 0xFFFE) that sox and most recorders write
// for more than two channels or more than 16 bits: the real format code is the first two bytes
// of the sub-format GUID.
struct ExtensibleLayout {
  uint16_t formatType = 0;
  int64_t dataStart = 0;
  uint32_t dataSize = 0;
};

ExtensibleLayout readExtensibleHeader(std::istream& in, uint32_t fmtSize, int64_t fileSize) {
  // 40 bytes reach the end of the 16-byte sub-format GUID, which starts at byte 24 of the chunk
  // body.
  if (fmtSize < 40) refuse("extensible format chunk too short: " + std::to_string(fmtSize));
  // The size is the file's word: a few bytes may claim gigabytes, so it is checked against what
  // the file holds before anything is allocated.
  if (int64_t(fmtSize) > fileSize - 20)
    refuse("format chunk of " + std::to_string(fmtSize) + " bytes exceeds the file of " + std::to_string(fileSize) +
           " bytes");
  std::vector<unsigned char> fmt(fmtSize);
  in.clear();
  in.seekg(20);
  in.read(reinterpret_cast<char*>(fmt.data()), std::streamsize(fmtSize));
  if (in.gcount() != std::streamsize(fmtSize)) refuse("WAV header incomplete");
  ExtensibleLayout out;
  out.formatType = le16(fmt.data() + 24);
  std::cerr << "extensible format, sub-format: " << out.formatType << std::endl;
  // The data chunk is searched from the end of the format chunk, padded to even length, so on this
  // path the data never starts at byte 44, which loadWaveFile relies on.
  const DataChunk data = findDataChunk(in, 20 + int64_t(fmtSize) + (fmtSize & 1), fileSize);
  out.dataStart = data.start;
  out.dataSize = data.size;
  return out;
}

}  // namespace

void loadWaveFile(LoaderMbstudy& loader, const LoaderMbstudyParameters& /*parameters*/, const std::string& fileName,
                  ILoaderProgress& progress) {
  std::cerr << "LoaderMbstudy::loadWaveFile: " << fileName << std::endl;
  std::ifstream in(fileName, std::ios::in | std::ios::binary);
  if (!in.is_open()) throw LoaderFileAccessException("cannot open WAV file", fileName);
  in.seekg(0, std::ios::end);
  const int64_t fileSize = int64_t(in.tellg());
  std::cerr << "file size: " << fileSize << std::endl;
  in.seekg(0, std::ios::beg);

  // Bytes missing from a short file stay zero and so match no chunk id.
  unsigned char h[kHeaderBytes] = {};
  in.read(reinterpret_cast<char*>(h), kHeaderBytes);
  const std::streamsize headerRead = in.gcount();
  // A short read is recorded in headerRead, and its error state is cleared so that later seeks
  // work.
  in.clear();

  if (std::memcmp(h, "RIFF", 4) != 0) refuse("'RIFF' header not found");
  std::cerr << "overall_size: " << le32(h + 4) << std::endl;
  if (std::memcmp(h + 8, "WAVE", 4) != 0) refuse("'WAVE' header not found");
  if (std::memcmp(h + 12, "fmt ", 4) != 0) refuse("'fmt ' header not found");
  std::cerr << "length_of_fmt: " << le32(h + 16) << std::endl;
  // The format tag. Channels, rate and bit depth are read below from the same fixed offsets for
  // both header kinds, since the format chunk is checked to start at byte 12.
  uint16_t formatType = le16(h + 20);
  std::cerr << "type_of_fmt: " << formatType << std::endl;
  int64_t dataStart = kHeaderBytes;
  uint32_t dataSize = 0;
  if (formatType == kFormatExtensible) {
    const ExtensibleLayout x = readExtensibleHeader(in, le32(h + 16), fileSize);
    formatType = x.formatType;
    dataStart = x.dataStart;
    dataSize = x.dataSize;
  }
  // Format 3 is read as IEEE float, and every other code not refused here is read as integer PCM.
  if (formatType == 1) std::cerr << " => PCM" << std::endl;
  if (formatType == 6) refuse(" => A-law");
  if (formatType == 7) refuse(" => Mu-law");
  const uint16_t channels = le16(h + 22);
  const uint32_t sampleRate = le32(h + 24);
  const uint16_t bitsPerSample = le16(h + 34);
  std::cerr << "channels: " << channels << std::endl
            << "sample_rate: " << sampleRate << std::endl
            << "byterate: " << le32(h + 28) << std::endl
            << "block_align: " << le16(h + 32) << std::endl
            << "bits_per_sample: " << bitsPerSample << std::endl;
  // A start still at 44 means the header is not extensible: the canonical layout has its data
  // chunk at byte 36, and otherwise the chunks after the format chunk are walked.
  if (dataStart == kHeaderBytes) {
    // A short header that is not extensible is refused here; an extensible one has already been
    // refused if its format chunk overruns the file.
    if (headerRead < kHeaderBytes) refuse("WAV header incomplete");
    if (std::memcmp(h + 36, "data", 4) == 0) {
      dataSize = le32(h + 40);
    } else {
      const uint32_t fmtSize = le32(h + 16);
      const DataChunk data = findDataChunk(in, 20 + int64_t(fmtSize) + (fmtSize & 1), fileSize);
      dataStart = data.start;
      dataSize = data.size;
    }
  }
  std::cerr << "data_size: " << dataSize << std::endl;

  // Without channels, rate or sample size there is no sample count and no time base.
  if (channels == 0) refuse("no channels");
  if (sampleRate == 0) refuse("sample rate 0");
  if (bitsPerSample == 0) refuse("bits per sample 0");
  WaveSampleLayout layout;
  layout.isFloat = formatType == 3;
  // Whole bytes per sample: 12 bits take 2 and 24 take 3; floats must be 32 or 64 bits, integers
  // at most 32.
  layout.containerBytes = (bitsPerSample + 7) / 8;
  if (layout.isFloat ? (bitsPerSample != 32 && bitsPerSample != 64) : bitsPerSample > 32)
    refuse("unsupported bits per sample: " + std::to_string(bitsPerSample));
  layout.frameBytes = layout.containerBytes * channels;

  // dataStart never lies past the end here, since the chunk walk needs 8 bytes at the chunk and
  // the canonical path needs all 44 read, so the cut size is never negative.
  if (int64_t(dataSize) > fileSize - dataStart) {
    const int64_t available = fileSize - dataStart;
    std::cerr << "WARNING: data size " << dataSize << " exceeds the file (" << available
              << " bytes of data present), cut to the file: " << fileName << std::endl;
    dataSize = uint32_t(available);
  }

  // Every WAV file of a load goes into the one grouping "TODO", so a second one cannot be kept.
  const std::string grouping = "TODO";
  if (loader.maps.audio_burst_spaces.count(grouping))
    throw std::logic_error("WAV loader: there is already an audio burst space with this grouping name: '" + grouping +
                           "' (second WAV file '" + fileName + "')");

  in.clear();
  in.seekg(dataStart);
  // A trailing partial frame is dropped: 1000 data bytes of 4-byte frames give 250 frames, which
  // make one burst of 250.
  const int64_t numSamples = int64_t(dataSize) / layout.frameBytes;
  std::cerr << "num_samples: " << numSamples << std::endl
            << "size_of_each_sample: " << layout.frameBytes << std::endl;

  const double frequency = double(sampleRate);
  std::vector<BurstIndexEntry> index;
  index.reserve(size_t((numSamples + kBurstSamples - 1) / kBurstSamples));
  int64_t total = 0;
  int burstNo = 0;
  for (int64_t first = 0; first < numSamples; first += kBurstSamples, ++burstNo) {
    const int64_t end = std::min(first + kBurstSamples, numSamples);
    std::cerr << "burst[" << burstNo << "]: " << first << " - " << end << " : " << (end - first) << '\n';
    // The offset taken before each sequential read is where the provider seeks later.
    const std::streampos pos = in.tellg();
    // From the sample number, so rounding never accumulates over a long recording.
    const int64_t start = first * 1000 / int64_t(sampleRate);
    std::unique_ptr<BurstData> burst = WaveFile_parse_burst_data(in, int(end - first), start, frequency, layout);
    if (!in) throw std::logic_error("WAV file could not be read at byte " + std::to_string(int64_t(pos)) + ": " + fileName);
    index.emplace_back(burstNo, pos, burst->timestamp_, burst->frequency_, burst->numSamples_, *burst);
    if (burstNo % 10000 == 0) {
      std::cerr << "count: " << burstNo << ", samples:" << total << std::endl;
      progress.loaderProgressSetText(megabytes(double(int64_t(pos))) + " MB of " + megabytes(double(fileSize)) + " MB");
    }
    total += burst->numSamples_;
  }
  std::cerr << "burstNo: " << index.size() << std::endl;

  auto provider = std::make_shared<WaveFile_BurstDataProvider>(fileName, layout);
  auto space = std::make_unique<BurstSpace>(index, provider, BurstSpaceType_AUDIO, BurstSpaceGeneration_PRIMARY,
                                            BurstSpaceValueRange{0, 4096}, grouping, fileName);
  loader.maps.audio_burst_spaces.emplace(grouping, std::move(space));
}
