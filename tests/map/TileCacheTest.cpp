/*
 * Checks tile_cache, which stores raw tile bodies as files named by key inside a folder per map
 * under its root. It judges a tile outdated by its file's modification time, and it replaces a
 * file only once the new body is fully written. The fixture roots the cache in a temporary folder.
 * age() rewrites a file's modification time, so expiry can be tested without waiting.
 */
#include "map/tile_cache.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/FullDisk.h"

namespace {

class TileCacheTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  tile_cache cache{QDir(dir.path() + "/tiles")};

  QString file(std::string const& map, std::string const& key) { return cache.tileFilePath(map, key); }
  // QFile::setFileTime needs an open file, hence the read-write open; the contents are left
  // untouched.
  void age(std::string const& map, std::string const& key, QDateTime const& written) {
    QFile f(file(map, key));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
  }
};

TEST_F(TileCacheTest, StoresTilesUnderMapFolderByKey) {
  EXPECT_FALSE(cache.exists0("osm-xx", "osm-xx_34_22_6"));
  // An absent tile is neither fresh nor outdated, so existsAndNotOutdated is false for it.
  EXPECT_FALSE(cache.outdated0("osm-xx", "osm-xx_34_22_6"));  // no map folder
  EXPECT_FALSE(cache.existsAndNotOutdated("osm-xx", "osm-xx_34_22_6"));
  EXPECT_TRUE(cache.get("osm-xx", "osm-xx_34_22_6").isEmpty());

  // The explicit length 18 keeps the embedded NUL and the bytes after it, so the round trip must
  // match byte for byte, not stop at the first NUL.
  ASSERT_TRUE(cache.put("osm-xx", "osm-xx_34_22_6", QByteArray("\x89PNG body\0with nul", 18)));
  EXPECT_EQ(file("osm-xx", "osm-xx_34_22_6"), dir.path() + "/tiles/osm-xx/osm-xx_34_22_6");
  EXPECT_TRUE(cache.existsAndNotOutdated("osm-xx", "osm-xx_34_22_6"));
  EXPECT_EQ(cache.get("osm-xx", "osm-xx_34_22_6"), QByteArray("\x89PNG body\0with nul", 18));
  // The folder exists now, the other key does not: absent, and not outdated.
  EXPECT_FALSE(cache.exists0("osm-xx", "osm-xx_0_0_0"));
  EXPECT_FALSE(cache.outdated0("osm-xx", "osm-xx_0_0_0"));
  EXPECT_TRUE(cache.get("osm-xx", "osm-xx_0_0_0").isEmpty());

  // An empty body is a file of length 0 that exists and is fresh.
  ASSERT_TRUE(cache.put("osm-xx", "empty", QByteArray()));
  EXPECT_EQ(QFileInfo(file("osm-xx", "empty")).size(), 0);
  EXPECT_TRUE(cache.existsAndNotOutdated("osm-xx", "empty"));
}

TEST_F(TileCacheTest, TilesExpireAfterThirtyUtcDays) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Case {
    QDateTime written;
    bool outdated;
  };
  // The boundary lies between 30 and 31 days, and a modification time in the future does not count
  // as outdated.
  const Case cases[] = {
      {now.addDays(-30), false},
      {now.addDays(-31), true},
      {now.addDays(-400), true},
      {now.addDays(3), false},  // in the future: a negative age
      {now, false},
  };
  // One file is written once and re-aged for each case, so only its modification time varies
  // between cases.
  ASSERT_TRUE(cache.put("bmng-xx", "k", "x"));
  for (Case const& c : cases) {
    age("bmng-xx", "k", c.written);
    EXPECT_EQ(cache.outdated0("bmng-xx", "k"), c.outdated) << c.written.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(cache.existsAndNotOutdated("bmng-xx", "k"), !c.outdated);
  }
  // A new put renews the age.
  age("bmng-xx", "k", now.addDays(-40));
  ASSERT_TRUE(cache.put("bmng-xx", "k", "y"));
  EXPECT_TRUE(cache.existsAndNotOutdated("bmng-xx", "k"));
  EXPECT_EQ(cache.get("bmng-xx", "k"), QByteArray("y"));
}

TEST_F(TileCacheTest, FailedWriteKeepsNoPartialFile) {
  // The map folder's place is taken by a file: nothing can be written.
  QDir().mkpath(dir.path() + "/tiles");
  // A plain file sitting where the map folder belongs makes creating the folder fail. put must
  // then return false and leave no tile behind.
  QFile blocker(dir.path() + "/tiles/ndvi-xx");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(cache.put("ndvi-xx", "ndvi-xx_1_1_1_0", "data"));
  EXPECT_FALSE(cache.exists0("ndvi-xx", "ndvi-xx_1_1_1_0"));

  // A replaced tile leaves no temporary file beside it.
  ASSERT_TRUE(cache.put("osm-xx", "a", "one"));
  ASSERT_TRUE(cache.put("osm-xx", "a", "two"));
  // QDir::Hidden also lists dot-named files, so a leftover temporary file of any name would show
  // up here.
  EXPECT_EQ(QDir(dir.path() + "/tiles/osm-xx").entryList(QDir::Files | QDir::Hidden), QStringList{"a"});
}

TEST_F(TileCacheTest, AFullDiskKeepsTheOldTileWhole) {
  ASSERT_TRUE(cache.put("osm-xx", "a", "old tile"));
  const QByteArray fresh(4000, 'n');
  // Each limit is below the 4000 bytes of the new body, so put fails. The inner scope lifts the
  // limit before the old tile is read back whole and the folder is checked for leftovers.
  for (rlim_t left : {rlim_t(0), rlim_t(100), rlim_t(fresh.size() - 1)}) {
    {
      testenv::FullDisk full(left);
      EXPECT_FALSE(cache.put("osm-xx", "a", fresh)) << left;
    }
    EXPECT_EQ(cache.get("osm-xx", "a"), QByteArray("old tile")) << left;
    EXPECT_EQ(QDir(dir.path() + "/tiles/osm-xx").entryList(QDir::Files | QDir::Hidden), QStringList{"a"});
  }
  {
    // A limit equal to the body's 4000 bytes is enough for put to succeed and replace the old
    // tile.
    testenv::FullDisk full(rlim_t(fresh.size()));
    EXPECT_TRUE(cache.put("osm-xx", "a", fresh));
  }
  EXPECT_EQ(cache.get("osm-xx", "a"), fresh);
}

}  // namespace
