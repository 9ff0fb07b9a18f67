// The study load request: file order, result codes and the "Open failed" texts, what reaches
// the window (and what never does), annotation attachment, audio alignment, the real Movebank
// exports end to end, and the progress loader on the offscreen platform.
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annotation/BurstSpaceAnnotations.h"
#include "loading/MbStudyRequest.h"
#include "loading/ProgressLoaderMbstudy.h"
#include "loading/StudyInterfaces.h"
#include "loading/mbstudy.h"
#include "model/InCoreProvider.h"
#include "model/Timestamp.h"
#include "LoaderMbstudyTestSupport.h"

namespace {

// Collects what a finished load hands to the window: only the mbstudy overload of onOpenGui does
// any work, so every assertion about what "reached the window" reads the fields below.
class RecordingWindow : public QObject, public OpenGUIStudyInterface {
  Q_OBJECT
 public:
  // Takes ownership of the study and the reference data and copies the context. It then emits
  // opened last, so a QSignalSpy that wakes on the signal finds every field already set.
  void onOpenGui(std::unique_ptr<mbstudy> s, std::unique_ptr<ReferenceData> r, const LoadProjectContext& c) override {
    ++calls;
    study = std::move(s);
    referenceData = std::move(r);
    context = c;
    emit opened();
  }
  // The cloud-study overload and the check-changed callbacks do nothing, because no load in these
  // files produces anything for them.
  void onOpenGui(std::unique_ptr<PendrovaCloudStudy>, std::unique_ptr<ReferenceData>) override {}
  void guiStudyCheckChanged(GuiStudy*) override {}
  void guiGroupingCheckChanged(GuiGrouping*) override {}
  void guiSensorCheckChanged(GuiSensor*) override {}

  // A failed or cancelled load must leave this at 0, and a successful one must leave it at 1; the
  // tests assert both.
  int calls = 0;
  std::unique_ptr<mbstudy> study;
  std::unique_ptr<ReferenceData> referenceData;
  LoadProjectContext context;

 signals:
  void opened();
};

// Runs the request to completion on the calling thread. When no progress is given, a local
// CountingProgress is used. The returned pointer is cast to MbStudyResult and owned by the caller,
// so every caller can inspect resultCode, failedFile and the loaders directly.
std::unique_ptr<MbStudyResult> request(const std::vector<LoaderFile>& files, ILoaderProgress* progress = nullptr) {
  mbtest::CountingProgress quiet;
  MbStudyRequest r(mbtest::defaultParameters(), files);
  return std::unique_ptr<MbStudyResult>(static_cast<MbStudyResult*>(r.get_result(progress ? *progress : quiet)));
}

// Request and GUI step in one.
OpenStudyOutcome open(const std::vector<LoaderFile>& files, RecordingWindow& window, bool canceled = false) {
  // Both fields are set to non-default values so the reference-data test can check that
  // finishMbStudyLoad passes the context through to the window unchanged.
  LoadProjectContext context;
  context.enableAnnotationsModification = true;
  context.existingFiles = files;
  // The request runs a second time here. So a test that also calls request() on the same files
  // loads them twice, which the log test relies on when it counts lines.
  return finishMbStudyLoad(request(files), canceled, window, context);
}

// Gives a five-column GPS header, then one row per point, one minute apart. The minute is "0"
// followed by i, so i = 2 gives 10:02:00; the result is only meant for fewer than ten points. With
// fixes = 0 it gives the header alone.
std::string gpsCsv(const std::string& tag, int fixes) {
  std::string csv = "tag-local-identifier,sensor-type,timestamp,location-long,location-lat\n";
  for (int i = 0; i < fixes; ++i) csv += tag + ",gps,2020-06-01 10:0" + std::to_string(i) + ":00,8.5,47.5\n";
  return csv;
}

// Six columns: grouping, category, layer, the start and end burst timestamps, and the granularity.
const char* kAnnotationHeader =
    "grouping,category,layer,start-burst-start-timestamp,end-burst-start-timestamp,granularity\n";
// One "walk" annotation in layer "behaviour" spanning five seconds at burst granularity, filed
// under the given grouping name.
std::string annotationRow(const std::string& grouping) {
  return grouping + ",walk,behaviour,2020-06-01 10:00:00.000,2020-06-01 10:00:05.000,burst\n";
}

}  // namespace

TEST(MbStudyRequest, GpsFilesLoadFirstInTheirOrder) {
  // The input mixes GPS files with other kinds so that the expected order shows two rules
  // together. GPS files move to the front in their own relative order, and the rest keep their
  // input order (acc before annot).
  const std::vector<LoaderFile> in = {{LoaderFileType::Acc, "acc"},
                                      {LoaderFileType::Gps, "gps1"},
                                      {LoaderFileType::Annotations, "annot"},
                                      {LoaderFileType::Gps, "gps2"}};
  std::vector<std::string> order;
  for (const LoaderFile& f : MbStudyRequest::loadOrder(in)) order.push_back(f.path);
  // With loadOrder, for example, {acc, gps1, annot, gps2} becomes {gps1, gps2, acc, annot}.
  EXPECT_EQ(order, (std::vector<std::string>{"gps1", "gps2", "acc", "annot"}));
}

