// The EXIF reader on any bytes, both as a whole JPEG file and as a bare APP1 payload; every
// string and number of the record is touched so a bad read shows.
#include <cstddef>
#include <cstdint>

#include "video/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  easyexif::EXIFInfo info;
  const int code = info.parseFrom(data, unsigned(size));
  volatile size_t sink = info.DateTimeOriginal.size() + info.Make.size() + info.Lens.LensModel.size();
  volatile double dsink = info.Gps.Latitude + info.Gps.Longitude + info.Gps.Altitude + info.ExposureTime;
  (void)code;
  easyexif::EXIFInfo segment;
  segment.parseFromEXIFSegment(data, unsigned(size));
  sink = sink + segment.Model.size();
  dsink = dsink + segment.Gps.Dop;
  return 0;
}
