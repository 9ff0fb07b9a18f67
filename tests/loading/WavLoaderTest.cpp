// WAV files: burst cutting and start times, sample decoding against the file's bytes, refused
// headers, cut-off data chunks, a second WAV file, and the lazy provider.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "loading/BurstDataProviders.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderMbstudy.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/LoaderWav.h"
#include "model/BurstSpace.h"
#include "tabular/LoaderExceptions.h"

#include "TempFilesFixture.h"

namespace {

// Prepared WAV files below the folder named by PENDROVA_TEST_DATA_DIR.
const std::string kFormats = std::string(PENDROVA_TEST_DATA_DIR) + "/loading/formats/";

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the low `bytes` bytes of v little-endian over characters that already exist; the string
// must already reach at + bytes.
void putLe(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

struct Header {
  uint16_t format = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
};

// A canonical 44-byte header and the given data bytes; `dataSize` overrides the chunk size.
std::string wav(const Header& h, const std::string& data, int64_t dataSize = -1) {
  // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus the
  // data.
  std::string s(44, '\0');
  std::memcpy(&s[0], "RIFF", 4);
  putLe(s, 4, uint32_t(36 + data.size()), 4);
  std::memcpy(&s[8], "WAVEfmt ", 8);
  putLe(s, 16, 16, 4);
  putLe(s, 20, h.format, 2);
  putLe(s, 22, h.channels, 2);
  putLe(s, 24, h.rate, 4);
  // Byte rate and block align follow from the header: 8000 Hz mono 16-bit gives 16000 bytes per
  // second and 2 bytes per frame.
  putLe(s, 28, h.rate * h.channels * h.bits / 8, 4);
  putLe(s, 32, uint32_t(h.channels * h.bits / 8), 2);
  putLe(s, 34, h.bits, 2);
  std::memcpy(&s[36], "data", 4);
  // A negative dataSize writes the real data length; a given value may claim more data than is
  // present.
  putLe(s, 40, uint32_t(dataSize >= 0 ? dataSize : int64_t(data.size())), 4);
  return s + data;
}

// n mono 16-bit samples with the values 0, 1, -2, 3, -4, ...
std::string ramp16(int n) {
  std::string d(size_t(n) * 2, '\0');
  // Odd indices stay positive and even ones are negated. The int16 value sign-extends into uint32,
  // but putLe keeps only the two low bytes, so -2 is stored as FE FF.
  for (int i = 0; i < n; ++i) putLe(d, size_t(i) * 2, uint32_t(int16_t(i % 2 ? i : -i)), 2);
  return d;
}

class WavLoaderTest : public TempFilesTest {
 protected:
  std::string write(const std::string& bytes) { return writeNumbered("audio%1.wav", bytes); }
  BurstSpace& load(const std::string& path) {
    LoaderProgressDefaultImpl progress;
    loadWaveFile(loader_, LoaderMbstudyParameters(), path, progress);
    return *loader_.maps.audio_burst_spaces.at("TODO");
  }

  LoaderMbstudy loader_;
};

}  // namespace

TEST_F(WavLoaderTest, MonoFileAt8000HzFromSoxGivesTwoBursts) {
  const std::string path = kFormats + "sine440-8000hz-mono16.wav";
  BurstSpace& space = load(path);
  EXPECT_EQ(space.type_, BurstSpaceType_AUDIO);
  EXPECT_EQ(space.generation_, BurstSpaceGeneration_PRIMARY);
  EXPECT_EQ(space.groupingName_, "TODO");
  EXPECT_EQ(space.fileName_, path);
  ASSERT_EQ(space.getNumBursts(), 2);
  const BurstIndexEntry& a = space.entries_[0];
  const BurstIndexEntry& b = space.entries_[1];
  // Bursts hold 512 samples, so the file's 1000 samples give 512 and 488. The second burst starts
  // 512 / 8000 s = 64 ms in, and 512 × 2 bytes after the data start at 44, that is at 1068.
  EXPECT_EQ((std::vector<int64_t>{a.numSamples_, a.startTimestamp_, int64_t(a.filePos_)}),
            (std::vector<int64_t>{512, 0, 44}));
  EXPECT_EQ((std::vector<int64_t>{b.numSamples_, b.startTimestamp_, int64_t(b.filePos_)}),
            (std::vector<int64_t>{488, 64, 1068}));
  EXPECT_DOUBLE_EQ(a.frequency_, 8000.0);

  // The samples are the file's signed 16-bit values; y and z are zero, and so are their extremes.
  const std::string bytes = readAll(path);
  const BurstData* second = space.getBurstData(1);
  ASSERT_EQ(second->numSamples_, 488);
  float lo = 1e9f, hi = -1e9f;
  // Decodes each little-endian int16 of the file and keeps its extremes for the check against the
  // entry.
  for (int i = 0; i < 488; ++i) {
    const size_t at = 1068 + size_t(i) * 2;
    const int16_t v = int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
    ASSERT_EQ(second->x_[size_t(i)], float(v)) << i;
    EXPECT_EQ(second->y_[size_t(i)], 0.f);
    EXPECT_EQ(second->z_[size_t(i)], 0.f);
    lo = std::min(lo, float(v));
    hi = std::max(hi, float(v));
  }
  EXPECT_EQ(b.min_[0], lo);
  EXPECT_EQ(b.max_[0], hi);
  EXPECT_LT(lo, -10000.f) << "a sine at half volume";
  EXPECT_EQ((std::vector<float>{b.min_[1], b.max_[1], b.min_[2], b.max_[2]}), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(WavLoaderTest, BurstStartsFollowTheSampleNumberAt44100Hz) {
  // 101 full bursts and a short one. 512 samples last 11.61 ms: burst k starts at
  // floor(k * 512000 / 44100) ms, so the time line keeps its length.
  Header h;
  h.rate = 44100;
  // 101 × 512 + 10 = 51722 samples.
  BurstSpace& space = load(write(wav(h, ramp16(101 * 512 + 10))));
  ASSERT_EQ(space.getNumBursts(), 102);
  EXPECT_EQ(space.entries_[1].startTimestamp_, 11);
  EXPECT_EQ(space.entries_[2].startTimestamp_, 23);
  // Computing each start from its own sample number gives 1160 at k = 100, where adding 11 ms per
  // burst would drift to 1100.
  EXPECT_EQ(space.entries_[100].startTimestamp_, 1160);
  EXPECT_EQ(space.entries_[101].numSamples_, 10);
  // Each 512-sample burst takes 1024 bytes.
  EXPECT_EQ(int64_t(space.entries_[101].filePos_), 44 + 101 * 1024);

  // Moved to the start of acceleration data, the bursts keep their spacing, also when read.
  const BurstData* early = space.getBurstData(100);  // cached before the move
  const int64_t S = 1714543200000;
  // S becomes the start of the first burst; every entry moves by S, and the bursts keep their
  // offsets from one another.
  space.shiftStartToTimestamp(S);
  EXPECT_EQ(space.entries_[100].startTimestamp_, S + 1160);
  // The burst cached before the shift has its timestamp moved as well.
  EXPECT_EQ(early->timestamp_, S + 1160);
  EXPECT_EQ(space.getBurstData(101)->timestamp_, space.entries_[101].startTimestamp_);
  // Sample 51713 is odd and so positive in the ramp, but the int16 cast wraps it to 51713 − 65536
  // = −13823, which is the value the file holds.
  EXPECT_EQ(space.getBurstData(101)->x_[1], float(int16_t(101 * 512 + 1))) << "sample 51713 of the ramp";
}

TEST_F(WavLoaderTest, OtherSampleLayoutsReadTheFirstChannelOnTheSixteenBitScale) {
  // SoX stereo unsigned 8-bit: 600 frames, x is the left channel.
  const std::string path = kFormats + "sine-8000hz-stereo8.wav";
  BurstSpace& space = load(path);
  ASSERT_EQ(space.getNumBursts(), 2);
  // The 600 frames give one full burst and 88 samples; a stereo 8-bit frame is 2 bytes, so the
  // second burst starts 1024 bytes after the data.
  EXPECT_EQ(space.entries_[1].numSamples_, 600 - 512);
  EXPECT_EQ(int64_t(space.entries_[1].filePos_), 44 + 512 * 2);
  const std::string bytes = readAll(path);
  const BurstData* first = space.getBurstData(0);
  // Unsigned 8-bit values are centred by subtracting 128 and scaled by 256 to the 16-bit range;
  // for example, 255 gives 32512.
  for (int i = 0; i < 512; ++i)
    ASSERT_EQ(first->x_[size_t(i)], float((uint8_t(bytes[44 + size_t(i) * 2]) - 128) * 256)) << i;

  // 32-bit float (format 3) and 24-bit integer samples.
  struct Case {
    uint16_t format, bits;
    std::string sample;
    float expected;
  };
  auto f32 = [](float f) {
    std::string s(4, '\0');
    std::memcpy(&s[0], &f, 4);
    return s;
  };
  // Floats are multiplied by 32768, so -0.5 gives -16384 and 1.0 gives 32768; integers wider than
  // 16 bits are scaled down to the 16-bit range.
  const Case cases[] = {
      {3, 32, f32(-0.5f), -16384.f},
      {3, 32, f32(1.0f), 32768.f},
      {1, 24, std::string("\x80\x00\x80", 3), -32768.f + 0.5f},
      {1, 32, std::string("\x00\x00\xff\x7f", 4), 32767.f},
  };
  for (const Case& c : cases) {
    // Each case uses a fresh loader, because one loader takes only one WAV file.
    LoaderMbstudy fresh;
    LoaderProgressDefaultImpl progress;
    Header h;
    h.format = c.format;
    h.bits = c.bits;
    loadWaveFile(fresh, LoaderMbstudyParameters(), write(wav(h, c.sample)), progress);
    BurstSpace& s = *fresh.maps.audio_burst_spaces.at("TODO");
    ASSERT_EQ(s.getNumBursts(), 1);
    EXPECT_EQ(s.getBurstData(0)->x_[0], c.expected) << c.format << "/" << c.bits;
  }
}

TEST_F(WavLoaderTest, RefusedHeaders) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Overwrites one four-character tag of a valid file: RIFF at 0, WAVE at 8 or fmt at 12.
  auto patched = [](size_t at, const char* text) {
    std::string s = wav(Header(), ramp16(4));
    std::memcpy(&s[at], text, 4);
    return s;
  };
  auto with = [](uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    Header h;
    h.format = format;
    h.channels = channels;
    h.rate = rate;
    h.bits = bits;
    return wav(h, ramp16(4));
  };
  // The short file stops at 40 bytes, before the data chunk size, and the empty file has no header
  // at all.
  const Case cases[] = {
      {"RIFF", patched(0, "RIFX")},
      {"WAVE", patched(8, "AVI ")},
      {"fmt ", patched(12, "junk")},
      {"A-law", with(6, 1, 8000, 8)},
      {"Mu-law", with(7, 1, 8000, 8)},
      {"no channels", with(1, 0, 8000, 16)},
      {"rate 0", with(1, 1, 0, 16)},
      {"0 bits", with(1, 1, 8000, 0)},
      {"48 bits", with(1, 1, 8000, 48)},
      {"16-bit float", with(3, 1, 8000, 16)},
      {"short file", wav(Header(), "").substr(0, 40)},
      {"empty file", ""},
  };
  for (const Case& c : cases) EXPECT_THROW(load(write(c.bytes)), LoaderWrongHeaderException) << c.what;
  // Refused files leave no audio space behind, so no later case could have clashed with an earlier
  // one.
  EXPECT_TRUE(loader_.maps.audio_burst_spaces.empty());
  EXPECT_THROW(load(dir_.filePath("missing.wav").toStdString()), LoaderFileAccessException);
}

TEST_F(WavLoaderTest, ExtensibleHeadersOfSoxAndFfmpegReadLikePlainOnes) {
  // FFmpeg: three channels, the data chunk right after the 40-byte format chunk.
  {
    const std::string path = kFormats + "sine-8000hz-3ch16-ffmpeg.wav";
    BurstSpace& space = load(path);
    ASSERT_EQ(space.getNumBursts(), 1);
    // 12 RIFF bytes, the 8-byte chunk head and 40 format bytes come first, then the 8-byte data
    // chunk head, so the data starts at 68.
    EXPECT_EQ(int64_t(space.entries_[0].filePos_), 68);
    EXPECT_DOUBLE_EQ(space.entries_[0].frequency_, 8000.0);
    const BurstData* burst = space.getBurstData(0);
    // 160 three-channel frames of 6 bytes each.
    ASSERT_EQ(burst->numSamples_, 160);
    // The first channel of each 6-byte frame, as from a plain header.
    const std::string bytes = readAll(path);
    for (int i = 0; i < 160; ++i) {
      const size_t at = 68 + size_t(i) * 6;
      ASSERT_EQ(burst->x_[size_t(i)], float(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8))) << i;
    }
    EXPECT_NE(burst->x_[1], float(int16_t(uint8_t(bytes[70]) | uint8_t(bytes[71]) << 8)))
        << "the second channel differs";
  }
  // SoX: 24 bits, with a "fact" chunk before the data.
  loader_.maps.audio_burst_spaces.clear();
  {
    const std::string path = kFormats + "sine-8000hz-s24-extensible.wav";
    BurstSpace& space = load(path);
    ASSERT_EQ(space.getNumBursts(), 1);
    // The extensible format chunk ends at 60, the fact chunk with its four bytes ends at 72, and
    // after the data head the data starts at 80.
    EXPECT_EQ(int64_t(space.entries_[0].filePos_), 80);
    const BurstData* burst = space.getBurstData(0);
    ASSERT_EQ(burst->numSamples_, 2);
    // 24-bit samples on the 16-bit scale: 0x033351 / 256 and 0x1DA974 / 256.
    EXPECT_FLOAT_EQ(burst->x_[0], float(0x033351) / 256.f);
    EXPECT_FLOAT_EQ(burst->x_[1], float(0x1DA974) / 256.f);
  }
  // An extensible header without a data chunk, or with a short format chunk, is still refused.
  std::string noData = readAll(kFormats + "sine-8000hz-3ch16-ffmpeg.wav").substr(0, 60);
  EXPECT_THROW(load(write(noData)), LoaderWrongHeaderException);
  std::string shortFmt = readAll(kFormats + "sine-8000hz-3ch16-ffmpeg.wav");
  // Sets the format chunk size to 18 while the rest of the extensible header stays as it is.
  putLe(shortFmt, 16, 18, 4);
  EXPECT_THROW(load(write(shortFmt)), LoaderWrongHeaderException);
}

// A format chunk that claims 4 GB in an 86-byte file: refused by its size before the loader
// allocates and zeroes the claimed bytes.
TEST_F(WavLoaderTest, FormatChunkLargerThanTheFileIsRefusedBeforeAllocating) {
  // 0xFFFFFFF0 is 4294967280, the size the error message must quote against the 86-byte file.
  std::string bytes = readAll(kFormats + "sine-8000hz-3ch16-ffmpeg.wav").substr(0, 86);
  putLe(bytes, 16, 0xFFFFFFF0u, 4);
  try {
    load(write(bytes));
    FAIL() << "loaded";
  } catch (const LoaderWrongHeaderException& e) {
    EXPECT_NE(std::string(e.what()).find("4294967280 bytes exceeds the file of 86 bytes"), std::string::npos)
        << e.what();
  }
}

TEST_F(WavLoaderTest, PlainHeadersWithChunksBeforeTheDataAreRead) {
  // FFmpeg writes a plain PCM header followed by a "LIST" chunk naming itself.
  const QString path = dir_.filePath("ffmpeg-sine.wav");
  QProcess ffmpeg;
  // Needs ffmpeg on the path. Its lavfi sine source writes 0.125 s at 8000 Hz, which is 1000 mono
  // samples.
  ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=8000:duration=0.125", "-ac", "1", path});
  ASSERT_TRUE(ffmpeg.waitForFinished(60000)) << ffmpeg.errorString().toStdString();
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
  const std::string bytes = readAll(path.toStdString());
  ASSERT_EQ(bytes.compare(36, 4, "LIST"), 0) << "FFmpeg no longer writes its LIST chunk";
  // The data begins 8 bytes after its "data" tag, past the tag and the size field.
  const size_t dataAt = bytes.find("data", 36) + 8;
  BurstSpace& space = load(path.toStdString());
  ASSERT_EQ(space.getNumBursts(), 2);
  EXPECT_EQ(int64_t(space.entries_[0].filePos_), int64_t(dataAt));
  EXPECT_EQ(space.entries_[0].numSamples_ + space.entries_[1].numSamples_, 1000);
  const int16_t first = int16_t(uint8_t(bytes[dataAt + 2]) | uint8_t(bytes[dataAt + 3]) << 8);
  // x[1] is the second sample, two bytes into the data.
  EXPECT_EQ(space.getBurstData(0)->x_[1], float(first));
}

TEST_F(WavLoaderTest, OddSizedChunkBeforeTheDataIsSkippedWithItsPadByte) {
  std::string padded = wav(Header(), ramp16(4));
  // The chunk has 8 head bytes, 3 bytes of content and a pad byte to an even size; these 12 bytes,
  // inserted at 36, move the data from 44 to 56.
  padded.insert(36, std::string("junk\x03\x00\x00\x00" "abc" "\x00", 12));
  BurstSpace& space = load(write(padded));
  ASSERT_EQ(space.getNumBursts(), 1);
  EXPECT_EQ(int64_t(space.entries_[0].filePos_), 56);
  EXPECT_EQ(space.getBurstData(0)->x_,
            (std::vector<float>{0, 1, -2, 3}));
}

TEST_F(WavLoaderTest, FormatThreeAndEmptyDataAreAccepted) {
  Header h;
  h.format = 3;
  h.bits = 32;
  EXPECT_EQ(load(write(wav(h, ""))).getNumBursts(), 0) << "data size 0: a space without bursts";
}

TEST_F(WavLoaderTest, DataSizeBeyondTheFileIsCutToTheFile) {
  // The header claims 4000 samples; 600 are there.
  BurstSpace& space = load(write(wav(Header(), ramp16(600), 8000)));
  // dataSize 8000 bytes claims 4000 samples, but only the file's 600 are read, giving bursts of
  // 512 and 88.
  ASSERT_EQ(space.getNumBursts(), 2);
  EXPECT_EQ(space.entries_[1].numSamples_, 88);
  // The last sample, 599, is odd and so positive in the ramp.
  EXPECT_EQ(space.getBurstData(1)->x_[87], 599.f);
}

TEST_F(WavLoaderTest, SecondWavFileFailsNamingIt) {
  // Both loads go into the same loader.
  load(write(wav(Header(), ramp16(10))));
  const std::string second = write(wav(Header(), ramp16(20)));
  try {
    load(second);
    FAIL() << "expected a logic_error";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find(second), std::string::npos) << e.what();
  }
  EXPECT_EQ(loader_.maps.audio_burst_spaces.at("TODO")->entries_[0].numSamples_, 10) << "the first file stays";
}

