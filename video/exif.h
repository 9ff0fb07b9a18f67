#pragma once
// Reads the EXIF metadata of a JPEG image held in memory: IFD0, the EXIF sub-IFD and the GPS
// IFD into one flat record. Standard library only; failures are result codes, never thrown.
#include <cstdint>
#include <string>

namespace easyexif {

constexpr int EXIF_PARSE_OK = 0;
constexpr int EXIF_PARSE_NO_JPEG = 1982;
constexpr int EXIF_PARSE_NO_EXIF = 1983;
constexpr int EXIF_PARSE_UNKNOWN_BYTE_ORDER = 1984;
constexpr int EXIF_PARSE_CORRUPT = 1985;

class EXIFInfo {
 public:
  // A whole JPEG file.
  int parseFrom(const unsigned char* data, unsigned length);
  int parseFrom(const std::string& data);
  // An APP1 payload that begins with "Exif\0\0".
  int parseFromEXIFSegment(const unsigned char* buf, unsigned length);
  void clear();

  char IntelByteOrder = 0;
  std::string ImageDescription;
  std::string Make;
  std::string Model;
  uint16_t Orientation = 0;
  uint16_t BitsPerSample = 0;
  std::string Software;
  std::string DateTime;
  std::string DateTimeOriginal;
  std::string DateTimeDigitized;
  std::string SubSecTimeOriginal;
  std::string RightsNotice;
  double ExposureTime = 0;
  double FNumber = 0;
  uint16_t ExposureProgram = 0;
  uint16_t ISOSpeedRatings = 0;
  double ShutterSpeedValue = 0;
  double ExposureBiasValue = 0;
  double SubjectDistance = 0;
  double FocalLength = 0;
  uint16_t FocalLengthIn35mmFilm = 0;
  char FlashFired = 0;
  uint16_t FlashReturn = 0;
  uint16_t FlashMode = 0;
  uint16_t MeteringMode = 0;
  uint32_t PixelXDimension = 0;
  uint32_t PixelYDimension = 0;
  struct Geolocation_t {
    double Latitude = 0;
    double Longitude = 0;
    double Altitude = 0;
    char AltitudeRef = 0;
    double Dop = 0;
    struct Coord_t {
      double degrees = 0;
      double minutes = 0;
      double seconds = 0;
      char direction = '?';
    } LatitudeDms, LongitudeDms;
  } Gps;
  struct LensInfo_t {
    double MinFNumberAtMinFocal = 0;
    double MinFNumberAtMaxFocal = 0;
    double FocalLengthMin = 0;
    double FocalLengthMax = 0;
    double FocalPlaneXResolution = 0;
    double FocalPlaneYResolution = 0;
    uint16_t FocalPlaneResolutionUnit = 0;
    std::string LensMake;
    std::string LensModel;
  } Lens;
};

}  // namespace easyexif
