#include "map/tile_cache.h"

tile_cache::tile_cache(QDir const& base) : base_(base) {}
bool tile_cache::exists0(std::string const&, std::string const&) const { return false; }
bool tile_cache::outdated0(std::string const&, std::string const&) const { return false; }
bool tile_cache::existsAndNotOutdated(std::string const&, std::string const&) const { return false; }
QByteArray tile_cache::get(std::string const&, std::string const&) const { return {}; }
bool tile_cache::put(std::string const&, std::string const&, QByteArray const&) { return false; }
QString tile_cache::mapDirPath(std::string const& mapName) const {
  return base_.absolutePath() + QDir::separator() + QString::fromStdString(mapName);
}
QString tile_cache::tileFilePath(std::string const& mapName, std::string const& key) const {
  return mapDirPath(mapName) + QDir::separator() + QString::fromStdString(key);
}
