#include <cmath>

#include "imu/dense_matrix.h"

// Gaussian elimination with row pivoting applied as a similarity: for each column k the
// largest candidate below the diagonal is swapped to row k + 1 (rows and columns together),
// then the rows below are cleared with multipliers m_i = A(i, k) / A(k+1, k) and column k+1
// takes the inverse operation. S collects the product of the inverse transformations, so
// A_in * S = S * H throughout.
int Hessenberg_Form_Elementary(double* A, double* S, int n) {
  Identity_Matrix(S, n);
  if (n <= 2) return 0;
  for (int k = 0; k < n - 2; ++k) {
    const int p = k + 1;
    int pivotRow = p;
    double largest = std::fabs(A[p * n + k]);
    for (int i = p + 1; i < n; ++i) {
      const double v = std::fabs(A[i * n + k]);
      if (v > largest) {
        largest = v;
        pivotRow = i;
      }
    }
    // Every candidate is zero (or NaN): the column is already in Hessenberg form.
    if (!(largest > 0.0)) continue;
    if (pivotRow != p) {
      Interchange_Rows(A, p, pivotRow, n);
      Interchange_Columns(A, p, pivotRow, n, n);
      Interchange_Columns(S, p, pivotRow, n, n);
    }
    const double pivot = A[p * n + k];
    for (int i = p + 1; i < n; ++i) {
      const double m = A[i * n + k] / pivot;
      if (m == 0.0) continue;
      double* rowi = A + i * n;
      const double* rowp = A + p * n;
      for (int j = k; j < n; ++j) rowi[j] -= m * rowp[j];
      rowi[k] = 0.0;
      for (int r = 0; r < n; ++r) {
        A[r * n + p] += m * A[r * n + i];
        S[r * n + p] += m * S[r * n + i];
      }
    }
  }
  return 0;
}
