/*
 * Reads uncompressed TIFF images and their GeoTIFF tags through a C-style handle.
 * TinyTIFFReader_open checks the byte order mark and magic number, then reads the first image
 * directory at once. storeEntry decodes each directory entry into the current TinyTIFFFrameState,
 * which every getter reads. TinyTIFFReader_readNext follows the next-directory offset while
 * hasNext allows it, keeping the visited offsets so a looping chain ends. Value blocks and strips
 * are checked against the file size taken at open, and errors are recorded in lastError and
 * wasError rather than thrown.
 */
#include "geodata/tinytiffreader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <unordered_set>
#include <vector>

#include "geodata/GeodataTrace.h"

namespace {

// Longer chains are refused: a frame walk must end even on a crafted file.
constexpr size_t kMaxFrames = 65536;

// Element types of directory entries; elementSize gives each one's size in bytes.
enum FieldType : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, DOUBLE = 12 };

// Tags that storeEntry stores; any other tag is only traced.
enum Tag : uint16_t {
  ImageWidth = 256,
  ImageLength = 257,
  BitsPerSample = 258,
  Compression = 259,
  ImageDescription = 270,
  StripOffsets = 273,
  SamplesPerPixel = 277,
  RowsPerStrip = 278,
  StripByteCounts = 279,
  PlanarConfiguration = 284,
  TileWidth = 322,
  TileLength = 323,
  TileOffsets = 324,
  TileByteCounts = 325,
  SampleFormat = 339,
  ModelPixelScaleTag = 33550,
  ModelTiepointTag = 33922,
  ModelTransformationTag = 34264,
  GeoKeyDirectoryTag = 34735,
  GeoAsciiParamsTag = 34737,
  GdalNoData = 42113,
};

}  // namespace

// Decoded state of one image directory, reset to these defaults before each directory is read. The
// strip and tile counts keep the entry's count even when its values could not be read, so callers
// check the vectors as well.
struct TinyTIFFFrameState {
  uint32_t width = 0;
  uint32_t height = 0;
  // getSampleData accepts only compression 1, the default kept when the tag is absent.
  uint16_t compression = 1;
  uint32_t rowsPerStrip = 0;
  std::vector<uint32_t> stripOffsets;
  std::vector<uint32_t> stripByteCounts;
  uint32_t stripCount = 0;
  uint16_t samplesPerPixel = 1;
  bool hasBitsPerSample = false;
  std::vector<uint16_t> bitsPerSample;
  // Default 2 lets a multi-sample frame without the tag pass getSampleData's planar check.
  uint16_t planarConfiguration = 2;
  uint16_t sampleFormat = 1;
  uint32_t imageLength = 0;
  uint32_t tileWidth = 0;
  uint32_t tileLength = 0;
  uint32_t tileOffsetCount = 0;
  std::vector<uint32_t> tileOffsets;
  uint32_t tileByteCountCount = 0;
  std::vector<uint32_t> tileByteCounts;
  std::string imageDescription;
  std::string gdalNoData;
  double modelPixelScale[3] = {};
  double modelTiepoint[6] = {};
  double modelTransformation[16] = {};
  GeoKeyDirectory geoKeys;
};

struct TinyTIFFReaderFile {
  // fileSize is 0 for anything but a regular file, and open refuses that. fileByteOrder is 2 for
  // "II" and 1 for "MM"; bigEndian tests for 1.
  FILE* file = nullptr;
  char lastError[1024] = {};
  uint32_t wasError = 0;
  uint8_t systemByteOrder = 2;
  uint8_t fileByteOrder = 2;
  uint32_t firstIfdOffset = 0;
  uint32_t nextIfdOffset = 0;
  uint64_t fileSize = 0;
  TinyTIFFFrameState currentFrame;
  // Directories read so far along the chain: a chain that loops back ends there.
  std::unordered_set<uint32_t> visited;
};

