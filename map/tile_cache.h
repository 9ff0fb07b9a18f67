#pragma once
// Downloaded map tiles kept as plain files: <base>/<map name>/<key>. A tile is used from
// disk while its file was written fewer than 31 UTC days ago. No index, no size limit,
// no state in memory besides the base folder.
#include <QByteArray>
#include <QDir>
#include <QString>

#include <string>

class tile_cache {
 public:
  explicit tile_cache(QDir const& base);

  // The map folder exists and the tile file exists.
  bool exists0(std::string const& mapName, std::string const& key) const;
  // The map folder exists and the file is more than 30 UTC days old (a missing file
  // inside an existing folder is not outdated).
  bool outdated0(std::string const& mapName, std::string const& key) const;
  // The only test the tile users make before reading a tile from disk.
  bool existsAndNotOutdated(std::string const& mapName, std::string const& key) const;
  // The whole file; empty when it is missing or unreadable.
  QByteArray get(std::string const& mapName, std::string const& key) const;
  // Creates the map folder when needed and replaces the file with `data` through a
  // temporary file and a rename, so a reader never sees half a tile. False when the
  // file could not be written (the old file, if any, is kept).
  bool put(std::string const& mapName, std::string const& key, QByteArray const& data);

  QDir const& baseDir() const { return base_; }
  QString mapDirPath(std::string const& mapName) const;
  QString tileFilePath(std::string const& mapName, std::string const& key) const;

 private:
  QDir base_;
};
