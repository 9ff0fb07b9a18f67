#pragma once
// Vectronic BIN V2 motion files (VertexPlus collars): a 512-byte header block and 512-byte
// records of up to 166 three-axis acceleration samples at 8 Hz, read lazily.
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "loading/LoaderWav.h"

class ILoaderProgress;
class LoaderMbstudy;
class LoaderMbstudyParameters;

// 2000-01-01 00:00:00 UTC in ms since 1970: the time base of the records.
int64_t VectronicBINV2_timeBase();

// Reads the 512-byte record at the stream's position: start in whole seconds since the time
// base (plus bytes 8-9 as 1/32768 ms, truncated), samples of three signed bytes divided by 32
// with the all-0xFF ones skipped. A data type other than 0 is reported on standard error and
// read as acceleration all the same. The stream's state is the caller's to check.
std::unique_ptr<BurstData> VectronicBINV2_parse_burst_data(std::istream& in);

class VectronicBINV2_BurstDataProvider : public FileRecordBurstDataProvider {
 public:
  explicit VectronicBINV2_BurstDataProvider(const std::string& fileName);
  ~VectronicBINV2_BurstDataProvider() override;

 protected:
  std::unique_ptr<BurstData> parse(std::istream& in, const BurstIndexEntry& entry, int64_t shiftMs) const override;
};

// Reads a BIN V2 file into an acceleration burst space of `loader` named after the collar's
// tag id (decimal). Throws LoaderFileAccessException (cannot be opened),
// LoaderWrongHeaderException (temperature mode not 1, sensor range not 4, firmware older than
// 3.3, or a file shorter than the header; the reason goes to standard error), std::logic_error
// when the load already holds an acceleration burst space of that tag.
void loadVectronicBINV2(LoaderMbstudy& loader, const LoaderMbstudyParameters& parameters, const std::string& fileName,
                        ILoaderProgress& progress);