namespace {

using geodata::tracing;

// Keeps at most 1023 characters of the text and marks the handle as failed until getSampleData
// clears wasError.
void setError(TinyTIFFReaderFile* tiff, const char* text) {
  std::snprintf(tiff->lastError, sizeof tiff->lastError, "%s", text);
  tiff->wasError = 1;
}

// Thin wrappers over the buffered file.
FILE* TinyTIFFReader_fopen(const char* name) { return std::fopen(name, "rb"); }
void TinyTIFFReader_fclose(TinyTIFFReaderFile* t) {
  if (t->file) std::fclose(t->file);
  t->file = nullptr;
}
bool TinyTIFFReader_fOK(const TinyTIFFReaderFile* t) { return t->file != nullptr; }
bool TinyTIFFReader_fseek_set(TinyTIFFReaderFile* t, uint64_t offset) {
  return fseeko(t->file, static_cast<off_t>(offset), SEEK_SET) == 0;
}
bool TinyTIFFReader_fseek_cur(TinyTIFFReaderFile* t, int64_t offset) {
  return fseeko(t->file, static_cast<off_t>(offset), SEEK_CUR) == 0;
}
size_t TinyTIFFReader_fread(void* buffer, size_t size, size_t count, TinyTIFFReaderFile* t) {
  return std::fread(buffer, size, count, t->file);
}
bool TinyTIFFReader_fgetpos(TinyTIFFReaderFile* t, fpos_t* pos) { return std::fgetpos(t->file, pos) == 0; }
bool TinyTIFFReader_fsetpos(TinyTIFFReaderFile* t, const fpos_t* pos) { return std::fsetpos(t->file, pos) == 0; }

bool bigEndian(const TinyTIFFReaderFile* t) { return t->fileByteOrder == 1; }

// Assembles the value in the file's byte order, whatever the machine's order is.
uint16_t decode16(const TinyTIFFReaderFile* t, const unsigned char* b) {
  return bigEndian(t) ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[1] << 8 | b[0]);
}
uint32_t decode32(const TinyTIFFReaderFile* t, const unsigned char* b) {
  return bigEndian(t) ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                      : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}
// Builds the 64-bit pattern most significant byte first, taking the bytes in order for big-endian
// files and reversed for little-endian ones, then copies the bits into a double.
double decodeDouble(const TinyTIFFReaderFile* t, const unsigned char* b) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(b[bigEndian(t) ? i : 7 - i]) << (8 * (7 - i));
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool read16(TinyTIFFReaderFile* t, uint16_t& value) {
  unsigned char b[2];
  if (TinyTIFFReader_fread(b, 1, 2, t) != 2) return false;
  value = decode16(t, b);
  return true;
}
bool read32(TinyTIFFReaderFile* t, uint32_t& value) {
  unsigned char b[4];
  if (TinyTIFFReader_fread(b, 1, 4, t) != 4) return false;
  value = decode32(t, b);
  return true;
}

// Reads bytes at an offset only when all of them lie inside the file.
bool readBlock(TinyTIFFReaderFile* t, uint64_t offset, uint64_t bytes, std::vector<unsigned char>& out) {
  // The test is written as bytes > fileSize - offset so that offset + bytes cannot overflow. With
  // fileSize 100 and offset 90, 12 bytes are refused and 10 are read. A zero-length block at a
  // valid offset succeeds without seeking.
  if (offset > t->fileSize || bytes > t->fileSize - offset) return false;
  out.resize(size_t(bytes));
  return bytes == 0 || (TinyTIFFReader_fseek_set(t, offset) && TinyTIFFReader_fread(out.data(), 1, size_t(bytes), t) == bytes);
}

// One directory entry: its tag, type, count and the raw 4-byte value field.
struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  unsigned char field[4] = {};
};

// Unknown types count as 4 bytes, so with count 1 their value is taken from the field.
uint64_t elementSize(uint16_t type) {
  switch (type) {
    case BYTE:
    case ASCII:
      return 1;
    case SHORT:
      return 2;
    case LONG:
      return 4;
    case RATIONAL:
    case DOUBLE:
      return 8;
    default:
      return 4;
  }
}

// The entry's value bytes: from the field when they fit in it, else from the file at the offset
// it holds, only when offset + element size x count lies inside the file. Empty on failure.
std::vector<unsigned char> valueBytes(TinyTIFFReaderFile* t, const Entry& e) {
  std::vector<unsigned char> bytes;
  // Element size times count is taken in 64 bits, so a huge count cannot wrap. A SHORT with count
  // 2 fits the 4-byte field; with count 3, its 6 bytes are read from the offset stored in the
  // field.
  const uint64_t size = elementSize(e.type) * uint64_t(e.count);
  if (size <= 4) {
    bytes.assign(e.field, e.field + size);
    return bytes;
  }
  if (!readBlock(t, decode32(t, e.field), size, bytes)) bytes.clear();
  return bytes;
}

