/*
 * Finds every eigenvalue of an upper Hessenberg H by double-shift QR iteration, then the
 * eigenvectors by back substitution, applying each similarity to S as well. The driver works from
 * the bottom up. findSmallSubdiagonal bounds the active block; a 1x1 or 2x2 block at its end is
 * split off as eigenvalues, and otherwise sweep runs another QR step. S enters holding the
 * transformation that produced H, or the identity. On success its columns are eigenvectors, a
 * complex pair stored as a real-part column k-1 and an imaginary-part column k.
 */
#include <cfloat>
#include <cmath>
#include <algorithm>

#include "imu/dense_matrix.h"

namespace {

// (a + ib) / (c + id) without needless overflow.
void complexDivide(double a, double b, double c, double d, double& re, double& im) {
  // Divides through by the larger of c and d so that |r| <= 1. Example: (1 + 0i) / (2 + 1i) gives
  // r = 0.5 and den = 2.5, so the result is 0.4 - 0.2i.
  if (std::fabs(c) > std::fabs(d)) {
    const double r = d / c;
    const double den = c + r * d;
    re = (a + r * b) / den;
    im = (b - r * a) / den;
  } else {
    const double r = c / d;
    const double den = d + r * c;
    re = (r * a + b) / den;
    im = (r * b - a) / den;
  }
}

struct Hqr {
  double* H;
  double* S;
  double* wr;
  double* wi;
  int n;

  double& h(int i, int j) { return H[i * n + j]; }
  double& s(int i, int j) { return S[i * n + j]; }

  // Lowest row l of the active block ending at k: the first subdiagonal element (scanning
  // upwards) that is negligible against its two diagonal neighbours.
  int findSmallSubdiagonal(int k) {
    int l = k;
    // Scans upward from k; l = 0 when no subdiagonal in rows 1..k is small, so the whole leading
    // block stays active.
    for (; l > 0; --l)
      if (std::fabs(h(l, l - 1)) <= DBL_EPSILON * (std::fabs(h(l - 1, l - 1)) + std::fabs(h(l, l)))) break;
    return l;
  }

  // The 2 x 2 block at rows k-1, k: two real eigenvalues (then the block is rotated to
  // upper triangular form) or a complex pair.
  void splitTwoByTwo(int k, double shift) {
    // On the shifted block the eigenvalues are x + p ± sqrt(q), with p half the diagonal
    // difference and w the off-diagonal product; shift is added back to both diagonals.
    const double w = h(k, k - 1) * h(k - 1, k);
    double p = (h(k - 1, k - 1) - h(k, k)) * 0.5;
    double q = p * p + w;
    double z = std::sqrt(std::fabs(q));
    h(k, k) += shift;
    h(k - 1, k - 1) += shift;
    const double x = h(k, k);
    if (q > 0.0) {
      // z takes the sign of p so p ± sqrt(q) does not cancel, and the second root comes from the
      // product of the roots as x - w/z. Example: p = 1 and w = 3 give q = 4 and z = 3, so the
      // roots are x + 3 and x - 1.
      z = p >= 0.0 ? p + z : p - z;
      wr[k - 1] = x + z;
      wr[k] = z != 0.0 ? x - w / z : x + z;
      wi[k - 1] = 0.0;
      wi[k] = 0.0;
      // A Givens rotation from (h(k, k-1), z), scaled against overflow, makes the block upper
      // triangular; it is applied to rows k-1 and k, to columns k-1 and k up to row k, and to all
      // of S.
      const double xs = h(k, k - 1);
      const double sc = std::fabs(xs) + std::fabs(z);
      p = xs / sc;
      q = z / sc;
      const double r = std::sqrt(p * p + q * q);
      p /= r;
      q /= r;
      for (int j = k - 1; j < n; ++j) {
        const double t = h(k - 1, j);
        h(k - 1, j) = q * t + p * h(k, j);
        h(k, j) = q * h(k, j) - p * t;
      }
      for (int i = 0; i <= k; ++i) {
        const double t = h(i, k - 1);
        h(i, k - 1) = q * t + p * h(i, k);
        h(i, k) = q * h(i, k) - p * t;
      }
      for (int i = 0; i < n; ++i) {
        const double t = s(i, k - 1);
        s(i, k - 1) = q * t + p * s(i, k);
        s(i, k) = q * s(i, k) - p * t;
      }
    } else {
      // When q <= 0 the pair is x + p ± i*z with the positive imaginary part first; q = 0 gives a
      // double real root with z = 0.
      wr[k - 1] = x + p;
      wr[k] = x + p;
      wi[k - 1] = z;
      wi[k] = -z;
    }
  }

