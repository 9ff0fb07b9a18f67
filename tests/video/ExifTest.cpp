// The EXIF reader on files tagged by exiftool (compared with exiftool's own reading) and on
// crafted bytes for the corrupt and unusual cases.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "video/exif.h"

namespace {

using easyexif::EXIFInfo;

// Returns an empty string when the fixture cannot be opened, so the parse below fails its
// assertion instead of reading a missing file.
std::string fixture(const QString& name) {
  QFile f(QStringLiteral(PENDROVA_TEST_DATA_DIR "/video/") + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  return std::string(b.constData(), size_t(b.size()));
}

// exiftool writes a JSON array with one object per file; the first object is taken. A missing file
// gives an empty object, which the ASSERT_FALSE below catches.
QJsonObject exiftoolReading(const QString& name) {
  QFile f(QStringLiteral(PENDROVA_TEST_DATA_DIR "/video/") + name + ".exiftool.json");
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).array().at(0).toObject();
}

TEST(ExifTest, AgreesWithExiftoolInBothByteOrders) {
  // Both readings are kept so the two byte orders can be compared after the loop.
  EXIFInfo byOrder[2];
  const QString names[2] = {"exif-ii.jpg", "exif-mm.jpg"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(names[k].toStdString());
    EXIFInfo& x = byOrder[k];
    ASSERT_EQ(x.parseFrom(fixture(names[k])), easyexif::EXIF_PARSE_OK);
    const QJsonObject t = exiftoolReading(names[k]);
    ASSERT_FALSE(t.isEmpty());
    // The little-endian (II) file must report IntelByteOrder 1 and the big-endian (MM) file 0.
    EXPECT_EQ(x.IntelByteOrder, k == 0 ? 1 : 0);
    EXPECT_EQ(x.Make, t["EXIF:Make"].toString().toStdString());
    EXPECT_EQ(x.Model, t["EXIF:Model"].toString().toStdString());
    EXPECT_EQ(x.Software, t["EXIF:Software"].toString().toStdString());
    EXPECT_EQ(x.Orientation, t["EXIF:Orientation"].toInt());
    // A 20-byte value: 19 characters and the NUL.
    EXPECT_EQ(x.DateTimeOriginal, t["EXIF:DateTimeOriginal"].toString().toStdString());
    EXPECT_EQ(x.DateTimeOriginal.size(), 19u);
    // exiftool gives the sub-seconds as a number, so the reader's string must equal its plain
    // decimal form.
    EXPECT_EQ(x.SubSecTimeOriginal, std::to_string(t["EXIF:SubSecTimeOriginal"].toInt()));
    EXPECT_DOUBLE_EQ(x.ExposureTime, t["EXIF:ExposureTime"].toDouble());
    EXPECT_DOUBLE_EQ(x.FNumber, t["EXIF:FNumber"].toDouble());
    EXPECT_EQ(x.ISOSpeedRatings, t["EXIF:ISO"].toInt());
    EXPECT_DOUBLE_EQ(x.FocalLength, t["EXIF:FocalLength"].toDouble());
    EXPECT_EQ(x.FocalLengthIn35mmFilm, t["EXIF:FocalLengthIn35mmFormat"].toInt());
    EXPECT_EQ(x.MeteringMode, t["EXIF:MeteringMode"].toInt());
    EXPECT_EQ(x.ExposureProgram, t["EXIF:ExposureProgram"].toInt());
    // Flash bits: bit 0 is fired, bits 1–2 are the return and bits 3–4 the mode. 0x19 is binary
    // 11001, which gives fired 1, return 0 and mode 3.
    const int flash = t["EXIF:Flash"].toInt();  // 0x19
    EXPECT_EQ(x.FlashFired, flash & 1);
    EXPECT_EQ(x.FlashReturn, (flash & 6) >> 1);
    EXPECT_EQ(x.FlashMode, (flash & 0x18) >> 3);
    EXPECT_EQ(x.FlashMode, 3);
    const QStringList lens = t["EXIF:LensInfo"].toString().split(' ');
    EXPECT_DOUBLE_EQ(x.Lens.FocalLengthMin, lens[0].toDouble());
    EXPECT_DOUBLE_EQ(x.Lens.FocalLengthMax, lens[1].toDouble());
    EXPECT_DOUBLE_EQ(x.Lens.MinFNumberAtMinFocal, lens[2].toDouble());
    EXPECT_DOUBLE_EQ(x.Lens.MinFNumberAtMaxFocal, lens[3].toDouble());
    EXPECT_EQ(x.Lens.LensMake, t["EXIF:LensMake"].toString().toStdString());
    EXPECT_EQ(x.Lens.LensModel, t["EXIF:LensModel"].toString().toStdString());
    // exiftool gives the unsigned values and their references apart.
    EXPECT_EQ(std::string(1, x.Gps.LatitudeDms.direction), t["EXIF:GPSLatitudeRef"].toString().toStdString());
    // The reader applies the reference letter as a sign, so these fixtures, lying south, west and
    // below sea level, read as the negatives of exiftool's values.
    EXPECT_DOUBLE_EQ(x.Gps.Latitude, -t["EXIF:GPSLatitude"].toDouble());
    EXPECT_DOUBLE_EQ(x.Gps.Longitude, -t["EXIF:GPSLongitude"].toDouble());
    EXPECT_DOUBLE_EQ(x.Gps.LatitudeDms.minutes, 30);
    EXPECT_EQ(x.Gps.AltitudeRef, t["EXIF:GPSAltitudeRef"].toInt());
    EXPECT_DOUBLE_EQ(x.Gps.Altitude, -t["EXIF:GPSAltitude"].toDouble());
    EXPECT_DOUBLE_EQ(x.Gps.Dop, t["EXIF:GPSDOP"].toDouble());
  }
  byOrder[1].IntelByteOrder = 1;
  EXPECT_EQ(byOrder[0].Make, byOrder[1].Make);
  EXPECT_EQ(byOrder[0].Gps.Latitude, byOrder[1].Gps.Latitude);
}

// ---------------------------------------------------------------------------------------------
// Crafted files

struct Entry {
  // These fields mirror one 12-byte IFD entry: tag, format code (2 ASCII, 3 SHORT, 4 LONG, 5
  // RATIONAL), count and value.
  uint16_t tag;
  uint16_t format;
  uint32_t count;
  std::vector<uint8_t> data;  // the values in the file's byte order
  // The default of -1 means the value field comes from data; any value of zero or more is written
  // as the field itself.
  int64_t forcedValue = -1;   // a value field written as given (an offset pointing anywhere)
};

// Appends 16- and 32-bit integers in the chosen byte order; little puts the least significant byte
// first.
struct Writer {
  bool little;
  std::vector<uint8_t> b;
  void u16(uint16_t v) {
    if (little) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    else b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
  }
  void u32(uint32_t v) {
    if (little) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    else b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  }
};

// Each pair is written as numerator then denominator, so one rational takes 8 bytes.
std::vector<uint8_t> rationals(bool little, std::vector<std::pair<uint32_t, uint32_t>> values) {
  Writer w{little, {}};
  for (auto [n, d] : values) w.u32(n), w.u32(d);
  return w.b;
}
std::vector<uint8_t> shorts(bool little, std::vector<uint16_t> values) {
  Writer w{little, {}};
  for (uint16_t v : values) w.u16(v);
  return w.b;
}
std::vector<uint8_t> ascii(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// An APP1 payload: "Exif\0\0", the TIFF header, IFD0 (with links to the EXIF and GPS IFDs when
// they have entries), the two IFDs and the values that do not fit a value field.
std::vector<uint8_t> exifPayload(bool little, std::vector<Entry> ifd0, const std::vector<Entry>& exif,
                                 const std::vector<Entry>& gps, int ifd0CountOverride = -1) {
  // An IFD takes a 2-byte count, 12 bytes per entry and a 4-byte next-IFD link; for example, 2
  // entries take 30 bytes.
  auto ifdSize = [](size_t n) { return uint32_t(2 + 12 * n + 4); };
  // The links to the EXIF and GPS IFDs are added as LONG entries; their offsets are filled in by
  // writeIfd.
  if (!exif.empty()) ifd0.push_back({0x8769, 4, 1, {}});
  if (!gps.empty()) ifd0.push_back({0x8825, 4, 1, {}});
  // Offsets count from the TIFF header, whose 8 bytes put IFD0 at 8. With one IFD0 entry plus the
  // EXIF link, the EXIF IFD starts at 8 + 30 = 38.
  const uint32_t ifd0At = 8, exifAt = ifd0At + ifdSize(ifd0.size()), gpsAt = exifAt + (exif.empty() ? 0 : ifdSize(exif.size()));
  // Values too long for a field are placed after every IFD, in the order they are met.
  uint32_t dataAt = gpsAt + (gps.empty() ? 0 : ifdSize(gps.size()));
  Writer w{little, {}};
  std::vector<uint8_t> data;
  auto writeIfd = [&](const std::vector<Entry>& entries, int countOverride) {
    // countOverride lets the stored count disagree with the number of entries actually written.
    w.u16(uint16_t(countOverride >= 0 ? countOverride : int(entries.size())));
    for (const Entry& e : entries) {
      w.u16(e.tag), w.u16(e.format), w.u32(e.count);
      if (e.tag == 0x8769) w.u32(exifAt);
      else if (e.tag == 0x8825) w.u32(gpsAt);
      else if (e.forcedValue >= 0) w.u32(uint32_t(e.forcedValue));
      else if (e.data.size() <= 4) {
        std::vector<uint8_t> field = e.data;
        field.resize(4, 0);
        w.b.insert(w.b.end(), field.begin(), field.end());
      } else {
        // The offset points at the end of the data queued so far, and the bytes are then queued.
        w.u32(dataAt + uint32_t(data.size()));
        data.insert(data.end(), e.data.begin(), e.data.end());
      }
    }
    // A next-IFD offset of 0 ends the chain.
    w.u32(0);
  };
  // The byte-order mark, the magic number 42 and the offset of IFD0 form the TIFF header.
  w.b = little ? std::vector<uint8_t>{'I', 'I'} : std::vector<uint8_t>{'M', 'M'};
  w.u16(42);
  w.u32(ifd0At);
  writeIfd(ifd0, ifd0CountOverride);
  if (!exif.empty()) writeIfd(exif, -1);
  if (!gps.empty()) writeIfd(gps, -1);
  w.b.insert(w.b.end(), data.begin(), data.end());
  std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  out.insert(out.end(), w.b.begin(), w.b.end());
  return out;
}

std::vector<uint8_t> segment(uint8_t marker, const std::vector<uint8_t>& payload, int lengthOverride = -1) {
  // A JPEG segment length counts its own two bytes but not the marker, hence payload + 2. An
  // override is written as given, big-endian.
  const int len = lengthOverride >= 0 ? lengthOverride : int(payload.size()) + 2;
  std::vector<uint8_t> s = {0xFF, marker, uint8_t(len >> 8), uint8_t(len)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

// Start-of-image, then the segments, then end-of-image unless endMarker is false.
std::vector<uint8_t> jpeg(std::vector<std::vector<uint8_t>> segments, bool endMarker = true) {
  std::vector<uint8_t> j = {0xFF, 0xD8};
  for (const auto& s : segments) j.insert(j.end(), s.begin(), s.end());
  if (endMarker) j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

int parse(const std::vector<uint8_t>& bytes, EXIFInfo& x) { return x.parseFrom(bytes.data(), unsigned(bytes.size())); }

TEST(ExifTest, CraftedFiles) {
  const std::vector<uint8_t> jfif = segment(0xE0, ascii(std::string("JFIF\0\1\2\0\0\1\0\1\0\0", 14)));
  const std::vector<uint8_t> simple = exifPayload(true, {{0x010F, 2, 4, ascii(std::string("Cam\0", 4))}}, {}, {});
  const std::vector<uint8_t> xmp = ascii(std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
  };
  // As these cases require, only the first APP1 is examined, so an XMP APP1 hides a later EXIF
  // one. An end-of-image marker must be present but need not be last. A length of 15 or a length
  // past the data gives CORRUPT.
  const std::vector<Case> cases = {
      {"JFIF only", jpeg({jfif}), easyexif::EXIF_PARSE_NO_EXIF},
      {"no end marker", jpeg({segment(0xE1, simple)}, false), easyexif::EXIF_PARSE_NO_JPEG},
      {"no start marker", {0x00, 0xD8, 0xFF, 0xD9}, easyexif::EXIF_PARSE_NO_JPEG},
      {"APP1 length 15", jpeg({segment(0xE1, simple, 15)}), easyexif::EXIF_PARSE_CORRUPT},
      {"APP1 length beyond the data", jpeg({segment(0xE1, simple, 5000)}), easyexif::EXIF_PARSE_CORRUPT},
      {"first APP1 is XMP", jpeg({segment(0xE1, xmp), segment(0xE1, simple)}), easyexif::EXIF_PARSE_NO_EXIF},
      {"plain", jpeg({jfif, segment(0xE1, simple)}), easyexif::EXIF_PARSE_OK},
      {"bytes after the end", [&] {
         auto j = jpeg({segment(0xE1, simple)});
         j.insert(j.end(), {1, 2, 3});
         return j;
       }(),
       easyexif::EXIF_PARSE_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXIFInfo x;
    EXPECT_EQ(parse(c.bytes, x), c.code);
    // Make comes from the 4-byte ASCII entry of simple, and its NUL is dropped.
    if (c.code == easyexif::EXIF_PARSE_OK) EXPECT_EQ(x.Make, "Cam");
  }
}

TEST(ExifTest, CraftedEntries) {
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "II" : "MM");
    // GPS reference after its value, a lens entry of two values, a zero denominator,
    // a longitude whose values lie beyond the data, an empty ASCII entry.
    const std::vector<uint8_t> payload = exifPayload(
        little, {{0x0110, 2, 0, {}}},
        {{0x829A, 5, 1, rationals(little, {{1, 0}})},
         {0xA432, 5, 2, rationals(little, {{18, 1}, {55, 1}})},
         {0x9209, 3, 1, shorts(little, {0x19})}},
        {{2, 5, 3, rationals(little, {{48, 1}, {30, 1}, {0, 1}})},
         {1, 2, 2, ascii(std::string("S\0", 2))},
         {4, 5, 3, {}, 0x7FFFFFF0},
         {6, 5, 1, {}, 0xFFFFFFF0}});
    EXIFInfo x;
    // A stale value must be cleared by the parse, and the Model entry with count 0 leaves it
    // empty.
    x.Model = "stale";
    ASSERT_EQ(parse(jpeg({segment(0xE1, payload)}), x), easyexif::EXIF_PARSE_OK);
    EXPECT_EQ(x.Model, "");
    // 48 + 30/60 + 0/3600 = 48.5; the 'S' reference makes it negative even though it comes after
    // the value.
    EXPECT_DOUBLE_EQ(x.Gps.Latitude, -48.5);
    EXPECT_EQ(x.Gps.LatitudeDms.direction, 'S');
    // The longitude's offset lies far past the data, so the value stays 0. With no reference
    // entry, the direction is '?'.
    EXPECT_EQ(x.Gps.Longitude, 0.0);
    EXPECT_EQ(x.Gps.LongitudeDms.direction, '?');
    // The altitude's offset 0xFFFFFFF0 plus its 8 bytes wraps a 32-bit sum, and the altitude still
    // stays 0.
    EXPECT_EQ(x.Gps.Altitude, 0.0);
    // The exposure time 1/0 reads as 0, not as infinity.
    EXPECT_EQ(x.ExposureTime, 0.0);
    // The lens entry holds two values instead of four: the focal lengths are read and the
    // F-numbers stay 0.
    EXPECT_EQ(x.Lens.FocalLengthMin, 18);
    EXPECT_EQ(x.Lens.FocalLengthMax, 55);
    EXPECT_EQ(x.Lens.MinFNumberAtMinFocal, 0);
    EXPECT_EQ(x.FlashFired, 1);
    EXPECT_EQ(x.FlashReturn, 0);
    EXPECT_EQ(x.FlashMode, 3);
  }
  // An IFD0 count whose entries run past the data.
  const std::vector<uint8_t> overflow =
      exifPayload(false, {{0x010F, 2, 4, ascii(std::string("Cam\0", 4))}}, {}, {}, 500);
  EXIFInfo x;
  EXPECT_EQ(parse(jpeg({segment(0xE1, overflow)}), x), easyexif::EXIF_PARSE_CORRUPT);
  // A failed parse leaves Make empty and the byte order at 0.
  EXPECT_EQ(x.Make, "");
  EXPECT_EQ(x.IntelByteOrder, 0);
  // An unknown byte order.
  std::vector<uint8_t> bad = exifPayload(true, {}, {}, {});
  // Byte 6 follows "Exif\0\0" and is the first byte of the byte-order mark; "XI" is neither II nor
  // MM.
  bad[6] = 'X';
  EXPECT_EQ(parse(jpeg({segment(0xE1, bad)}), x), easyexif::EXIF_PARSE_UNKNOWN_BYTE_ORDER);
}

}  // namespace
