/*
 * Fits an ellipsoid to 3-D points by least squares and reports it as a centre o and a symmetric
 * matrix M, with |M(p - o)| = 1 on the surface. The fit sums the normal matrix of a 10-term design
 * and eliminates the linear terms through a Schur complement. It then takes the quadric part from
 * the eigenvector of the largest eigenvalue under the ellipsoid constraint, and finally recovers
 * the centre, the scale and a symmetric square root. A two-pass fit refits using only the points
 * whose percent error under the first fit is below a cut. Outputs are written only on success; a
 * failure leaves a reason in the optional report.
 */
#include "imu/ell_fitting.h"

#include <QDebug>

#include <cmath>
#include <string>

#include "imu/dense_matrix.h"

namespace {

// The points a fit reads: three strided coordinate arrays and, for the second pass of a
// two-pass fit, the earlier fit whose well-explained points alone take part.
template <class P>
struct PointSet {
  // Point i is read at index i * stride: stride 3 walks interleaved xyz triples, stride 1 walks
  // separate arrays.
  const P* x;
  const P* y;
  const P* z;
  int stride;
  int n;
  // With keepM null every point takes part.
  const double* keepM = nullptr;
  const double* keepO = nullptr;
  double keepBelow = 0.0;

  bool kept(int i) const {
    if (!keepM) return true;
    // NaN errors compare false: such a point is dropped.
    return EllFit_PercentError(keepM, keepO, x[i * stride], y[i * stride], z[i * stride]) < keepBelow;
  }
};

bool allFinite(const double* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Always returns -1, so callers can return its result directly.
int fail(EllFitReport* report, const char* reason) {
  if (report) report->reason = reason;
  return -1;
}

// S = D * D^T of the 10 x n design matrix, summed in one pass over the points without
// building D: each point adds d * d^T for d = (x², y², z², 2yz, 2xz, 2xy, 2x, 2y, 2z, 1).
template <class P>
int normalMatrix(const PointSet<P>& pts, double S[100]) {
  // 55 = 10 + 9 + … + 1: only the upper triangle is summed, because S is symmetric.
  double acc[55] = {};
  int used = 0;
  for (int i = 0; i < pts.n; ++i) {
    if (!pts.kept(i)) continue;
    const double x = pts.x[i * pts.stride], y = pts.y[i * pts.stride], z = pts.z[i * pts.stride];
    const double d[10] = {x * x, y * y, z * z, 2 * y * z, 2 * x * z, 2 * x * y, 2 * x, 2 * y, 2 * z, 1.0};
    int k = 0;
    for (int r = 0; r < 10; ++r) {
      const double dr = d[r];
      for (int c = r; c < 10; ++c) acc[k++] += dr * d[c];
    }
    ++used;
  }
  int k = 0;
  for (int r = 0; r < 10; ++r)
    for (int c = r; c < 10; ++c) {
      S[r * 10 + c] = acc[k];
      S[c * 10 + r] = acc[k];
      ++k;
    }
  // The number of kept points, which can be below n.
  return used;
}

// Eigenvalues (real parts) and eigenvectors of a general n x n matrix, which is destroyed.
bool eigen(double* A, int n, double* values, double* vectors) {
  // Imaginary parts are dropped; 10 entries cover the largest n used here, which is 6.
  double imag[10];
  if (Hessenberg_Form_Elementary(A, vectors, n) != 0) return false;
  // At most 100 iterations per eigenvalue.
  return QR_Hessenberg_Matrix(A, vectors, values, imag, n, 100) == 0;
}

// The Cholesky step fails unless A is positive definite, so this also tests definiteness. On
// failure A is left partly overwritten.
bool invertSpd(double* A, int n) {
  return Choleski_LU_Decomposition(A, n) == 0 && Choleski_LU_Inverse(A, n) == 0;
}

// A zero column becomes NaN, which orthonormalise3 then rejects.
void normaliseColumn(double* V, int n, int col) {
  double len = 0.0;
  for (int i = 0; i < n; ++i) len += V[i * n + col] * V[i * n + col];
  len = std::sqrt(len);
  for (int i = 0; i < n; ++i) V[i * n + col] /= len;
}

// Orthonormalises the three eigenvector columns of the symmetric Q: for a (nearly)
// repeated eigenvalue the vectors from back substitution span the eigenspace but need not
// be orthogonal, and V diag V^T needs them so.
bool orthonormalise3(double V[9]) {
  // Gram–Schmidt in column order: column 0 keeps its direction, and each later column loses its
  // parts along the earlier ones.
  for (int c = 0; c < 3; ++c) {
    for (int p = 0; p < c; ++p) {
      double dot = 0.0;
      for (int i = 0; i < 3; ++i) dot += V[i * 3 + c] * V[i * 3 + p];
      for (int i = 0; i < 3; ++i) V[i * 3 + c] -= dot * V[i * 3 + p];
    }
    double len = 0.0;
    for (int i = 0; i < 3; ++i) len += V[i * 3 + c] * V[i * 3 + c];
    // Rejects a column that has collapsed or turned NaN.
    if (!(len > 1e-20)) return false;
    len = std::sqrt(len);
    for (int i = 0; i < 3; ++i) V[i * 3 + c] /= len;
  }
  return true;
}

template <class P>
int fitPoints(const PointSet<P>& pts, double* M, double* o, EllFitReport* report) {
  double S[100];
  const int used = normalMatrix(pts, S);
  if (report) report->pointsUsed = used;
  // The quadric has 10 coefficients, so fewer points cannot fix it.
  if (used < 10) return fail(report, "fewer than 10 points");
  if (!allFinite(S, 100)) return fail(report, "a sample is not finite");

  double S11[36], S12[24], S21[24], S22[16];
  Get_Submatrix(S11, 6, 6, S, 10, 0, 0);
  Get_Submatrix(S12, 6, 4, S, 10, 0, 6);
  Get_Submatrix(S21, 4, 6, S, 10, 6, 0);
  Get_Submatrix(S22, 4, 4, S, 10, 6, 6);
  // S22 is the block of the linear terms (2x, 2y, 2z, 1). A = S11 - S12 S22^-1 S21 eliminates
  // them, leaving a 6 x 6 problem on the quadratic part.
  if (!invertSpd(S22, 4)) return fail(report, "the linear part of the normal matrix is singular");

  double T[24], S12T[36], A[36];
  // T = S22^-1 S21 (4 x 6) is reused below to recover the linear coefficients.
  Multiply_Matrices(T, S22, 4, 4, S21, 6);
  Multiply_Matrices(S12T, S12, 6, 4, T, 6);
  for (int i = 0; i < 36; ++i) A[i] = S11[i] - S12T[i];

  // Inverse of the ellipsoid constraint matrix (k = 4).
  static const double Cinv[36] = {0.0, 0.5, 0.5, 0,     0,     0,      //
                                  0.5, 0.0, 0.5, 0,     0,     0,      //
                                  0.5, 0.5, 0.0, 0,     0,     0,      //
                                  0,   0,   0,   -0.25, 0,     0,      //
                                  0,   0,   0,   0,     -0.25, 0,      //
                                  0,   0,   0,   0,     0,     -0.25};
  double M6[36], values6[6], vectors6[36];
  // The eigenvector of the largest eigenvalue of Cinv * A gives the quadratic coefficients (a, b,
  // c, f, g, h).
  Multiply_Matrices(M6, Cinv, 6, 6, A, 6);
  if (!eigen(M6, 6, values6, vectors6)) return fail(report, "the eigen-decomposition did not converge");
  int best = 0;
  for (int i = 1; i < 6; ++i)
    if (values6[i] > values6[best]) best = i;
  double v1[6];
  double len = 0.0;
  for (int i = 0; i < 6; ++i) {
    v1[i] = vectors6[i * 6 + best];
    len += v1[i] * v1[i];
  }
  len = std::sqrt(len);
  // Unit length, with the sign chosen so that a is not negative.
  const double sign = v1[0] < 0 ? -1.0 : 1.0;
  for (double& v : v1) v = v / len * sign;
  if (!allFinite(v1, 6)) return fail(report, "the quadric is not finite");

  double v2[4];
  // v2 = -T v1 gives the linear coefficients (p, q, r, d) that best match this quadratic part.
  Multiply_Matrices(v2, T, 4, 6, v1, 1);
  for (double& v : v2) v = -v;

  const double a = v1[0], b = v1[1], c = v1[2], f = v1[3], g = v1[4], h = v1[5];
  // The quadric reads u^T Q u + 2 (p, q, r)·u + d = 0 with this symmetric Q.
  const double Q[9] = {a, h, g, h, b, f, g, f, c};
  double Qinv[9];
  Copy_Vector(Qinv, Q, 9);
  // Cholesky succeeds only for a positive-definite Q, which is what makes the quadric an
  // ellipsoid. The copy is needed because inversion overwrites it.
  if (!invertSpd(Qinv, 3)) return fail(report, "the quadric is no ellipsoid");
  double centre[3];
  // The centre -Q^-1 (p, q, r) is where the quadric's gradient vanishes.
  Multiply_Matrices(centre, Qinv, 3, 3, v2, 1);
  for (double& v : centre) v = -v;

  double Qo[3];
  Multiply_Matrices(Qo, Q, 3, 3, centre, 1);
  // Moved to the centre, the quadric becomes (u - o)^T Q (u - o) = o^T Q o - d = B2.
  const double B2 = centre[0] * Qo[0] + centre[1] * Qo[1] + centre[2] * Qo[2] - v2[3];
  if (!(B2 > 0.0)) return fail(report, "the scale of the ellipsoid is not positive");
  const double B = std::sqrt(B2);

  double Qe[9], lambda[3], V[9];
  Copy_Vector(Qe, Q, 9);
  if (!eigen(Qe, 3, lambda, V)) return fail(report, "the eigen-decomposition of the quadric did not converge");
  for (int i = 0; i < 3; ++i) {
    if (!(lambda[i] > 0.0)) return fail(report, "an eigenvalue of the quadric is not positive");
    normaliseColumn(V, 3, i);
  }
  if (!orthonormalise3(V)) return fail(report, "the eigenvectors of the quadric are degenerate");
  double VD[9], R[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) VD[i * 3 + j] = V[i * 3 + j] * std::sqrt(lambda[j]);
  Transpose_Square_Matrix(V, 3);
  Multiply_Matrices(R, VD, 3, 3, V, 3);
  double result[9];
  for (int i = 0; i < 9; ++i) result[i] = R[i] / B;
  if (!allFinite(result, 9) || !allFinite(centre, 3)) return fail(report, "the result is not finite");

  Copy_Vector(o, centre, 3);
  Copy_Vector(M, result, 9);
  qDebug().noquote() << QString("ellfit: centre %1 %2 %3")
                            .arg(centre[0], 0, 'f', 6)
                            .arg(centre[1], 0, 'f', 6)
                            .arg(centre[2], 0, 'f', 6);
  // An empty reason marks success.
  if (report) report->reason.clear();
  return 0;
}

}  // namespace

// Example: with M = I/2 and o = 0, the point (3, 0, 0) gives |1.5 - 1| · 100 = 50.
double EllFit_PercentError(const double* M, const double* o, double x, double y, double z) {
  const double dx = x - o[0], dy = y - o[1], dz = z - o[2];
  const double vx = M[0] * dx + M[1] * dy + M[2] * dz;
  const double vy = M[3] * dx + M[4] * dy + M[5] * dz;
  const double vz = M[6] * dx + M[7] * dy + M[8] * dz;
  return std::fabs(std::sqrt(vx * vx + vy * vy + vz * vz) - 1.0) * 100.0;
}

int ellfit(const double* points, int n, double* M, double* o, EllFitReport* report) {
  PointSet<double> pts{points, points + 1, points + 2, 3, n};
  return fitPoints(pts, M, o, report);
}

namespace {

template <class P>
int fitMain(const P* x, const P* y, const P* z, int n, double* M, double* o, double maxPercentError, int passes,
            EllFitReport* report) {
  PointSet<P> pts{x, y, z, 1, n};
  double M1[9], o1[3];
  if (fitPoints(pts, M1, o1, report) != 0) return -1;
  // Any other pass count gives a single fit.
  if (passes == 2) {
    // The second fit sees only the points the first one explains well; the cut is made
    // once, with the errors of the first fit.
    pts.keepM = M1;
    pts.keepO = o1;
    pts.keepBelow = maxPercentError;
    double M2[9], o2[3];
    EllFitReport second;
    // The second pass gets its own report, which is copied out below so the caller sees its count
    // and reason.
    const int rc = fitPoints(pts, M2, o2, &second);
    // Removed percent = (n - kept) / (n / 100); e.g. n 200, kept 180 → 10. Here n is at least 10,
    // because the first pass succeeded.
    qDebug().noquote() << QString("ell_fit_main_d: %1 points, %2 kept, %3% removed")
                              .arg(n)
                              .arg(second.pointsUsed)
                              .arg((n - second.pointsUsed) / (n * 0.01));
    if (report) *report = second;
    if (rc != 0) return -1;
    Copy_Vector(M1, M2, 9);
    Copy_Vector(o1, o2, 3);
  }
  Copy_Vector(o, o1, 3);
  // M is optional here; the centre is always written on success.
  if (M) Copy_Vector(M, M1, 9);
  return 0;
}

}  // namespace

int ell_fit_main_d(const double* x, const double* y, const double* z, int n, double* M, double* o,
                   double maxPercentError, int passes, EllFitReport* report) {
  return fitMain(x, y, z, n, M, o, maxPercentError, passes, report);
}

// Shares the template with the double version; the float coordinates are widened to double when
// the sums are formed.
int ell_fit_main_f(const float* x, const float* y, const float* z, int n, double* M, double* o,
                   double maxPercentError, int passes, EllFitReport* report) {
  return fitMain(x, y, z, n, M, o, maxPercentError, passes, report);
}
