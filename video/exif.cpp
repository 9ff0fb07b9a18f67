/*
 * Parses EXIF metadata from a JPEG held in memory into the public fields of EXIFInfo. parseFrom
 * checks the start marker, trims trailing bytes back to the last end marker, finds the first APP1
 * marker and passes the rest to parseFromEXIFSegment. That method checks the Exif header and the
 * TIFF byte order, then walks IFD0, the EXIF sub-IFD and the GPS IFD; the last two are found
 * through offsets stored in IFD0 entries. parseIFEntry decodes each 12-byte entry into typed value
 * lists, and small helpers copy a value into a field only when the format matches, so absent or
 * mistyped tags leave a field as it was. Every offset stored in the segment counts from the TIFF
 * header, which starts 6 bytes into the buffer.
 */
#include "video/exif.h"

#include <vector>

namespace easyexif {

namespace {

struct Rational {
  uint32_t numerator = 0;
  uint32_t denominator = 0;
  // A zero denominator yields 0.0 rather than dividing; for example 1/250 gives 0.004.
  double value() const { return denominator == 0 ? 0.0 : double(numerator) / double(denominator); }
};

enum Format : uint16_t {
  BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, UNDEFINED = 7, SLONG = 9, SRATIONAL = 10
};

// Both readers take the byte order per call; for example the bytes 2A 00 read as 42 when little is
// true and as 10752 when it is false.
uint16_t read16(const unsigned char* p, bool little) {
  return little ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}
uint32_t read32(const unsigned char* p, bool little) {
  return little ? (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24))
                : ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

// Only the two Rational specialisations exist, so any other T fails to link.
template <class T, bool little>
T parse(const unsigned char* p);
template <>
Rational parse<Rational, true>(const unsigned char* p) {
  return {read32(p, true), read32(p + 4, true)};
}
template <>
Rational parse<Rational, false>(const unsigned char* p) {
  return {read32(p, false), read32(p + 4, false)};
}
Rational parseRational(const unsigned char* p, bool little) {
  return little ? parse<Rational, true>(p) : parse<Rational, false>(p);
}

// One 12-byte directory entry and the values it holds.
struct IFEntry {
  // 0xFF matches no tag handled in parseFromEXIFSegment, so an invalidated or unread entry falls
  // through to the default case.
  uint16_t tag = 0xFF;
  uint16_t format = 0xFF;
  uint32_t data = 0;    // the 4-byte value field as a number
  uint32_t length = 0;  // the value count
  std::vector<uint8_t> bytes;
  std::string text;
  std::vector<uint16_t> shorts;
  std::vector<uint32_t> longs;
  std::vector<Rational> rationals;

