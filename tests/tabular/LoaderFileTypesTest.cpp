/*
 * Tests the three loader guessers, which map a path to a LoaderFileType and collect the files that
 * belong to one group. recognizeFile returns the type of the first pattern in table order that
 * matches the path. findFilesInGroup returns the given file together with existing siblings whose
 * names differ only in the pattern; it returns nothing when no pattern matches and throws
 * std::logic_error when the given file is missing. Files are created as one-byte files in a fresh
 * temporary folder per test, and groupOf flattens each result into (type, path) pairs, so order
 * counts in every comparison.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TabularTestUtil.h"
#include "tabular/LoaderFileTypes.h"

namespace {

using T = LoaderFileType;

using Group = std::vector<std::pair<LoaderFileType, std::string>>;

// The vector keeps the result's order, so the comparisons also check the order of the group.
Group groupOf(ILoaderGuessFileGroup& g, const std::string& path) {
  Group out;
  for (const LoaderFile& f : g.findFilesInGroup(path)) out.emplace_back(f.type, f.path);
  return out;
}

class Guessers : public ::testing::Test {
 protected:
  // touch creates the file with one byte and returns its path; p only builds a path, for expected
  // values and for files that must not exist.
  std::string touch(const std::string& name) { return tabtest::writeFile(dir_, name, "x"); }
  std::string p(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }
  QTemporaryDir dir_;
};

TEST_F(Guessers, TablesAndFixedKinds) {
  // The table sizes and the enum's numeric values are pinned here, so a change to either shows up
  // in this test.
  EXPECT_EQ(LoaderGuessFileGroupEobs::suffixMatches.size(), 36u);
  EXPECT_EQ(LoaderGuessFileGroupEobs::suffixMatches[9], "-ecg.csv");
  EXPECT_EQ(LoaderGuessFileGroupEobs::suffixTypes[35], T::RadioTel);
  EXPECT_EQ(LoaderGuessFileGroupMisc::suffixMatches.size(), 12u);
  EXPECT_EQ(static_cast<int>(T::RadioTel), 14);
  EXPECT_EQ(static_cast<int>(T::Gpx), 13);
  EXPECT_EQ(static_cast<int>(T::Annotations), 8);
}

TEST_F(Guessers, RecognizeByFirstPatternInTableOrder) {
  LoaderGuessFileGroupEobs eobs;
  LoaderGuessFileGroupVectronic vec;
  LoaderGuessFileGroupMisc misc;
  struct Case {
    ILoaderGuessFileGroup* g;
    const char* name;
    LoaderFileType kind;
  };
  // Under the prefix guesser, "gps_5678.csv" matches nothing, so its prefixes are case-sensitive,
  // while the misc guesser matches extensions in any case. A folder named GPX does not count as an
  // extension, but a folder starting with GPS_ matches the prefix guesser.
  const Case cases[] = {
      {&eobs, "/d/1234_gps.csv", T::Gps},
      {&eobs, "/d/1234_magnetic.txt", T::Magnetic},
      {&eobs, "/d/1234-annot.csv", T::Annotations},
      {&eobs, "/d/1234_radiotel.csv", T::RadioTel},
      {&eobs, "/d/study.csv", T::NoType},
      {&vec, "/d/ACT_5678.csv", T::Acc},
      {&vec, "/d/GPS_x/track.csv", T::Gps},
      {&vec, "/d/gps_5678.csv", T::NoType},
      {&misc, "/d/track.gps", T::MbStudy},
      {&misc, "/d/track.GPX", T::Gpx},  // extensions are known in any case
      {&misc, "/d/a.Csv", T::MbStudy},
      {&misc, "/d/a.WAV", T::Wav},
      {&misc, "/d/a.JSON", T::Json},
      {&eobs, "/d/1234_gps.CSV", T::Gps},
      {&misc, "/d/GPX/a.dat", T::NoType},  // a folder name is no extension
      {&misc, "/d/track.gpx", T::Gpx},
      {&misc, "/d/x-annotation2.csv", T::Annotations},
      {&misc, "/d/s-reference-data.csv", T::RefData},
      {&misc, "/d/a.binv2", T::BinV2},
      {&misc, "/d/a.wav", T::Wav},
      {&misc, "/d/a.json", T::Json},
      {&misc, "/d/a.dat", T::NoType},
  };
  // Streaming the name identifies the failing case.
  for (const Case& c : cases) EXPECT_EQ(c.g->recognizeFile(c.name), c.kind) << c.name;
}

TEST_F(Guessers, EobsSiblingsInPatternOrder) {
  // The GPS file comes first and the siblings follow in pattern-table order, acc before magnetic;
  // 5678_ecg.csv has another tag and is left out.
  const std::string gps = touch("1234_gps.csv");
  touch("1234_magnetic.csv");
  touch("1234_acc.csv");
  touch("5678_ecg.csv");  // another tag
  LoaderGuessFileGroupEobs eobs;
  EXPECT_EQ(
      groupOf(eobs, gps),
      (Group{{T::Gps, gps}, {T::Acc, p("1234_acc.csv")}, {T::Magnetic, p("1234_magnetic.csv")}}));
  // Asked from a sibling the same group comes back.
  EXPECT_EQ(groupOf(eobs, p("1234_acc.csv")).size(), 3u);
}

TEST_F(Guessers, EobsTxtFindsEveryForm) {
  // From a .txt file every form of a sibling is collected, in this order: no separator, separator
  // with .csv, separator with .txt.
  const std::string gps = touch("1234_gps.txt");
  touch("1234_acc.txt");
  touch("1234_acc.csv");
  touch("1234acc.csv");
  LoaderGuessFileGroupEobs eobs;
  // P is "_gps.txt", so the separator belongs to the pattern.
  EXPECT_EQ(groupOf(eobs, gps), (Group{{T::Gps, gps},
                                       {T::Acc, p("1234acc.csv")},
                                       {T::Acc, p("1234_acc.csv")},
                                       {T::Acc, p("1234_acc.txt")}}));
}

TEST_F(Guessers, Vectronic) {
  // The GPS_ and ACT_ prefixes group the files of one tag.
  const std::string gps = touch("GPS_5678.csv");
  touch("ACT_5678.csv");
  LoaderGuessFileGroupVectronic vec;
  EXPECT_EQ(groupOf(vec, gps), (Group{{T::Gps, gps}, {T::Acc, p("ACT_5678.csv")}}));

  // A pattern in a folder name: siblings are sought by changing the folder.
  ASSERT_TRUE(QDir(dir_.path()).mkpath("GPS_run"));
  ASSERT_TRUE(QDir(dir_.path()).mkpath("ACT_run"));
  const std::string inFolder = touch("GPS_run/t.csv");
  // ACT_run/t.csv is the sibling because only the folder's prefix differs from GPS_run/t.csv.
  touch("ACT_run/t.csv");
  EXPECT_EQ(groupOf(vec, inFolder), (Group{{T::Gps, inFolder}, {T::Acc, p("ACT_run/t.csv")}}));
}

TEST_F(Guessers, MiscBruteForceKeepsThePatternWithMostSiblings) {
  LoaderGuessFileGroupMisc misc;
  // Alone, the reference file forms a group by itself.
  const std::string ref = touch("s-reference-data.csv");
  EXPECT_EQ(groupOf(misc, ref), (Group{{T::RefData, ref}}));

  touch("s.csv");
  // With s.csv and s-annotation2.csv present, the pattern "-reference-data.csv" leaves the name s,
  // which now has two siblings, so the group lists all three in pattern order rather than with the
  // given file first.
  touch("s-annotation2.csv");
  EXPECT_EQ(groupOf(misc, ref), (Group{{T::Annotations, p("s-annotation2.csv")},
                                       {T::RefData, ref},
                                       {T::MbStudy, p("s.csv")}}));
  // From the annotation file "-annotation2.csv" wins once a sibling of "s" exists.
  EXPECT_EQ(groupOf(misc, p("s-annotation2.csv")), (Group{{T::Annotations, p("s-annotation2.csv")},
                                                          {T::RefData, ref},
                                                          {T::MbStudy, p("s.csv")}}));

  // With no sibling the earliest occurring pattern, "annotation2.csv", is kept.
  const std::string lone = touch("u-annotation2.csv");
  EXPECT_EQ(groupOf(misc, lone), (Group{{T::Annotations, lone}}));
}

TEST_F(Guessers, UpperCaseExtensionsFindSiblingsWrittenTheSameWay) {
  // Cameras and Windows tools write upper-case extensions; the siblings use the same case.
  const std::string gps = touch("1234_gps.CSV");
  touch("1234_acc.CSV");
  touch("1234_magnetic.csv");  // another case form is another file on this system
  LoaderGuessFileGroupEobs eobs;
  // Only the sibling ending in .CSV joins, since siblings are sought with the given file's
  // extension case.
  EXPECT_EQ(groupOf(eobs, gps), (Group{{T::Gps, gps}, {T::Acc, p("1234_acc.CSV")}}));

  LoaderGuessFileGroupMisc misc;
  const std::string study = touch("S.CSV");
  touch("S-REFERENCE-DATA.CSV");  // the name part keeps its own case: not "-reference-data"
  EXPECT_EQ(groupOf(misc, study), (Group{{T::MbStudy, study}}));
  const std::string gpx = touch("Run.Gpx");
  // "Run.Gpx" is recognized despite its mixed-case extension and forms a group by itself.
  EXPECT_EQ(groupOf(misc, gpx), (Group{{T::Gpx, gpx}}));
}

TEST_F(Guessers, NoPatternAndMissingFile) {
  LoaderGuessFileGroupEobs eobs;
  LoaderGuessFileGroupVectronic vec;
  LoaderGuessFileGroupMisc misc;
  for (ILoaderGuessFileGroup* g : std::vector<ILoaderGuessFileGroup*>{&eobs, &vec, &misc})
    EXPECT_TRUE(g->findFilesInGroup(p("notes.dat")).empty());
  for (auto [g, name] : std::vector<std::pair<ILoaderGuessFileGroup*, const char*>>{
           {&eobs, "9_gps.csv"}, {&vec, "GPS_9.csv"}, {&misc, "9.csv"}}) {
    // A name that matches a pattern but names no existing file throws std::logic_error with the
    // fixed text "input file does not exist".
    try {
      g->findFilesInGroup(p(name));
      ADD_FAILURE() << "no throw for " << name;
    } catch (const std::logic_error& e) {
      EXPECT_STREQ(e.what(), "input file does not exist");
    }
  }
}

}  // namespace
