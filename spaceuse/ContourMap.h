#pragma once
// Likelihood levels of a raster and the contour lines drawn from them.
#include <QImage>

#include <array>
#include <memory>
#include <vector>

struct ContourMap {
  // The drawn levels, outermost first: the share of the mass each line encloses, its grey
  // threshold on the level image (floor(255 * (1 - share))) and its pen colour.
  struct Level {
    double share;
    int grey;
    QRgb pen;
  };
  static const std::array<Level, 4>& levels();

  // Replaces every value by the share of the total mass held by the values up to the top of
  // its own level (values within 1e-8 share a level). A total of 0 gives 0 everywhere.
  // std::out_of_range for an empty vector.
  static void likelihood_regions(std::vector<double>& values);
  // Draws the four contour lines of the level image (level * 255 in the blue channel) over
  // the backdrop wash, into an image twice the input's width and height.
  static std::unique_ptr<QImage> contour_lines(const QImage& levelImage, double backdrop);
  // The region of one line: white where the blue channel exceeds the grey threshold.
  static QImage levelMask(const QImage& levelImage, int grey);
};
