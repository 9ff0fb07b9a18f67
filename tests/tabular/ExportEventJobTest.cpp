// The GPS event export's files written by a background job: the same bytes as the direct
// writers, progress over all files, and a cancel or a failure that leaves the targets as
// they were.
#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ExportTestSupport.h"
#include "app/BackgroundProgressDialog.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "tabular/EventSpaceCsvExporter.h"
#include "tabular/EventSpaceExportJob.h"
#include "tabular/EventSpaceKMLExporter.h"
#include "tabular/ExportFileWriter.h"

using exporttest::entries;
using exporttest::readAll;

namespace {

const time_range kAll{INT64_MIN, INT64_MAX};

// n fixes a second apart with a height, the tenth one unread.
std::unique_ptr<EventSpace> track(int n, double lon0) {
  std::vector<std::unique_ptr<GpsData>> events;
  std::vector<char> valid;
  std::vector<double> height;
  for (int i = 0; i < n; ++i) {
    events.push_back(std::make_unique<GpsData>(GpsData{1700000000000LL + i * 1000LL, lon0 + i * 1e-4, 47.0 + i * 1e-5}));
    valid.push_back(i % 10 != 9);
    height.push_back(400.0 + i % 7);
  }
  auto es = std::make_unique<EventSpace>(events, "g", "f.csv");
  es->addAuxiliaryData(vocabulary::height, valid, height);
  return es;
}

// Progress as the dialog would see it, with a cancel after a given number of reports.
class ScriptedProgress : public BackgroundProgress {
 public:
  // A negative cancelAfter never cancels. Otherwise the job sees a cancel once that many progress
  // values have been recorded, so 0 cancels before the first report.
  explicit ScriptedProgress(int cancelAfter = -1) : cancelAfter_(cancelAfter) {}
  bool backgroundProgressCancelled() override { return cancelAfter_ >= 0 && int(values.size()) >= cancelAfter_; }
  void backgroundProgressSetProgress(int value) override { values.push_back(value); }
  void backgroundProgressSetText(const std::string& text) override { texts.push_back(text); }
  std::vector<int> values;
  std::vector<std::string> texts;

