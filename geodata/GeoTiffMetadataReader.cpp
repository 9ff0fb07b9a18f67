/*
 * Reads the georeference of a TIFF's first frame and checks that its corners lie on the world. The
 * constructor notes a readProblem and reads on where it can. It takes the georeference from the
 * pixel scale and tie point or, when the scale is not positive, from the transformation matrix,
 * and derives the corners from origin, size and pixel size. georeferenceProblem() checks only
 * these stored numbers, so an unread file, with every value still 0, passes it.
 */
#include "geodata/GeoTiffMetadataReader.h"

#include <charconv>
#include <cmath>
#include <iostream>

#include "geodata/GeodataTrace.h"
#include "geodata/tinytiffreader.h"

GeoTiffMetadataReader::GeoTiffMetadataReader(const std::string& path) {
  TinyTIFFReaderFile* tiff = TinyTIFFReader_open(path.c_str());
  if (!tiff) {
    std::cerr << "    ERROR reading (not existent, not accessible or no TIFF file)" << std::endl;
    readProblem = "it cannot be opened, or it is no TIFF file (it does not start with \"II*\" or \"MM*\")";
    return;
  }
  // Reading goes on after this, so the size and keys below may stay 0.
  if (TinyTIFFReader_wasError(tiff))
    readProblem = "its first image directory lies beyond the end of the file (the file is cut off, or its byte "
                  "order is wrong)";
  const bool trace = geodata::tracing();
  width = TinyTIFFReader_getWidth(tiff);
  height = TinyTIFFReader_getHeight(tiff);
  // Set only when no earlier reason exists, so the first reason found is the one reported.
  if (readProblem.empty() && (width == 0 || height == 0))
    readProblem = "its first image directory names no image size (the file is cut off, or its byte order is wrong)";
  GeoKeyDirectory keys;
  TinyTIFFReader_getGeoKeyDirectory(tiff, &keys);
  GTModelTypeGeoKey = keys.GTModelTypeGeoKey;
  GTRasterTypeGeoKey = keys.GTRasterTypeGeoKey;
  GeographicTypeGeoKey = keys.GeographicTypeGeoKey;
  GeogLinearUnitsGeoKey = keys.GeogLinearUnitsGeoKey;
  GeogAngularUnitsGeoKey = keys.GeogAngularUnitsGeoKey;
  ProjectedCSTypeGeoKey = keys.ProjectedCSTypeGeoKey;
  ProjLinearUnitsGeoKey = keys.ProjLinearUnitsGeoKey;
  if (trace) {
    // Any value other than 2, including 0, is reported as PixelIsArea.
    std::cerr << "gtRasterTypeGeoKey: " << GTRasterTypeGeoKey << std::endl
              << (GTRasterTypeGeoKey == 2 ? "=> RasterPixelIsPoint" : "=> RasterPixelIsArea") << std::endl
              << "width: " << width << std::endl
              << "height: " << height << std::endl;
  }

  pixelSizeX = TinyTIFFReader_getDouble(tiff, 2, 0);
  pixelSizeY = TinyTIFFReader_getDouble(tiff, 2, 1);
  pixelScaleTag[0] = pixelSizeX;
  pixelScaleTag[1] = pixelSizeY;
  // A NaN or zero scale fails this test, so the matrix branch runs; pixelScaleTag still keeps the
  // scale values for georeferenceProblem.
  if (pixelSizeX > 0 && pixelSizeY > 0) {
    // The tiepoint is taken to be the raster's upper-left corner.
    originX = TinyTIFFReader_getDouble(tiff, 1, 3);
    originY = TinyTIFFReader_getDouble(tiff, 1, 4);
    if (trace)
      std::cerr << "origin: " << originX << ", " << originY << std::endl
                << "pixel size: " << pixelSizeX << ", " << pixelSizeY << std::endl;
  } else {
    georeferenceTags = "ModelTransformationTag";
    for (int i = 0; i < 16; ++i) transformationTagMatrix[i] = TinyTIFFReader_getDouble(tiff, 3, i);
    Sx = transformationTagMatrix[0];
    Sy = transformationTagMatrix[5];
    Sz = transformationTagMatrix[10];
    Tx = transformationTagMatrix[3];
    Ty = transformationTagMatrix[7];
    Tz = transformationTagMatrix[11];
    pixelSizeX = Sx;
    // Negated so that a north-up matrix, whose Sy is negative, gives the positive row step the
    // corner formulas below expect; Sy = -0.001 gives 0.001.
    pixelSizeY = -Sy;
    originX = Tx;
    originY = Ty;
    if (trace) {
      std::cerr << "model transformation using model transformation tag" << std::endl;
      for (int r = 0; r < 4; ++r)
        std::cerr << transformationTagMatrix[4 * r] << " " << transformationTagMatrix[4 * r + 1] << " "
                  << transformationTagMatrix[4 * r + 2] << " " << transformationTagMatrix[4 * r + 3] << std::endl;
      std::cerr << "--" << std::endl
                << "Sx: " << Sx << std::endl
                << "Sy: " << Sy << std::endl
                << "Sz: " << Sz << std::endl
                << "Tx: " << Tx << std::endl
                << "Ty: " << Ty << std::endl
                << "Tz: " << Tz << std::endl;
    }
  }
  lowerLeftX = originX;
  // Rows run south from the origin: origin 10, 50 with pixel size 0.5 and a 4 by 2 raster gives
  // lower left 10, 49 and upper right 12, 50.
  lowerLeftY = originY - height * pixelSizeY;
  upperRightX = originX + width * pixelSizeX;
  upperRightY = originY;
  lowerRightX = upperRightX;
  lowerRightY = lowerLeftY;
  if (GTRasterTypeGeoKey == 2) {
    // The coordinates name pixel centres.
    const double dx = pixelSizeX / 2, dy = pixelSizeY / 2;
    // The origin and each corner move by the same half pixel west and north, so the box keeps its
    // size; with pixel size 1 the origin 10, 50 becomes 9.5, 50.5.
    for (double* x : {&originX, &lowerLeftX, &upperRightX, &lowerRightX}) *x -= dx;
    for (double* y : {&originY, &lowerLeftY, &upperRightY, &lowerRightY}) *y += dy;
  }
  if (trace) std::cerr << "to: " << lowerRightX << ", " << lowerRightY << std::endl;
  TinyTIFFReader_close(tiff);
}

