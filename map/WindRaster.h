#pragma once
// Velocity fields for the particle layer: which rasters bracket a time, and the u and v
// components of one raster at a point. The block-store implementation makes one raster per
// time step on first use and loads its 32 x 32 blocks lazily from the mapped store.
//
// One thread at a time (the particle layer's worker); nothing here takes locks.
#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "model/utils.h"  // array2d

struct ExistingTimestamp;
struct VarDefXYT;
class BlockStoreReader;

class IWindRaster {
 public:
  virtual ~IWindRaster();
  // Velocity at a longitude and latitude in degrees.
  virtual void get_wind_uv_lerp(double lon, double lat, double& u, double& v) const = 0;
  // Velocity at normalised map coordinates: x from 0 (west edge) to 1 (east edge), y from
  // 0 (north edge) to 1 (south edge) of the web-Mercator world square.
  virtual void get_wind_uv_lerp_nms(double x, double y, double& u, double& v) const = 0;
};

// The rasters that bracket a time. The rasters stay the provider's; they are valid until
// the provider's next get_by_timestamp.
struct WindRasterPair {
  int version = 0;  // the provider's data version; the caller rebuilds when it changes
  long long time0 = 0;
  IWindRaster* raster0 = nullptr;  // never null in an answer
  long long time1 = 0;             // 0 with raster1 null: a single raster
  IWindRaster* raster1 = nullptr;
};

class IWindRasterProvider {
 public:
  virtual ~IWindRasterProvider();
  virtual WindRasterPair get_by_timestamp(long long timestamp) = 0;
};

class WindRasterBlockStoreImpl : public IWindRaster {
 public:
  WindRasterBlockStoreImpl(VarDefXYT* uDef, VarDefXYT* vDef, long long timestamp, int timeIndex,
                           BlockStoreReader* reader);
  ~WindRasterBlockStoreImpl() override;

  // Throws std::runtime_error "not implemented": use the normalised form.
  void get_wind_uv_lerp(double lon, double lat, double& u, double& v) const override;
  // Bilinear between the four grid cells around ((nx - 1) x, (ny - 1) y). The grid wraps
  // from the last column to column 0; points outside the grid (and NaN) read as 0.
  void get_wind_uv_lerp_nms(double x, double y, double& u, double& v) const override;
  // Loads the u and v blocks that hold cell (x, y) unless done before; a missing block is
  // reported once and its cells stay 0.
  void ensureBlockLoaded(int x, int y) const;

  long long getTimestamp() const { return timestamp; }

 private:
  void loadBlock(VarDefXYT const& def, int bx, int by, array2d<double>& grid) const;

  VarDefXYT* uDef;
  VarDefXYT* vDef;
  long long timestamp;
  int timeIndex;
  BlockStoreReader* reader;
  int nx;
  int ny;
  mutable array2d<double> uGrid;
  mutable array2d<double> vGrid;
  mutable array2d<int> loaded;
  mutable int loadedCount = 0;
};

class WindRasterProviderBlockStoreImpl : public IWindRasterProvider {
 public:
  // Rasters kept at most; the least recently used goes first. A raster holds 16 bytes per
  // grid cell: 1.85 MB on the wind grid, 7.4 MB on the current grid.
  static constexpr std::size_t DEFAULT_MAX_CACHED_RASTERS = 6;

  // None of the three is owned; all must outlive the provider.
  WindRasterProviderBlockStoreImpl(BlockStoreReader* reader, VarDefXYT* uDef, VarDefXYT* vDef,
                                   std::size_t maxCachedRasters = DEFAULT_MAX_CACHED_RASTERS);
  ~WindRasterProviderBlockStoreImpl() override;

  // The first time lists the u variable's time steps (std::runtime_error "can not create
  // existing dates" when its axis has none). A time at or before the first step gives that
  // step alone, one after the last step the last step alone, any other the step before and
  // the first step not earlier than it.
  WindRasterPair get_by_timestamp(long long timestamp) override;
  // The raster of one time step, from the cache or newly made.
  IWindRaster* getWindRaster(ExistingTimestamp const& step);

  std::size_t cachedRasters() const { return cache.size(); }

 private:
  void listTimeSteps();

  BlockStoreReader* reader;
  VarDefXYT* uDef;
  VarDefXYT* vDef;
  std::size_t maxCached_;
  struct Cached {
    std::unique_ptr<IWindRaster> raster;
    std::list<long long>::iterator lruPos;
  };
  std::map<long long, Cached> cache;
  std::list<long long> lru_;  // most recently used first
};