 private:
  int cancelAfter_;
};

// Each test gets a fresh temporary folder and two tracks: a with 20000 fixes and b with 3 fixes
// starting at the same base time. The time zone base makes any local-time slip show.
class ExportEventJob : public exporttest::ForeignTimeZone {
 protected:
  QTemporaryDir dir;
  std::unique_ptr<EventSpace> a = track(20000, 8.0);
  std::unique_ptr<EventSpace> b = track(3, 9.0);
  QString path(const char* name) const { return dir.filePath(name); }
};

TEST_F(ExportEventJob, WritesEveryFileAsTheDirectWriterDoesWithProgressOverAllOfThem) {
  EventSpaceCsvExporter csv;
  EventSpaceKMLExporter kml;
  // Starts at fix 5 and ends at fix 15000. a is clipped on both sides, and b's three fixes (0, 1
  // and 2 s) all fall before the start.
  const time_range range{1700000000000LL + 5000, 1700000000000LL + 15000000};
  // The same checks run once per exporter through the common base type.
  for (EventSpaceExporter* exporter : {static_cast<EventSpaceExporter*>(&csv), static_cast<EventSpaceExporter*>(&kml)}) {
    SCOPED_TRACE(exporter->getExtension());
    const QString ext = QString::fromStdString(exporter->getExtension());
    // The first name holds <, &, > and a quote, so the job path must escape it as the direct
    // writer does. Targets are given in order a, b.
    EventSpaceExportJob job(*exporter, {{"bird <1> & \"x\"", a.get(), path("a") + ext}, {"b", b.get(), path("b") + ext}},
                            range);
    ScriptedProgress progress;
    // run is called directly on this thread with the scripted progress, then onFinished completes
    // the job.
    job.run(progress);
    job.onFinished(false);
    EXPECT_FALSE(job.cancelled());
    EXPECT_TRUE(job.failures().empty());
    // written lists the targets in the order they were given.
    EXPECT_EQ(job.written(), (std::vector<QString>{path("a") + ext, path("b") + ext}));

    // The CSV writer takes an extra flag that the KML writer does not. Both write to direct-*
    // names so the bytes can be compared.
    if (exporter == &csv) {
      csv.doExportGPSAndEvents("bird <1> & \"x\"", *a, range, path("direct-a").toStdString() + ".csv", true);
      csv.doExportGPSAndEvents("b", *b, range, path("direct-b").toStdString() + ".csv", true);
    } else {
      kml.doExportGPSAndEvents("bird <1> & \"x\"", *a, range, path("direct-a").toStdString() + ".kml");
      kml.doExportGPSAndEvents("b", *b, range, path("direct-b").toStdString() + ".kml");
    }
    EXPECT_EQ(readAll(path("a") + ext), readAll(path("direct-a") + ext));
    EXPECT_EQ(readAll(path("b") + ext), readAll(path("direct-b") + ext));

    // Several steps, never backwards, ending at the top; one label per file.
    ASSERT_GE(progress.values.size(), 4u);
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_EQ(progress.values.back(), EventSpaceExportJob::kProgressMax);
    // One label per file: its base name with extension, then its position and the file count.
    EXPECT_EQ(progress.texts, (std::vector<std::string>{"Exporting a" + ext.toStdString() + " (1 of 2)",
                                                         "Exporting b" + ext.toStdString() + " (2 of 2)"}));
  }
  // The streamed document is still escaped and laid out as one element per line.
  const std::string doc = readAll(path("a.kml"));
  // Both quotes become '-', and <, > and & are escaped as entities.
  EXPECT_NE(doc.find("\n        <name>bird &lt;1&gt; &amp; -x-</name>\n"), std::string::npos) << doc.substr(0, 400);
  EXPECT_NE(doc.find("            <Point>\n                <coordinates>8.000500,47.000050,405.000000</coordinates>\n"),
            std::string::npos);
  // The 44 bytes are 21 for the Placemark close, 16 for the Document close and 7 for the kml
  // close, each on its own line.
  EXPECT_EQ(doc.substr(doc.size() - 44), "        </Placemark>\n    </Document>\n</kml>\n");
}

TEST_F(ExportEventJob, ACancelPartWayLeavesEveryTargetAsItWas) {
  EventSpaceKMLExporter kml;
  // 0 cancels before any report, 1 after the first report, and 4 later in the run.
  for (int cancelAfter : {0, 1, 4}) {
    SCOPED_TRACE(cancelAfter);
    // The old content is reset each round so every cancel point starts from the same state.
    exporttest::writeAll(path("b.kml"), "old\n");
    // b, which has an existing file, comes first, so its replacement would be made before a is
    // reached.
    EventSpaceExportJob job(kml, {{"b", b.get(), path("b.kml")}, {"a", a.get(), path("a.kml")}}, kAll);
    ScriptedProgress progress(cancelAfter);
    job.run(progress);
    job.onFinished(true);
    EXPECT_TRUE(job.cancelled());
    EXPECT_TRUE(job.written().empty());
    // The old file stays, the new one never appears, and no temporary file is left.
    EXPECT_EQ(readAll(path("b.kml")), "old\n");
    // Only the old b.kml remains: no a.kml and no temporary file.
    EXPECT_EQ(entries(dir.path()), QStringList{"b.kml"});
  }
}

TEST_F(ExportEventJob, AFileThatCannotBeWrittenIsReportedAndTheOthersAreWritten) {
  EventSpaceCsvExporter csv;
  // The first target lies in a folder that does not exist. The second reuses b's event space.
  EventSpaceExportJob job(csv, {{"lost", b.get(), path("no/such/folder/x.csv")}, {"b", b.get(), path("b.csv")}}, kAll);
  ScriptedProgress progress;
  job.run(progress);
  job.onFinished(false);
  EXPECT_FALSE(job.cancelled());
  ASSERT_EQ(job.failures().size(), 1u);
  EXPECT_EQ(job.failures()[0].name, "lost");
  // The failure message names the unwritable path.
  EXPECT_NE(job.failures()[0].message.find("no/such/folder/x.csv"), std::string::npos) << job.failures()[0].message;
  EXPECT_EQ(job.written(), std::vector<QString>{path("b.csv")});
  EXPECT_EQ(entries(dir.path()), QStringList{"b.csv"});
}

// A study of more groupings than the process may have files open: every file is written, none
// is held open until the others are done.
TEST_F(ExportEventJob, MoreFilesThanTheProcessMayOpenAreAllWritten) {
  // Lowers the soft limit on open descriptors to n for the guard's lifetime, and restores the
  // saved limit in the destructor.
  struct NoFileLimit {
    rlimit old{};
    explicit NoFileLimit(rlim_t n) {
      getrlimit(RLIMIT_NOFILE, &old);
      rlimit lower = old;
      lower.rlim_cur = n;
      setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~NoFileLimit() { setrlimit(RLIMIT_NOFILE, &old); }
  };
  // Counts the descriptors already open, so the limit leaves room for only 50 more, fewer than the
  // 150 files.
  const int open = int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
  constexpr int kFiles = 150;
  std::vector<EventSpaceExportJob::File> files;
  std::vector<QString> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(dir.filePath(QString("g%1.csv").arg(i)));
    files.push_back({"g" + std::to_string(i), b.get(), paths.back()});
  }
  EventSpaceCsvExporter csv;
  EventSpaceExportJob job(csv, files, kAll);
  ScriptedProgress progress;
  {
    // The limit holds only while run executes, so onFinished and the checks run under the restored
    // limit.
    NoFileLimit limit(rlim_t(open + 50));
    job.run(progress);
  }
  job.onFinished(false);
  // Each failure is reported with its name and message, so a descriptor shortage shows which file
  // hit it.
  for (const auto& f : job.failures()) ADD_FAILURE() << f.name << ": " << f.message;
  EXPECT_EQ(job.written(), paths);
  EXPECT_EQ(entries(dir.path()).size(), kFiles);
}

// Holds the writer until the test has pressed the dialog's Cancel button.
class HeldExporter : public EventSpaceKMLExporter {
 public:
  // Marks the writer as started, then blocks until release is called or 30 seconds pass, and only
  // then writes the KML.
  void writeTo(ExportFileWriter& file, const std::string& name, const EventSpace& eventSpace, time_range range,
               const FixesWalked& walked) override {
    {
      std::unique_lock<std::mutex> lock(m);
      started = true;
      // The predicate guards against spurious wakeups. The timeout keeps a test that never presses
      // Cancel from hanging.
      cv.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
    }
    EventSpaceKMLExporter::writeTo(file, name, eventSpace, range, walked);
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    released = true;
    cv.notify_all();
  }
  bool hasStarted() {
    std::lock_guard<std::mutex> lock(m);
    return started;
  }

