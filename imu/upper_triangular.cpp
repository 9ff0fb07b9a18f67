#include "imu/dense_matrix.h"

int Upper_Triangular_Solve(const double* U, const double* B, double* x, int n) {
  for (int i = n - 1; i >= 0; --i) {
    const double d = U[i * n + i];
    if (d == 0.0) return -1;
    double v = B[i];
    for (int k = i + 1; k < n; ++k) v -= U[i * n + k] * x[k];
    x[i] = v / d;
  }
  return 0;
}

int Upper_Triangular_Inverse(double* U, int n) {
  for (int i = 0; i < n; ++i) {
    if (U[i * n + i] == 0.0) return -1;
    U[i * n + i] = 1.0 / U[i * n + i];
  }
  // Bottom row up: element (i, j), j > i, uses the original U(i, k) for k > i and the
  // finished inverse rows below i.
  for (int i = n - 2; i >= 0; --i)
    for (int j = n - 1; j > i; --j) {
      double sum = 0.0;
      for (int k = i + 1; k <= j; ++k) sum += U[i * n + k] * U[k * n + j];
      U[i * n + j] = -U[i * n + i] * sum;
    }
  return 0;
}
