/*
 * Checks the dense matrix routines on small row-major double arrays against hand-worked answers or
 * identities that must hold. Covered are products and copies, Choleski decomposition with solve
 * and inverse, and triangular inverses. Also covered are elementary Hessenberg reduction and the
 * QR iteration, which returns eigenvalues in re and im and eigenvectors in the columns of S. The
 * routines work in place and report failure by returning -1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "imu/dense_matrix.h"

namespace {

// ‖A v − λ v‖ for column `col` of V (n x n, row-major).
double residual(const std::vector<double>& A, const double* V, int n, int col, double lambda, double* vnorm) {
  // Also returns the column's length through vnorm, so callers can bound the residual relative to
  // the vector and reject an all-zero column that would pass trivially.
  double r2 = 0, v2 = 0;
  for (int i = 0; i < n; ++i) {
    double av = 0;
    for (int k = 0; k < n; ++k) av += A[i * n + k] * V[k * n + col];
    const double d = av - lambda * V[i * n + col];
    r2 += d * d;
    v2 += V[i * n + col] * V[i * n + col];
  }
  *vnorm = std::sqrt(v2);
  return std::sqrt(r2);
}

TEST(DenseMatrix, ProductsCopiesAndInterchanges) {
  const double A[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const double v[3] = {1, -1, 2};
  double Av[3];
  // Rows of A times v: 1-2+6=5, 4-5+12=11 and 7-8+20=19.
  Multiply_Matrices(Av, A, 3, 3, v, 1);
  EXPECT_EQ(Av[0], 5);
  EXPECT_EQ(Av[1], 11);
  EXPECT_EQ(Av[2], 19);

  const double B[6] = {1, 2, 3, 4, 5, 6};  // 2 x 3
  double BBt[4];
  // The 2x2 product B times B transposed: 1+4+9=14, 4+10+18=32 in both off-diagonal places, and
  // 16+25+36=77.
  Matrix_x_Its_Transpose(BBt, B, 2, 3);
  EXPECT_EQ(BBt[0], 14);
  EXPECT_EQ(BBt[1], 32);
  EXPECT_EQ(BBt[2], 32);
  EXPECT_EQ(BBt[3], 77);

  double S[4];
  // The 2x2 block that starts at row 1, column 1 of the 3-column A is 5, 6, 8, 10.
  Get_Submatrix(S, 2, 2, A, 3, 1, 1);
  EXPECT_EQ(S[0], 5);
  EXPECT_EQ(S[3], 10);

  double C[9];
  Copy_Vector(C, A, 9);
  // Swapping rows 0 and 2 gives 7 8 10 / 4 5 6 / 1 2 3. Swapping columns 0 and 2 then gives 10 8 7
  // / 6 5 4 / 3 2 1, whose transpose starts 10 6 3 / 8.
  Interchange_Rows(C, 0, 2, 3);
  EXPECT_EQ(C[0], 7);
  Interchange_Columns(C, 0, 2, 3, 3);
  EXPECT_EQ(C[0], 10);
  Transpose_Square_Matrix(C, 3);
  EXPECT_EQ(C[1], 6);
  EXPECT_EQ(C[3], 8);
}

TEST(DenseMatrix, CholeskiInverseOfPositiveDefiniteMatrix) {
  const std::vector<double> A = {4, 2, 0.4, 2, 5, 1, 0.4, 1, 3};
  std::vector<double> LU = A;
  // The decomposition overwrites LU, and the inverse overwrites it again, so the solve must come
  // first.
  ASSERT_EQ(Choleski_LU_Decomposition(LU.data(), 3), 0);
  // Solve against the inverse.
  const double b[3] = {1, 2, 3};
  double x[3];
  ASSERT_EQ(Choleski_LU_Solve(LU.data(), b, x, 3), 0);
  ASSERT_EQ(Choleski_LU_Inverse(LU.data(), 3), 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // The inverse comes out exactly symmetric, and A times it gives the identity to 1e-14.
      EXPECT_EQ(LU[i * 3 + j], LU[j * 3 + i]);
      double s = 0;
      for (int k = 0; k < 3; ++k) s += A[i * 3 + k] * LU[k * 3 + j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
    }
  for (int i = 0; i < 3; ++i) {
    double s = 0;
    for (int k = 0; k < 3; ++k) s += A[i * 3 + k] * x[k];
    EXPECT_NEAR(s, b[i], 1e-13);
  }
}

TEST(DenseMatrix, CholeskiRefusesMatricesThatAreNotPositiveDefinite) {
  // A leading pivot of 0 or -1 cannot start a Choleski factor.
  for (double lead : {0.0, -1.0}) {
    double A[4] = {lead, 1, 1, 2};
    EXPECT_EQ(Choleski_LU_Decomposition(A, 2), -1);
  }
  double nan[4] = {NAN, 0, 0, 1};
  EXPECT_EQ(Choleski_LU_Decomposition(nan, 2), -1);
  double singular[4] = {1, 1, 1, 1};
  // 1, 1, 1, 1 leaves a second pivot of 1 - 1 = 0.
  EXPECT_EQ(Choleski_LU_Decomposition(singular, 2), -1);
  double zeroDiag[4] = {0, 0, 1, 1};
  EXPECT_EQ(Lower_Triangular_Inverse(zeroDiag, 2), -1);
}

TEST(DenseMatrix, TriangularInverses) {
  double L[9] = {2, 0, 0, 1, 3, 0, -1, 4, 5};
  const double L0[9] = {2, 0, 0, 1, 3, 0, -1, 4, 5};
  // L0 and U0 keep the originals because the inverses are taken in place.
  ASSERT_EQ(Lower_Triangular_Inverse(L, 3), 0);
  double U[9] = {2, 1, -1, 0, 3, 4, 0, 0, 5};
  const double U0[9] = {2, 1, -1, 0, 3, 4, 0, 0, 5};
  ASSERT_EQ(Upper_Triangular_Inverse(U, 3), 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sl = 0, su = 0;
      for (int k = 0; k < 3; ++k) {
        // Only the triangle of the inverse enters the product, so whatever the routine leaves in
        // the other half does not count.
        sl += L0[i * 3 + k] * (k >= j ? L[k * 3 + j] : 0.0);
        su += U0[i * 3 + k] * (k <= j ? U[k * 3 + j] : 0.0);
      }
      EXPECT_NEAR(sl, i == j ? 1 : 0, 1e-15);
      EXPECT_NEAR(su, i == j ? 1 : 0, 1e-15);
    }
}

TEST(DenseMatrix, HessenbergOfSmallMatricesIsTheIdentityTransform) {
  for (int n : {1, 2}) {
    double A[4] = {1, 2, 3, 4};
    double S[4] = {9, 9, 9, 9};
    // S starts as 9s to show that it is written: with n of 1 or 2 there is nothing to reduce, so A
    // stays as it is and S becomes the identity.
    ASSERT_EQ(Hessenberg_Form_Elementary(A, S, n), 0);
    EXPECT_EQ(A[0], 1);
    EXPECT_EQ(S[0], 1);
    if (n == 2) {
      EXPECT_EQ(A[3], 4);
      EXPECT_EQ(S[1], 0);
      EXPECT_EQ(S[3], 1);
    }
  }
}

TEST(DenseMatrix, HessenbergSatisfiesASEqualsSH) {
  const std::vector<double> A0 = {4, 1, -2, 2, 1, 2, 0, 1, -2, 0, 3, -2, 2, 1, -2, -1};
  std::vector<double> H = A0, S(16);
  ASSERT_EQ(Hessenberg_Form_Elementary(H.data(), S.data(), 4), 0);
  for (int i = 2; i < 4; ++i)
    for (int j = 0; j < i - 1; ++j) EXPECT_EQ(H[i * 4 + j], 0.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double as = 0, sh = 0;
      for (int k = 0; k < 4; ++k) {
        as += A0[i * 4 + k] * S[k * 4 + j];
        sh += S[i * 4 + k] * H[k * 4 + j];
      }
      EXPECT_NEAR(as, sh, 1e-12);
    }
}

TEST(DenseMatrix, SymmetricEigenproblem) {
  const std::vector<double> A = {2, 1, 0, 1, 2, 1, 0, 1, 2};
  std::vector<double> H = A, S(9);
  double re[3], im[3];
  ASSERT_EQ(Hessenberg_Form_Elementary(H.data(), S.data(), 3), 0);
  // The tridiagonal 2, 1 matrix has eigenvalues 2 - √2, 2 and 2 + √2; they are sorted so the test
  // does not depend on their order.
  ASSERT_EQ(QR_Hessenberg_Matrix(H.data(), S.data(), re, im, 3, 100), 0);
  std::vector<double> values(re, re + 3);
  std::sort(values.begin(), values.end());
  EXPECT_NEAR(values[0], 2 - std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(values[1], 2, 1e-14);
  EXPECT_NEAR(values[2], 2 + std::sqrt(2.0), 1e-14);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(im[c], 0.0);
    double vnorm;
    const double r = residual(A, S.data(), 3, c, re[c], &vnorm);
    EXPECT_GT(vnorm, 0.0);
    // Column c of S must be an eigenvector for re[c].
    EXPECT_LE(r, 1e-12 * vnorm) << "column " << c;
  }
}

TEST(DenseMatrix, DiagonalAndAxisAlignedMatricesGiveFiniteEigenvectors) {
  // Every Hessenberg candidate is zero: the reduction must skip, not divide 0 by 0.
  const std::vector<double> A = {3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
  std::vector<double> H = A, S(16);
  double re[4], im[4];
  ASSERT_EQ(Hessenberg_Form_Elementary(H.data(), S.data(), 4), 0);
  ASSERT_EQ(QR_Hessenberg_Matrix(H.data(), S.data(), re, im, 4, 100), 0);
  for (int c = 0; c < 4; ++c) {
    double vnorm;
    const double r = residual(A, S.data(), 4, c, re[c], &vnorm);
    EXPECT_TRUE(std::isfinite(r));
    EXPECT_GT(vnorm, 0.0);
    EXPECT_LE(r, 1e-12 * vnorm);
  }
}

TEST(DenseMatrix, GeneralMatrixWithAComplexPair) {
  // A rotation block with eigenvalues 1 ± 2i plus a real eigenvalue 3, turned by a
  // similarity so the QR sweeps have work to do.
  const std::vector<double> A = {1, -2, 0.5, 2, 1, -1, 0, 0, 3};
  std::vector<double> H = A, S(9);
  double re[3], im[3];
  ASSERT_EQ(Hessenberg_Form_Elementary(H.data(), S.data(), 3), 0);
  ASSERT_EQ(QR_Hessenberg_Matrix(H.data(), S.data(), re, im, 3, 100), 0);
  int complexAt = -1;
  for (int i = 0; i < 3; ++i)
    if (im[i] > 0) complexAt = i;
  ASSERT_GE(complexAt, 0);
  EXPECT_NEAR(re[complexAt], 1.0, 1e-12);
  EXPECT_NEAR(im[complexAt], 2.0, 1e-12);
  EXPECT_NEAR(im[complexAt + 1], -2.0, 1e-12);
  // (A − λ)(u + iv) = 0 with u in column complexAt and v in the next.
  for (int i = 0; i < 3; ++i) {
    double reRow = 0, imRow = 0;
    for (int k = 0; k < 3; ++k) {
      const double u = S[k * 3 + complexAt], v = S[k * 3 + complexAt + 1];
      reRow += A[i * 3 + k] * u;
      imRow += A[i * 3 + k] * v;
    }
    const double u = S[i * 3 + complexAt], v = S[i * 3 + complexAt + 1];
    // Expanding A(u + iv) = (a + ib)(u + iv) gives A u = a u - b v and A v = a v + b u.
    EXPECT_NEAR(reRow, re[complexAt] * u - im[complexAt] * v, 1e-12);
    EXPECT_NEAR(imRow, re[complexAt] * v + im[complexAt] * u, 1e-12);
  }
}

TEST(DenseMatrix, ATwoByTwoBlockWithZeroDiscriminantIsAComplexPair) {
  // p = (2 - 0) / 2 = 1 and H(1,0) * H(0,1) = -1: q = 0 exactly.
  double B[4] = {2, 1, -1, 0};
  double S[4] = {1, 0, 0, 1};
  double re[2], im[2];
  ASSERT_EQ(QR_Hessenberg_Matrix(B, S, re, im, 2, 100), 0);
  // The double root 1 is reported as a pair with imaginary parts +0 and -0, told apart by their
  // sign bits.
  EXPECT_EQ(re[0], 1.0);
  EXPECT_EQ(re[1], 1.0);
  EXPECT_EQ(im[0], 0.0);
  EXPECT_FALSE(std::signbit(im[0]));
  EXPECT_TRUE(std::signbit(im[1]));
}

TEST(DenseMatrix, IterationLimitOfZeroFails) {
  for (int n : {1, 3}) {
    double H[9] = {2, 1, 0, 1, 2, 1, 0, 1, 2};
    double S[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double re[3], im[3];
    // A limit of zero iterations fails even for a 1x1 matrix.
    EXPECT_EQ(QR_Hessenberg_Matrix(H, S, re, im, n, 0), -1);
  }
}

}  // namespace