// Only the third of four files is bad: its header mixes a semicolon and a comma. The whole result
// must still be empty, with no study loader, no annotation loader and no reference data, so a
// partial study can never reach the window.
TEST(MbStudyRequest, HeaderMismatchInOneOfSeveralFilesDiscardsEverything) {
  QTemporaryDir dir;
  const std::vector<LoaderFile> files = {{LoaderFileType::Gps, mbtest::writeFile(dir, "1.csv", gpsCsv("A", 2))},
                                         {LoaderFileType::Gps, mbtest::writeFile(dir, "2.csv", gpsCsv("B", 2))},
                                         {LoaderFileType::Gps, mbtest::writeFile(dir, "3.csv", "a;b,c\n1;2,3\n")},
                                         {LoaderFileType::Gps, mbtest::writeFile(dir, "4.csv", gpsCsv("C", 2))}};
  std::unique_ptr<MbStudyResult> r = request(files);
  EXPECT_EQ(r->resultCode, ELS_WRONG_HEADER);
  EXPECT_FALSE(r->loader);
  EXPECT_FALSE(r->annotationLoader);
  EXPECT_FALSE(r->referenceData);

  RecordingWindow window;
  // The same files go through the GUI step, which must turn ELS_WRONG_HEADER into the "Open
  // failed" box with the format headline and never call the window.
  const OpenStudyOutcome o = open(files, window);
  EXPECT_FALSE(o.opened);
  EXPECT_EQ(o.title, "Open failed");
  EXPECT_EQ(o.text, "File format not recognized.");
  EXPECT_EQ(window.calls, 0);
}

