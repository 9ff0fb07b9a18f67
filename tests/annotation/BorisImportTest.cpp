// The BORIS export reader (layouts, separators, header search, rows) and the import that turns
// its events into annotations, on small exports of each layout in tests/data/annotation.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "annotation/BorisAnnotationImport.h"
#include "annotation/BorisExportReader.h"
#include "model/Timestamp.h"

namespace {

// Path of a file in the annotation test data directory.
std::string fixture(const char* name) { return std::string(PENDROVA_TEST_DATA_DIR "/annotation/") + name; }

int64_t ms(const char* text) { return Timestamp::parseTimestampToMillisUTCStd(text); }

class BorisTest : public ::testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT, so the path is still returned and the test goes on to read it
  // if the open failed.
  std::string write(const char* name, const std::string& bytes) {
    const QString path = dir_.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path.toStdString();
  }
  QTemporaryDir dir_;
};

struct Expected {
  const char* layer;
  const char* category;
  int64_t start;
  int64_t end;
};

// Every imported annotation is expected to have timestamp granularity and no initial names,
// besides the listed layer, category and times.
void expectAnnotations(const std::vector<BurstAnnotation>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].layer, want[i].layer);
    EXPECT_EQ(got[i].category, want[i].category);
    EXPECT_EQ(got[i].start, want[i].start);
    EXPECT_EQ(got[i].end, want[i].end);
    EXPECT_EQ(got[i].granularity, BurstAnnotation::GRANULARITY_TIMESTAMP);
    EXPECT_TRUE(got[i].initialCategory.empty());
    EXPECT_TRUE(got[i].initialLayer.empty());
  }
}

}  // namespace

TEST_F(BorisTest, EachLayoutAndSeparatorIsDetected) {
  struct Case {
    std::string path;
    BorisFormat::Version version;
    char separator;
  };
  const Case cases[] = {
      {fixture("boris-v7-preamble.csv"), BorisFormat::BORIS7, ','},
      {fixture("boris-v8-full.tsv"), BorisFormat::BORIS8_FULL, '\t'},  // holds every short name too
      {fixture("boris-v8-short.csv"), BorisFormat::BORIS8_SHORT, ';'},
      // A tab line with commas is tab separated; ';' wins over ','.
      {write("t.tsv", "Subject\tBehavior, with comma\tObservation date\nx\ty\tz\n"), BorisFormat::BORIS_UNKNOWN, '\t'},
      {write("s.csv", "Observation date;Subject;Behavior;a,b\n"), BorisFormat::BORIS8_SHORT, ';'},
      // Names padded with blanks match, quoted names do not.
      {write("p.csv", " Subject , Behavior ,Observation date \n"), BorisFormat::BORIS8_SHORT, ','},
      {write("q.csv", "\"Subject\",\"Behavior\",\"Observation date\"\n"), BorisFormat::BORIS_UNKNOWN, ','},
      {dir_.filePath("missing.csv").toStdString(), BorisFormat::BORIS_UNKNOWN, ','},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string path = c.path;
    // detect takes a non-const string, so each case is copied into one first.
    const BorisFormat f = BorisFormat::detect(path);
    EXPECT_EQ(f.version, c.version);
    EXPECT_EQ(f.separator, c.separator);
  }
  EXPECT_STREQ(BorisFormat::versionName(BorisFormat::BORIS8_SHORT), "v8-short");
}

// Reading stops at the blank line, so the row after it is never returned. The quoted "one, two"
// stays one field.
TEST_F(BorisTest, RowsEndAtABlankLineOrAWrongFieldCount) {
  std::string path = write("r.csv",
                           "preamble line\n"
                           "Subject,Behavior,Observation date,Comment\n"
                           "s1,walk,2020-01-01 00:00:00,\"one, two\"\n"
                           "s1,run,2020-01-01 00:00:00,\n"   // an empty last field still counts
                           "\n"
                           "s1,after blank,2020-01-01 00:00:00,\n");
  std::unique_ptr<AbstractBorisReader> reader(
      AbstractBorisReader::createReader(path, BorisFormat{BorisFormat::BORIS8_SHORT, ','}));
  ASSERT_TRUE(reader->detectHeader());
  EXPECT_EQ(reader->getFormat().version, BorisFormat::BORIS8_SHORT);
  ASSERT_TRUE(reader->readNextLine());
  EXPECT_EQ(reader->getField("Comment"), "one, two");
  // A column the header lacks reads as "NA"; hasField tells it apart from a real "NA" value.
  EXPECT_EQ(reader->getField("Modifier #1"), "NA");
  EXPECT_FALSE(reader->hasField("Modifier #1"));
  ASSERT_TRUE(reader->readNextLine());
  EXPECT_EQ(reader->getField("Behavior"), "run");
  EXPECT_EQ(reader->getField("Comment"), "");
  EXPECT_FALSE(reader->readNextLine());

  std::string extra = write("x.csv",
                            "Subject,Behavior,Observation date\n"
                            "s1,walk,2020-01-01 00:00:00\n"
                            "s1,walk,2020-01-01 00:00:00,surplus\n"
                            "s1,walk,2020-01-01 00:00:00\n");
  // A row with an extra field ends the rows there, so the valid third row is not read either.
  reader.reset(AbstractBorisReader::createReader(extra, BorisFormat{BorisFormat::BORIS8_SHORT, ','}));
  ASSERT_TRUE(reader->detectHeader());
  EXPECT_TRUE(reader->readNextLine());
  EXPECT_FALSE(reader->readNextLine());

  // No reader exists for an unknown version.
  EXPECT_EQ(AbstractBorisReader::createReader(extra, BorisFormat{BorisFormat::BORIS_UNKNOWN, ','}), nullptr);
}