namespace {
// Half the web-Mercator world's width in metres, with a margin for rasters whose edge pixels
// reach a little past it.
constexpr double kMercatorLimit = 20037508.34 * 1.01;

std::string shortest(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // The shortest text that reads back to the same double, such as 0.1; "?" when it does not fit
  // the buffer.
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}
}  // namespace

std::string GeoTiffMetadataReader::georeferenceProblem() const {
  // A NaN scale is not positive: the corners would come from an absent transformation.
  if (!std::isfinite(pixelScaleTag[0]) || !std::isfinite(pixelScaleTag[1]))
    return "the pixel size " + shortest(pixelScaleTag[0]) + ", " + shortest(pixelScaleTag[1]) +
           " given by the ModelPixelScaleTag is not a number";
  // Only model type 2 is treated as degrees; every other value, 0 included, is checked as metres.
  const bool geographic = GTModelTypeGeoKey == 2;
  const double points[4][2] = {{originX, originY}, {lowerLeftX, lowerLeftY}, {upperRightX, upperRightY},
                               {lowerRightX, lowerRightY}};
  // The upper-left corner is the origin, so these four points cover the raster; the first one off
  // the world is the one reported.
  for (const auto& p : points) {
    // Latitudes past a pole have no Mercator northing; a longitude may pass the date line by a
    // pixel.
    const bool onTheWorld =
        geographic ? std::fabs(p[0]) <= 181.0 && std::fabs(p[1]) <= 90.0
                   : std::fabs(p[0]) <= kMercatorLimit && std::fabs(p[1]) <= kMercatorLimit;  // false for NaN
    if (!onTheWorld)
      return "the corner " + shortest(p[0]) + ", " + shortest(p[1]) + " given by the " + georeferenceTags +
             " is not on the world" + (geographic ? " (in degrees)" : " (in web-Mercator metres)");
  }
  return std::string();
}