  void delete_union() {
    bytes.clear();
    text.clear();
    shorts.clear();
    longs.clear();
    rationals.clear();
  }
  // Resets the tag as well as the values, so the caller ignores the whole entry.
  void invalidate() {
    tag = 0xFF;
    delete_union();
  }
};

template <bool little>
void parseIFEntryHeader(const unsigned char* p, IFEntry& e) {
  e.tag = read16(p, little);
  e.format = read16(p + 2, little);
  e.length = read32(p + 4, little);
  e.data = read32(p + 8, little);
}

void parseHeader(const unsigned char* p, bool little, IFEntry& e) {
  if (little) parseIFEntryHeader<true>(p, e);
  else parseIFEntryHeader<false>(p, e);
}

// Returns a default entry when the 12 bytes do not fit in len. An entry with an unknown format, or
// with values lying past len, is invalidated. UNDEFINED, SLONG and SRATIONAL entries keep their
// header fields but carry no values.
IFEntry parseIFEntry(const unsigned char* buf, uint64_t offset, bool little, uint64_t len) {
  IFEntry e;
  if (offset + 12 > len) return e;
  parseHeader(buf + offset, little, e);
  unsigned size = 0;
  switch (e.format) {
    case BYTE:
    case ASCII: size = 1; break;
    case SHORT: size = 2; break;
    case LONG: size = 4; break;
    case RATIONAL: size = 8; break;
    case UNDEFINED:
    case SLONG:
    case SRATIONAL: return e;  // kept without values
    default: e.invalidate(); return e;
  }
  // Values of 4 bytes or less sit inline in the entry's value field. For example, SHORT with
  // length 2 gives 4 bytes inline, while length 3 gives 6 bytes, read from the offset in data.
  const uint64_t total = uint64_t(e.length) * size;
  const unsigned char* values;
  if (total <= 4) {
    values = buf + offset + 8;
  } else {
    // The stored offset counts from the TIFF header, and adding 6 skips "Exif\0\0" to make it an
    // index into buf.
    const uint64_t start = 6 + uint64_t(e.data);
    if (start + total > len) {
      e.invalidate();
      return e;
    }
    values = buf + start;
  }
  for (uint32_t i = 0; i < e.length; ++i) {
    const unsigned char* v = values + uint64_t(i) * size;
    switch (e.format) {
      case BYTE: e.bytes.push_back(*v); break;
      case ASCII: e.text.push_back(char(*v)); break;
      case SHORT: e.shorts.push_back(read16(v, little)); break;
      case LONG: e.longs.push_back(read32(v, little)); break;
      case RATIONAL: e.rationals.push_back(parseRational(v, little)); break;
      default: break;
    }
  }
  // Only one trailing NUL is dropped; "Canon\0" with length 6 becomes "Canon".
  if (e.format == ASCII && !e.text.empty() && e.text.back() == '\0') e.text.pop_back();
  return e;
}

// Each helper leaves out unchanged when the format differs or no value was read, and reports that
// by returning false.
bool firstShort(const IFEntry& e, uint16_t& out) {
  if (e.format != SHORT || e.shorts.empty()) return false;
  out = e.shorts.front();
  return true;
}
bool firstRational(const IFEntry& e, double& out) {
  if (e.format != RATIONAL || e.rationals.empty()) return false;
  out = e.rationals.front().value();
  return true;
}
bool asText(const IFEntry& e, std::string& out) {
  if (e.format != ASCII) return false;
  out = e.text;
  return true;
}

}  // namespace

// Assigning a default-constructed object resets every field, including the nested Gps and Lens
// records.
void EXIFInfo::clear() { *this = EXIFInfo(); }

int EXIFInfo::parseFrom(const std::string& data) {
  return parseFrom(reinterpret_cast<const unsigned char*>(data.data()), unsigned(data.size()));
}

// Clears the fields only after the start-marker and end-marker checks pass, so an
// EXIF_PARSE_NO_JPEG result leaves earlier values in place.
int EXIFInfo::parseFrom(const unsigned char* data, unsigned length) {
  if (!data || length < 4 || data[0] != 0xFF || data[1] != 0xD8) return EXIF_PARSE_NO_JPEG;
  uint64_t n = length;
  // Walks n back until the last two bytes kept are FF D9, so anything after the final end marker
  // is ignored. If no end marker is found, the loop gives up once fewer than three bytes remain.
  while (!(data[n - 2] == 0xFF && data[n - 1] == 0xD9)) {
    if (n - 1 <= 2) return EXIF_PARSE_NO_JPEG;
    --n;
  }
  clear();
  uint64_t i = 0;
  for (; i + 1 < n; ++i)
    if (data[i] == 0xFF && data[i + 1] == 0xE1) break;
  // When no APP1 marker is found, i = n - 1 makes the next check return EXIF_PARSE_NO_EXIF.
  if (i + 1 >= n) i = n - 1;
  if (i + 4 > n) return EXIF_PARSE_NO_EXIF;
  // This is the big-endian APP1 length, which counts its own two bytes; the segment must fit
  // before n.
  const uint64_t app1 = (uint64_t(data[i + 2]) << 8) | data[i + 3];
  if (i + 2 + app1 > n || app1 <= 15) return EXIF_PARSE_CORRUPT;
  // Passes everything after the length field up to the end marker, not just app1 - 2 bytes.
  return parseFromEXIFSegment(data + i + 4, unsigned(n - i - 4));
}

// Unlike parseFrom, this does not call clear(), so fields whose tags are absent keep any values
// already stored.
int EXIFInfo::parseFromEXIFSegment(const unsigned char* buf, unsigned length) {
  static const unsigned char header[6] = {'E', 'x', 'i', 'f', 0, 0};
  const uint64_t len = length;
  if (!buf || len <= 5) return EXIF_PARSE_NO_EXIF;
  for (int k = 0; k < 6; ++k)
    if (buf[k] != header[k]) return EXIF_PARSE_NO_EXIF;
  // At least 14 bytes are needed: the header, two bytes of byte order, the value 42 and the 4-byte
  // IFD0 offset.
  if (len <= 13) return EXIF_PARSE_CORRUPT;
  bool little;
  if (buf[6] == 'I' && buf[7] == 'I') {
    little = true;
    IntelByteOrder = 1;
  } else if (buf[6] == 'M' && buf[7] == 'M') {
    little = false;
    IntelByteOrder = 0;
  } else {
    return EXIF_PARSE_UNKNOWN_BYTE_ORDER;
  }
  if (read16(buf + 8, little) != 42) return EXIF_PARSE_CORRUPT;
  const uint64_t f = read32(buf + 10, little);
  // f is IFD0's offset from the TIFF header, so its 2-byte entry count sits at buf + f + 6.
  if (len < f + 8) return EXIF_PARSE_CORRUPT;
  const uint64_t n0 = read16(buf + f + 6, little);
  // The bound covers the count, n0 entries of 12 bytes each and the 4-byte next-IFD offset: f + 8
  // + 12 * n0 + 4.
  if (len < f + 12 + 12 * n0) return EXIF_PARSE_CORRUPT;

  // Starting both offsets at len marks each sub-IFD as absent, so the later checks of the form len
  // >= offset + 4 skip it.
  uint64_t exifOffset = len, gpsOffset = len;
  for (uint64_t k = 0; k < n0; ++k) {
    const IFEntry e = parseIFEntry(buf, f + 8 + 12 * k, little, len);
    switch (e.tag) {
      case 0x0102: firstShort(e, BitsPerSample); break;
      case 0x010E: asText(e, ImageDescription); break;
      case 0x010F: asText(e, Make); break;
      case 0x0110: asText(e, Model); break;
      case 0x0112: firstShort(e, Orientation); break;
      case 0x0131: asText(e, Software); break;
      case 0x0132: asText(e, DateTime); break;
      case 0x8298: asText(e, RightsNotice); break;
      // Only the pointer value is kept here; the EXIF and GPS IFDs are read after IFD0 has been
      // fully scanned.
      case 0x8769: exifOffset = uint64_t(e.data) + 6; break;
      case 0x8825: gpsOffset = uint64_t(e.data) + 6; break;
      default: break;
    }
  }

  if (len >= exifOffset + 4) {
    const uint64_t n1 = read16(buf + exifOffset, little);
    if (len < exifOffset + 6 + 12 * n1) return EXIF_PARSE_CORRUPT;
    for (uint64_t k = 0; k < n1; ++k) {
      const IFEntry e = parseIFEntry(buf, exifOffset + 2 + 12 * k, little, len);
      switch (e.tag) {
        case 0x829A: firstRational(e, ExposureTime); break;
        case 0x829D: firstRational(e, FNumber); break;
        case 0x9201: firstRational(e, ShutterSpeedValue); break;
        case 0x9204: firstRational(e, ExposureBiasValue); break;
        case 0x9206: firstRational(e, SubjectDistance); break;
        case 0x920A: firstRational(e, FocalLength); break;
        case 0xA20E: firstRational(e, Lens.FocalPlaneXResolution); break;
        case 0xA20F: firstRational(e, Lens.FocalPlaneYResolution); break;
        case 0x8822: firstShort(e, ExposureProgram); break;
        case 0x8827: firstShort(e, ISOSpeedRatings); break;
        case 0x9207: firstShort(e, MeteringMode); break;
        case 0xA405: firstShort(e, FocalLengthIn35mmFilm); break;
        case 0xA210: firstShort(e, Lens.FocalPlaneResolutionUnit); break;
        case 0x9209: {
          uint16_t v;
          if (firstShort(e, v)) {
            // The flash value is split into bit fields. For example, v = 0x19 gives FlashFired 1,
            // FlashReturn 0 and FlashMode 3.
            FlashFired = char(v & 1);
            FlashReturn = uint16_t((v & 6) >> 1);
            FlashMode = uint16_t((v & 0x18) >> 3);
          }
          break;
        }
        case 0x9003: asText(e, DateTimeOriginal); break;
        case 0x9004: asText(e, DateTimeDigitized); break;
        case 0x9291: asText(e, SubSecTimeOriginal); break;
        case 0xA433: asText(e, Lens.LensMake); break;
        case 0xA434: asText(e, Lens.LensModel); break;
        case 0xA002:
        case 0xA003: {
          uint32_t v = 0;
          bool ok = false;
          // Pixel dimensions are accepted as either LONG or SHORT.
          if (e.format == LONG && !e.longs.empty()) v = e.longs.front(), ok = true;
          else if (e.format == SHORT && !e.shorts.empty()) v = e.shorts.front(), ok = true;
          if (ok) (e.tag == 0xA002 ? PixelXDimension : PixelYDimension) = v;
          break;
        }
        case 0xA432:
          if (e.format == RATIONAL) {
            // Up to four rationals are stored in this order; any extra values are ignored.
            double* targets[4] = {&Lens.FocalLengthMin, &Lens.FocalLengthMax, &Lens.MinFNumberAtMinFocal,
                                  &Lens.MinFNumberAtMaxFocal};
            for (size_t v = 0; v < e.rationals.size() && v < 4; ++v) *targets[v] = e.rationals[v].value();
          }
          break;
        default: break;
      }
    }
  }

  // A missing GPS IFD still counts as success.
  if (len < gpsOffset + 4) return EXIF_PARSE_OK;
  const uint64_t n2 = read16(buf + gpsOffset, little);
  if (len < gpsOffset + 6 + 12 * n2) return EXIF_PARSE_CORRUPT;
  // The rationals of a GPS entry lie at its value field (an offset from the TIFF header); an
  // entry whose values lie beyond the data is skipped.
  auto rationalsAt = [&](uint32_t field, unsigned count, Rational* out) {
    const uint64_t start = 6 + uint64_t(field);
    if (start + 8ull * count > len) return false;
    for (unsigned c = 0; c < count; ++c) out[c] = parseRational(buf + start + 8 * c, little);
    return true;
  };
  for (uint64_t k = 0; k < n2; ++k) {
    const uint64_t at = gpsOffset + 2 + 12 * k;
    IFEntry e;
    parseHeader(buf + at, little, e);
    // Reference entries store a single character inline, in the first byte of the value field. A
    // zero byte is recorded as '?'.
    const unsigned char firstByte = buf[at + 8];
    const bool rational = e.format == RATIONAL || e.format == SRATIONAL;
    Rational r[3];
    switch (e.tag) {
      case 1:
        Gps.LatitudeDms.direction = firstByte ? char(firstByte) : '?';
        // Negating here and in case 2 gives a southern sign whichever of the two entries comes
        // first.
        if (Gps.LatitudeDms.direction == 'S') Gps.Latitude = -Gps.Latitude;
        break;
      case 2:
        if (rational && e.length == 3 && rationalsAt(e.data, 3, r)) {
          Gps.LatitudeDms.degrees = r[0].value();
          Gps.LatitudeDms.minutes = r[1].value();
          Gps.LatitudeDms.seconds = r[2].value();
          // Degrees, minutes and seconds combine into decimal degrees; for example 37, 30 and 36
          // give 37 + 0.5 + 0.01 = 37.51.
          Gps.Latitude = r[0].value() + r[1].value() / 60 + r[2].value() / 3600;
          if (Gps.LatitudeDms.direction == 'S') Gps.Latitude = -Gps.Latitude;
        }
        break;
      case 3:
        Gps.LongitudeDms.direction = firstByte ? char(firstByte) : '?';
        if (Gps.LongitudeDms.direction == 'W') Gps.Longitude = -Gps.Longitude;
        break;
      case 4:
        if (rational && e.length == 3 && rationalsAt(e.data, 3, r)) {
          Gps.LongitudeDms.degrees = r[0].value();
          Gps.LongitudeDms.minutes = r[1].value();
          Gps.LongitudeDms.seconds = r[2].value();
          Gps.Longitude = r[0].value() + r[1].value() / 60 + r[2].value() / 3600;
          if (Gps.LongitudeDms.direction == 'W') Gps.Longitude = -Gps.Longitude;
        }
        break;
      case 5:
        // A reference byte of 1 flips the altitude's sign. Case 6 checks the same value, so the
        // sign is right whichever entry comes first.
        Gps.AltitudeRef = char(firstByte);
        if (firstByte == 1) Gps.Altitude = -Gps.Altitude;
        break;
      case 6:
        // Reads only the first rational, whatever the entry's length says.
        if (rational && rationalsAt(e.data, 1, r)) {
          Gps.Altitude = r[0].value();
          if (Gps.AltitudeRef == 1) Gps.Altitude = -Gps.Altitude;
        }
        break;
      case 11:
        if (rational && rationalsAt(e.data, 1, r)) Gps.Dop = r[0].value();
        break;
      default: break;
    }
  }
  return EXIF_PARSE_OK;
}

}  // namespace easyexif
