#include <cmath>

#include "imu/dense_matrix.h"

int Choleski_LU_Decomposition(double* A, int n) {
  for (int i = 0; i < n; ++i) {
    double* rowi = A + i * n;
    double pivot = rowi[i];
    for (int k = 0; k < i; ++k) pivot -= rowi[k] * rowi[k];
    // Not positive definite; a NaN pivot fails here too.
    if (!(pivot > 0.0)) return -1;
    rowi[i] = std::sqrt(pivot);
    for (int j = i + 1; j < n; ++j) {
      double* rowj = A + j * n;
      double v = rowj[i];
      for (int k = 0; k < i; ++k) v -= rowi[k] * rowj[k];
      v /= rowi[i];
      rowj[i] = v;
      rowi[j] = v;
    }
  }
  return 0;
}

int Choleski_LU_Solve(const double* LU, const double* B, double* x, int n) {
  if (Lower_Triangular_Solve(LU, B, x, n) < 0) return -1;
  return Upper_Triangular_Solve(LU, x, x, n);
}

int Choleski_LU_Inverse(double* LU, int n) {
  if (Lower_Triangular_Inverse(LU, n) < 0) return -1;
  // A^-1 = (L^-1)^T * L^-1; element (i, j) with j >= i only needs rows k >= j of L^-1,
  // which are not overwritten before they are read when we fill row by row from the top.
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      double sum = 0.0;
      for (int k = j; k < n; ++k) sum += LU[k * n + i] * LU[k * n + j];
      LU[i * n + j] = sum;
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) LU[i * n + j] = LU[j * n + i];
  return 0;
}
