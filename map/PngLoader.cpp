/*
 * Decodes tile-sized PNG bodies held in memory into grids: a 16-bit greyscale tile into its
 * samples, an 8-bit grey-and-alpha tile into its alpha bytes. Both loaders go through readOrThrow,
 * which fills a PngRead through decode. libpng reads the buffer through readBytes, and on any
 * error it jumps back to decode's setjmp point, which frees libpng's structures and returns false.
 */
#include "map/tile_manager.h"

#include <png.h>

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace {

// Everything the libpng callbacks and the jump target touch lives here, outside the
// function that calls setjmp, so no C++ object is skipped or left indeterminate by the jump.
struct PngRead {
  char const* bytes = nullptr;
  size_t size = 0;
  size_t pos = 0;
  int wantColorType = 0;
  int wantBitDepth = 0;
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int colorType = -1;
  int bitDepth = -1;
  size_t rowBytes = 0;
  std::vector<png_byte> pixels;
  std::vector<png_bytep> rows;
};

void readBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  // r->pos never passes r->size, so the subtraction cannot wrap; asking for more than is left
  // raises a libpng error, which ends in the jump back to decode.
  if (count > r->size - r->pos) png_error(png, "short read");
  std::memcpy(out, r->bytes + r->pos, count);
  r->pos += count;
}

// libpng must not return from an error handler, so control goes straight to the setjmp in decode.
[[noreturn]] void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// False on any libpng error, a wrong colour type or depth, or a size other than a tile's.
bool decode(PngRead& r) {
  // Anything shorter than the 8-byte PNG signature, or not starting with it, is rejected before
  // libpng is set up.
  if (r.size < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(r.bytes), 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Reached a second time, with a nonzero value, after any png_error, a short read included.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &r, readBytes);
  png_read_info(png, info);
  r.width = png_get_image_width(png, info);
  r.height = png_get_image_height(png, info);
  r.colorType = png_get_color_type(png, info);
  r.bitDepth = png_get_bit_depth(png, info);
  if (r.colorType != r.wantColorType || r.bitDepth != r.wantBitDepth || r.width != PngLoader::TILE_SIZE ||
      r.height != PngLoader::TILE_SIZE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Lets png_read_image gather every pass of an interlaced image into full rows; the row size is
  // read after png_read_update_info so that it reflects this.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  r.rowBytes = png_get_rowbytes(png, info);
  r.pixels.resize(r.rowBytes * r.height);
  r.rows.resize(r.height);
  for (png_uint_32 y = 0; y < r.height; ++y) r.rows[y] = r.pixels.data() + size_t(y) * r.rowBytes;
  png_read_image(png, r.rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

PngRead readOrThrow(QByteArray const& data, int colorType, int bitDepth) {
  PngRead r;
  r.bytes = data.constData();
  r.size = size_t(data.size());
  r.wantColorType = colorType;
  r.wantBitDepth = bitDepth;
  if (!decode(r)) throw std::logic_error("png read failed");
  // Returning r moves or elides it, so the pixel buffer stays where the row pointers point.
  return r;
}

}  // namespace

array2d<uint16_t> PngLoader::load16BitGrayscale(QByteArray const& data) {
  const PngRead r = readOrThrow(data, PNG_COLOR_TYPE_GRAY, 16);
  array2d<uint16_t> grid(int(r.width), int(r.height));
  uint16_t* out = grid.data();
  for (png_uint_32 y = 0; y < r.height; ++y) {
    png_const_bytep row = r.rows[y];
    // Samples are stored high byte first: the bytes 0x01, 0x02 give 258.
    for (png_uint_32 x = 0; x < r.width; ++x) *out++ = uint16_t(row[2 * x] << 8 | row[2 * x + 1]);
  }
  return grid;
}

array2d<uint8_t> PngLoader::load8BitGrayscale(QByteArray const& data) {
  const PngRead r = readOrThrow(data, PNG_COLOR_TYPE_GRAY_ALPHA, 8);
  std::cerr << "width: " << r.width << "\nheight: " << r.height << "\ncolor_type: " << r.colorType
            << "\nbit_depth: " << r.bitDepth << "\n"
            << r.rowBytes << std::endl;
  array2d<uint8_t> grid(int(r.width), int(r.height));
  uint8_t* out = grid.data();
  for (png_uint_32 y = 0; y < r.height; ++y) {
    png_const_bytep row = r.rows[y];
    // Each pixel is a grey byte followed by an alpha byte; only the alpha, at 2x + 1, is kept.
    for (png_uint_32 x = 0; x < r.width; ++x) *out++ = row[2 * x + 1];
  }
  return grid;
}
