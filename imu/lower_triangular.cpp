#include "imu/dense_matrix.h"

int Lower_Triangular_Solve(const double* L, const double* B, double* x, int n) {
  for (int i = 0; i < n; ++i) {
    const double d = L[i * n + i];
    if (d == 0.0) return -1;
    double v = B[i];
    for (int k = 0; k < i; ++k) v -= L[i * n + k] * x[k];
    x[i] = v / d;
  }
  return 0;
}

int Lower_Triangular_Inverse(double* L, int n) {
  for (int i = 0; i < n; ++i) {
    if (L[i * n + i] == 0.0) return -1;
    L[i * n + i] = 1.0 / L[i * n + i];
  }
  // Row by row: element (i, j), j < i, is -inv(L(i,i)) * sum_{k=j}^{i-1} L(i,k) * Linv(k,j);
  // L(i, k) for k > j is still the original, Linv(k, j) for k < i is done.
  for (int i = 1; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      double sum = 0.0;
      for (int k = j; k < i; ++k) sum += L[i * n + k] * L[k * n + j];
      L[i * n + j] = -L[i * n + i] * sum;
    }
  return 0;
}