// Every value as a 32-bit number (RATIONAL: the numerators). Other types: the field as one value.
std::vector<uint32_t> values32(TinyTIFFReaderFile* t, const Entry& e) {
  std::vector<uint32_t> out;
  // DOUBLE entries give no values here, and any unknown type gives the raw field decoded as one
  // 32-bit number.
  if (e.type != BYTE && e.type != ASCII && e.type != SHORT && e.type != LONG && e.type != RATIONAL) {
    if (e.type != DOUBLE) out.push_back(decode32(t, e.field));
    return out;
  }
  const std::vector<unsigned char> bytes = valueBytes(t, e);
  // An entry whose values lie outside the file yields no values, so firstValue returns 0 for it.
  if (bytes.empty()) return out;
  // bytes holds exactly element size x count bytes here, so every index below stays inside it.
  out.resize(e.count);
  const unsigned char* p = bytes.data();
  for (uint32_t i = 0; i < e.count; ++i) {
    switch (e.type) {
      case BYTE:
      case ASCII:
        out[i] = p[i];
        break;
      case SHORT:
        out[i] = decode16(t, p + 2 * size_t(i));
        break;
      case LONG:
        out[i] = decode32(t, p + 4 * size_t(i));
        break;
      default:  // RATIONAL: numerator, denominator dropped
        out[i] = decode32(t, p + 8 * size_t(i));
        break;
    }
  }
  return out;
}

uint32_t firstValue(TinyTIFFReaderFile* t, const Entry& e) {
  const std::vector<uint32_t> v = values32(t, e);
  return v.empty() ? 0 : v[0];
}

// Only DOUBLE entries are read, and at most maxCount values, so target needs room for maxCount. A
// shorter entry leaves the remaining slots as they were.
void readDoubles(TinyTIFFReaderFile* t, const Entry& e, double* target, uint32_t maxCount) {
  if (e.type != DOUBLE) return;
  const std::vector<unsigned char> bytes = valueBytes(t, e);
  if (bytes.empty()) return;
  const uint32_t n = std::min(e.count, maxCount);
  for (uint32_t i = 0; i < n; ++i) {
    target[i] = decodeDouble(t, bytes.data() + 8 * size_t(i));
    if (tracing()) std::cerr << "  double[" << i << "] = " << target[i] << std::endl;
  }
}

void readGeoKeys(TinyTIFFReaderFile* t, const Entry& e, GeoKeyDirectory& keys) {
  const std::vector<uint32_t> v = values32(t, e);
  if (v.size() < 4) return;
  // The directory starts with four values, three version numbers and the key count. Each key then
  // takes four values: the first is its id, and the fourth is stored as its value.
  const uint32_t numberOfKeys = v[3];
  if (tracing())
    std::cerr << "  GeoKeyDirectory version " << v[0] << "." << v[1] << "." << v[2] << ", keys " << numberOfKeys << std::endl;
  // The 7 + 4k bound stops at the last complete key, even when the count claims more.
  for (uint64_t k = 0; k < numberOfKeys && 7 + 4 * k < v.size(); ++k) {
    const uint32_t id = v[size_t(4 + 4 * k)];
    const uint16_t value = uint16_t(v[size_t(7 + 4 * k)]);
    uint16_t* slot = nullptr;
    switch (id) {
      case 1024: slot = &keys.GTModelTypeGeoKey; break;
      case 1025: slot = &keys.GTRasterTypeGeoKey; break;
      case 1026: slot = &keys.GTCitationGeoKey; break;
      case 2048: slot = &keys.GeographicTypeGeoKey; break;
      case 2049: slot = &keys.GeogCitationGeoKey; break;
      case 2052: slot = &keys.GeogLinearUnitsGeoKey; break;
      case 2054: slot = &keys.GeogAngularUnitsGeoKey; break;
      case 3072: slot = &keys.ProjectedCSTypeGeoKey; break;
      case 3076: slot = &keys.ProjLinearUnitsGeoKey; break;
      default: break;
    }
    if (slot) {
      *slot = value;
      if (tracing()) std::cerr << "  GeoKey " << id << " = " << value << std::endl;
    }
  }
}