  // One double-shift QR sweep over rows l..k with the shift pair given by x, y, w
  // (trace x + y, determinant x*y - w).
  void sweep(int l, int k, double x, double y, double w) {
    double p = 0, q = 0, r = 0, z = 0;
    // Looks upward from k-2 for a row m where the bulge can start because h(m, m-1) is negligible
    // against the first column (p, q, r); without one, m = l.
    int m = k - 2;
    for (; m >= l; --m) {
      z = h(m, m);
      r = x - z;
      double t = y - z;
      p = (r * t - w) / h(m + 1, m) + h(m, m + 1);
      q = h(m + 1, m + 1) - z - r - t;
      r = h(m + 2, m + 1);
      t = std::fabs(p) + std::fabs(q) + std::fabs(r);
      p /= t;
      q /= t;
      r /= t;
      if (m == l) break;
      const double u = std::fabs(h(m, m - 1)) * (std::fabs(q) + std::fabs(r));
      const double v = std::fabs(p) * (std::fabs(h(m - 1, m - 1)) + std::fabs(z) + std::fabs(h(m + 1, m + 1)));
      if (u <= DBL_EPSILON * v) break;
    }
    for (int i = m + 2; i <= k; ++i) {
      h(i, i - 2) = 0.0;
      if (i > m + 2) h(i, i - 3) = 0.0;
    }
    // Each step applies a Householder reflector on rows j..j+2 (two rows at the last step, r = 0)
    // to H from both sides and to S, moving the bulge one row down.
    for (int j = m; j <= k - 1; ++j) {
      const bool notLast = j != k - 1;
      double xx = 0.0;
      if (j != m) {
        p = h(j, j - 1);
        q = h(j + 1, j - 1);
        r = notLast ? h(j + 2, j - 1) : 0.0;
        xx = std::fabs(p) + std::fabs(q) + std::fabs(r);
        if (xx == 0.0) continue;
        p /= xx;
        q /= xx;
        r /= xx;
      }
      double sg = std::sqrt(p * p + q * q + r * r);
      if (p < 0.0) sg = -sg;
      if (sg == 0.0) continue;
      // The reflector maps (p, q, r) to (-sg, 0, 0), so the subdiagonal becomes -sg times the
      // scale; at the first step, when m > l, h(m, m-1) only flips sign.
      if (j != m)
        h(j, j - 1) = -sg * xx;
      else if (l != m)
        h(j, j - 1) = -h(j, j - 1);
      p += sg;
      const double a = p / sg, b = q / sg, c = r / sg;
      q /= p;
      r /= p;
      for (int col = j; col < n; ++col) {
        double t = h(j, col) + q * h(j + 1, col);
        if (notLast) {
          t += r * h(j + 2, col);
          h(j + 2, col) -= t * c;
        }
        h(j, col) -= t * a;
        h(j + 1, col) -= t * b;
      }
      // Rows below j + 3 are still zero in these columns, so the column update stops at min(k, j +
      // 3).
      const int last = std::min(k, j + 3);
      for (int i = 0; i <= last; ++i) {
        double t = a * h(i, j) + b * h(i, j + 1);
        if (notLast) {
          t += c * h(i, j + 2);
          h(i, j + 2) -= t * r;
        }
        h(i, j) -= t;
        h(i, j + 1) -= t * q;
      }
      for (int i = 0; i < n; ++i) {
        double t = a * s(i, j) + b * s(i, j + 1);
        if (notLast) {
          t += c * s(i, j + 2);
          s(i, j + 2) -= t * r;
        }
        s(i, j) -= t;
        s(i, j + 1) -= t * q;
      }
    }
  }

