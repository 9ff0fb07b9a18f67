#pragma once
// Small dense-matrix routines on row-major arrays of doubles: element (i, j) of an m x n
// matrix sits at i * n + j. They keep no state, never throw or print, and report failure by
// their int result (0 success, -1 failure). Results written to a separate argument must not
// overlap the inputs.
//
// The Cholesky routines keep the factor L of A = L * L^T in one array: L in the lower
// triangle including the diagonal, L^T mirrored into the upper triangle.

void Identity_Matrix(double* A, int n);
void Copy_Vector(double* d, const double* s, int n);
void Get_Submatrix(double* S, int mrows, int mcols, const double* A, int ncols, int row, int col);
void Interchange_Rows(double* A, int row1, int row2, int ncols);
void Interchange_Columns(double* A, int col1, int col2, int nrows, int ncols);
void Transpose_Square_Matrix(double* A, int n);
// C = A * B with A nrows x ncols and B ncols x mcols; C distinct from A and B.
void Multiply_Matrices(double* C, const double* A, int nrows, int ncols, const double* B, int mcols);
// C = A * A^T (nrows x nrows); each distinct element is computed once.
void Matrix_x_Its_Transpose(double* C, const double* A, int nrows, int ncols);

int Choleski_LU_Decomposition(double* A, int n);
int Choleski_LU_Solve(const double* LU, const double* B, double* x, int n);
int Choleski_LU_Inverse(double* LU, int n);

int Lower_Triangular_Solve(const double* L, const double* B, double* x, int n);
int Lower_Triangular_Inverse(double* L, int n);
int Upper_Triangular_Solve(const double* U, const double* B, double* x, int n);
int Upper_Triangular_Inverse(double* U, int n);

// Reduces A in place to upper Hessenberg form H by stabilised elementary similarity
// transformations and writes the transformation to S, so that A_in * S = S * H. A column
// whose candidates below the subdiagonal are all zero is already reduced and is skipped.
int Hessenberg_Form_Elementary(double* A, double* S, int n);

// Francis double-shift QR iteration on the upper Hessenberg matrix H: every eigenvalue
// (real parts in eigen_real, imaginary parts in eigen_imag) and, given S from the
// reduction, the eigenvectors of the reduced matrix in the columns of S (not normalised;
// for a complex pair the real part sits in the column of the eigenvalue with positive
// imaginary part and the imaginary part in the next column). -1 when one eigenvalue takes
// more than max_iteration_count iterations (or the limit is not positive).
int QR_Hessenberg_Matrix(double* H, double* S, double eigen_real[], double eigen_imag[], int n,
                         int max_iteration_count);