void storeEntry(TinyTIFFReaderFile* t, const Entry& e) {
  // Each tag overwrites its field of the current frame, so a tag repeated in one directory keeps
  // its last value. ImageLength goes to imageLength and becomes height only after all entries are
  // read.
  TinyTIFFFrameState& f = t->currentFrame;
  switch (e.tag) {
    case ImageWidth: f.width = firstValue(t, e); break;
    case ImageLength: f.imageLength = firstValue(t, e); break;
    case BitsPerSample: {
      f.hasBitsPerSample = true;
      f.bitsPerSample.clear();
      for (uint32_t v : values32(t, e)) f.bitsPerSample.push_back(uint16_t(v));
      break;
    }
    case Compression: f.compression = uint16_t(firstValue(t, e)); break;
    case ImageDescription: {
      // The stored bytes include any terminating NUL, and the getters cut the text at the first
      // one.
      if (e.count == 0) break;
      const std::vector<unsigned char> bytes = valueBytes(t, e);
      f.imageDescription.assign(bytes.begin(), bytes.end());
      break;
    }
    case StripOffsets:
      f.stripOffsets = values32(t, e);
      f.stripCount = e.count;
      break;
    case SamplesPerPixel: f.samplesPerPixel = uint16_t(firstValue(t, e)); break;
    case RowsPerStrip: f.rowsPerStrip = firstValue(t, e); break;
    case StripByteCounts:
      f.stripByteCounts = values32(t, e);
      f.stripCount = e.count;
      break;
    case PlanarConfiguration: f.planarConfiguration = uint16_t(firstValue(t, e)); break;
    case TileWidth: f.tileWidth = firstValue(t, e); break;
    case TileLength: f.tileLength = firstValue(t, e); break;
    case TileOffsets:
      f.tileOffsets = values32(t, e);
      f.tileOffsetCount = e.count;
      break;
    case TileByteCounts:
      f.tileByteCounts = values32(t, e);
      f.tileByteCountCount = e.count;
      break;
    case SampleFormat: f.sampleFormat = uint16_t(firstValue(t, e)); break;
    case ModelPixelScaleTag: readDoubles(t, e, f.modelPixelScale, 3); break;
    case ModelTiepointTag: readDoubles(t, e, f.modelTiepoint, 6); break;
    case ModelTransformationTag: readDoubles(t, e, f.modelTransformation, 16); break;
    case GeoKeyDirectoryTag: readGeoKeys(t, e, f.geoKeys); break;
    case GeoAsciiParamsTag: break;
    case GdalNoData: {
      if (e.count == 0) break;
      const std::vector<unsigned char> bytes = valueBytes(t, e);
      f.gdalNoData.assign(bytes.begin(), bytes.end());
      break;
    }
    default:
      if (tracing()) std::cerr << "  tag " << e.tag << " not handled" << std::endl;
      break;
  }
}

// Resets the current frame and reads the directory at nextIfdOffset. It then stores the offset of
// the following directory there, or 0 when that offset cannot be read.
void TinyTIFFReader_readNextFrame(TinyTIFFReaderFile* t) {
  t->currentFrame = TinyTIFFFrameState();
  const uint64_t ifd = t->nextIfdOffset;
  // A directory needs at least its 2-byte entry count inside the file.
  if (ifd == 0 || ifd + 2 >= t->fileSize) {
    setError(t, "no more images in TIF file");
    // Nothing follows a directory that is not there.
    t->nextIfdOffset = 0;
    return;
  }
  // Recording the offset before reading lets hasNext refuse a chain that points back here.
  t->visited.insert(t->nextIfdOffset);
  uint16_t n = 0;
  if (!TinyTIFFReader_fseek_set(t, ifd) || !read16(t, n)) n = 0;
  if (tracing()) std::cerr << "TinyTIFFReader: directory at " << ifd << " with " << n << " entries" << std::endl;
  std::vector<unsigned char> entries;
  // Each entry takes 12 bytes after the count.
  if (!readBlock(t, ifd + 2, 12 * uint64_t(n), entries)) {
    // A cut-off directory: use the entries that are there.
    const uint64_t available = t->fileSize > ifd + 2 ? t->fileSize - (ifd + 2) : 0;
    // Example: fileSize 100 and a directory at 60 claiming 10 entries need 120 bytes after the
    // count. Only 38 are there, so 3 entries are used.
    n = uint16_t(available / 12);
    if (!readBlock(t, ifd + 2, 12 * uint64_t(n), entries)) n = 0;
  }
  for (uint16_t k = 0; k < n; ++k) {
    const unsigned char* p = entries.data() + 12 * size_t(k);
    Entry e;
    e.tag = decode16(t, p);
    e.type = decode16(t, p + 2);
    e.count = decode32(t, p + 4);
    std::memcpy(e.field, p + 8, 4);
    if (tracing()) std::cerr << "  entry " << k << ": tag " << e.tag << " type " << e.type << " count " << e.count << std::endl;
    storeEntry(t, e);
  }
  TinyTIFFFrameState& f = t->currentFrame;
  f.height = f.imageLength;
  // Without RowsPerStrip the whole image is one strip.
  if (f.rowsPerStrip == 0) f.rowsPerStrip = f.height;
  uint32_t next = 0;
  // The next-directory offset is read just after the last entry used.
  if (!TinyTIFFReader_fseek_set(t, ifd + 2 + 12 * uint64_t(n)) || !read32(t, next)) next = 0;
  t->nextIfdOffset = next;
}

