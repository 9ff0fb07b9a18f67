#pragma once
// The tiles under a rectangle of tiles, from one level down to a deeper one: every level
// covers the same area with twice as many columns and rows as the one above it.
#include "map/TileSource.h"

#include <cstdint>
#include <vector>

struct tile_pyramid_calculator {
  int64_t x1 = 0;  // first and last column at the start level (inclusive); the columns
  int64_t x2 = 0;  // wrap around the world, so x2 may exceed the last column
  int64_t y1 = 0;  // first and last row at the start level (inclusive)
  int64_t y2 = 0;
  int start_level = 0;
  int end_level = 0;  // inclusive
  mutable bool calculated = false;
  mutable std::vector<TileCoordinate> tiles;

  // Fills `tiles` once, ordered by level, then column, then row; further calls do nothing.
  void lazy_calc_tiles() const;
  // The number of tiles lazy_calc_tiles lists, computed without listing them.
  int64_t count_tiles() const;
};
