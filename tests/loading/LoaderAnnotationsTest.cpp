// The annotation CSV reader: both file variants, granularity texts, missing columns,
// cancellation, several files of one load, unreadable files.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "annotation/BurstSpaceAnnotationsSave.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderAnnotations.h"
#include "loading/LoaderCorruptedFileException.h"
#include "model/Timestamp.h"
#include "tabular/LoaderExceptions.h"

#include "TempFilesFixture.h"

namespace {

// Stands in for a loader's progress sink: it keeps the last text the loader sets, discards
// progress values and can fake a cancel request.
class RecordingProgress : public ILoaderProgress {
 public:
  // Reports a cancel from the (cancelAfter + 1)-th question on; never when negative.
  explicit RecordingProgress(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
  // The counter only moves when cancelAfter_ is not negative, because && stops first. With -1 the
  // answer is always false. With 1 the first call compares 0 >= 1 and gets false, and the second
  // compares 1 >= 1 and gets true. With 0 the very first call gets true.
  bool loaderProgressCancelled() override { return cancelAfter_ >= 0 && asked_++ >= cancelAfter_; }
  void loaderProgressSetProgress(int) override {}
  // Only the latest text is kept, so a check after load() sees whatever the loader set last.
  void loaderProgressSetText(const std::string& text) override { lastText = text; }
  std::string lastText;

 private:
  int cancelAfter_;
  int asked_ = 0;
};

class LoaderAnnotationsTest : public TempFilesTest {
 protected:
  // Writes content to a file called name in the fixture's temporary directory through writeFile
  // and returns the path it gives back, ready to pass to load().
  std::string write(const std::string& name, const std::string& content) {
    return writeFile(QString::fromStdString(name), content);
  }
};

// Expected times come from the same Timestamp parser rather than from literal numbers, so a row
// passes when the loader's reading agrees with that parser.
int64_t ms(const char* text) { return Timestamp::parseTimestampToMillisUTCStd(text); }

// This is the header of the single-set variant. It has no grouping column, separates fields with a
// comma and a space, and puts granularity last. Tests append data rows to it.
const char* kSingleHeader = "category, layer, start-burst-start-timestamp, end-burst-start-timestamp, granularity\n";

}  // namespace

// A file without a grouping column gives one set, stored under the empty key. Its rows stay in
// file order, and each granularity text maps to its enum value.
TEST_F(LoaderAnnotationsTest, SingleSetFileWithoutGroupingColumnKeepsFileOrderAndGranularities) {
  const std::string path = write("a.csv", std::string(kSingleHeader) +
                                              "\"walk\", \"behaviour\", 2021-06-01 10:00:00.000, 2021-06-01 10:00:05.250, \"burst\"\n"
                                              "\"walk\", \"behaviour\", 2021-06-01 10:00:06.000, 2021-06-01 10:00:07.000, \"sample\"\n"
                                              "\"rest\", \"default layer\", 2021-06-01 11:00:00.000, 2021-06-01 11:30:00.000, \"timestamp\"\n"
                                              "\"odd\", \"l\", not a time, 2021-06-01 12:00:00.000, \"something\"\n");
  LoaderAnnotations loader;
  RecordingProgress progress;
  loader.load(path, progress);
  EXPECT_EQ(progress.lastText, "loading annotations file...");

  // A single-set file gives exactly one grouping.
  ASSERT_EQ(loader.getNumGroupings(), 1u);
  const IBurstSpaceAnnotations& set = *loader.getAnnotations().at("");
  ASSERT_EQ(set.getNumAnnotations(), 4);
  // A freshly read set has no unsaved changes and no edit versions.
  EXPECT_FALSE(set.getNeedsSaving());
  EXPECT_EQ(set.getVersionCount(), 0u);

  struct Expected {
    const char* category;
    const char* layer;
    int64_t start, end;
    BurstAnnotation::AnnotationGranularity granularity;
  };
  // The fourth row checks two fallbacks. "not a time" gives a start of -1, and an unknown
  // granularity text becomes GRANULARITY_BURST. The row is still kept.
  const Expected expected[] = {
      {"walk", "behaviour", ms("2021-06-01 10:00:00.000"), ms("2021-06-01 10:00:05.250"),
       BurstAnnotation::GRANULARITY_BURST},
      // Consecutive rows of one category stay separate.
      {"walk", "behaviour", ms("2021-06-01 10:00:06.000"), ms("2021-06-01 10:00:07.000"),
       BurstAnnotation::GRANULARITY_SAMPLE},
      {"rest", "default layer", ms("2021-06-01 11:00:00.000"), ms("2021-06-01 11:30:00.000"),
       BurstAnnotation::GRANULARITY_TIMESTAMP},
      {"odd", "l", -1, ms("2021-06-01 12:00:00.000"), BurstAnnotation::GRANULARITY_BURST},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const BurstAnnotation& a = *set.getAnnotation(i);
    EXPECT_EQ(a.category, expected[i].category);
    EXPECT_EQ(a.layer, expected[i].layer);
    EXPECT_EQ(a.start, expected[i].start);
    EXPECT_EQ(a.end, expected[i].end);
    EXPECT_EQ(a.granularity, expected[i].granularity);
    // Rows read from a file have an empty initialCategory.
    EXPECT_TRUE(a.initialCategory.empty());
  }
  // A worked case: 10:00:05.250 minus 10:00:00.000 is 5250 ms, which shows ms() keeps the
  // millisecond part.
  EXPECT_EQ(expected[0].end - expected[0].start, 5250);
}

// Each distinct grouping value becomes its own set, and its rows keep their order. The key is the
// grouping text as it appears in the file.
TEST_F(LoaderAnnotationsTest, SeveralGroupingsFileGivesOneSetPerGrouping) {
  LoaderAnnotations loader;
  RecordingProgress progress;
  loader.load(PENDROVA_TEST_DATA_DIR "/loading/annotations-two-groupings.csv", progress);
  ASSERT_EQ(loader.getNumGroupings(), 2u);
  const IBurstSpaceAnnotations& a = *loader.getAnnotations().at("individual|A|tag|1");
  const IBurstSpaceAnnotations& b = *loader.getAnnotations().at("individual|B|tag|2");
  ASSERT_EQ(a.getNumAnnotations(), 2);
  ASSERT_EQ(b.getNumAnnotations(), 1);
  EXPECT_EQ(a.getAnnotation(0)->category, "walk");
  EXPECT_EQ(a.getAnnotation(1)->category, "rest");
  EXPECT_EQ(a.getAnnotation(1)->granularity, BurstAnnotation::GRANULARITY_TIMESTAMP);
  EXPECT_EQ(b.getAnnotation(0)->granularity, BurstAnnotation::GRANULARITY_SAMPLE);
  // Sets from different groupings carry different identities.
  EXPECT_NE(a.getIdentity(), b.getIdentity());
}

// Several header variations are accepted together. The columns come in another order, fields are
// separated by semicolons, names use underscores, one name has padding and another is quoted, and
// an unknown extra column is ignored. Without a granularity column every row gets
// GRANULARITY_BURST.
TEST_F(LoaderAnnotationsTest, HeaderInOtherOrderWithUnderscoresAndWithoutGranularity) {
  const std::string path = write("b.csv",
                                 "end_burst_start_timestamp;  layer ;\"category\";start_burst_start_timestamp;extra\n"
                                 "2020-01-01 00:00:02.000;\"l1\";\"c1\";2020-01-01 00:00:01.000;x\n");
  LoaderAnnotations loader;
  RecordingProgress progress;
  loader.load(path, progress);
  const IBurstSpaceAnnotations& set = *loader.getAnnotations().at("");
  ASSERT_EQ(set.getNumAnnotations(), 1);
  EXPECT_EQ(set.getAnnotation(0)->category, "c1");
  EXPECT_EQ(set.getAnnotation(0)->layer, "l1");
  EXPECT_EQ(set.getAnnotation(0)->start, ms("2020-01-01 00:00:01.000"));
  EXPECT_EQ(set.getAnnotation(0)->end, ms("2020-01-01 00:00:02.000"));
  EXPECT_EQ(set.getAnnotation(0)->granularity, BurstAnnotation::GRANULARITY_BURST);
}

TEST_F(LoaderAnnotationsTest, MissingRequiredColumnAddsNothing) {
  LoaderAnnotations loader;
  RecordingProgress progress;
  // A good file is loaded first, so the check can prove that a failed load leaves earlier
  // groupings in place.
  loader.load(write("ok.csv", std::string(kSingleHeader) +
                                  "\"c\", \"l\", 2020-01-01 00:00:00.000, 2020-01-01 00:00:01.000, \"burst\"\n"),
              progress);
  // Each header lacks exactly one of the four required columns: layer, category, start or end.
  for (const char* header : {"category, start-burst-start-timestamp, end-burst-start-timestamp\n",
                             "layer, start-burst-start-timestamp, end-burst-start-timestamp\n",
                             "category, layer, end-burst-start-timestamp\n",
                             "category, layer, start-burst-start-timestamp\n"}) {
    SCOPED_TRACE(header);
    // Prefixing "grouping, " makes this the grouped variant. The data row would open a grouping
    // "other" if it were read.
    const std::string path = write("bad.csv", std::string("grouping, ") + header + "\"other\", \"x\", \"y\", \"z\"\n");
    // The header is rejected before any row is added, so the count stays at 1 and "other" never
    // appears.
    EXPECT_THROW(loader.load(path, progress), LoaderWrongHeaderException);
    EXPECT_EQ(loader.getNumGroupings(), 1u);
    EXPECT_EQ(loader.getAnnotations().count("other"), 0u);
  }
}

// A later load() on the same loader adds groupings it has not seen. A grouping that is already
// present keeps its first set, and the new file's rows for it are dropped: "second" is lost, while
// "h" with "third" is added.
TEST_F(LoaderAnnotationsTest, SecondFileAddsOnlyNewGroupings) {
  LoaderAnnotations loader;
  RecordingProgress progress;
  loader.load(write("1.csv", "grouping, category, layer, start-burst-start-timestamp, end-burst-start-timestamp\n"
                             "\"g\", \"first\", \"l\", 2020-01-01 00:00:00.000, 2020-01-01 00:00:01.000\n"),
              progress);
  loader.load(write("2.csv", "grouping, category, layer, start-burst-start-timestamp, end-burst-start-timestamp\n"
                             "\"g\", \"second\", \"l\", 2020-01-01 00:00:00.000, 2020-01-01 00:00:01.000\n"
                             "\"h\", \"third\", \"l\", 2020-01-01 00:00:00.000, 2020-01-01 00:00:01.000\n"),
              progress);
  ASSERT_EQ(loader.getNumGroupings(), 2u);
  ASSERT_EQ(loader.getAnnotations().at("g")->getNumAnnotations(), 1);
  EXPECT_EQ(loader.getAnnotations().at("g")->getAnnotation(0)->category, "first");
  EXPECT_EQ(loader.getAnnotations().at("h")->getAnnotation(0)->category, "third");
}

// A header with no rows creates no empty set.
TEST_F(LoaderAnnotationsTest, HeaderOnlyFileAddsNothing) {
  LoaderAnnotations loader;
  RecordingProgress progress;
  loader.load(write("h.csv", kSingleHeader), progress);
  EXPECT_EQ(loader.getNumGroupings(), 0u);
}

// A cancel in the middle of a file throws LoaderCancelledException and discards the rows already
// read, so no grouping is left.
TEST_F(LoaderAnnotationsTest, CancelStopsReadingAndAddsNothing) {
  const std::string path = write("c.csv", std::string(kSingleHeader) +
                                              "\"c\", \"l\", 2020-01-01 00:00:00.000, 2020-01-01 00:00:01.000, \"burst\"\n"
                                              "\"c\", \"l\", 2020-01-01 00:00:02.000, 2020-01-01 00:00:03.000, \"burst\"\n");
  LoaderAnnotations loader;
  // The progress answers "not cancelled" to the first question and "cancelled" from the second
  // question on.
  RecordingProgress cancelsAtSecondLine(1);
  EXPECT_THROW(loader.load(path, cancelsAtSecondLine), LoaderCancelledException);
  EXPECT_EQ(loader.getNumGroupings(), 0u);
}

TEST_F(LoaderAnnotationsTest, UnreadableOrMalformedFilesThrowLoaderErrors) {
  LoaderAnnotations loader;
  RecordingProgress progress;
  // Both a missing path and a directory count as file access errors.
  EXPECT_THROW(loader.load(dir_.filePath("missing.csv").toStdString(), progress), LoaderFileAccessException);
  EXPECT_THROW(loader.load(dir_.path().toStdString(), progress), LoaderFileAccessException);
  // An empty file has no header, so it is reported as a wrong header.
  EXPECT_THROW(loader.load(write("empty.csv", ""), progress), LoaderWrongHeaderException);
  // A row with two of the five fields throws an exception of the std::logic_error family.
  EXPECT_THROW(loader.load(write("short.csv", std::string(kSingleHeader) + "\"c\", \"l\"\n"), progress),
               std::logic_error);
  // None of the failed loads leaves a grouping behind.
  EXPECT_EQ(loader.getNumGroupings(), 0u);
}

// ---------------------------------------------------------------------------
// Writers and reader together.

TEST_F(LoaderAnnotationsTest, SavedSetsReadBackWithQuotesCommasAndGranularities) {
  // The layer and the category hold quotes and commas, which the writers must quote and the reader
  // must undo. The three rows cover each granularity. The constructor takes the layer first and
  // the category second, as the checks below show.
  std::vector<BurstAnnotation> list = {
      BurstAnnotation("layer \"x\", y", "say \"hi\", then go", 1000, 2000, BurstAnnotation::GRANULARITY_BURST),
      BurstAnnotation("l", "free", 3000, 4000, BurstAnnotation::GRANULARITY_TIMESTAMP),
      BurstAnnotation("l", "s", 5000, 5001, BurstAnnotation::GRANULARITY_SAMPLE)};
  BurstSpaceAnnotations a(list);
  BurstSpaceAnnotations b({BurstAnnotation("l", "other", 7000, 8000, BurstAnnotation::GRANULARITY_BURST)});
  const std::string single = dir_.filePath("single.csv").toStdString();
  const std::string multi = dir_.filePath("multi.csv").toStdString();
  ASSERT_TRUE(BurstSpaceAnnotationsSave().save(single, a));
  // A grouping name with quotes and a comma checks that the grouping column is quoted too. Names
  // pair with sets by position.
  ASSERT_TRUE(BurstSpaceAnnotationsSaveMultipleGroupings().save(multi, {"g \"1\", x", "g2"}, {&a, &b}));

  RecordingProgress progress;
  LoaderAnnotations one;
  one.load(single, progress);
  LoaderAnnotations two;
  two.load(multi, progress);
  ASSERT_EQ(one.getNumGroupings(), 1u);
  ASSERT_EQ(two.getNumGroupings(), 2u);
  // The single-set file and the matching grouping of the multi-set file must both give back the
  // original list field for field.
  for (const IBurstSpaceAnnotations* set : {one.getAnnotations().at("").get(), two.getAnnotations().at("g \"1\", x").get()}) {
    ASSERT_EQ(set->getNumAnnotations(), 3);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(set->getAnnotation(i)->layer, list[i].layer);
      EXPECT_EQ(set->getAnnotation(i)->category, list[i].category);
      EXPECT_EQ(set->getAnnotation(i)->start, list[i].start);
      EXPECT_EQ(set->getAnnotation(i)->end, list[i].end);
      EXPECT_EQ(set->getAnnotation(i)->granularity, list[i].granularity);
    }
    // Sets read back from a saved file start with no unsaved changes.
    EXPECT_FALSE(set->getNeedsSaving());
  }
  EXPECT_EQ(two.getAnnotations().at("g2")->getAnnotation(0)->category, "other");
}