// Reverses each 2- or 4-byte sample in place and leaves other sizes as they are.
void swapSamples(unsigned char* data, uint64_t count, unsigned bytesPerSample) {
  if (bytesPerSample == 2) {
    for (uint64_t i = 0; i < count; ++i) std::swap(data[2 * i], data[2 * i + 1]);
  } else if (bytesPerSample == 4) {
    for (uint64_t i = 0; i < count; ++i) {
      std::swap(data[4 * i], data[4 * i + 3]);
      std::swap(data[4 * i + 1], data[4 * i + 2]);
    }
  }
}

// Copies strip i to sample position i x samples per strip. With width 100, height 50 and
// RowsPerStrip 16, each strip holds 1600 of the 5000 samples, so strip 3 starts at 4800 and takes
// at most 200. The stored byte count is rounded down to whole samples.
void copyStrips(TinyTIFFReaderFile* t, unsigned char* buffer, unsigned bits) {
  const TinyTIFFFrameState& f = t->currentFrame;
  const unsigned bytesPerSample = bits / 8;
  const uint64_t total = uint64_t(f.width) * f.height;
  const uint64_t perStrip = std::min<uint64_t>(uint64_t(std::min(f.rowsPerStrip, f.height)) * f.width, total);
  // Only strips present in all three of the count, the offsets and the byte counts are used.
  const size_t strips = std::min<size_t>({size_t(f.stripCount), f.stripOffsets.size(), f.stripByteCounts.size()});
  for (size_t i = 0; i < strips; ++i) {
    const uint64_t position = uint64_t(i) * perStrip;
    // A zero-sized strip, or one starting past the image, ends the copy without an error.
    if (perStrip == 0 || position >= total) break;
    const uint64_t offset = f.stripOffsets[i];
    const uint64_t stored = f.stripByteCounts[i];
    if (offset > t->fileSize || stored > t->fileSize - offset) {
      char text[128];
      std::snprintf(text, sizeof text, "strip %zu lies outside the TIFF file", i);
      setError(t, text);
      return;
    }
    const uint64_t samples = std::min({stored / bytesPerSample, perStrip, total - position});
    unsigned char* target = buffer + position * bytesPerSample;
    if (samples > 0 && (!TinyTIFFReader_fseek_set(t, offset) ||
                        TinyTIFFReader_fread(target, bytesPerSample, size_t(samples), t) != samples)) {
      char text[128];
      std::snprintf(text, sizeof text, "could not read strip %zu of the TIFF file", i);
      setError(t, text);
      return;
    }
    // Samples of a big-endian file are reversed after reading, so the buffer holds them
    // little-endian.
    if (bigEndian(t)) swapSamples(target, samples, bytesPerSample);
  }
}

}  // namespace

