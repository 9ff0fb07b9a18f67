/*
 * Maps a map name and tile key to a file under the base folder and judges freshness by the file's
 * modification time in UTC. Nothing is held in memory, so every call asks the file system again.
 * Readers check existsAndNotOutdated before get, and put creates the map folder when it is first
 * needed.
 */
#include "map/tile_cache.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "model/SaveFile.h"

namespace {
// A tile file is used while it is at most this many UTC midnights old.
constexpr qint64 kMaxAgeDays = 30;
}  // namespace

tile_cache::tile_cache(QDir const& base) : base_(base) {
  qDebug().noquote() << "base_dir: " + base_.absolutePath();
}

QString tile_cache::mapDirPath(std::string const& mapName) const {
  return base_.absolutePath() + QDir::separator() + QString::fromStdString(mapName);
}

QString tile_cache::tileFilePath(std::string const& mapName, std::string const& key) const {
  return QFileInfo(QDir(mapDirPath(mapName)), QString::fromStdString(key)).absoluteFilePath();
}

bool tile_cache::exists0(std::string const& mapName, std::string const& key) const {
  return QDir(mapDirPath(mapName)).exists() && QFileInfo::exists(tileFilePath(mapName, key));
}

bool tile_cache::outdated0(std::string const& mapName, std::string const& key) const {
  if (!QDir(mapDirPath(mapName)).exists()) return false;
  // A missing file gives an invalid lastModified, so the next line reports it as not outdated;
  // exists0 is what catches absence.
  const QDateTime written = QFileInfo(tileFilePath(mapName, key)).lastModified().toUTC();
  if (!written.isValid()) return false;
  // daysTo counts UTC midnights crossed: a file written at 23:59 and checked 31 days later at
  // 00:01 counts 31 and is outdated, while 30 still passes.
  return written.daysTo(QDateTime::currentDateTimeUtc()) > kMaxAgeDays;
}

bool tile_cache::existsAndNotOutdated(std::string const& mapName, std::string const& key) const {
  return exists0(mapName, key) && !outdated0(mapName, key);
}

QByteArray tile_cache::get(std::string const& mapName, std::string const& key) const {
  QFile f(tileFilePath(mapName, key));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool tile_cache::put(std::string const& mapName, std::string const& key, QByteArray const& data) {
  const QString dir = mapDirPath(mapName);
  // A folder that cannot be made is only logged; the write below is still tried, and its result
  // alone decides what put returns.
  if (!QDir(dir).exists() && !QDir().mkpath(QDir(dir).absolutePath()))
    qDebug().noquote() << "cannot create directory: " + dir;
  QString error;
  if (SaveFile::writeFile(tileFilePath(mapName, key), data, &error)) return true;
  qDebug().noquote() << "cannot write tile" << QString::fromStdString(key) + ":" << error;
  return false;
}
