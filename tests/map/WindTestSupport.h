#pragma once
// Small wind and current block stores written through the real writer, raw index records for
// hand-broken copies, and a raster provider whose field the test chooses.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map/BlockStore.h"
#include "map/WindRaster.h"

namespace windtest {

// A block whose value (j, i) is f(j, i).
inline QByteArray block(std::function<float(int j, int i)> const& f) {
  QByteArray b(int(blockstore::BLOCK_BYTES), '\0');
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) {
      const float v = f(j, i);
      quint32 bits;
      std::memcpy(&bits, &v, 4);
      qToLittleEndian<quint32>(bits, b.data() + 4 * (j + 32 * i));
    }
  return b;
}
inline QByteArray constantBlock(float v) {
  return block([v](int, int) { return v; });
}

// One raw 16-byte index record.
inline QByteArray record(int16_t var, int16_t bx, int16_t by, int32_t timeIndex, int32_t blockNo) {
  QByteArray r(16, '\0');
  qToLittleEndian<int16_t>(var, r.data());
  qToLittleEndian<int16_t>(bx, r.data() + 2);
  qToLittleEndian<int16_t>(by, r.data() + 4);
  qToLittleEndian<int32_t>(timeIndex, r.data() + 8);
  qToLittleEndian<int32_t>(blockNo, r.data() + 12);
  return r;
}

inline void writeFile(QString const& path, QByteArray const& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}
inline QByteArray readFile(QString const& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A store folder in a temporary directory.
struct StoreDir {
  QTemporaryDir tmp;
  std::string index() const { return QDir(tmp.path()).filePath(blockstore::INDEX_FILE).toStdString(); }
  std::string data() const { return QDir(tmp.path()).filePath(blockstore::DATA_FILE).toStdString(); }
  QString qindex() const { return QString::fromStdString(index()); }
  QString qdata() const { return QString::fromStdString(data()); }

  struct Put {
    int16_t var, bx, by;
    int32_t timeIndex;
    QByteArray bytes;
  };
  // Writes the blocks in order through BlockStoreIO (a new store).
  void write(std::vector<Put> const& blocks) const {
    BlockStoreIO io(index(), data(), true);
    for (auto const& p : blocks) io.putBlock(p.var, p.bx, p.by, p.timeIndex, p.bytes.constData());
  }
};

// A raster whose velocity the test gives as a function of the normalised position.
class FunctionRaster : public IWindRaster {
 public:
  explicit FunctionRaster(std::function<void(double, double, double&, double&)> f) : f_(std::move(f)) {}
  void get_wind_uv_lerp(double, double, double&, double&) const override {}
  void get_wind_uv_lerp_nms(double x, double y, double& u, double& v) const override { f_(x, y, u, v); }

 private:
  std::function<void(double, double, double&, double&)> f_;
};

// Rasters at fixed times, bracketed like the block-store provider does.
class FixedProvider : public IWindRasterProvider {
 public:
  void add(long long time, std::function<void(double, double, double&, double&)> f) {
    rasters[time] = std::make_unique<FunctionRaster>(std::move(f));
  }
  WindRasterPair get_by_timestamp(long long t) override {
    ++queries;
    if (throwOnQuery) throw std::runtime_error("provider broke");
    WindRasterPair p;
    auto l = rasters.lower_bound(t);
    if (l == rasters.begin() || l == rasters.end()) {
      if (l == rasters.end()) --l;
      p.time0 = l->first;
      p.raster0 = l->second.get();
    } else {
      p.time1 = l->first;
      p.raster1 = l->second.get();
      --l;
      p.time0 = l->first;
      p.raster0 = l->second.get();
    }
    return p;
  }
  std::map<long long, std::unique_ptr<FunctionRaster>> rasters;
  std::atomic<int> queries{0};
  std::atomic<bool> throwOnQuery{false};
};

}  // namespace windtest