// Returns null for a null name, a failed allocation, a file that is not a regular non-empty file,
// a bad byte order mark, or a magic number other than 42. On success the first directory is
// already read, so the getters describe the first frame.
TinyTIFFReaderFile* TinyTIFFReader_open(const char* filename) {
  if (!filename) return nullptr;
  auto* tiff = new (std::nothrow) TinyTIFFReaderFile();
  if (!tiff) return nullptr;
  struct stat st;
  tiff->fileSize = (::stat(filename, &st) == 0 && S_ISREG(st.st_mode)) ? uint64_t(st.st_size) : 0;
  tiff->file = TinyTIFFReader_fopen(filename);
  tiff->systemByteOrder = 2;
  if (!TinyTIFFReader_fOK(tiff) || tiff->fileSize == 0) {
    TinyTIFFReader_fclose(tiff);
    delete tiff;
    return nullptr;
  }
  char order[2];
  uint16_t magic = 0;
  bool ok = TinyTIFFReader_fread(order, 1, 2, tiff) == 2;
  if (ok && order[0] == 'I' && order[1] == 'I') {
    tiff->fileByteOrder = 2;
  } else if (ok && order[0] == 'M' && order[1] == 'M') {
    tiff->fileByteOrder = 1;
  } else {
    ok = false;
  }
  ok = ok && read16(tiff, magic) && magic == 42 && read32(tiff, tiff->firstIfdOffset);
  if (!ok) {
    TinyTIFFReader_fclose(tiff);
    delete tiff;
    return nullptr;
  }
  tiff->nextIfdOffset = tiff->firstIfdOffset;
  TinyTIFFReader_readNextFrame(tiff);
  return tiff;
}

void TinyTIFFReader_close(TinyTIFFReaderFile* tiff) {
  if (!tiff) return;
  TinyTIFFReader_fclose(tiff);
  delete tiff;
}

// True only for a nonzero, unvisited next offset inside the file, and only while fewer than
// kMaxFrames directories have been read.
int TinyTIFFReader_hasNext(TinyTIFFReaderFile* tiff) {
  if (!tiff) return 0;
  return tiff->nextIfdOffset != 0 && tiff->nextIfdOffset < tiff->fileSize &&
                 tiff->visited.count(tiff->nextIfdOffset) == 0 && tiff->visited.size() < kMaxFrames
             ? 1
             : 0;
}

// Returns whether a frame was read; on 0 the current frame is left unchanged.
int TinyTIFFReader_readNext(TinyTIFFReaderFile* tiff) {
  const int hasNext = TinyTIFFReader_hasNext(tiff);
  if (hasNext) TinyTIFFReader_readNextFrame(tiff);
  return hasNext;
}

// Walks the chain from the first directory with its own seen set, separate from visited, and
// restores the file position afterwards. Each directory is counted before its next pointer is
// read, so one whose pointer cannot be read still counts and ends the walk.
uint32_t TinyTIFFReader_countFrames(TinyTIFFReaderFile* tiff) {
  if (!tiff) return 0;
  fpos_t saved;
  const bool havePosition = TinyTIFFReader_fgetpos(tiff, &saved);
  std::unordered_set<uint32_t> seen;
  uint32_t frames = 0;
  uint32_t offset = tiff->firstIfdOffset;
  while (offset != 0 && seen.insert(offset).second && frames < kMaxFrames) {
    ++frames;
    uint16_t n = 0;
    uint32_t next = 0;
    if (!TinyTIFFReader_fseek_set(tiff, offset) || !read16(tiff, n) || !TinyTIFFReader_fseek_cur(tiff, 12 * int64_t(n)) ||
        !read32(tiff, next))
      next = 0;
    offset = next;
  }
  if (havePosition) TinyTIFFReader_fsetpos(tiff, &saved);
  return frames;
}

// Copies the current frame's strips into buffer as samples of the bit depth of `sample`, so buffer
// must hold width x height of them. Returns 1 only when the copy set no error, and restores the
// file position either way.
int TinyTIFFReader_getSampleData(TinyTIFFReaderFile* tiff, void* buffer, uint16_t sample) {
  if (!tiff) return 0;
  const TinyTIFFFrameState& f = tiff->currentFrame;
  if (f.compression != 1) {
    setError(tiff, "the compression of the file is not supported by this library");
    return 0;
  }
  if (f.samplesPerPixel > 1 && f.planarConfiguration != 2) {
    setError(tiff, "only planar TIFF files are supported by this library");
    return 0;
  }
  if (f.width == 0 || f.height == 0) {
    setError(tiff, "the current frame does not contain images");
    return 0;
  }
  const unsigned bits = TinyTIFFReader_getBitsPerSample(tiff, sample);
  if (bits != 8 && bits != 16 && bits != 32) {
    setError(tiff, "this library only support 8,16 and 32 bits per sample");
    return 0;
  }
  fpos_t saved;
  const bool havePosition = TinyTIFFReader_fgetpos(tiff, &saved);
  // Earlier errors are cleared, so the result reflects only this copy.
  tiff->wasError = 0;
  if (f.stripCount != 0 && !f.stripOffsets.empty() && !f.stripByteCounts.empty()) {
    copyStrips(tiff, static_cast<unsigned char*>(buffer), bits);
  } else if (f.tileOffsetCount != 0 && f.tileByteCountCount != 0 && !f.tileByteCounts.empty()) {
    if (tracing()) std::cerr << "TinyTIFFReader: tiles " << f.tileWidth << " x " << f.tileLength << std::endl;
    setError(tiff, bits == 8 ? "TODO: 8-bit tiles" : bits == 16 ? "TODO: 16-bit tiles" : "TODO: 32-bit tiles");
  } else {
    setError(tiff, "TIFF format not recognized");
  }
  if (havePosition) TinyTIFFReader_fsetpos(tiff, &saved);
  return tiff->wasError ? 0 : 1;
}

