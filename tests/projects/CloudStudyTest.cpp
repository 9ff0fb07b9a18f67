/*
 * Tests loading a cloud study folder: groupings.csv is parsed by column name, grouping display
 * names are built, each track's chunk index and candidate point ranges are checked, and each
 * grouping is matched to its own track files. Damaged index or point files, grouping keys that are
 * not plain names, and points that cannot be drawn must make construction throw std::runtime_error
 * with a message naming the file, and where given the line or point. Scenes are written with the
 * scenetest helpers into temporary folders and then constructed. The last test checks that
 * building and destroying studies leaves the process's count of open file descriptors unchanged.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "SceneWriter.h"
#include "projects/PendrovaCloudStudy.h"

namespace {

using scenetest::GroupingRow;

// Writes text as groupings.csv, plus a tile cache through writeTileCache, so a study can open a
// folder whose only content is the CSV under test.
QString writeCsv(const QString& folder, const QByteArray& text) {
  QDir().mkpath(folder);
  QFile f(folder + "/groupings.csv");
  f.open(QIODevice::WriteOnly);
  f.write(text);
  scenetest::writeTileCache(folder, {}, {}, 16, true);
  return folder;
}

TEST(CloudStudyTest, GroupingsAreReadByNameAndBrokenFilesThrow) {
  QTemporaryDir tmp;
  // Reordered and extra columns; a size with a blank before and letters after.
  writeCsv(tmp.path() + "/a",
           "size,extra,groupingKey,tagLocalIdentifier,individualLocalIdentifier,tagId,individualId,studyId\n"
           " 42abc,x,12_b,T17,Anna,5,4,7\n");
  PendrovaCloudStudy a((tmp.path() + "/a").toStdString());
  ASSERT_EQ(a.groupings().size(), 1u);
  EXPECT_EQ(a.groupings()[0].size, 42);
  EXPECT_EQ(a.groupings()[0].groupingKey, "12_b");
  // The name is built from the individual and tag local identifiers.
  EXPECT_EQ(a.getGroupingName(0), "individual_Anna_tag_T17");
  // No track files were written, so the grouping has no track.
  EXPECT_EQ(a.groupings()[0].track, nullptr);

  // A header-only file gives zero groupings without an error.
  writeCsv(tmp.path() + "/h", "studyId,individualId,tagId,groupingKey,individualLocalIdentifier,tagLocalIdentifier,size\n");
  EXPECT_TRUE(PendrovaCloudStudy((tmp.path() + "/h").toStdString()).groupings().empty());

  // A folder without groupings.csv throws.
  EXPECT_ANY_THROW(PendrovaCloudStudy((tmp.path() + "/missing").toStdString()));
  // A size of "many" must throw a runtime_error whose message names groupings.csv.
  writeCsv(tmp.path() + "/n", "studyId,individualId,tagId,groupingKey,individualLocalIdentifier,tagLocalIdentifier,size\n7,1,2,k,,,many\n");
  try {
    PendrovaCloudStudy((tmp.path() + "/n").toStdString());
    ADD_FAILURE() << "a size that is no number was accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("groupings.csv"), std::string::npos) << e.what();
  }
}

TEST(CloudStudyTest, GroupingNames) {
  QTemporaryDir tmp;
  ASSERT_TRUE(scenetest::writeGroupings(tmp.path(), {{"1", "Anna", "2", "T17", "k1"},
                                                     {"4711", "", "null", "", "k2"},
                                                     {"null", "", "88", "", "k3"},
                                                     {"", "", "", "", "k4"},
                                                     {"null", "", "null", "", "k5"}}));
  PendrovaCloudStudy s(tmp.path().toStdString());
  // Traced per row: an empty local identifier gives "#" plus the id, and a "null" id drops that
  // part. Row 4 has empty rather than "null" ids, so it gives "individual_#_tag_#", and row 5,
  // with both null, gives an empty name.
  const char* expected[] = {"individual_Anna_tag_T17", "individual_#4711", "tag_#88", "individual_#_tag_#", ""};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.getGroupingName(i), expected[i]) << i;
}

TEST(CloudStudyTest, IndexLookupAndCandidateRanges) {
  BakedIndex idx;
  for (int64_t s : {100, 200, 300}) {
    idx.starts.push_back(s);
    // Three chunks start at 100, 200 and 300 with 4096 points each, which matches totalCount.
    idx.entries.push_back({s, s + 50, int64_t(idx.entries.size()), 4096, 0, 0, 0, 0});
  }
  idx.totalCount = 3 * 4096;
  // Each pair is a time and the expected chunk: the last chunk whose start is at or before the
  // time, or -1 before the first. 250 falls in chunk 1, and any later time falls in chunk 2.
  const std::pair<int64_t, int> lookups[] = {{50, -1}, {100, 0}, {250, 1}, {300, 2}, {1000000000000LL, 2}};
  for (const auto& [t, want] : lookups) EXPECT_EQ(idx.findByStartTimestamp(t), want) << t;
  EXPECT_EQ(BakedIndex().findByStartTimestamp(5), -1);

  QTemporaryDir tmp;
  const int64_t t0 = 1600000000000LL;
  // The sixth field, 5000, is the grouping's size, matching the number of fixes written.
  ASSERT_TRUE(scenetest::writeGroupings(tmp.path(), {{"1", "A", "2", "T", "12_b", 5000}}));
  ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "12_b", scenetest::line(t0, 5000)));
  PendrovaCloudStudy s(tmp.path().toStdString());
  ASSERT_EQ(s.bakedTracks().size(), 1u);
  const BakedTrack& track = *s.groupings()[0].track;
  EXPECT_EQ(track.name(), "12");
  ASSERT_EQ(track.index().entries.size(), 2u);
  // 5000 fixes in 4096-point chunks leave 5000 - 4096 = 904 in the second chunk.
  EXPECT_EQ(track.index().entries[1].count, 904);
  const int64_t second = t0 + 4096 * 60000LL;
  // A window inside the second chunk yields that chunk's point range, from 4096 up to but not
  // including 5000.
  EXPECT_EQ(candidatePointRange(track.index(), second + 1, second + 100), std::make_pair(int64_t(4096), int64_t(5000)));
  EXPECT_EQ(track.point(4999).time, t0 + 4999 * 60000LL);
  EXPECT_DOUBLE_EQ(track.point(1).lon, 10.0001);
  // A window before the first fix still finds the points it reaches; one that ends before has none.
  EXPECT_EQ(candidatePointRange(track.index(), t0 - 3600000, t0 + 60000), std::make_pair(int64_t(0), int64_t(4096)));
  EXPECT_EQ(candidatePointRange(track.index(), t0 - 3600000, t0 - 60000), std::make_pair(int64_t(0), int64_t(0)));
}

TEST(CloudStudyTest, EachGroupingKeepsItsOwnTrackOrNone) {
  QTemporaryDir tmp;
  ASSERT_TRUE(scenetest::writeGroupings(tmp.path(), {{"1", "A", "2", "", "a_x"}, {"3", "B", "4", "", "b_x"},
                                                     {"5", "C", "6", "", "c_x"}}));
  ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "a_x", scenetest::line(1000, 10)));
  ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "b_x", scenetest::line(1000, 20)));
  ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "c_x", scenetest::line(1000, 30)));
  // Without b's points file, grouping 1 gets no track, while a and c keep their own sizes (10 and
  // 30), so no track shifts to a neighbouring grouping.
  QFile::remove(tmp.path() + "/mb-track/b_x_points.bin");
  PendrovaCloudStudy s(tmp.path().toStdString());
  EXPECT_EQ(s.bakedTracks().size(), 2u);
  EXPECT_EQ(s.groupings()[1].track, nullptr);
  ASSERT_NE(s.groupings()[2].track, nullptr);
  EXPECT_EQ(s.groupings()[2].track->size(), 30);
  EXPECT_EQ(s.groupings()[0].track->size(), 10);
}

TEST(CloudStudyTest, DamagedTrackFilesAreRefusedNamingTheFile) {
  QTemporaryDir tmp;
  ASSERT_TRUE(scenetest::writeGroupings(tmp.path(), {{"1", "A", "2", "", "k"}}));
  // Track files live under mb-track as <key>_index.bin and <key>_points.bin.
  const QString idx = tmp.path() + "/mb-track/k_index.bin", pts = tmp.path() + "/mb-track/k_points.bin";
  // Each case first rewrites an intact 9000-fix track, then reads one file, changes it and writes
  // it back.
  const auto damage = [&](const QString& file, const std::function<void(QByteArray&)>& f) {
    ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "k", scenetest::line(1000, 9000)));
    QFile q(file);
    ASSERT_TRUE(q.open(QIODevice::ReadOnly));
    QByteArray b = q.readAll();
    q.close();
    f(b);
    ASSERT_TRUE(q.open(QIODevice::WriteOnly | QIODevice::Truncate));
    q.write(b);
  };
  // The byte offsets treat the index as 64-byte entries with a count at byte 24 and an extent
  // value at byte 40; every case must throw a message naming the changed file.
  const struct {
    const char* what;
    QString file;
    std::function<void(QByteArray&)> f;
  } cases[] = {
      {"truncated points", pts, [](QByteArray& b) { b.chop(32); }},
      {"shuffled index", idx, [](QByteArray& b) { b = b.mid(64, 64) + b.left(64) + b.mid(128); }},
      {"short chunk", idx, [](QByteArray& b) { const int64_t c = 100; std::memcpy(b.data() + 24, &c, 8); }},
      {"empty chunk", idx, [](QByteArray& b) { const int64_t c = 0; std::memcpy(b.data() + 128 + 24, &c, 8); }},
      // Counts that overflow when summed before they are checked.
      {"huge counts", idx, [](QByteArray& b) {
         const int64_t c = 0x7fffffffffffffffLL;
         std::memcpy(b.data() + 24, &c, 8);
         std::memcpy(b.data() + 64 + 24, &c, 8);
       }},
      {"extent not a number", idx, [](QByteArray& b) { const double v = NAN; std::memcpy(b.data() + 64 + 40, &v, 8); }},
  };
  for (const auto& c : cases) {
    damage(c.file, c.f);
    try {
      PendrovaCloudStudy s(tmp.path().toStdString());
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(QFileInfo(c.file).fileName().toStdString()), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

// A track of 9000 fixes (three chunks) with one point changed; the scene must be refused with
// the points file and the point named.
TEST(CloudStudyTest, PointsThatCannotBeDrawnAreRefusedNamingThePoint) {
  QTemporaryDir tmp;
  ASSERT_TRUE(scenetest::writeGroupings(tmp.path(), {{"1", "A", "2", "", "k"}}));
  const int64_t t0 = 1600000000000LL;
  const struct {
    const char* what;
    int point;
    std::function<void(scenetest::Fix&)> f;
  } cases[] = {
      {"longitude NaN", 5000, [](scenetest::Fix& f) { f.lon = NAN; }},
      {"latitude NaN", 0, [](scenetest::Fix& f) { f.lat = NAN; }},
      {"longitude +inf", 4096, [](scenetest::Fix& f) { f.lon = INFINITY; }},
      {"latitude -inf", 8999, [](scenetest::Fix& f) { f.lat = -INFINITY; }},
      {"longitude 1e308", 17, [](scenetest::Fix& f) { f.lon = 1e308; }},
      {"latitude -1e308", 18, [](scenetest::Fix& f) { f.lat = -1e308; }},
      {"latitude beyond the pole", 19, [](scenetest::Fix& f) { f.lat = 90.5; }},
      {"time out of order inside a chunk", 100, [](scenetest::Fix& f) { f.time -= 10 * 60000; }},
  };
  for (const auto& c : cases) {
    // Each case starts from 9000 fresh fixes with a single point changed.
    std::vector<scenetest::Fix> fixes = scenetest::line(t0, 9000);
    c.f(fixes[size_t(c.point)]);
    // The index is written from the changed fixes, so only the point itself is wrong.
    ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "k", fixes));
    try {
      PendrovaCloudStudy s(tmp.path().toStdString());
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const std::runtime_error& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("k_"), std::string::npos) << c.what << ": " << m;
      // The message must always name one of k's files, and when it names the points file it must
      // also give the changed point's index.
      if (m.find("k_points.bin") != std::string::npos) {
        EXPECT_NE(m.find("point " + std::to_string(c.point)), std::string::npos) << c.what << ": " << m;
      }
    }
  }
  // Times so far from 1970 that their differences overflow.
  for (const int64_t extreme : {INT64_MIN, INT64_MAX}) {
    std::vector<scenetest::Fix> fixes = scenetest::line(t0, 10);
    (extreme < 0 ? fixes.front() : fixes.back()).time = extreme;
    ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "k", fixes));
    EXPECT_THROW(PendrovaCloudStudy(tmp.path().toStdString()), std::runtime_error) << extreme;
  }
  // An intact track is accepted again after all the refusals above.
  ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "k", scenetest::line(t0, 9000)));
  EXPECT_EQ(PendrovaCloudStudy(tmp.path().toStdString()).bakedTracks().size(), 1u);
}

TEST(CloudStudyTest, GroupingKeysMustBePlainNames) {
  QTemporaryDir tmp;
  const QString scene = tmp.path() + "/scene";
  // A complete track outside the scene folder that the first key reaches.
  ASSERT_TRUE(QDir().mkpath(tmp.path() + "/outside-tracks"));
  // Because writeTrack resolves the key as a path, a real track file exists outside the scene; the
  // study must still refuse the key.
  ASSERT_TRUE(scenetest::writeTrack(scene, "../../outside-tracks/x", scenetest::line(1000, 10)));
  ASSERT_TRUE(QFileInfo::exists(tmp.path() + "/outside-tracks/x_points.bin"));
  for (const std::string key : {"../../outside-tracks/x", "../mb-track/x", "a/b", "..", ".", "", "a\\b", "k\x01"}) {
    ASSERT_TRUE(scenetest::writeGroupings(scene, {{"1", "A", "2", "", "ok"}, {"3", "B", "4", "", key}}));
    try {
      PendrovaCloudStudy s(scene.toStdString());
      ADD_FAILURE() << "key '" << key << "' was accepted with " << s.bakedTracks().size() << " tracks";
    } catch (const std::runtime_error& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("groupings.csv"), std::string::npos) << m;
      EXPECT_NE(m.find("line 3"), std::string::npos) << m;
    }
  }
  // Names with dots, blanks and letters of any script are plain.
  ASSERT_TRUE(scenetest::writeGroupings(scene, {{"1", "A", "2", "", "12_b.v2 x\xc3\xa9"}}));
  EXPECT_EQ(PendrovaCloudStudy(scene.toStdString()).groupings().size(), 1u);
}

// Counts the entries of /proc/self/fd, including dot entries and the listing's own descriptor;
// both calls count these the same way, so they cancel out.
int openDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST(CloudStudyTest, ClosingAStudyReleasesItsFiles) {
  QTemporaryDir tmp;
  ASSERT_TRUE(scenetest::writeGroupings(tmp.path(), {{"1", "A", "2", "", "a"}, {"3", "B", "4", "", "b"}}));
  ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "a", scenetest::line(1000, 5000)));
  ASSERT_TRUE(scenetest::writeTrack(tmp.path(), "b", scenetest::line(1000, 100)));
  const int before = openDescriptors();
  // 100 construct-and-destroy cycles, so that even one descriptor kept per study shows up as a
  // difference.
  for (int i = 0; i < 100; ++i) PendrovaCloudStudy s(tmp.path().toStdString());
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
