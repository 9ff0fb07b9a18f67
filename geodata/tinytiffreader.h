#pragma once
// A small reader of classic TIFF files (either byte order) that also understands the GeoTIFF
// tags: it walks the directory chain (one directory per frame), keeps the tags of the current
// frame and copies the samples of uncompressed strip images into the caller's buffer.
//
// Nothing throws: a failing operation records an error text in the record and returns 0.
// Every offset and count from the file is checked against the file size before it drives a
// seek, an allocation or a copy.
#include <cstdint>
#include <string>

struct TinyTIFFReaderFile;

// The GeoKeys kept per frame: each key's Value_Offset as written in the directory.
struct GeoKeyDirectory {
  uint16_t GTModelTypeGeoKey = 0;       // 1024
  uint16_t GTRasterTypeGeoKey = 0;      // 1025
  uint16_t GTCitationGeoKey = 0;        // 1026
  uint16_t GeographicTypeGeoKey = 0;    // 2048
  uint16_t GeogCitationGeoKey = 0;      // 2049
  uint16_t GeogLinearUnitsGeoKey = 0;   // 2052
  uint16_t GeogAngularUnitsGeoKey = 0;  // 2054
  uint16_t ProjectedCSTypeGeoKey = 0;   // 3072
  uint16_t ProjLinearUnitsGeoKey = 0;   // 3076
};

// A new record on the first frame, or null when the file is missing, empty or no TIFF.
TinyTIFFReaderFile* TinyTIFFReader_open(const char* filename);
void TinyTIFFReader_close(TinyTIFFReaderFile* tiff);

int TinyTIFFReader_hasNext(TinyTIFFReaderFile* tiff);
int TinyTIFFReader_readNext(TinyTIFFReaderFile* tiff);
uint32_t TinyTIFFReader_countFrames(TinyTIFFReaderFile* tiff);

// Copies the current frame's samples (width x height of the requested sample's bit depth,
// raw units, host byte order) into the buffer; 1 on success, 0 with the error recorded.
int TinyTIFFReader_getSampleData(TinyTIFFReaderFile* tiff, void* buffer, uint16_t sample);

uint32_t TinyTIFFReader_getWidth(TinyTIFFReaderFile* tiff);
uint32_t TinyTIFFReader_getHeight(TinyTIFFReaderFile* tiff);
uint16_t TinyTIFFReader_getSamplesPerPixel(TinyTIFFReaderFile* tiff);
uint16_t TinyTIFFReader_getBitsPerSample(TinyTIFFReaderFile* tiff, int sample);
uint16_t TinyTIFFReader_getSampleFormat(TinyTIFFReaderFile* tiff);
uint16_t TinyTIFFReader_getRasterTypeCode(TinyTIFFReaderFile* tiff);
std::string TinyTIFFReader_getImageDescription(TinyTIFFReaderFile* tiff);
// The GDAL_NODATA tag (42113) as written, up to its first zero byte; empty without the tag.
std::string TinyTIFFReader_getGdalNoData(TinyTIFFReaderFile* tiff);
// kind 1: model tiepoint [0..5], 2: model pixel scale [0..2], 3: model transformation [0..15].
double TinyTIFFReader_getDouble(TinyTIFFReaderFile* tiff, int kind, int index);
int TinyTIFFReader_getGeoKeyDirectory(TinyTIFFReaderFile* tiff, GeoKeyDirectory* keys);

const char* TinyTIFFReader_getLastError(TinyTIFFReaderFile* tiff);
int TinyTIFFReader_wasError(TinyTIFFReaderFile* tiff);
int TinyTIFFReader_success(TinyTIFFReaderFile* tiff);
// Always 2 (little-endian host).
uint8_t TIFFReader_get_byteorder(TinyTIFFReaderFile* tiff);
