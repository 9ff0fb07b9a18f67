/*
 * Copies the mrows x mcols block at (row, col) of row-major A into S.
 */
#include "imu/dense_matrix.h"

void Get_Submatrix(double* S, int mrows, int mcols, const double* A, int ncols, int row, int col) {
  for (int i = 0; i < mrows; ++i)
    for (int j = 0; j < mcols; ++j) S[i * mcols + j] = A[(row + i) * ncols + col + j];
}
