#pragma once
// RIFF/WAVE audio files as audio burst spaces of 512 samples per burst, read lazily.
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/IBurstDataProvider.h"

class ILoaderProgress;
class LoaderMbstudy;
class LoaderMbstudyParameters;

// Common part of the providers that re-read fixed-layout records of a binary file: one
// stream opened for the provider's life, a cache of every burst read, and a lock because
// views read from a job thread while the GUI thread paints.
class FileRecordBurstDataProvider : public IBurstDataProvider {
 public:
  ~FileRecordBurstDataProvider() override;
  // The cached burst, else the record at the entry's file position read and cached.
  // Throws BurstReadException (nothing cached) when the record can no longer be read.
  const BurstData* getBurstData(const BurstIndexEntry& entry) override;
  // Cached bursts and later reads follow a burst space that moves its bursts in time.
  void shiftTimestamps(int64_t deltaMs) override;
  // Number of bursts read from the file so far (each is read at most once).
  size_t numCachedBursts() const;

 protected:
  // Opens the file; throws LoaderFileAccessException when it cannot be opened.
  FileRecordBurstDataProvider(const std::string& fileName, const char* what);
  // Reads one burst at the stream's position; the stream's state is checked by the caller.
  // `shiftMs`: how far the space was moved since loading.
  virtual std::unique_ptr<BurstData> parse(std::istream& in, const BurstIndexEntry& entry, int64_t shiftMs) const = 0;

 private:
  std::string fileName_;
  const char* what_;
  mutable std::mutex mutex_;
  std::ifstream in_;
  int64_t shiftMs_ = 0;
  std::map<int, std::unique_ptr<BurstData>> cache_;
};

// How the samples of a WAV data chunk are laid out. Only the first channel of each frame is
// read, and every sample is brought to the 16-bit scale (-32768..32767): 8-bit samples are
// unsigned around 128, 24- and 32-bit integers keep their top 16 bits (with the lower ones as
// the fraction), IEEE floats (format 3) of -1..1 are multiplied by 32768.
struct WaveSampleLayout {
  int containerBytes = 2;  // bytes of one sample of one channel
  int frameBytes = 2;      // bytes of one frame (all channels)
  bool isFloat = false;
};

// Reads `count` frames at the stream's position into a three-component burst (x the samples,
// y and z zeros). The default layout is mono 16-bit PCM.
std::unique_ptr<BurstData> WaveFile_parse_burst_data(std::istream& in, int count, int64_t startTimestamp,
                                                     double frequency,
                                                     const WaveSampleLayout& layout = WaveSampleLayout());

class WaveFile_BurstDataProvider : public FileRecordBurstDataProvider {
 public:
  WaveFile_BurstDataProvider(const std::string& fileName, WaveSampleLayout layout);
  ~WaveFile_BurstDataProvider() override;

 protected:
  std::unique_ptr<BurstData> parse(std::istream& in, const BurstIndexEntry& entry, int64_t shiftMs) const override;

 private:
  WaveSampleLayout layout_;
};

// Reads a WAV file with the canonical 44-byte header into the audio burst space "TODO" of
// `loader`, placed at 1970-01-01: burst k starts at k * 512 * 1000 / rate ms, rounded down.
// Throws LoaderFileAccessException (cannot be opened), LoaderWrongHeaderException (not a WAV
// file this loader reads: bad chunk ids, A-law/Mu-law, no channels, a sample rate or sample
// size of 0 or one it cannot read; the reason goes to standard error), std::logic_error when
// the load already holds an audio burst space (a second WAV file). A data chunk that claims
// more bytes than the file holds is cut to the file, with a warning on standard error.
void loadWaveFile(LoaderMbstudy& loader, const LoaderMbstudyParameters& parameters, const std::string& fileName,
                  ILoaderProgress& progress);
