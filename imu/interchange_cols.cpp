#include "imu/dense_matrix.h"

#include <utility>

void Interchange_Columns(double* A, int col1, int col2, int nrows, int ncols) {
  for (int i = 0; i < nrows; ++i) std::swap(A[i * ncols + col1], A[i * ncols + col2]);
}
