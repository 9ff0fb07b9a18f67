// The import job against a stand-in decoder run as a real child process: records of decoded
// files, skipping known logger files, progress reports, runs that must not count, the name
// rules, and the runnable's result after an error.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EobsTestSupport.h"
#include "app/BackgroundProgressDialog.h"
#include "tagimport/EobsImporterRunnable.h"

using namespace eobstest;

namespace {

const QString DECODER = QStringLiteral(PENDROVA_BIN_DIR "/eobs-decoder-standin");

// Keeps every progress value and text. With cancelAfter at -1 it never cancels. Otherwise it
// reports a cancel once more than cancelAfter values have arrived; with 0, that is right after the
// first setProgress.
class RecordingProgress : public ILoaderProgress {
 public:
  bool loaderProgressCancelled() override { return cancelAfter >= 0 && int(values.size()) > cancelAfter; }
  void loaderProgressSetProgress(int v) override { values.push_back(v); }
  void loaderProgressSetText(const std::string& t) override { texts.push_back(t); }
  std::vector<int> values;
  std::vector<std::string> texts;
  int cancelAfter = -1;
};

// Writes two files: a GPS file whose two rows are out of time order, and an info text. The span
// checks expect the earliest and latest time, not the first and last row.
const std::string GPS_1234 =
    "write tag1234_gps.csv\nstart-timestamp,location-lat\n2020-01-01 00:00:02.000,1\n2020-01-01 00:00:01.000,2\nend\n"
    "write info_tag1234.txt\nsome info\nend\n";

class EobsImporterTest : public ::testing::Test {
 protected:
  QString logger(const char* name, const std::string& script) {
    const QString path = tmp.path() + QStringLiteral("/loggers/") + QString::fromLatin1(name);
    writeText(path, script);
    return path;
  }
  QString archive() const { return tmp.path() + QStringLiteral("/staging"); }
  // Runs the import synchronously on the calling thread, feeding this progress object.
  std::unique_ptr<EobsImporterResult> run(const QStringList& files, RecordingProgress& progress,
                                          const QString& decoder = DECODER, int timeoutMs = 30000) {
    EobsImporterRequest request{files, archive(), decoder, timeoutMs};
    return request.getResult(progress);
  }
  // Entries of the archive folder besides the import folders the test expects.
  QStringList archiveEntries() const {
    // Hidden entries are listed too, so anything left in the archive folder besides import folders
    // is counted.
    return QDir(archive()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  QTemporaryDir tmp;
};

// b also writes readme.txt, and c has one row whose time cannot be read.
TEST_F(EobsImporterTest, ThreeFilesGiveThreeRecordsWithTypesTagsDigestsLinesAndSpans) {
  const QString a = logger("a.bin", GPS_1234);
  const QString b = logger("b.bin", "write tag1234_acc.csv\nstart-timestamp,x\n2020-01-02 00:00:00.000,1\nend\n"
                                    "write readme.txt\nunknown kind\nend\n");
  const QString c = logger("c.bin", "write tag77_gps.csv\nstart-timestamp,x\nnot a time,1\n2021-05-05 05:05:05.500,2\nend\n");
  RecordingProgress progress;
  const auto result = run({a, b, c}, progress);
  EXPECT_TRUE(result->failedFiles.isEmpty()) << result->failedFiles.join('\n').toStdString();
  EXPECT_EQ(result->loggerBinFiles, (QStringList{a, b, c}));

  const EobsArchive staged(archive());
  ASSERT_EQ(staged.imports.size(), 3u);
  // Records are found by digest, so the test does not depend on the order of imports.
  const LoggerBinFile* ra = nullptr;
  const LoggerBinFile* rc = nullptr;
  for (const auto& i : staged.imports) {
    if (i.loggerBinFile.loggerBinSha256 == EobsRecord::sha256OfFile(a)) ra = &i.loggerBinFile;
    if (i.loggerBinFile.loggerBinSha256 == EobsRecord::sha256OfFile(c)) rc = &i.loggerBinFile;
  }
  ASSERT_TRUE(ra && rc);
  EXPECT_EQ(ra->decoder, QStringLiteral("eobs-decoder-standin"));
  EXPECT_EQ(ra->loggerBinSize, QFileInfo(a).size());
  // The logger file is kept byte for byte in the folder named by its digest.
  EXPECT_EQ(readText(archive() + "/" + ra->loggerBinSha256 + "/logger.bin"), GPS_1234);
  ASSERT_EQ(ra->extractedFiles.size(), 2);
  for (const ExtractedFile& f : ra->extractedFiles) {
    EXPECT_EQ(f.tagId, QStringLiteral("1234"));
    EXPECT_EQ(f.fileSha256, EobsRecord::sha256OfFile(archive() + "/" + ra->loggerBinSha256 + "/output/" + f.fileName));
    if (f.type == QLatin1String("gps")) {
      // lineCount counts data rows without the header. The info text has no rows and a start of 0.
      EXPECT_EQ(f.lineCount, 2);
      EXPECT_EQ(f.startTimestamp, 1577836801000LL);
      EXPECT_EQ(f.endTimestamp, 1577836802000LL);
    } else {
      EXPECT_EQ(f.type, QStringLiteral("info"));
      EXPECT_EQ(f.lineCount, 0);
      EXPECT_EQ(f.startTimestamp, 0);
    }
  }
  // An unreadable time is left out of the span.
  ASSERT_EQ(rc->extractedFiles.size(), 1);
  // The row with the unreadable time still counts as a line. The start is the 2021-05-05
  // 05:05:05.500 row in ms.
  EXPECT_EQ(rc->extractedFiles[0].lineCount, 2);
  EXPECT_EQ(rc->extractedFiles[0].startTimestamp, 1620191105500LL);

  // One progress value per file, its zero-based index, reported before the file is decoded.
  EXPECT_EQ(progress.values, (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(progress.texts.size(), 3u);
  // The total is reported before each file. Before c it is 3: a's two files plus one of the two
  // files b wrote.
  EXPECT_EQ(progress.texts[0], "Processing file (1 of 3):\n" + a.toStdString() + "\nTotal extracted files: 0");
  EXPECT_EQ(progress.texts[2], "Processing file (3 of 3):\n" + c.toStdString() + "\nTotal extracted files: 3");
}

// The same bytes under another name give the same digest, so the second file is not decoded again.
// The total before it is still 2, and only one folder exists.
TEST_F(EobsImporterTest, AFileRepeatedUnderAnotherNameIsDecodedOnce) {
  const QString a = logger("a.bin", GPS_1234);
  const QString again = logger("again.bin", GPS_1234);
  RecordingProgress progress;
  run({a, again}, progress);
  EXPECT_EQ(EobsArchive(archive()).imports.size(), 1u);
  EXPECT_EQ(archiveEntries().size(), 1);
  EXPECT_EQ(progress.texts[1], "Processing file (2 of 2):\n" + again.toStdString() + "\nTotal extracted files: 2");
  // A later batch finds it in the archive too.
  RecordingProgress second;
  run({again}, second);
  EXPECT_EQ(archiveEntries().size(), 1);
}

// Each case pairs a bad logger file with a good one, using a 300 ms timeout so the hang ends
// quickly. The "# what" prefix gives the good file different bytes in each case.
TEST_F(EobsImporterTest, RunsThatDoNotCountLeaveNothingAndAreReported) {
  struct Case {
    const char* what;
    std::string script;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"exit code 3", "write tag1_gps.csv\nstart-timestamp,x\n2020-01-01 00:00:00.000,1\nend\nexit 3\n", "exit code 3"},
      {"hang", "write tag2_gps.csv\nstart-timestamp,x\n2020-01-01 00:00:00.000,1\nend\nsleep 20000\n",
       "did not finish within 300 ms"},
      {"crash", "crash\n", "crashed"},
      {"malformed row", "write tag3_gps.csv\nstart-timestamp,x\nonly-one-field\nend\n", "cannot read the decoded files"},
      {"no header", "write tag4_acc.csv\nend\n", "cannot read the decoded files"},
  };
  for (const Case& c : cases) {
    const QString good = logger("good.bin", "# " + std::string(c.what) + "\n" + GPS_1234);
    const QString bad = logger("bad.bin", c.script);
    RecordingProgress progress;
    // The bad file comes first, so its failure must not stop the good file that follows.
    const auto result = run({bad, good}, progress, DECODER, 300);
    ASSERT_EQ(result->failedFiles.size(), 1) << c.what;
    // Each failure is reported as the logger path, then ": ", then the reason.
    EXPECT_TRUE(result->failedFiles[0].startsWith(bad + ": ")) << c.what;
    EXPECT_TRUE(result->failedFiles[0].contains(QLatin1String(c.reason))) << result->failedFiles[0].toStdString();
    // Only the good file's folder is there; the bad digest blocks nothing.
    EXPECT_FALSE(QFileInfo::exists(archive() + "/" + EobsRecord::sha256OfFile(bad))) << c.what;
    const EobsArchive staged(archive());
    EXPECT_TRUE(staged.contains(EobsRecord::sha256OfFile(good))) << c.what;
    EXPECT_TRUE(staged.badImports.empty()) << c.what;
    // The archive is cleared so the next case starts with nothing staged.
    QDir(archive()).removeRecursively();
  }
}

// A missing decoder throws invalid_argument with that text before anything is created. A missing
// logger file also throws. The same progress object then serves a normal run.
TEST_F(EobsImporterTest, AMissingDecoderOrLoggerFileStopsBeforeAnyFolderIsMade) {
  const QString a = logger("a.bin", GPS_1234);
  RecordingProgress progress;
  try {
    run({a}, progress, tmp.path() + QStringLiteral("/no-decoder"));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "decoder does not exist");
  }
  EXPECT_TRUE(archiveEntries().isEmpty());
  EXPECT_THROW(run({tmp.path() + QStringLiteral("/gone.bin")}, progress), std::invalid_argument);
  // The file can be imported once the decoder is there.
  run({a}, progress);
  EXPECT_EQ(EobsArchive(archive()).imports.size(), 1u);
}

TEST_F(EobsImporterTest, ACancelStopsBetweenFiles) {
  const QString a = logger("a.bin", GPS_1234);
  const QString b = logger("b.bin", "# b\n" + GPS_1234);
  RecordingProgress progress;
  // The cancel shows up after the first file's progress value, yet that file is still imported.
  // The check comes before the next file, and the result lists both requested files.
  progress.cancelAfter = 0;
  const auto result = run({a, b}, progress);
  EXPECT_EQ(result->loggerBinFiles.size(), 2);
  EXPECT_EQ(EobsArchive(archive()).imports.size(), 1u);
}

// By this table, the tag is the digits after a lowercase "tag" up to "_"; "tagX" gives no tag. An
// "info" prefix wins as the type, and matching is case-sensitive.
TEST(EobsImportNamesTest, TagIdsAndTypesFromFileNames) {
  struct Case {
    const char* name;
    const char* tag;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"tag1234_gps.csv", "1234", "gps"},
      {"info_tag1234.txt", "1234", "info"},
      {"info_tag5_gps.csv", "5", "info"},
      {"tag9_magnetic.csv", "9", "magnetic"},
      {"tag9_quat.csv", "9", "quat"},
      {"tag9_ecg.csv", "9", "ecg"},
      {"tag9_acc.csv", "9", "acc"},
      {"tagX_tag5_acc.csv", "", "acc"},
      {"gps_only.csv", "", ""},
      {"Tag12_GPS.csv", "", ""},
      {"tag_acc.csv", "", "acc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EobsImportNames::tagIdOf(QString::fromLatin1(c.name)), QString::fromLatin1(c.tag)) << c.name;
    EXPECT_EQ(EobsImportNames::typeOf(QString::fromLatin1(c.name)), QString::fromLatin1(c.type)) << c.name;
  }
}

// A missing logger file ends the job with an error. The result still comes through
// finished_with_result, which start has delivered by the time it returns.
TEST_F(EobsImporterTest, TheRunnableHandsOverAResultCarryingTheError) {
  EobsImporterRequest request{{tmp.path() + QStringLiteral("/gone.bin")}, archive(), DECODER, 30000};
  EobsImporterRunnable job(&request);
  std::unique_ptr<EobsImporterResult> got;
  // Starts true, so the check shows that the signal really set it to false.
  bool cancelled = true;
  // got takes ownership of the handed-over result through reset.
  QObject::connect(&job, &EobsImporterRunnable::finished_with_result, [&](EobsImporterResult* r, bool c) {
    got.reset(r);
    cancelled = c;
  });
  BackgroundProgressDialog::start(nullptr, &job);
  ASSERT_TRUE(got);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(got->error, QStringLiteral("logger.bin file does not exist"));
  EXPECT_EQ(got->archivePath, archive());
}

}  // namespace
