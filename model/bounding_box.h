#pragma once
#include <limits>
#include <ostream>

// A rectangle of four doubles. Geographic boxes hold longitude in x and latitude in y
// (degrees); the track draw cache keeps world-pixel boxes in the same record.
// A box is empty when xmin > xmax or ymin > ymax; one built up point by point starts
// from the inverted extremes below, so a box that saw no point stays empty.
struct bounding_box {
  double xmin = std::numeric_limits<double>::max();
  double ymin = std::numeric_limits<double>::max();
  double xmax = -std::numeric_limits<double>::max();
  double ymax = -std::numeric_limits<double>::max();

  bool isEmpty() const { return xmin > xmax || ymin > ymax; }

  // Widens the box by one point. NaN coordinates leave the respective axis unchanged.
  void extend(double x, double y) {
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
    if (y < ymin) ymin = y;
    if (y > ymax) ymax = y;
  }
};

// "[bounding_box, empty]" or "[bounding_box, xmin=.., ymin=.., xmax=.., ymax=..]".
std::ostream& operator<<(std::ostream& os, const bounding_box& box);