// Each row of the table pairs input files with the expected result code and headline. It also
// names the file the details must begin with, and a fragment of the reason that must appear
// somewhere in them.
TEST(MbStudyRequest, FailuresBecomeTheirWarningsNamingTheFileAndTheReason) {
  QTemporaryDir dir;
  const std::string gpsA = mbtest::writeFile(dir, "a.csv", gpsCsv("A", 2));
  const std::string gpsA2 = mbtest::writeFile(dir, "a2.csv", gpsCsv("A", 3));
  const std::string ref = mbtest::writeFile(dir, "ref.csv", "animal-id,tag-id\nA,1\n");
  const std::string unknown = mbtest::writeFile(
      dir, "u.csv", "tag-local-identifier,sensor-type,timestamp\nA,thermal-imager,2020-06-01 10:00:00\n");
  const std::string shortLine = mbtest::writeFile(dir, "short.csv", gpsCsv("A", 2) + "A,gps\n");
  const std::string notNumber = mbtest::writeFile(
      dir, "nan.csv", gpsCsv("A", 1) + "A,gps,2020-06-01 10:05:00,east,47.5\n");
  const std::string noSeparator = mbtest::writeFile(dir, "one.csv", "timestamp\n2020-06-01 10:00:00\n");
  const std::string notExport = mbtest::writeFile(dir, "abc.csv", "a,b,c\n1,2,3\n");
  // With zero points this file is the header line alone, which must fail as "No data found." when
  // it is the only file.
  const std::string headerOnly = mbtest::writeFile(dir, "head.csv", gpsCsv("A", 0));
  const std::string emptyJson = mbtest::writeFile(dir, "collar.json", "{}");
  const std::string offWorldGpx = mbtest::writeFile(
      dir, "odd.gpx", "<gpx><trk><trkseg><trkpt lat=\"nan\" lon=\"nan\"/><trkpt lat=\"1e308\" lon=\"0\"/>"
                      "</trkseg></trk></gpx>");
  const std::string offWorldJson = mbtest::writeFile(
      dir, "far.json",
      "{\"1\": {\"timestamp\": 1, \"port\": 2, \"data\": {\"success\": true, \"latitude\": 91.5, "
      "\"longitude\": 8}}, \"2\": {\"timestamp\": 2, \"port\": 2, \"data\": {\"success\": true, "
      "\"latitude\": 1e308, \"longitude\": 1e308}}}");
  const std::string folder = dir.path().toStdString();
  struct Case {
    const char* name;
    std::vector<LoaderFile> files;
    int code;
    std::string text;
    std::string file;    // named in the details
    std::string reason;  // part of the details
  };
  const std::string unknownText = std::string("Unknown sensor type, please contact ") + kSupportEmailAddress;
  // In the duplicate case both files hold tag A, so the second file in load order (gpsA2) is the
  // one named. For the second reference file the same path is given twice, and the second copy is
  // refused.
  const Case cases[] = {
      {"duplicate grouping across files", {{LoaderFileType::Gps, gpsA}, {LoaderFileType::Gps, gpsA2}}, ELS_CORRUPTED,
       "File corrupted!", gpsA2, "there is already an event space with this grouping name: 'tag|A'"},
      {"second reference file", {{LoaderFileType::RefData, ref}, {LoaderFileType::RefData, ref}}, ELS_CORRUPTED,
       "File corrupted!", ref, "there already is ReferenceData"},
      {"unclassified file", {{LoaderFileType::Gps, gpsA}, {LoaderFileType::NoType, gpsA2}}, ELS_CORRUPTED,
       "File corrupted!", gpsA2, "file type not handled"},
      {"short line", {{LoaderFileType::Gps, shortLine}}, ELS_CORRUPTED, "File corrupted!", shortLine,
       "line 4: wrong number of fields 2, expected 5"},
      {"text for a number", {{LoaderFileType::MbStudy, notNumber}}, ELS_CORRUPTED, "File corrupted!", notNumber,
       "line 3: a value that must be a number is not one (stod)"},
      {"missing file", {{LoaderFileType::MbStudy, dir.filePath("none.csv").toStdString()}}, ELS_FILE_ACCESS,
       "File does not exist.", dir.filePath("none.csv").toStdString(), ""},
      {"folder", {{LoaderFileType::MbStudy, folder}}, ELS_FILE_ACCESS, "File cannot be read.", folder,
       "it is a folder"},
      {"unknown sensor type", {{LoaderFileType::MbStudy, unknown}}, ELS_UNKNOWN_SENSOR_TYPE, unknownText, unknown,
       "line 2: a row of an unknown sensor type"},
      {"no separator", {{LoaderFileType::MbStudy, noSeparator}}, ELS_WRONG_HEADER, "File format not recognized.",
       noSeparator, "no field separator"},
      {"not a Movebank export", {{LoaderFileType::MbStudy, notExport}}, ELS_NO_DATA, "No data found.", notExport,
       "'timestamp' not found\n'sensor_type' or 'sensor_type_id' not found"},
      {"header only", {{LoaderFileType::Gps, headerOnly}}, ELS_NO_DATA, "No data found.", headerOnly,
       "the file holds no data rows"},
      {"empty JSON object", {{LoaderFileType::Json, emptyJson}}, ELS_WRONG_HEADER, "File format not recognized.",
       emptyJson, "no OpenCollar entries"},
      {"GPX without a position", {{LoaderFileType::Gpx, offWorldGpx}}, ELS_NO_DATA, "No data found.", offWorldGpx,
       "none of its 2 points gave a fix (dropped: 2 without a position)"},
      {"OpenCollar JSON without a position", {{LoaderFileType::Json, offWorldJson}}, ELS_NO_DATA, "No data found.",
       offWorldJson, "none of its 2 points gave a fix (dropped: 2 without a position)"},
  };
  // Each case runs twice. The direct request checks the code and failedFile, and open() checks the
  // texts that the user sees.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MbStudyResult> r = request(c.files);
    EXPECT_EQ(r->resultCode, c.code);
    EXPECT_EQ(r->failedFile, c.file);
    RecordingWindow window;
    const OpenStudyOutcome o = open(c.files, window);
    EXPECT_FALSE(o.opened);
    EXPECT_EQ(o.title, "Open failed");
    EXPECT_EQ(o.text, c.text);
    // An rfind starting at position 0 succeeds only at 0, so this asserts that the details start
    // with "File: " and the path.
    EXPECT_EQ(o.details.rfind("File: " + c.file, 0), 0u) << o.details;
    EXPECT_NE(o.details.find(c.reason), std::string::npos) << o.details;
    // fullText must be the headline, a blank line, then the details, with nothing else added.
    EXPECT_EQ(o.fullText(), c.text + "\n\n" + o.details);
    EXPECT_EQ(window.calls, 0);
  }
}

// An acceleration file holding only a header sits next to a GPS file. Unlike the "header only"
// case, where that file was the only one, this one must not fail the load. It adds no grouping, so
// only tag|A is listed.
TEST(MbStudyRequest, OneEmptySiblingDoesNotFailTheLoad) {
  // A tag's acceleration file without rows beside its GPS file: the study opens, the log says it.
  QTemporaryDir dir;
  const std::vector<LoaderFile> files = {
      {LoaderFileType::Gps, mbtest::writeFile(dir, "1_gps.csv", gpsCsv("A", 2))},
      {LoaderFileType::Acc, mbtest::writeFile(dir, "1_acc.csv", "tag-local-identifier,timestamp,eobs-accelerations-raw\n")}};
  RecordingWindow window;
  EXPECT_TRUE(open(files, window).opened);
  EXPECT_EQ(window.study->grouping_names, (std::vector<std::string>{"tag|A"}));
  // Reference data alone is a study without groupings, as before.
  const std::vector<LoaderFile> refOnly = {
      {LoaderFileType::RefData, mbtest::writeFile(dir, "r.csv", "animal-id,tag-id\nA,1\n")}};
  // A second window is used so that the counters and the stored study of the first run cannot be
  // confused with this one.
  RecordingWindow other;
  EXPECT_TRUE(open(refOnly, other).opened);
}

