// The raster providers over a real block store: bracketing a time between the steps of the
// axis, bilinear sampling (with the east-west wrap and the edges), lazy block loading and
// the bounded raster cache.
#include "map/WindRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "WindTestSupport.h"

using namespace windtest;

namespace {

// Captures standard error for the lifetime of the object.
class CerrCapture {
 public:
  CerrCapture() : old_(std::cerr.rdbuf(buffer_.rdbuf())) {}
  ~CerrCapture() { std::cerr.rdbuf(old_); }
  std::string text() const { return buffer_.str(); }
  int count(std::string const& needle) const {
    int n = 0;
    const std::string s = buffer_.str();
    for (size_t p = s.find(needle); p != std::string::npos; p = s.find(needle, p + 1)) ++n;
    return n;
  }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

// A 40 x 35 grid (2 x 2 blocks, the last column and row of blocks partly outside) whose u
// at cell (x, y) is x + 1000 y and v is -(x + 1000 y), written for the given time indices.
struct SmallStore {
  StoreDir dir;
  VarDefXYT u{11, "u", 40, 35, 4, std::vector<long long>{100, 200, 300}, 32, 32};
  VarDefXYT v{12, "v", 40, 35, 4, std::vector<long long>{100, 200, 300}, 32, 32};
  std::unique_ptr<BlockStoreReader> reader;

  static float cell(int x, int y, int timeIndex) { return float(x + 1000 * y + 100000 * timeIndex); }

  explicit SmallStore(std::vector<int> timeIndices = {0, 1, 2}, bool skipLastBlock = false) {
    std::vector<StoreDir::Put> puts;
    for (int t : timeIndices)
      for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx) {
          if (skipLastBlock && bx == 1 && by == 1) continue;
          puts.push_back({11, int16_t(bx), int16_t(by), t,
                          block([=](int j, int i) { return cell(bx * 32 + j, by * 32 + i, t); })});
          puts.push_back({12, int16_t(bx), int16_t(by), t,
                          block([=](int j, int i) { return -cell(bx * 32 + j, by * 32 + i, t); })});
        }
    dir.write(puts);
    reader = std::make_unique<BlockStoreReader>(dir.index(), dir.data());
  }
};

TEST(WindRasterProviderTest, BracketsTimesBetweenTheSteps) {
  SmallStore store;
  WindRasterProviderBlockStoreImpl provider(store.reader.get(), &store.u, &store.v);
  struct Case {
    long long t;
    long long time0, time1;
  } const cases[] = {{50, 100, 0}, {100, 100, 0}, {101, 100, 200}, {150, 100, 200},
                     {200, 100, 200}, {250, 200, 300}, {300, 200, 300}, {350, 300, 0}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.t);
    const WindRasterPair p = provider.get_by_timestamp(c.t);
    EXPECT_EQ(p.version, 0);
    EXPECT_EQ(p.time0, c.time0);
    EXPECT_EQ(p.time1, c.time1);
    ASSERT_NE(p.raster0, nullptr);
    EXPECT_EQ(p.raster1 == nullptr, c.time1 == 0);
    // Each raster reads its own time step's blocks.
    double u = 0, v = 0;
    p.raster0->get_wind_uv_lerp_nms(0, 0, u, v);
    EXPECT_EQ(u, SmallStore::cell(0, 0, int(c.time0 / 100 - 1)));
    EXPECT_EQ(v, -u);
  }
  EXPECT_TRUE(store.u.existingBuilt);
  EXPECT_EQ(store.u.existing.size(), 3u);
  EXPECT_EQ(store.u.existing.at(300).index, 2);
  // The same step gives the same raster object.
  EXPECT_EQ(provider.get_by_timestamp(150).raster0, provider.get_by_timestamp(120).raster0);
}

