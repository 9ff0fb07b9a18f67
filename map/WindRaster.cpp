/*
 * Supplies wind fields read from a block store. A provider turns a timestamp into the pair of time
 * steps around it, building the definition's step list on first use and keeping built rasters in a
 * least-recently-used cache. Each raster holds full u and v grids for one time index, and these
 * grids fill block by block only as interpolated lookups reach them. The step list lives on uDef
 * (existing, existingBuilt), so it is shared by everything using that definition.
 */
#include "map/WindRaster.h"

#include <cmath>
#include <iostream>
#include <stdexcept>

#include "map/BlockStore.h"

IWindRaster::~IWindRaster() = default;
IWindRasterProvider::~IWindRasterProvider() = default;

// ---------------------------------------------------------------------------------------
// Raster

WindRasterBlockStoreImpl::WindRasterBlockStoreImpl(VarDefXYT* uDef, VarDefXYT* vDef, long long timestamp,
                                                   int timeIndex, BlockStoreReader* reader)
    : uDef(uDef),
      vDef(vDef),
      timestamp(timestamp),
      timeIndex(timeIndex),
      reader(reader),
      nx(uDef->nx),
      ny(uDef->ny),
      uGrid(uDef->nx, uDef->ny),
      vGrid(vDef->nx, vDef->ny),
      loaded(uDef->blocksX, uDef->blocksY) {}

WindRasterBlockStoreImpl::~WindRasterBlockStoreImpl() = default;

// Always throws; interpolation is only offered by get_wind_uv_lerp_nms.
void WindRasterBlockStoreImpl::get_wind_uv_lerp(double, double, double&, double&) const {
  throw std::runtime_error("not implemented");
}

// Copies one block of def at block (bx, by) into grid at offset (bx x blockWidth, by x
// blockHeight). Example: nx 100, blockWidth 32, bx 3 writes x 96 to 99 and stops at j 4. A block
// the reader lacks is reported and leaves grid as it was.
void WindRasterBlockStoreImpl::loadBlock(VarDefXYT const& def, int bx, int by, array2d<double>& grid) const {
  char const* block = reader->findBlock(
      BSIndexKey{int16_t(def.varDefIndex), int16_t(bx), int16_t(by), int32_t(timeIndex)});
  if (!block) {
    std::cerr << " no block for varDefIndex=" << def.varDefIndex << ", bx=" << bx << ", by=" << by
              << ", timeIndex=" << timeIndex << std::endl;
    return;
  }
  // A block never holds more than its 32 x 32 values, whatever the definition says.
  const int bw = std::min(def.blockWidth, blockstore::BLOCK_SIZE);
  const int bh = std::min(def.blockHeight, blockstore::BLOCK_SIZE);
  for (int i = 0; i < bh; ++i) {
    const int y = by * def.blockHeight + i;
    if (y >= def.ny || y >= grid.height()) break;
    for (int j = 0; j < bw; ++j) {
      const int x = bx * def.blockWidth + j;
      if (x >= def.nx || x >= grid.width()) break;
      grid.set(x, y, double(blockstore::blockValue(block, j, i)));
    }
  }
}

// u's block size locates the block for both grids; the provider constructor requires v's to match.
// The flag is per block, so each block is read at most once per raster, and loadedCount only feeds
// the progress percentage.
void WindRasterBlockStoreImpl::ensureBlockLoaded(int x, int y) const {
  const int bx = x / uDef->blockWidth;
  const int by = y / uDef->blockHeight;
  int& flag = loaded.get(bx, by);
  if (flag) return;
  std::cerr << "loadBlock bx=" << bx << ", by=" << by << std::endl;
  loadBlock(*uDef, bx, by, uGrid);
  loadBlock(*vDef, bx, by, vGrid);
  // Also when a block was missing: it is looked up once per raster.
  flag = 1;
  ++loadedCount;
  std::cerr << "blocks loaded: " << 100.0 * loadedCount / (double(uDef->blocksX) * uDef->blocksY) << std::endl;
}

// x and y are fractions of the grid, with 0 at the first point and 1 at the last. Example: nx 360,
// x 1 gives fx 359, x0 359, x1 0, a1 0, so only column 359 counts. fy must stay below ny - 1 so
// that y0 + 1 is a real row; y 1 returns zeros, as does any point outside.
void WindRasterBlockStoreImpl::get_wind_uv_lerp_nms(double x, double y, double& u, double& v) const {
  u = 0;
  v = 0;
  const double fx = (nx - 1) * x;
  const double fy = (ny - 1) * y;
  // Written as a negation so that NaN fails it too.
  if (!(fx >= 0 && fx < nx && fy >= 0 && fy < ny - 1)) return;
  const int x0 = int(fx);
  const int y0 = int(fy);
  // Beyond the last column the grid continues with column 0.
  const int x1 = x0 + 1 < nx ? x0 + 1 : 0;
  const int y1 = y0 + 1;
  ensureBlockLoaded(x0, y0);
  ensureBlockLoaded(x0, y1);
  ensureBlockLoaded(x1, y0);
  ensureBlockLoaded(x1, y1);
  // The weights come from the position within the cell, also across the wrap, where the
  // right neighbour's column number (0) says nothing about the distance.
  const double a1 = fx - x0;
  const double a0 = 1 - a1;
  const double b1 = fy - y0;
  const double b0 = 1 - b1;
  u = (uGrid.get(x0, y0) * a0 + uGrid.get(x1, y0) * a1) * b0 + (uGrid.get(x0, y1) * a0 + uGrid.get(x1, y1) * a1) * b1;
  v = (vGrid.get(x0, y0) * a0 + vGrid.get(x1, y0) * a1) * b0 + (vGrid.get(x0, y1) * a0 + vGrid.get(x1, y1) * a1) * b1;
}