namespace {
// The Qt message handler is a plain function pointer and cannot capture state, so it writes
// through this global. While the global is null, messages are dropped.
std::vector<std::string>* capturedLog = nullptr;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& text) {
  if (capturedLog) capturedLog->push_back(text.toStdString());
}
}  // namespace

TEST(MbStudyRequest, EachFileAndEachFailureGoesToTheLog) {
  QTemporaryDir dir;
  // Three data rows, one with an unreadable time. The log must therefore report 3 rows, 2 kept and
  // 1 dropped.
  const std::string gps = mbtest::writeFile(dir, "a.csv", gpsCsv("A", 2) + "A,gps,not a time,8.5,47.5\n");
  const std::string bad = mbtest::writeFile(dir, "b.csv", gpsCsv("B", 1) + "B\n");
  std::vector<std::string> lines;
  capturedLog = &lines;
  // The handler is installed before any request and restored right after the last one. The pointer
  // is also cleared, so later Qt messages never write into this vector once it has gone out of
  // scope.
  const QtMessageHandler previous = qInstallMessageHandler(captureLog);
  const std::string gpx = mbtest::writeFile(
      dir, "t.gpx", "<gpx><trk><trkseg><trkpt lat=\"47\" lon=\"8\"/><trkpt lat=\"inf\" lon=\"8\"/></trkseg></trk></gpx>");
  request({{LoaderFileType::Gps, gps}});
  // The GPS file is opened again here, ahead of the bad file. Its "opened" line must be logged
  // even though this request as a whole fails, which is why that line is expected exactly twice.
  request({{LoaderFileType::Gps, gps}, {LoaderFileType::MbStudy, bad}});
  request({{LoaderFileType::Gpx, gpx}});
  // The second entry's coordinates, 999 and -999, lie off the world, so one of the two points is
  // dropped and the file still opens.
  const std::string json = mbtest::writeFile(
      dir, "c.json",
      "{\"1\": {\"timestamp\": 1, \"port\": 2, \"data\": {\"success\": true, \"latitude\": 47, "
      "\"longitude\": 8}}, \"2\": {\"timestamp\": 2, \"port\": 2, \"data\": {\"success\": true, "
      "\"latitude\": 999, \"longitude\": -999}}}");
  request({{LoaderFileType::Json, json}});
  qInstallMessageHandler(previous);
  capturedLog = nullptr;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "opened OpenCollar JSON '" + json +
                          "': 1 groupings, 1 fixes, 0 bursts; 2 points; points dropped: 1 without a position"),
            lines.end())
      << ::testing::PrintToString(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "OpenCollar JSON '" + json + "': 1 of 2 points left out without a position (not on the world)"),
            lines.end())
      << ::testing::PrintToString(lines);
  const std::string gpxOpened =
      "opened GPX '" + gpx + "': 1 groupings, 1 fixes, 0 bursts; 2 points; points dropped: 1 without a position";
  EXPECT_NE(std::find(lines.begin(), lines.end(), gpxOpened), lines.end()) << ::testing::PrintToString(lines);
  const std::string opened = "opened GPS CSV '" + gps +
                             "': 1 groupings, 2 fixes, 0 bursts; 3 rows; rows dropped: 1 without a readable time";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), opened), 2) << ::testing::PrintToString(lines);
  // A failure is logged with its numeric code, the path, and the line-level reason, all on one
  // line.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "open failed (code 5): " + bad + ": line 3: wrong number of fields 1, expected 5"),
            lines.end())
      << ::testing::PrintToString(lines);
}