  // Eigenvectors of the quasi-triangular H by back substitution, then turned back by S.
  void backSubstitute() {
    // norm sums |H| over the Hessenberg part; tiny stands in for a zero divisor when eigenvalues
    // coincide.
    double norm = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = std::max(i - 1, 0); j < n; ++j) norm += std::fabs(h(i, j));
    if (norm == 0.0) return;
    const double tiny = norm * DBL_EPSILON;
    double r = 0, sv = 0, z = 0, w = 0, x = 0, y = 0;
    for (int k = n - 1; k >= 0; --k) {
      const double p = wr[k];
      const double q = wi[k];
      // For a real eigenvalue p, solves (T - pI) v = 0 upward with v(k) = 1. A row with wi < 0 is
      // the lower row of a 2x2 block and is saved (z, sv) for the two-row solve at the row above.
      if (q == 0.0) {
        int l = k;
        h(k, k) = 1.0;
        for (int i = k - 1; i >= 0; --i) {
          w = h(i, i) - p;
          r = 0.0;
          for (int j = l; j <= k; ++j) r += h(i, j) * h(j, k);
          if (wi[i] < 0.0) {
            z = w;
            sv = r;
            continue;
          }
          l = i;
          if (wi[i] == 0.0) {
            h(i, k) = -r / (w != 0.0 ? w : tiny);
          } else {
            x = h(i, i + 1);
            y = h(i + 1, i);
            const double qq = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i];
            const double t = (x * sv - z * r) / qq;
            h(i, k) = t;
            h(i + 1, k) = std::fabs(x) > std::fabs(z) ? (-r - w * t) / x : (-sv - y * t) / z;
          }
          const double t = std::fabs(h(i, k));
          // Once an entry exceeds 1/sqrt(DBL_EPSILON), rows i..k of the column are divided by it
          // to keep later products in range.
          if (DBL_EPSILON * t * t > 1.0)
            for (int j = i; j <= k; ++j) h(j, k) /= t;
        }
      } else if (q < 0.0) {
        int l = k - 1;
        if (std::fabs(h(k, k - 1)) > std::fabs(h(k - 1, k))) {
          h(k - 1, k - 1) = q / h(k, k - 1);
          h(k - 1, k) = -(h(k, k) - p) / h(k, k - 1);
        } else {
          complexDivide(0.0, -h(k - 1, k), h(k - 1, k - 1) - p, q, h(k - 1, k - 1), h(k - 1, k));
        }
        h(k, k - 1) = 0.0;
        h(k, k) = 1.0;
        double ra = 0, sa = 0;
        for (int i = k - 2; i >= 0; --i) {
          ra = 0.0;
          sa = 0.0;
          for (int j = l; j <= k; ++j) {
            ra += h(i, j) * h(j, k - 1);
            sa += h(i, j) * h(j, k);
          }
          w = h(i, i) - p;
          if (wi[i] < 0.0) {
            z = w;
            r = ra;
            sv = sa;
            continue;
          }
          l = i;
          if (wi[i] == 0.0) {
            complexDivide(-ra, -sa, w, q, h(i, k - 1), h(i, k));
          } else {
            x = h(i, i + 1);
            y = h(i + 1, i);
            double vr = (wr[i] - p) * (wr[i] - p) + wi[i] * wi[i] - q * q;
            const double vi = (wr[i] - p) * 2.0 * q;
            if (vr == 0.0 && vi == 0.0)
              vr = tiny * (std::fabs(w) + std::fabs(q) + std::fabs(x) + std::fabs(y) + std::fabs(z));
            complexDivide(x * r - z * ra + q * sa, x * sv - z * sa - q * ra, vr, vi, h(i, k - 1), h(i, k));
            if (std::fabs(x) > std::fabs(z) + std::fabs(q)) {
              h(i + 1, k - 1) = (-ra - w * h(i, k - 1) + q * h(i, k)) / x;
              h(i + 1, k) = (-sa - w * h(i, k) - q * h(i, k - 1)) / x;
            } else {
              complexDivide(-r - y * h(i, k - 1), -sv - y * h(i, k), z, q, h(i + 1, k - 1), h(i + 1, k));
            }
          }
          const double t = std::max(std::fabs(h(i, k - 1)), std::fabs(h(i, k)));
          if (DBL_EPSILON * t * t > 1.0)
            for (int j = i; j <= k; ++j) {
              h(j, k - 1) /= t;
              h(j, k) /= t;
            }
        }
      }
    }
    // Forms S * V in place from right to left: column j needs only columns k <= j of S, none of
    // which are overwritten yet.
    for (int j = n - 1; j >= 0; --j)
      for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int k = 0; k <= j; ++k) sum += s(i, k) * h(k, j);
        s(i, j) = sum;
      }
  }
};

}  // namespace

int QR_Hessenberg_Matrix(double* H, double* S, double eigen_real[], double eigen_imag[], int n,
                         int max_iteration_count) {
  if (n <= 0) return 0;
  Hqr hqr{H, S, eigen_real, eigen_imag, n};
  // shift accumulates the exceptional shifts subtracted from the diagonal; each eigenvalue found
  // adds it back.
  double shift = 0.0;
  int k = n - 1;
  while (k >= 0) {
    if (max_iteration_count <= 0) return -1;
    // The count restarts after each deflation, so max_iteration_count limits the sweeps per
    // eigenvalue or pair, not the total.
    int iteration = 1;
    for (;;) {
      const int l = hqr.findSmallSubdiagonal(k);
      if (l == k) {
        H[k * n + k] += shift;
        eigen_real[k] = H[k * n + k];
        eigen_imag[k] = 0.0;
        k -= 1;
        break;
      }
      if (l == k - 1) {
        hqr.splitTwoByTwo(k, shift);
        k -= 2;
        break;
      }
      double x = H[k * n + k];
      double y = H[(k - 1) * n + k - 1];
      double w = H[k * n + k - 1] * H[(k - 1) * n + k];
      if (iteration % 10 == 0) {
        // Exceptional shift: breaks the cycles that the standard shift can fall into.
        shift += x;
        for (int i = 0; i <= k; ++i) H[i * n + i] -= x;
        const double s = std::fabs(H[k * n + k - 1]) + std::fabs(H[(k - 1) * n + k - 2]);
        // Example: subdiagonals of 2 and 2 give s = 4, so x = y = 3 and w = -7.
        x = y = 0.75 * s;
        w = -0.4375 * s * s;
      }
      hqr.sweep(l, k, x, y, w);
      // Failing here leaves H, S and the eigenvalue arrays partly updated.
      if (++iteration > max_iteration_count) return -1;
    }
  }
  hqr.backSubstitute();
  return 0;
}