TEST_F(BorisTest, VersionSevenObservationDateComesFromThePreamble) {
  std::string path = fixture("boris-v7-preamble.csv");
  BorisV7Reader reader(path, BorisFormat{BorisFormat::BORIS7, ','});
  EXPECT_EQ(reader.getObservationDate(), "2021-06-01 10:00:00");
  ASSERT_TRUE(reader.detectHeader());
  ASSERT_TRUE(reader.readNextLine());
  EXPECT_EQ(reader.getField("Status"), "START");
  // Asking again in the middle of the rows does not move the reader.
  EXPECT_EQ(reader.getObservationDate(), "2021-06-01 10:00:00");
  ASSERT_TRUE(reader.readNextLine());
  EXPECT_EQ(reader.getField("Time"), "12.000");

  // The first "Observation date" line has no value, and the date is taken from the second line.
  std::string bare = write("b.csv",
                           "Observation date\n"
                           "Observation date,2019-05-05 05:05:05\n"
                           "Time,Subject,Behavior,Behavioral category,Status\n");
  BorisV7Reader second(bare, BorisFormat{BorisFormat::BORIS7, ','});
  EXPECT_EQ(second.getObservationDate(), "2019-05-05 05:05:05");
}

// Times are the base date plus the seconds field times 1000; for example, a "Time" of 12.000 gives
// v7 + 12000 for "walk[fast]". Each layer is the subject and the behavioural category joined by
// "_", with "default" when there is no category.
TEST_F(BorisTest, EachLayoutImportsItsEventsAsIntervals) {
  const int64_t v7 = ms("2021-06-01 10:00:00");
  const int64_t v8 = ms("2023-05-12 14:30:00.000");
  struct Case {
    const char* file;
    std::vector<Expected> annotations;
  };
  const Case cases[] = {
      // Times from the preamble's date plus "Time"; a modifier makes its own item (completed
      // first); "NA" as modifier adds nothing, so the last stop closes plain "walk".
      {"boris-v7-preamble.csv",
       {{"s1_default", "walk[fast]", v7 + 12000, v7 + 20000},
        {"s1_default", "walk", v7 + 10000, v7 + 25000},
        {"s1_foraging", "peck", v7 + 30500, v7 + 31000}}},
      // A second START keeps the first start; the STOP without modifier has no open item;
      // s2's rest is never stopped.
      {"boris-v8-full.tsv",
       {{"s1_locomotion", "walk[fast]", v8 + 10000, v8 + 25000}, {"s1_feeding", "bite", v8 + 4350, v8 + 4850}}},
      // States from "Start (s)" and "Stop (s)", a point at its start.
      {"boris-v8-short.csv",
       {{"s2_default", "rest", v8 + 5250, v8 + 65750}, {"s2_default", "call[loud]", v8 + 70000, v8 + 70500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const BorisAnnotationImport r = BorisAnnotationImport::read(fixture(c.file));
    EXPECT_TRUE(r.recognised);
    expectAnnotations(r.annotations, c.annotations);
  }
}

TEST_F(BorisTest, PointOrStateOnAnOpenItemIsUnhandledAndHeaderOnlyGivesNothing) {
  // START at 1 s opens "a". The POINT at 2 s and the STATE at 3 s come while it is open and are
  // ignored. STOP at 4 s closes it, giving 1 s to 4 s. The unknown type SOMETHING adds nothing,
  // but all 5 rows are counted.
  const BorisAnnotationImport r = BorisAnnotationImport::read(
      write("o.csv",
            "Subject,Behavior,Behavioral category,Observation date,Behavior type,Time\n"
            "s,a,,2020-01-01 00:00:00,START,1\n"
            "s,a,,2020-01-01 00:00:00,POINT,2\n"
            "s,a,,2020-01-01 00:00:00,STATE,3\n"
            "s,a,,2020-01-01 00:00:00,STOP,4\n"
            "s,a,,2020-01-01 00:00:00,SOMETHING,5\n"));
  ASSERT_TRUE(r.recognised);
  expectAnnotations(r.annotations, {{"s_default", "a", ms("2020-01-01 00:00:01"), ms("2020-01-01 00:00:04")}});
  EXPECT_EQ(r.rows, 5);

  const BorisAnnotationImport header =
      BorisAnnotationImport::read(write("h.csv", "Subject,Behavior,Behavioral category,Observation date,Behavior type\n"));
  EXPECT_TRUE(header.recognised);
  EXPECT_TRUE(header.annotations.empty());
  // A header without the expected names is not recognised.
  EXPECT_FALSE(BorisAnnotationImport::read(write("n.csv", "a,b,c\n1,2,3\n")).recognised);
}

// A file that would give fewer (or misplaced) annotations than it holds is refused whole, naming
// the file and the first bad line: rows ended at a missing field, events put in 1970, times that
// became 0 or lay 3 million years away, a cut-off last row.
TEST_F(BorisTest, FilesThatWouldLoseOrMisplaceEventsAreRefusedNamingTheLine) {
  const std::string header = "Subject,Behavior,Behavioral category,Observation date,Behavior type,Time\n";
  const std::string good = "s,a,,2020-01-01 00:00:00,POINT,1\n";
  struct Case {
    std::string rows;
    std::string problem;
  };
  const Case cases[] = {
      {good + "s,a,2020-01-01 00:00:00,POINT,2\n" + good, "line 3 has 5 fields where the header has 6"},
      {good + "s,a,,2020-01-01 00:00:00,POI", "line 3 has 5 fields where the header has 6"},
      {good + "\n" + good, "line 3 is empty, but line 4 after it holds more"},
      {good + "s,a,,yesterday,POINT,2\n", "line 3: the observation date 'yesterday' cannot be read"},
      {good + "s,a,,2020-01-01 00:00:00,POINT,nan\n", "line 3: \"Time\" 'nan' is not a time in seconds"},
      {good + "s,a,,2020-01-01 00:00:00,START,inf\n", "line 3: \"Time\" 'inf' is not a time in seconds"},
      {good + "s,a,,2020-01-01 00:00:00,STOP,1e300\n", "line 3: \"Time\" '1e300' is not a time in seconds"},
      {good + "s,a,,2020-01-01 00:00:00,POINT,-99999999999999\n",
       "line 3: \"Time\" '-99999999999999' is not a time in seconds"},
      {good + "s,a,,2020-01-01 00:00:00,POINT,\n", "line 3: \"Time\" '' is not a time in seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const std::string path = write("bad.csv", header + c.rows);
    try {
      BorisAnnotationImport::read(path);
      ADD_FAILURE() << "read";
    } catch (const BorisImportError& e) {
      const std::string expected = "BORIS export " + path + (c.problem.rfind("line 3:", 0) == 0 ? " " : ": ") + c.problem;
      EXPECT_EQ(e.what(), expected);
    }
  }
  // Trailing empty lines end the rows quietly; a point's stop is not read.
  EXPECT_EQ(BorisAnnotationImport::read(write("ok.csv", header + good + "\n\n")).annotations.size(), 1u);
  const BorisAnnotationImport shortLayout =
      BorisAnnotationImport::read(write("p.csv", "Observation date;Subject;Behavior;Behavior type;Start (s);Stop (s)\n"
                                                 "2020-01-01 00:00:00;s;call;POINT;3.5;NA\n"));
  ASSERT_EQ(shortLayout.annotations.size(), 1u);
  // Start (s) 3.5 gives 3500 ms; the point's "NA" stop is not read.
  EXPECT_EQ(shortLayout.annotations[0].start, ms("2020-01-01 00:00:03.500"));
  // Version 7: one date above the header for every row.
  const std::string v7 = "Observation date,someday\n\nTime,Subject,Behavior,Behavioral category,Status\n1,s,a,,POINT\n";
  const std::string path = write("v7.csv", v7);
  try {
    BorisAnnotationImport::read(path);
    ADD_FAILURE() << "read";
  } catch (const BorisImportError& e) {
    EXPECT_EQ(std::string(e.what()),
              "BORIS export " + path + ": the observation date 'someday' in the lines above the header cannot be read");
  }
}

// Fractions are cut, not rounded: "0.0019" gives 1 ms and "12.3456" gives 12345. Exponents and a
// missing leading digit are read. Text that does not parse as a whole, such as "1.2.3", "abc" or
// "", gives 0.
TEST(BorisSeconds, DecimalSecondsBecomeWholeMilliseconds) {
  struct Case {
    const char* text;
    int64_t ms;
  };
  const Case cases[] = {{"4.35", 4350},  {"10", 10000},   {"0.0019", 1},  {"12.3456", 12345}, {"-1.5", -1500},
                        {".5", 500},     {"1e1", 10000},  {"abc", 0},     {"", 0},            {"1.2.3", 0},
                        {"2.675", 2675}, {"600.000", 600000}};
  for (const Case& c : cases) EXPECT_EQ(BorisAnnotationImport::secondsToMillis(c.text), c.ms) << c.text;
}