// The first file has a byte-order mark, CR LF line ends and a whitespace-only last line. The time
// column comes first, and the blank line must not count as a row, so t1 still has exactly 2
// points.
TEST(MbStudyRequest, SpreadsheetAndRExportsOpen) {
  QTemporaryDir dir;
  // Saved as "CSV UTF-8" by a spreadsheet program: a byte-order mark and CR LF; the time column first.
  const std::string bom = mbtest::writeFile(dir, "bom.csv",
                                            "\xEF\xBB\xBFtimestamp,location-long,location-lat,sensor-type,tag-local-identifier\r\n"
                                            "2020-06-01 10:00:00,8.5,47.5,gps,t1\r\n"
                                            "2020-06-01 10:01:00,8.6,47.6,gps,t1\r\n"
                                            "   \r\n");
  // The tag column first: the mark once made every fix land in a grouping named ''.
  const std::string tagFirst = mbtest::writeFile(dir, "tag.csv",
                                                 "\xEF\xBB\xBFtag-local-identifier,timestamp,location-long,location-lat\n"
                                                 "t2,2020-06-01 10:00:00,8.5,47.5\n");
  RecordingWindow window;
  ASSERT_TRUE(open({{LoaderFileType::MbStudy, bom}, {LoaderFileType::Gps, tagFirst}}, window).opened);
  EXPECT_EQ(window.study->grouping_names, (std::vector<std::string>{"tag|t1", "tag|t2"}));
  // Only two rows are counted, which shows that the trailing whitespace line produced nothing.
  EXPECT_EQ(window.study->get_event_space("tag|t1")->getNumEvents(), 2);
}

TEST(MbStudyRequest, CancelNeverReachesTheWindow) {
  QTemporaryDir dir;
  const std::vector<LoaderFile> files = {{LoaderFileType::Gps, mbtest::writeFile(dir, "a.csv", gpsCsv("A", 3))}};
  // With this progress object the request itself ends in ELS_CANCELLED instead of a study.
  mbtest::CountingProgress cancelling(1);
  EXPECT_EQ(request(files, &cancelling)->resultCode, ELS_CANCELLED);

  // A cancel that came after the worker finished still discards the study.
  std::unique_ptr<MbStudyResult> done = request(files);
  ASSERT_EQ(done->resultCode, ELS_SUCCESS);
  RecordingWindow window;
  // The result is a success, but canceled = true must still win. The GUI step reports "Load
  // cancelled." and hands nothing to the window.
  const OpenStudyOutcome o = finishMbStudyLoad(std::move(done), true, window, LoadProjectContext());
  EXPECT_FALSE(o.opened);
  EXPECT_EQ(o.text, "Load cancelled.");
  EXPECT_EQ(window.calls, 0);
}

// Reference data without any sensor file still opens. The window gets a study with no groupings,
// the two-row table, and the context exactly as open() built it.
TEST(MbStudyRequest, ReferenceDataAloneGivesAnEmptyStudyWithTheTable) {
  QTemporaryDir dir;
  const std::vector<LoaderFile> files = {
      {LoaderFileType::RefData, mbtest::writeFile(dir, "ref.csv", "animal-id,tag-id\nA,1\nB,2\n")}};
  RecordingWindow window;
  const OpenStudyOutcome o = open(files, window);
  ASSERT_TRUE(o.opened);
  ASSERT_EQ(window.calls, 1);
  ASSERT_TRUE(window.study);
  EXPECT_TRUE(window.study->grouping_names.empty());
  ASSERT_TRUE(window.referenceData);
  EXPECT_EQ(window.referenceData->rows.size(), 2u);
  EXPECT_TRUE(window.context.enableAnnotationsModification);
  ASSERT_EQ(window.context.existingFiles.size(), 1u);
}