TEST_F(WavLoaderTest, ProviderReadsEachBurstOnceAndReportsAVanishedBurst) {
  // 1500 samples give bursts of 512, 512 and 476.
  const std::string path = write(wav(Header(), ramp16(1500)));
  BurstSpace& space = load(path);
  auto* provider = dynamic_cast<WaveFile_BurstDataProvider*>(space.provider_.get());
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(provider->numCachedBursts(), 0u) << "nothing kept from loading";
  const BurstData* once = space.getBurstData(0);
  EXPECT_EQ(space.getBurstData(0), once);
  EXPECT_EQ(provider->numCachedBursts(), 1u);

  // The file is cut after loading: the last burst can no longer be read, and is not cached.
  QFile::resize(QString::fromStdString(path), 44 + 1100 * 2);
  // The cut leaves 1100 samples, so burst 2 (samples 1024 to 1499) is incomplete, while burst 1
  // (samples 512 to 1023) still fits.
  EXPECT_THROW(space.getBurstData(2), BurstReadException);
  // A second attempt fails the same way, because the failed read was not cached.
  EXPECT_THROW(space.getBurstData(2), BurstReadException);
  EXPECT_EQ(provider->numCachedBursts(), 1u);
  // Burst 1 begins with sample 512, which is even and so negated in the ramp.
  EXPECT_EQ(space.getBurstData(1)->x_[0], -512.f) << "the stream recovers for readable bursts";
}
