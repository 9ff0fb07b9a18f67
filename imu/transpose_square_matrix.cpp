/*
 * Transposes an n-by-n row-major matrix in place by swapping mirrored elements.
 */
#include "imu/dense_matrix.h"

#include <utility>

void Transpose_Square_Matrix(double* A, int n) {
  // Starting j above i swaps each pair once and leaves the diagonal alone.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) std::swap(A[i * n + j], A[j * n + i]);
}