// Three files cover the rules for annotation sets. n1 holds one set named Z, n2 holds sets for
// tag|A and tag|C, and n3 holds sets X and Y; only tag|A matches a loaded grouping.
TEST(MbStudyRequest, AnnotationSetsAttachByTheRules) {
  QTemporaryDir dir;
  const std::string gpsA = mbtest::writeFile(dir, "a.csv", gpsCsv("A", 2));
  const std::string gpsB = mbtest::writeFile(dir, "b.csv", gpsCsv("B", 2));
  const std::string oneOther = mbtest::writeFile(dir, "n1.csv", std::string(kAnnotationHeader) + annotationRow("Z"));
  const std::string aAndC =
      mbtest::writeFile(dir, "n2.csv", std::string(kAnnotationHeader) + annotationRow("tag|A") + annotationRow("tag|C"));
  const std::string xAndY =
      mbtest::writeFile(dir, "n3.csv", std::string(kAnnotationHeader) + annotationRow("X") + annotationRow("Y"));

  {
    // With exactly one grouping and exactly one set, the set goes to that grouping whatever its
    // name, and it is not also kept under Z.
    SCOPED_TRACE("one grouping, one set of another name: attached to the grouping");
    RecordingWindow w;
    const OpenStudyOutcome o = open({{LoaderFileType::Gps, gpsA}, {LoaderFileType::Annotations, oneOther}}, w);
    ASSERT_TRUE(o.opened);
    ASSERT_NE(w.study->get_burst_space_annotations("tag|A"), nullptr);
    EXPECT_EQ(w.study->get_burst_space_annotations("tag|A")->getNumAnnotations(), 1);
    EXPECT_EQ(w.study->get_burst_space_annotations("Z"), nullptr);
    EXPECT_TRUE(o.unmatchedAnnotationSets.empty());
  }
  {
    // With two groupings only exact names match. tag|C matches none, so it is stored under its own
    // name and reported, which gives 2 stored sets, while grouping_names still lists only the two
    // tracks.
    SCOPED_TRACE("two groupings: exact names only; the rest kept and reported");
    RecordingWindow w;
    const OpenStudyOutcome o = open(
        {{LoaderFileType::Gps, gpsA}, {LoaderFileType::Gps, gpsB}, {LoaderFileType::Annotations, aAndC}}, w);
    ASSERT_TRUE(o.opened);
    EXPECT_NE(w.study->get_burst_space_annotations("tag|A"), nullptr);
    EXPECT_EQ(w.study->get_burst_space_annotations("tag|B"), nullptr);
    EXPECT_EQ(w.study->grouping_names, (std::vector<std::string>{"tag|A", "tag|B"}));
    // Kept under its own name, so saving the annotations writes it back.
    ASSERT_NE(w.study->get_burst_space_annotations("tag|C"), nullptr);
    EXPECT_EQ(w.study->get_all_burst_space_annotations().size(), 2u);
    EXPECT_EQ(o.unmatchedAnnotationSets, (std::vector<std::string>{"tag|C"}));
  }
  {
    // With one grouping but two sets there is no single pairing, so neither set is attached. Both
    // are kept under their own names and reported in file order.
    SCOPED_TRACE("one grouping, two sets: none attached to it");
    RecordingWindow w;
    const OpenStudyOutcome o = open({{LoaderFileType::Gps, gpsA}, {LoaderFileType::Annotations, xAndY}}, w);
    ASSERT_TRUE(o.opened);
    EXPECT_EQ(w.study->get_burst_space_annotations("tag|A"), nullptr);
    EXPECT_EQ(o.unmatchedAnnotationSets, (std::vector<std::string>{"X", "Y"}));
    EXPECT_NE(w.study->get_burst_space_annotations("X"), nullptr);
  }
  // unmatchedAnnotationsText must list the names one per line after a newline.
  const std::string text = unmatchedAnnotationsText({"X", "Y"});
  EXPECT_NE(text.find("\nX\nY"), std::string::npos);
}

// A GPX track is loaded next to a CSV. The GPX grouping name is not asserted, so its points are
// counted by adding up every event space other than tag|A.
TEST(MbStudyRequest, GpxFileJoinsTheCsvData) {
  QTemporaryDir dir;
  const std::string gpx = mbtest::writeFile(
      dir, "walk.gpx",
      "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><name>walk</name><trkseg>"
      "<trkpt lat=\"47.5\" lon=\"8.5\"><ele>500</ele><time>2020-06-01T10:00:00Z</time></trkpt>"
      "<trkpt lat=\"47.6\" lon=\"8.6\"><ele>510</ele><time>2020-06-01T10:01:00Z</time></trkpt>"
      "</trkseg></trk></gpx>\n");
  RecordingWindow window;
  const OpenStudyOutcome o = open(
      {{LoaderFileType::Gpx, gpx}, {LoaderFileType::Gps, mbtest::writeFile(dir, "a.csv", gpsCsv("A", 2))}}, window);
  ASSERT_TRUE(o.opened) << o.text;
  ASSERT_EQ(window.study->get_all_event_spaces().size(), 2u);
  int gpxFixes = 0;
  for (const std::string& g : window.study->grouping_names)
    if (g != "tag|A") gpxFixes += window.study->get_event_space(g)->getNumEvents();
  EXPECT_EQ(gpxFixes, 2);
}

TEST(MbStudyRequest, AudioStartsWithTheEarliestAcceleration) {
  // Builds a one-burst space whose index entry and data both start at `start`, so the alignment
  // can be checked on the space's start and on its first burst.
  auto space = [](BurstSpaceType type, int64_t start) {
    std::vector<BurstData> bursts;
    bursts.emplace_back(start, 10.0, 2, std::vector<float>{1, 2}, std::vector<float>{1, 2}, std::vector<float>{1, 2});
    std::vector<BurstIndexEntry> entries;
    entries.emplace_back(0, std::streampos(0), start, 10.0, 2, bursts[0]);
    return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(bursts), type,
                                        BurstSpaceGeneration_PRIMARY, BurstSpaceValueRange{0, 4096}, "g", "f");
  };
  StudyMaps maps;
  maps.audio_burst_spaces["wav"] = space(BurstSpaceType_AUDIO, 900000);
  // With no acceleration spaces there is nothing to align to, so the audio keeps its own start of
  // 900000.
  alignAudioToAcceleration(maps);
  EXPECT_EQ(maps.audio_burst_spaces["wav"]->startTimestamp_, 900000);  // alone: keeps its start

  maps.acc_burst_spaces["a"] = space(BurstSpaceType_ACC, 5000);
  maps.acc_burst_spaces["b"] = space(BurstSpaceType_ACC, 3000);
  // The audio moves to the earliest acceleration start, the minimum of 5000 and 3000, and its
  // first burst's timestamp moves with it.
  alignAudioToAcceleration(maps);
  EXPECT_EQ(maps.audio_burst_spaces["wav"]->startTimestamp_, 3000);
  EXPECT_EQ(maps.audio_burst_spaces["wav"]->getBurstData(0)->timestamp_, 3000);
}

