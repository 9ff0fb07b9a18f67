#include "imu/dense_matrix.h"

#include <utility>

void Interchange_Rows(double* A, int row1, int row2, int ncols) {
  double* r1 = A + row1 * ncols;
  double* r2 = A + row2 * ncols;
  for (int j = 0; j < ncols; ++j) std::swap(r1[j], r2[j]);
}
