/*
 * Computes a Gaussian kernel density by binning projected fixes into a raster and convolving the
 * counts with a Gaussian in the frequency domain. computeDensity runs DensityRun::prepare, derives
 * the bandwidth from the median step, sizes the raster, bins the fixes with binCounts and calls
 * convolve; startKDE then renders the result with renderDensity. convolve zero-pads each axis to a
 * power of two (paddedLength) and transforms rows two at a time and columns in cache-sized blocks.
 * It multiplies the spectrum by the Gaussian's separable transfer function and transforms back,
 * writing only the rows and columns that hold output.
 */
#include "spaceuse/FFTKDERunner.h"

#include <kissfft/kissfft.hh>

#include <algorithm>
#include <cmath>
#include <complex>

#include "spaceuse/DensityRun.h"
#include "spaceuse/KDEUtil.h"
#include "spaceuse/SpaceUseTrace.h"
#include "spaceuse/StepStatistics.h"

KernelRasterResult FFTKDERunner::startSuggestedDefaults(const std::vector<GpsData>& fixes, KDESettings& s) {
  LogTimer timer;
  KernelRasterResult r =
      startKDE(fixes, -1, 0.5, s.margin_pct, s.bw_scaling, s.contour_map, long(s.max_pixels), s.backdrop);
  // The elapsed time is logged only when tracing is on.
  if (spaceuse::tracing()) timer.log_and_reset("FFTKDERunner::startSuggestedDefaults");
  return r;
}

int FFTKDERunner::binCounts(const std::vector<GpsData>& projected, Raster<double>& c) {
  int skipped = 0;
  // addAtPosition gives false for a fix outside the raster, and the bool adds as 0 or 1.
  for (const GpsData& p : projected) skipped += !addAtPosition(c, p.longitude, p.latitude, 1.0);
  return skipped;
}

int FFTKDERunner::paddedLength(int size, double sigma_pix) {
  // Example: size 100 and sigma_pix 3 give need = 112; n doubles through 64 to 128, which is
  // returned.
  const double need = size + 4.0 * sigma_pix;
  int n = 1;
  while (n < need) n *= 2;
  return n;
}

namespace {
template <typename S>
S gaussFactor(S c, S f2);
template <>
float gaussFactor<float>(float c, float f2) { return expf(-c * f2); }
template <>
double gaussFactor<double>(double c, double f2) { return std::exp(-c * f2); }

template <typename S>
S twoPiSquared(double sigma_pix);
template <>
float twoPiSquared<float>(double sigma_pix) { return float(sigma_pix * sigma_pix) * 19.739208f; }
template <>
double twoPiSquared<double>(double sigma_pix) { return sigma_pix * sigma_pix * 2.0 * M_PI * M_PI; }
}  // namespace