// A mono 16-bit WAV file of `samples` zero samples at 8000 Hz.
std::string wavBytes(int samples) {
  // Appends the low `bytes` bytes of v, least significant first, as the RIFF format requires.
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
  };
  std::string s = "RIFF";
  // The RIFF size counts everything after this field: 36 header bytes plus 2 bytes per sample, so
  // 1024 samples give 2084.
  le(s, uint32_t(36 + samples * 2), 4);
  s += "WAVEfmt ";
  // fmt chunk of 16 bytes: PCM format 1, one channel, then the sample rate.
  le(s, 16, 4);
  le(s, 1, 2);
  le(s, 1, 2);
  le(s, 8000, 4);
  // Byte rate is the sample rate times 2 bytes per sample (8000 × 2 = 16000), the block align is
  // 2, and each sample is 16 bits.
  le(s, 16000, 4);
  le(s, 2, 2);
  le(s, 16, 2);
  s += "data";
  // The data chunk is 2 bytes per sample, followed by that many zero bytes.
  le(s, uint32_t(samples * 2), 4);
  return s + std::string(size_t(samples) * 2, '\0');
}

TEST(MbStudyRequest, WavFileStartsWithTheAccelerationData) {
  QTemporaryDir dir;
  const std::string wav = mbtest::writeFile(dir, "sound.wav", wavBytes(1024));
  // Three samples 40 ms apart with Date and Time in separate columns and empty coordinates, enough
  // to create the tag|T1 acceleration space.
  const std::string acc = mbtest::writeFile(dir, "acc.csv",
                                            "tag-local-identifier,Date,Time,X,Y,Z,location-lat,location-long\n"
                                            "T1,01/06/2020,10:00:00.000,1,2,3,,\n"
                                            "T1,01/06/2020,10:00:00.040,1,2,3,,\n"
                                            "T1,01/06/2020,10:00:00.080,1,2,3,,\n");
  // Returns the start of the first audio burst space, or -1 when the study has none.
  auto audioStart = [](const mbstudy& study) {
    for (BurstSpace* s : study.get_all_burst_spaces())
      if (s->type_ == BurstSpaceType_AUDIO) return s->startTimestamp_;
    return int64_t(-1);
  };
  RecordingWindow alone;
  ASSERT_TRUE(open({{LoaderFileType::Wav, wav}}, alone).opened);
  // With no acceleration data the WAV file starts at time 0.
  EXPECT_EQ(audioStart(*alone.study), 0);

  RecordingWindow both;
  ASSERT_TRUE(open({{LoaderFileType::Wav, wav}, {LoaderFileType::MbStudy, acc}}, both).opened);
  ASSERT_NE(both.study->get_acc_burst_space("tag|T1"), nullptr);
  // Loaded with the acceleration CSV, the audio must start at the first acceleration sample,
  // parsed from the same date and time strings.
  EXPECT_EQ(audioStart(*both.study), Timestamp::parseTimestampToMillisUTCStd_ts("01/06/2020", "10:00:00.000"));
}