// ---------------------------------------------------------------------------
// External annotation tables.

TEST_F(LoaderAnnotationsTest, ExternalTableKeepsRowsInsideTheRangeInclusive) {
  // An external table with a range of 1000 to 2000 ms, where epoch 00:00:01 is 1000 ms. "edges"
  // lies exactly on both bounds and is kept. "early" starts at 999 and "late" ends at 2001, so
  // both fall out. "backwards" ends before it starts and is dropped. "garbage" has an unreadable
  // start and is dropped. The last row lasts zero ms at 1200, is kept, and unescapes doubled
  // quotes.
  const std::string path = write("ext.csv",
                                 "start_timestamp,category,end-timestamp,layer,comment\n"
                                 "1970-01-01 00:00:01.000,edges,1970-01-01 00:00:02.000,\"L\",x\n"
                                 "1970-01-01 00:00:00.999,early,1970-01-01 00:00:01.500,L,x\n"
                                 "1970-01-01 00:00:01.500,late,1970-01-01 00:00:02.001,L,x\n"
                                 "1970-01-01 00:00:01.800,backwards,1970-01-01 00:00:01.200,L,x\n"
                                 "garbage,unreadable,1970-01-01 00:00:01.200,L,x\n"
                                 "1970-01-01 00:00:01.200,\"a, \"\"b\"\"\",1970-01-01 00:00:01.200,L2,x\n");
  RecordingProgress progress;
  // The constructor reads and filters the whole file. The two numbers are the inclusive lower and
  // upper bounds in ms.
  BurstSpaceExternalAnnotationsLoader loader(path, progress, 1000, 2000);
  std::unique_ptr<BurstSpaceAnnotations> set = loader.createBurstSpaceAnnotations();
  ASSERT_TRUE(set);
  // The set is handed out once. A second call returns null.
  EXPECT_FALSE(loader.createBurstSpaceAnnotations());
  ASSERT_EQ(set->getNumAnnotations(), 2);
  EXPECT_EQ(set->getAnnotation(0)->category, "edges");
  EXPECT_EQ(set->getAnnotation(0)->layer, "L");
  EXPECT_EQ(set->getAnnotation(0)->start, 1000);
  EXPECT_EQ(set->getAnnotation(0)->end, 2000);
  // External rows get GRANULARITY_TIMESTAMP.
  EXPECT_EQ(set->getAnnotation(0)->granularity, BurstAnnotation::GRANULARITY_TIMESTAMP);
  EXPECT_EQ(set->getAnnotation(1)->category, "a, \"b\"");
  EXPECT_EQ(set->getVersionCount(), 0u);
  EXPECT_FALSE(set->getNeedsSaving());
}