uint32_t TinyTIFFReader_getWidth(TinyTIFFReaderFile* tiff) { return tiff ? tiff->currentFrame.width : 0; }
uint32_t TinyTIFFReader_getHeight(TinyTIFFReaderFile* tiff) { return tiff ? tiff->currentFrame.height : 0; }
uint16_t TinyTIFFReader_getSamplesPerPixel(TinyTIFFReaderFile* tiff) {
  return tiff ? tiff->currentFrame.samplesPerPixel : 0;
}

uint16_t TinyTIFFReader_getBitsPerSample(TinyTIFFReaderFile* tiff, int sample) {
  if (!tiff) return 0;
  const TinyTIFFFrameState& f = tiff->currentFrame;
  // TIFF's default is one bit per sample.
  if (!f.hasBitsPerSample) return 1;
  // A sample index outside samplesPerPixel, or beyond the stored list, gives 0.
  if (sample < 0 || sample >= f.samplesPerPixel || size_t(sample) >= f.bitsPerSample.size()) return 0;
  return f.bitsPerSample[size_t(sample)];
}

uint16_t TinyTIFFReader_getSampleFormat(TinyTIFFReaderFile* tiff) { return tiff ? tiff->currentFrame.sampleFormat : 0; }
uint16_t TinyTIFFReader_getRasterTypeCode(TinyTIFFReaderFile* tiff) {
  return tiff ? tiff->currentFrame.geoKeys.GTRasterTypeGeoKey : 0;
}

std::string TinyTIFFReader_getImageDescription(TinyTIFFReaderFile* tiff) {
  if (!tiff) return std::string();
  const std::string& d = tiff->currentFrame.imageDescription;
  // The text is cut at the first NUL, since the stored bytes include the terminator.
  return d.substr(0, d.find('\0'));
}

std::string TinyTIFFReader_getGdalNoData(TinyTIFFReaderFile* tiff) {
  if (!tiff) return std::string();
  const std::string& d = tiff->currentFrame.gdalNoData;
  return d.substr(0, d.find('\0'));
}

// kind 1 reads the tiepoint (6 values), 2 the pixel scale (3) and 3 the transformation (16); an
// unknown kind or an out-of-range index gives 0.
double TinyTIFFReader_getDouble(TinyTIFFReaderFile* tiff, int kind, int index) {
  if (!tiff || index < 0) return 0.0;
  const TinyTIFFFrameState& f = tiff->currentFrame;
  switch (kind) {
    case 1: return index < 6 ? f.modelTiepoint[index] : 0.0;
    case 2: return index < 3 ? f.modelPixelScale[index] : 0.0;
    case 3: return index < 16 ? f.modelTransformation[index] : 0.0;
    default: return 0.0;
  }
}

int TinyTIFFReader_getGeoKeyDirectory(TinyTIFFReaderFile* tiff, GeoKeyDirectory* keys) {
  if (!tiff || !keys) return 0;
  *keys = tiff->currentFrame.geoKeys;
  return 1;
}

const char* TinyTIFFReader_getLastError(TinyTIFFReaderFile* tiff) { return tiff ? tiff->lastError : nullptr; }
// A null handle counts as an error.
int TinyTIFFReader_wasError(TinyTIFFReaderFile* tiff) { return tiff ? int(tiff->wasError != 0) : 1; }
int TinyTIFFReader_success(TinyTIFFReaderFile* tiff) { return tiff && !tiff->wasError ? 1 : 0; }
uint8_t TIFFReader_get_byteorder(TinyTIFFReaderFile* tiff) { return tiff ? tiff->systemByteOrder : 2; }