// ---------------------------------------------------------------------------------------
// Provider

WindRasterProviderBlockStoreImpl::WindRasterProviderBlockStoreImpl(BlockStoreReader* reader, VarDefXYT* uDef,
                                                                   VarDefXYT* vDef, std::size_t maxCachedRasters)
    : reader(reader), uDef(uDef), vDef(vDef), maxCached_(std::max<std::size_t>(2, maxCachedRasters)) {
  // A raster indexes both grids and its loaded flags with uDef's geometry, so the two definitions
  // must agree.
  if (uDef->nx != vDef->nx || uDef->ny != vDef->ny || uDef->blockWidth != vDef->blockWidth ||
      uDef->blockHeight != vDef->blockHeight)
    throw std::invalid_argument("u and v variables differ in grid or block size");
  if (uDef->blockWidth < 1 || uDef->blockHeight < 1 || uDef->nx < 1 || uDef->ny < 1)
    throw std::invalid_argument("empty grid or block size");
}

WindRasterProviderBlockStoreImpl::~WindRasterProviderBlockStoreImpl() = default;

// Without a positive stepMs, the steps are uDef->times with their list positions. Otherwise they
// run from start to end inclusive. Example: start 0, end 7200000, step 3600000 gives times 0,
// 3600000 and 7200000 with indices 0, 1 and 2.
void WindRasterProviderBlockStoreImpl::listTimeSteps() {
  std::vector<ExistingTimestamp> steps;
  if (uDef->stepMs < 1) {
    if (uDef->times.empty()) throw std::runtime_error("can not create existing dates");
    for (size_t i = 0; i < uDef->times.size(); ++i) steps.push_back(ExistingTimestamp{uDef->times[i], int(i)});
  } else {
    const int64_t end = uDef->end.toMSecsSinceEpoch();
    int counter = 0;
    for (int64_t t = uDef->start.toMSecsSinceEpoch(); t <= end; t += uDef->stepMs) steps.push_back({t, counter++});
    // A start after the end leaves nothing to bracket a time with.
    if (steps.empty()) throw std::runtime_error("can not create existing dates");
  }
  for (auto const& s : steps) uDef->existing.emplace(s.time, s);  // a repeated time keeps its first step
  uDef->existingBuilt = true;
}

// lower_bound gives the first step at or after timestamp. At or before the first step, or after
// the last, only raster0 is set. Otherwise raster0/time0 is the step before and raster1/time1 is
// that step, so an exact match in the middle becomes time1, not time0.
WindRasterPair WindRasterProviderBlockStoreImpl::get_by_timestamp(long long timestamp) {
  if (!uDef->existingBuilt) listTimeSteps();
  auto const& steps = uDef->existing;
  if (steps.empty()) throw std::runtime_error("can not create existing dates");
  const auto l = steps.lower_bound(timestamp);
  WindRasterPair pair;
  if (l == steps.begin()) {
    pair.time0 = l->first;
    pair.raster0 = getWindRaster(l->second);
  } else if (l == steps.end()) {
    const auto last = std::prev(l);
    pair.time0 = last->first;
    pair.raster0 = getWindRaster(last->second);
  } else {
    const auto before = std::prev(l);
    pair.raster1 = getWindRaster(l->second);
    pair.time1 = l->first;
    pair.raster0 = getWindRaster(before->second);
    pair.time0 = before->first;
  }
  return pair;
}

// A hit moves the time to the front of lru_. A miss evicts from the back until there is room
// (maxCached_ is at least 2), then builds the raster and records its list position for later
// splices.
IWindRaster* WindRasterProviderBlockStoreImpl::getWindRaster(ExistingTimestamp const& step) {
  auto it = cache.find(step.time);
  if (it != cache.end()) {
    lru_.splice(lru_.begin(), lru_, it->second.lruPos);
    return it->second.raster.get();
  }
  // The least recently used rasters go; the two of the current answer are always the most
  // recent, so nothing a caller still holds is freed here.
  while (cache.size() >= maxCached_) {
    cache.erase(lru_.back());
    lru_.pop_back();
  }
  auto raster = std::make_unique<WindRasterBlockStoreImpl>(uDef, vDef, step.time, step.index, reader);
  IWindRaster* r = raster.get();
  lru_.push_front(step.time);
  cache.emplace(step.time, Cached{std::move(raster), lru_.begin()});
  std::cerr << "add wind raster to cache: timeIndex=" << step.index << " wind raster=" << r << std::endl;
  return r;
}