// The real Movebank exports open end to end: groupings, fix counts and time ranges.
TEST(MbStudyRequest, RealMovebankExportsOpen) {
  struct Expect {
    const char* grouping;
    int fixes;
    const char* first;
    const char* last;
  };
  struct Case {
    const char* file;
    std::vector<Expect> groupings;
  };
  const Case cases[] = {
      {"leroy.csv.gz", {{"individual|Leroy|tag|74", 919, "2009-02-11 12:16:45.000", "2009-03-04 09:16:59.998"}}},
      {"fishers.csv.gz",
       {{"individual|F1|tag|1072", 1349, "2011-02-11 18:06:13.999", "2011-03-03 03:00:25.999"},
        {"individual|F2|tag|1465", 3004, "2010-12-16 16:45:30.999", "2011-01-04 07:45:07.998"},
        {"individual|F3|tag|1466", 1501, "2011-01-21 18:39:00.998", "2011-02-07 02:36:11.999"},
        {"individual|M1|tag|74", 919, "2009-02-11 12:16:45.000", "2009-03-04 09:16:59.998"},
        {"individual|M2|tag|1078", 1638, "2011-02-10 16:59:31.001", "2011-03-07 09:51:22.999"},
        {"individual|M3|tag|1469", 2436, "2011-01-19 21:41:31.000", "2011-02-11 07:30:12.999"},
        {"individual|M4|tag|1016", 8958, "2010-02-09 17:01:23.000", "2010-03-31 17:31:26.000"},
        {"individual|M5|tag|1587", 13099, "2011-03-22 00:00:17.000", "2011-05-28 09:10:24.999"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QTemporaryDir dir;
    // unpackShared returns an empty path when the shared data is absent. The test is then skipped,
    // not failed.
    const std::string path = mbtest::unpackShared(dir, c.file);
    if (path.empty()) GTEST_SKIP() << "shared Movebank data not available";
    RecordingWindow window;
    const OpenStudyOutcome o = open({{LoaderFileType::MbStudy, path}}, window);
    ASSERT_TRUE(o.opened) << o.text;
    ASSERT_EQ(window.calls, 1);
    const mbstudy& study = *window.study;
    std::vector<std::string> names;
    for (const Expect& e : c.groupings) names.push_back(e.grouping);
    // The groupings must appear in exactly this order, each named from individual and tag.
    EXPECT_EQ(study.grouping_names, names);
    for (const Expect& e : c.groupings) {
      SCOPED_TRACE(e.grouping);
      const EventSpace* events = study.get_event_space(e.grouping);
      ASSERT_NE(events, nullptr);
      EXPECT_EQ(events->getNumEvents(), e.fixes);
      // Expected times are parsed with the same Timestamp helper, so the comparison is in
      // milliseconds UTC.
      EXPECT_EQ(events->getFirstTimestamp(), Timestamp::parseTimestampToMillisUTCStd(e.first));
      EXPECT_EQ(events->getLastTimestamp(), Timestamp::parseTimestampToMillisUTCStd(e.last));
    }
    // These exports hold location rows only, so no burst space may be created.
    EXPECT_TRUE(study.get_all_burst_spaces().empty());
  }
}

// The loader on the GUI thread: a success reaches the window, a failure shows its box.
TEST(ProgressLoaderMbstudy, OpensAStudyOrShowsTheWarning) {
  QTemporaryDir dir;
  RecordingWindow window;
  LoadProjectContext context;
  // A non-default flag that must come through the progress loader into the window's context.
  context.enableAnnotationsSaving = true;
  {
    // The loader is created with new and never deleted here. The failure block below observes that
    // it destroys itself.
    auto* loader = new ProgressLoaderMbstudy(window, mbtest::defaultParameters(), context, nullptr, nullptr);
    QSignalSpy spy(&window, &RecordingWindow::opened);
    loader->start_loading({{LoaderFileType::Gps, mbtest::writeFile(dir, "a.csv", gpsCsv("A", 3))}});
    // The signal may already have fired before wait() is reached, so the count is checked first.
    // Otherwise the event loop runs for up to 20 s.
    ASSERT_TRUE(spy.count() > 0 || spy.wait(20000));
    ASSERT_TRUE(window.study);
    EXPECT_EQ(window.study->get_event_space("tag|A")->getNumEvents(), 3);
    EXPECT_TRUE(window.context.enableAnnotationsSaving);
  }
  {
    // The window from the first block is reused, so its call count is reset before checking that a
    // failure never reaches it.
    window.calls = 0;
    QString title, text;
    Qt::TextFormat textFormat = Qt::AutoText;
    bool seen = false;
    // Closes the warning once it is up; records what it said.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        title = box->windowTitle();
        text = box->text();
        textFormat = box->textFormat();
        seen = true;
        box->accept();
      }
    });
    closer.start(5);
    auto* loader = new ProgressLoaderMbstudy(window, mbtest::defaultParameters(), context, nullptr, nullptr);
    // Destruction of the loader marks the end of the failure path, after the box has been shown
    // and closed.
    QSignalSpy gone(loader, &QObject::destroyed);
    // The angle brackets in the file name show whether the box renders markup: the path must
    // appear literally, which the PlainText check below confirms.
    const std::string bad = mbtest::writeFile(dir, "bad <1>.csv", "a;b,c\n");
    loader->start_loading({{LoaderFileType::Gps, bad}});
    ASSERT_TRUE(gone.count() > 0 || gone.wait(20000));
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, "Open failed");
    // The headline, the file (its name shown as it is, not as markup) and the reason.
    EXPECT_EQ(text.toStdString(), "File format not recognized.\n\nFile: " + bad +
                                      "\n\nno field separator (comma, semicolon or tab) could be told from the header "
                                      "line");
    EXPECT_EQ(textFormat, Qt::PlainText);
    EXPECT_EQ(window.calls, 0);
  }
}

#include "MbStudyRequestTest.moc"
