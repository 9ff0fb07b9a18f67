/*
 * Writes the n x n identity into A; does nothing for n <= 0.
 */
#include "imu/dense_matrix.h"

void Identity_Matrix(double* A, int n) {
  if (n <= 0) return;
  for (int i = 0; i < n * n; ++i) A[i] = 0.0;
  for (int i = 0; i < n; ++i) A[i * n + i] = 1.0;
}
