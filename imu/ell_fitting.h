#pragma once
// Ellipsoid fitting of three-axis magnetometer samples: the centre o of the ellipsoid on
// which the points lie and the symmetric matrix M that maps every point, taken relative to
// o, onto the unit sphere (|M (s - o)| = 1 on the ellipsoid).
#include <string>

// Why a fit failed; empty after a success.
struct EllFitReport {
  std::string reason;
  int pointsUsed = 0;  // points of the last fit (after the cut of a two-pass fit)
};

// Ellipsoid-specific algebraic least-squares fit of n points (n x 3 doubles, row-major).
// Returns 0 and fills M (9 doubles, row-major) and o (3 doubles), or -1 with a reason in
// `report` (when given) where no ellipsoid can be had: fewer than 10 points, a failed
// Cholesky or eigen step, a non-positive scale or eigenvalue of the quadric, or any value
// that is not finite. On failure M and o are left unchanged.
int ellfit(const double* points, int n, double* M, double* o, EllFitReport* report = nullptr);

// One or, for passes == 2, two fits: the second over the points whose percent error under
// the first fit is strictly below maxPercentError (a point exactly at the limit is
// dropped). o, and M when not null, receive the last fit. 0 on success, -1 on failure (the
// reason in `report`).
int ell_fit_main_d(const double* x, const double* y, const double* z, int n, double* M, double* o,
                   double maxPercentError, int passes, EllFitReport* report = nullptr);

// The same over float samples (as bursts hold them), read as doubles: half the memory.
int ell_fit_main_f(const float* x, const float* y, const float* z, int n, double* M, double* o,
                   double maxPercentError, int passes, EllFitReport* report = nullptr);

// |(|M (s - o)|) - 1| * 100: how far a point lies off the fitted ellipsoid, in percent.
double EllFit_PercentError(const double* M, const double* o, double x, double y, double z);