TEST(WindRasterProviderTest, RegularAxisListsItsStepsAndEmptyAxesFail) {
  SmallStore store;
  const QDateTime start(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
  VarDefXYT u(11, "u", 40, 35, 4, start, start.addSecs(3 * 6 * 3600), 21600000, 32, 32);
  VarDefXYT v(12, "v", 40, 35, 4, start, start.addSecs(3 * 6 * 3600), 21600000, 32, 32);
  WindRasterProviderBlockStoreImpl provider(store.reader.get(), &u, &v);
  const long long t0 = start.toMSecsSinceEpoch();
  const WindRasterPair p = provider.get_by_timestamp(t0 + 21600000 + 1);
  EXPECT_EQ(p.time0, t0 + 21600000);
  EXPECT_EQ(p.time1, t0 + 2 * 21600000);
  ASSERT_EQ(u.existing.size(), 4u);  // both ends included
  EXPECT_EQ(u.existing.rbegin()->second.index, 3);
  double uu = 0, vv = 0;
  p.raster1->get_wind_uv_lerp_nms(0, 0, uu, vv);
  EXPECT_EQ(uu, SmallStore::cell(0, 0, 2));

  VarDefXYT noTimes(11, "u", 40, 35, 4, std::vector<long long>{}, 32, 32);
  WindRasterProviderBlockStoreImpl empty(store.reader.get(), &noTimes, &v);
  EXPECT_THROW(empty.get_by_timestamp(0), std::runtime_error);
  VarDefXYT backwards(11, "u", 40, 35, 4, start, start.addSecs(-1), 21600000, 32, 32);
  WindRasterProviderBlockStoreImpl none(store.reader.get(), &backwards, &v);
  EXPECT_THROW(none.get_by_timestamp(0), std::runtime_error);
}

TEST(WindRasterTest, BilinearSamplingWithEdgesAndTheEastWrap) {
  SmallStore store;
  WindRasterProviderBlockStoreImpl provider(store.reader.get(), &store.u, &store.v);
  IWindRaster* r = provider.get_by_timestamp(100).raster0;
  const double nx1 = 39, ny1 = 34;  // nx - 1, ny - 1
  auto at = [&](double x, double y) {
    double u = -1, v = -1;
    r->get_wind_uv_lerp_nms(x, y, u, v);
    EXPECT_EQ(v, -u);
    return u;
  };
  // Grid points and the cell between them.
  EXPECT_DOUBLE_EQ(at(5 / nx1, 7 / ny1), 5 + 7000);
  EXPECT_DOUBLE_EQ(at(5.25 / nx1, 7.5 / ny1), 5.25 + 7500);
  // Across a block boundary (columns 31 and 32 lie in different blocks).
  EXPECT_DOUBLE_EQ(at(31.5 / nx1, 31.5 / ny1), 31.5 + 31500);
  // x = 1 is the last column exactly.
  EXPECT_DOUBLE_EQ(at(1.0, 3 / ny1), 39 + 3000);
  // Just past the last column the right neighbour is column 0, weighted by the fraction:
  // 0.25 of the way from column 39 (u 39) to column 0 (u 0).
  EXPECT_NEAR(at(39.25 / nx1, 3 / ny1), 0.75 * 39 + 3000, 1e-9);
  // The south edge, beyond the grid, negative and NaN positions read as 0.
  EXPECT_EQ(at(0.5, 1.0), 0);
  EXPECT_EQ(at(40.5 / nx1, 0.5), 0);
  EXPECT_EQ(at(-0.01, 0.5), 0);
  EXPECT_EQ(at(0.5, -0.01), 0);
  EXPECT_EQ(at(std::nan(""), 0.5), 0);
  double u, v;
  EXPECT_THROW(r->get_wind_uv_lerp(10, 10, u, v), std::runtime_error);
}

TEST(WindRasterTest, MissingBlocksReadAsZeroAndAreLookedUpOnce) {
  SmallStore store({0}, /*skipLastBlock=*/true);
  WindRasterProviderBlockStoreImpl provider(store.reader.get(), &store.u, &store.v);
  CerrCapture cerr;
  IWindRaster* r = provider.get_by_timestamp(100).raster0;
  double u = -1, v = -1;
  r->get_wind_uv_lerp_nms(35 / 39.0, 33 / 34.0, u, v);  // in block (1, 1)
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
  r->get_wind_uv_lerp_nms(36 / 39.0, 33.5 / 34.0, u, v);
  EXPECT_EQ(cerr.count(" no block for varDefIndex=11, bx=1, by=1, timeIndex=0"), 1);
  EXPECT_EQ(cerr.count(" no block for varDefIndex=12, bx=1, by=1, timeIndex=0"), 1);
  // A time step without any block samples as 0 everywhere.
  IWindRaster* empty = provider.get_by_timestamp(300).raster0;
  empty->get_wind_uv_lerp_nms(0.3, 0.3, u, v);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(v, 0);
}

TEST(WindRasterTest, ValuesBeyondTheGridInTheLastBlocksAreIgnored) {
  // 480 x 241 with 32 x 32 blocks: rows 241 to 255 of the last block row hold junk.
  StoreDir dir;
  VarDefXYT u(1, "wind_u", 480, 241, 4, std::vector<long long>{1000}, 32, 32);
  VarDefXYT v(2, "wind_v", 480, 241, 4, std::vector<long long>{1000}, 32, 32);
  ASSERT_EQ(u.blocksY, 8);
  auto rows = [](int j, int i) { return 224 + i >= 241 ? 1e30f : float(224 + i); };
  dir.write({{1, 14, 7, 0, block(rows)}, {2, 14, 7, 0, block(rows)}});
  BlockStoreReader reader(dir.index(), dir.data());
  WindRasterProviderBlockStoreImpl provider(&reader, &u, &v);
  IWindRaster* r = provider.get_by_timestamp(1000).raster0;
  double uu, vv;
  r->get_wind_uv_lerp_nms(470 / 479.0, 239.5 / 240.0, uu, vv);
  EXPECT_DOUBLE_EQ(uu, 239.5);
}

TEST(WindRasterProviderTest, RasterCacheIsBoundedAndKeepsTheCurrentPair) {
  std::vector<long long> times;
  for (int i = 0; i < 20; ++i) times.push_back(1000 + 100 * i);
  SmallStore store;
  VarDefXYT u(11, "u", 40, 35, 4, times, 32, 32);
  VarDefXYT v(12, "v", 40, 35, 4, times, 32, 32);
  WindRasterProviderBlockStoreImpl provider(store.reader.get(), &u, &v, 3);
  for (int i = 0; i < 20; ++i) {
    const WindRasterPair p = provider.get_by_timestamp(1050 + 100 * i);
    EXPECT_LE(provider.cachedRasters(), 3u);
    // Both rasters of the answer are alive and usable.
    double uu, vv;
    p.raster0->get_wind_uv_lerp_nms(0.5, 0.5, uu, vv);
    if (p.raster1) p.raster1->get_wind_uv_lerp_nms(0.5, 0.5, uu, vv);
  }
  // Going back to a step still cached returns the same object.
  IWindRaster* last = provider.get_by_timestamp(2900).raster0;
  EXPECT_EQ(provider.get_by_timestamp(2900).raster0, last);
}

}  // namespace
