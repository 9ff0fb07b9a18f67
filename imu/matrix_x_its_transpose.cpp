/*
 * Forms the symmetric nrows x nrows product C = A * A^T, computing each pair i <= j once and
 * mirroring it.
 */
#include "imu/dense_matrix.h"

void Matrix_x_Its_Transpose(double* C, const double* A, int nrows, int ncols) {
  for (int i = 0; i < nrows; ++i)
    for (int j = i; j < nrows; ++j) {
      double sum = 0.0;
      for (int k = 0; k < ncols; ++k) sum += A[i * ncols + k] * A[j * ncols + k];
      C[i * nrows + j] = sum;
      C[j * nrows + i] = sum;
    }
}