TEST_F(LoaderAnnotationsTest, ExternalTableWithoutLayerUsesTheDefaultLayerAndRefusesMissingColumns) {
  const std::string noLayer = write("n.csv",
                                    "category, start-timestamp, end-timestamp\n"
                                    "\"c\", 2020-01-01 00:00:00.000, 2020-01-01 00:00:01.000\n");
  RecordingProgress progress;
  // INT64_MIN and INT64_MAX give a range that no row can fall outside.
  BurstSpaceExternalAnnotationsLoader loader(noLayer, progress, INT64_MIN, INT64_MAX);
  auto set = loader.createBurstSpaceAnnotations();
  ASSERT_EQ(set->getNumAnnotations(), 1);
  EXPECT_EQ(set->getAnnotation(0)->layer, "default_layer");
  // The annotation-CSV reader needs the layer.
  LoaderAnnotations csv;
  // The annotation-CSV reader rejects the same column set because it needs a layer column.
  EXPECT_THROW(csv.load(write("n2.csv", "category, start-burst-start-timestamp, end-burst-start-timestamp\n"), progress),
               LoaderWrongHeaderException);

  // Each header lacks one of category, start or end. The external loader requires all three.
  for (const char* header : {"layer, start-timestamp, end-timestamp\n", "category, layer, end-timestamp\n",
                             "category, layer, start-timestamp\n"}) {
    SCOPED_TRACE(header);
    // Header checks, file access and cancellation all fail inside the constructor, before any set
    // exists.
    EXPECT_THROW(BurstSpaceExternalAnnotationsLoader(write("bad.csv", header), progress, 0, 1),
                 LoaderWrongHeaderException);
  }
  EXPECT_THROW(BurstSpaceExternalAnnotationsLoader(dir_.filePath("missing.csv").toStdString(), progress, 0, 1),
               LoaderFileAccessException);
  // With 0 the first cancel question already says yes.
  RecordingProgress cancels(0);
  EXPECT_THROW(BurstSpaceExternalAnnotationsLoader(noLayer, cancels, INT64_MIN, INT64_MAX), LoaderCancelledException);
}

