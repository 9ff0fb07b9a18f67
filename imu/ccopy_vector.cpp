/*
 * Copies n doubles from s to d in order; copies nothing when n <= 0.
 */
#include "imu/dense_matrix.h"

void Copy_Vector(double* d, const double* s, int n) {
  for (int i = 0; i < n; ++i) d[i] = s[i];
}
