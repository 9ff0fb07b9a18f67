#pragma once
// The rows of the burst view: per member burst space its annotation-layer rows, GPS row,
// plot row, spectrum row and one lane per auxiliary attribute, laid out for a canvas height.
// Free of widgets so the geometry can be checked headless.
#include <string>
#include <vector>

class IBurstSpaceAnnotations;
class VirtualBurstSpace;

struct Row {
  int size = 0;  // fixed: the height in pixels; weighted: the weight
  int kind = 0;  // 0 fixed height, 1 weighted (shares what the fixed rows leave)
};

// The rows laid out for one canvas height. A plain value, valid for that height only.
struct RowLayouter {
  std::vector<Row> rows;
  int height = 0;
  std::vector<int> tops;
  std::vector<int> heights;

  // top <= y <= top + height (the bottom edge belongs to the row as well).
  bool contains(int row, int y) const { return y >= tops[row] && y <= tops[row] + heights[row]; }
};

// The row lists: `rows_` top to bottom, and per member (in member order) the indices of its
// rows in `rows_`.
struct BurstRowModel {
  std::vector<Row> rows_;
  std::vector<std::vector<int>> annotation_layer_rows_;
  std::vector<int> gps_rows_;
  std::vector<int> plot_rows_;
  std::vector<std::vector<int>> aux_burst_rows_;
  std::vector<std::vector<int>> aux_sample_rows_;
  std::vector<int> fft_rows_;

  // Rebuilds every list. A member shows its annotation rows when its grouping has a set that
  // differs from the previous member's (so two sensors of one grouping show them once);
  // hidden layer rows exist with height 0.
  void build(const VirtualBurstSpace& space, bool annotationsEnabled, bool fftShown, int numLayers, double scale);
};

// Shares the free height (height minus the fixed rows) among the weighted rows by weight,
// truncating, then hands the rounding rest out one pixel per weighted row in row order.
RowLayouter layoutRows(const std::vector<Row>& rows, int height);

// The first annotation set the line holds under the member's grouping name; null when none.
IBurstSpaceAnnotations* memberAnnotations(const VirtualBurstSpace& space, int member);