template <typename S>
void FFTKDERunner::convolve(const Raster<double>& counts, double sigma_pix, Raster<double>& out) {
  using C = std::complex<S>;
  const int W = counts.width(), H = counts.height();
  const int Nx = paddedLength(W, sigma_pix), Ny = paddedLength(H, sigma_pix);
  SU_TRACE("FFT KDE: data " << W << "x" << H << "  FFT " << Nx << "x" << Ny);
  // Value-initialised to zero, so rows H..Ny-1 already serve as the vertical padding.
  std::vector<C> plane(size_t(Nx) * size_t(Ny));
  // Sized for the longer axis; the row passes use only the first Nx entries.
  std::vector<C> in(std::max(Nx, Ny)), line(std::max(Nx, Ny));
  const double* cv = counts.values.data();
  {
    // Two real rows go through one complex transform (row y as real part, row y+1 as
    // imaginary part) and are separated by the symmetry of real spectra.
    kissfft<S> fx(Nx, false);
    for (int y = 0; y < H; y += 2) {
      const bool pair = y + 1 < H;
      // The whole transform length is zeroed: columns W..Nx-1 are the padding, and an unpaired
      // last row keeps a zero imaginary part.
      std::fill(in.begin(), in.begin() + Nx, C(0));
      for (int x = 0; x < W; ++x)
        in[x] = C(S(cv[size_t(x) + size_t(y) * W]), pair ? S(cv[size_t(x) + size_t(y + 1) * W]) : S(0));
      fx.transform(in.data(), line.data());
      C* ra = plane.data() + size_t(y) * Nx;
      C* rb = pair ? plane.data() + size_t(y + 1) * Nx : nullptr;
      for (int k = 0; k < Nx; ++k) {
        // With Z = A + iB for the real rows a and b, A[k] = (Z[k] + conj Z[N-k]) / 2 and B[k] =
        // (Z[k] - conj Z[N-k]) / 2i, which is the -0.5i factor; the modulo maps k = 0 onto itself.
        const C z = line[k], zc = std::conj(line[(Nx - k) % Nx]);
        ra[k] = (z + zc) * S(0.5);
        if (rb) rb[k] = (z - zc) * C(0, S(-0.5));
      }
    }
  }
  // Columns go through the transforms in blocks: one pass over the plane's rows gathers a
  // cache line of each row for the whole block.
  constexpr int kBlock = 8;
  std::vector<C> block(size_t(kBlock) * size_t(Ny)), transformed(Ny);
  auto columnPass = [&](const kissfft<S>& plan, int keepRows) {
    for (int kx0 = 0; kx0 < Nx; kx0 += kBlock) {
      // The last block is narrower when Nx is below kBlock.
      const int nb = std::min(kBlock, Nx - kx0);
      for (int ky = 0; ky < Ny; ++ky) {
        const C* row = plane.data() + size_t(ky) * Nx + kx0;
        for (int b = 0; b < nb; ++b) block[size_t(b) * Ny + ky] = row[b];
      }
      for (int b = 0; b < nb; ++b) {
        C* col = block.data() + size_t(b) * Ny;
        // The transform is out of place, so the result is copied back into the block's column.
        plan.transform(col, transformed.data());
        std::copy(transformed.begin(), transformed.end(), col);
      }
      // Only keepRows rows are written back: the forward pass needs all Ny, while the inverse
      // needs only the H rows that become output.
      for (int ky = 0; ky < keepRows; ++ky) {
        C* row = plane.data() + size_t(ky) * Nx + kx0;
        for (int b = 0; b < nb; ++b) row[b] = block[size_t(b) * Ny + ky];
      }
    }
  };
  columnPass(kissfft<S>(Ny, false), Ny);
  // The transfer function exp(-c (fx^2 + fy^2)) separates into a factor per column and one
  // per row.
  const S c = twoPiSquared<S>(sigma_pix);
  std::vector<S> gx(Nx), gy(Ny);
  for (int kx = 0; kx < Nx; ++kx) {
    // Indices above Nx/2 stand for negative frequencies: with Nx = 8, kx = 6 gives -2/8.
    const S fxv = S(kx <= Nx / 2 ? kx : kx - Nx) / S(Nx);
    gx[kx] = gaussFactor<S>(c, fxv * fxv);
  }
  for (int ky = 0; ky < Ny; ++ky) {
    const S fyv = S(ky <= Ny / 2 ? ky : ky - Ny) / S(Ny);
    gy[ky] = gaussFactor<S>(c, fyv * fyv);
  }
  for (int ky = 0; ky < Ny; ++ky) {
    C* row = plane.data() + size_t(ky) * Nx;
    for (int kx = 0; kx < Nx; ++kx) row[kx] *= gx[kx] * gy[ky];
  }
  // Inverse column pass; rows at H and beyond are padding and are not stored.
  columnPass(kissfft<S>(Ny, true), H);
  kissfft<S> ix(Nx, true);
  // The inverse transforms are unscaled, so the result is divided by Nx * Ny.
  const S norm = S(1) / (S(Nx) * S(Ny));
  double* ov = out.values.data();
  // Row y + 1 rides along as the imaginary part: both results are real.
  for (int y = 0; y < H; y += 2) {
    const bool pair = y + 1 < H;
    const C* ra = plane.data() + size_t(y) * Nx;
    const C* rb = plane.data() + size_t(y + 1) * Nx;
    // Since both output rows are real, row y's spectrum plus i times row y+1's inverts to row y in
    // the real part and row y+1 in the imaginary part.
    for (int k = 0; k < Nx; ++k) in[k] = pair ? ra[k] + C(0, 1) * rb[k] : ra[k];
    ix.transform(in.data(), line.data());
    for (int x = 0; x < W; ++x) {
      const S a = line[x].real() * norm;
      ov[size_t(x) + size_t(y) * W] = a > 0 ? double(a) : 0.0;
      if (pair) {
        const S b = line[x].imag() * norm;
        ov[size_t(x) + size_t(y + 1) * W] = b > 0 ? double(b) : 0.0;
      }
    }
  }
}

// Explicit instantiations let other translation units call both precisions.
template void FFTKDERunner::convolve<float>(const Raster<double>&, double, Raster<double>&);
template void FFTKDERunner::convolve<double>(const Raster<double>&, double, Raster<double>&);

FFTKDERunner::Density FFTKDERunner::computeDensity(const std::vector<GpsData>& fixes, int targetIntervalSec,
                                                   double bucketFactor, double marginPct, double bwScaling,
                                                   long maxPixels) {
  DensityRun run = DensityRun::prepare(fixes, targetIntervalSec, marginPct);
  GaussianKernel kernel;
  const double h = BandwidthEstimation::estimate_bandwidth_median(&kernel, run.median, 0.0001);
  // The negated test also throws for a NaN median or a non-positive bucketFactor.
  if (!(run.median * bucketFactor > 0)) throw std::logic_error("FFT KDE: zero bucket size");
  const RasterDimensions dim =
      KDEUtil::estimateRasterDimensionsFromMedian(run.median, 0.0625, run.extent, maxPixels, 250);
  // Sigma in nodes is a third of h measured in cells, at least one node, then scaled: h = 300 m
  // with 10 m cells gives 10 nodes, and bwScaling 1.5 makes it 15.
  const double sigma_pix = std::max(h / (3 * dim.cell), 1.0) * bwScaling;
  const double bandwidth = dim.cell * sigma_pix;
  SU_TRACE("FFT KDE: " << dim.width << " x " << dim.height << ", sigma_pix=" << sigma_pix
                       << ", bandwidth=" << bandwidth);
  const bounding_box& e = run.extent;
  // Margin 0, so the raster spans exactly run.extent and its nodes sit on its edges.
  Raster<double> counts(dim.width, dim.height, e.xmin, e.ymin, e.xmax, e.ymax, 0);
  binCounts(run.projected, counts);
  // The output raster has the counts' geometry, which convolve requires.
  Density out{run.aep, std::make_unique<Raster<double>>(dim.width, dim.height, e.xmin, e.ymin, e.xmax, e.ymax, 0),
              bandwidth};
  convolve<float>(counts, sigma_pix, *out.raster);
  return out;
}

KernelRasterResult FFTKDERunner::startKDE(const std::vector<GpsData>& fixes, int targetIntervalSec,
                                          double bucketFactor, double marginPct, double bwScaling, bool contour,
                                          long maxPixels, double backdrop) {
  Density d = computeDensity(fixes, targetIntervalSec, bucketFactor, marginPct, bwScaling, maxPixels);
  return renderDensity(*d.raster, d.aep, contour, backdrop, d.bandwidth);
}