 private:
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  bool released = false;
};

TEST_F(ExportEventJob, TheDialogsCancelButtonStopsTheExportWithoutAFile) {
  QWidget parent;
  HeldExporter held;
  exporttest::writeAll(path("a.kml"), "old\n");
  EventSpaceExportJob job(held, {{"a", a.get(), path("a.kml")}}, kAll);
  bool pressed = false;
  // Parented to the widget so it is deleted with it; it polls every 5 ms.
  auto* timer = new QTimer(&parent);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [&] {
    QProgressDialog* d = parent.findChild<QProgressDialog*>();
    // Waits until the writer is blocked and the progress dialog is visible, so the click lands
    // during the export.
    if (!held.hasStarted() || !d || !d->isVisible()) return;
    timer->stop();
    const auto buttons = d->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    // Cancel is pressed before the writer is released, so the job sees the cancel before its file
    // can be finished.
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    pressed = true;
    held.release();
  });
  timer->start();
  // The checks after this call expect the job to be done once it returns.
  BackgroundProgressDialog::start(&parent, &job, 0, EventSpaceExportJob::kProgressMax);
  // Releasing again does no harm when the timer already released the writer.
  held.release();  // in case the button was never found
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(job.cancelled());
  EXPECT_EQ(readAll(path("a.kml")), "old\n");
  EXPECT_EQ(entries(dir.path()), QStringList{"a.kml"});
}

}  // namespace