// ---------------------------------------------------------------------------
// BORIS exports.

TEST_F(LoaderAnnotationsTest, BorisLoaderBuildsOneSetOrThrowsLoaderErrors) {
  RecordingProgress progress;
  // Reads a BORIS export from the test data that has a preamble before its table.
  BurstSpaceBORISAnnotationsLoader loader(PENDROVA_TEST_DATA_DIR "/annotation/boris-v7-preamble.csv", progress);
  std::unique_ptr<BurstSpaceAnnotations> set = loader.createBurstSpaceAnnotations();
  ASSERT_TRUE(set);
  // As with the external loader, the set is handed out only once.
  EXPECT_FALSE(loader.createBurstSpaceAnnotations());
  ASSERT_EQ(set->getNumAnnotations(), 3);
  EXPECT_EQ(set->getAnnotation(2)->layer, "s1_foraging");
  EXPECT_FALSE(set->getNeedsSaving());

  // A CSV without the BORIS columns is a wrong header.
  EXPECT_THROW(BurstSpaceBORISAnnotationsLoader(write("plain.csv", "a,b\n1,2\n"), progress),
               LoaderWrongHeaderException);
  EXPECT_THROW(BurstSpaceBORISAnnotationsLoader(dir_.filePath("missing.tsv").toStdString(), progress),
               LoaderFileAccessException);
  // A directory path fails as a file access error, like a missing file.
  EXPECT_THROW(BurstSpaceBORISAnnotationsLoader(dir_.path().toStdString(), progress), LoaderFileAccessException);
  RecordingProgress cancels(0);
  EXPECT_THROW(BurstSpaceBORISAnnotationsLoader(PENDROVA_TEST_DATA_DIR "/annotation/boris-v8-short.csv", cancels),
               LoaderCancelledException);
  // A file that would lose events, or one cut off after its header, is "corrupted", not an
  // import of fewer annotations or of none.
  const std::string header = "Subject,Behavior,Behavioral category,Observation date,Behavior type,Time\n";
  const std::string cut = write("cut.csv", header + "s,a,,2020-01-01 00:00:00,POINT,1\ns,a,,2020-01-01 00:0");
  try {
    BurstSpaceBORISAnnotationsLoader(cut, progress);
    // Reached only if the constructor did not throw.
    ADD_FAILURE();
  } catch (const LoaderCorruptedFileException& e) {
    // The reason names the path, the line number and the two field counts.
    EXPECT_EQ(e.reason(), "BORIS export " + cut + ": line 3 has 4 fields where the header has 6");
  }
  const std::string headerOnly = write("header.csv", header);
  try {
    BurstSpaceBORISAnnotationsLoader(headerOnly, progress);
    ADD_FAILURE();
  } catch (const LoaderCorruptedFileException& e) {
    // A header with zero event rows is reported as corrupted rather than giving an empty set.
    EXPECT_EQ(e.reason(), "BORIS export " + headerOnly + ": no annotation in 0 event rows");
  }
}
