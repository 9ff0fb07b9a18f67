// The TIFF reader and the GeoTIFF metadata on any bytes: open, the frame walk, the sample read
// of every frame (dimensions capped here, as the caller sizes the buffer from them), the
// metadata reader, and a geographic raster reprojected as "Add GeoTiff" does once its
// georeference is accepted.
#include <QImage>

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "geodata/GeoTiffMetadataReader.h"
#include "geodata/Reprojection.h"
#include "geodata/tinytiffreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::writeInput(data, size, ".tif");
  if (TinyTIFFReaderFile* tiff = TinyTIFFReader_open(path.c_str())) {
    TinyTIFFReader_countFrames(tiff);
    do {
      const uint64_t w = TinyTIFFReader_getWidth(tiff), h = TinyTIFFReader_getHeight(tiff);
      if (w * h <= (1u << 20)) {
        std::vector<uint32_t> buffer(size_t(w * h) + 1);
        for (uint16_t s = 0; s < 2; ++s) TinyTIFFReader_getSampleData(tiff, buffer.data(), s);
      }
      GeoKeyDirectory keys;
      TinyTIFFReader_getGeoKeyDirectory(tiff, &keys);
      (void)TinyTIFFReader_getImageDescription(tiff);
    } while (TinyTIFFReader_readNext(tiff));
    TinyTIFFReader_close(tiff);
  }
  const GeoTiffMetadataReader meta(path);
  if (meta.getGtModelTypeGeoKey() == 2 && meta.georeferenceProblem().empty()) {
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(128);
    Corners corners;
    corners.ul = {meta.originX, meta.originY};
    corners.ll = {meta.lowerLeftX, meta.lowerLeftY};
    corners.ur = {meta.upperRightX, meta.upperRightY};
    corners.lr = {meta.lowerRightX, meta.lowerRightY};
    try {
      Reprojection::reproject(4326, corners, &grey, 3857);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // A refusal of the corners is a correct answer.
    }
  }
  return 0;
}
