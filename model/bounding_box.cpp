/*
 * Prints a bounding box for logs, using the short empty form whenever either axis is inverted.
 */
#include "model/bounding_box.h"

std::ostream& operator<<(std::ostream& os, const bounding_box& box) {
  if (box.isEmpty()) return os << "[bounding_box, empty]";
  return os << "[bounding_box, xmin=" << box.xmin << ", ymin=" << box.ymin << ", xmax=" << box.xmax
            << ", ymax=" << box.ymax << "]";
}
