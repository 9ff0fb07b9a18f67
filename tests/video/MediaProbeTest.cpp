// Adding media files: times from ffmpeg's report and from EXIF, the clock offset, and the
// check of the player program.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "VideoWindowSupport.h"
#include "common/FfmpegStandIn.h"

namespace {

using videotest::FakeWindow;
using videotest::field;
using videotest::LogCapture;

const qint64 kCreated = 1722588621000;  // 2024-08-02 08:50:21 UTC

// Writes a shell script with a shebang line. The owner can read and write it, and can execute it
// unless executable is false. The path is returned for use in case tables.
QString writeScript(const QString& path, const QByteArray& body, bool executable = true) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("#!/bin/sh\n" + body + "\n");
  f.close();
  QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
  if (executable) p |= QFile::ExeOwner;
  f.setPermissions(p);
  return path;
}

// Index 0 of the sign box is plus and index 1 is minus.
void setOffset(VideoSyncWidget& w, bool plus, int h, int m = 0, int s = 0, int ms = 0) {
  field<QComboBox>(w, "comboBox_offset_sign")->setCurrentIndex(plus ? 0 : 1);
  field<QSpinBox>(w, "spinBox_offset_h")->setValue(h);
  field<QSpinBox>(w, "spinBox_offset_m")->setValue(m);
  field<QSpinBox>(w, "spinBox_offset_s")->setValue(s);
  field<QSpinBox>(w, "spinBox_offset_ms")->setValue(ms);
}

// Adds the files through the window's button; the resources in id order.
std::vector<VideoResource*> add(FakeWindow& f, const QStringList& files) {
  // The fake asker answers the window's next open-files question with the names joined by
  // newlines.
  f.asker.openFiles << files.join('\n');
  field<QToolButton>(*f.window, "toolButton_addVideo")->click();
  return f.window->resourceList().all();
}

TEST(MediaProbeTest, TimesFromFfmpegAndExif) {
  testenv::FfmpegFolder ffmpeg;
  // The test is skipped when no real ffmpeg can be linked into the folder.
  if (!ffmpeg.linkRealFfmpeg()) GTEST_SKIP() << "no ffmpeg";
  QTemporaryDir media;
  const QString clip = media.path() + "/clip.mp4";
  const QString wav = media.path() + "/tone.wav";
  const QString photo = media.path() + "/photo.jpg";
  ASSERT_TRUE(videotest::makeClip(clip, 3, "2024-08-02T08:50:21.000000Z"));
  ASSERT_TRUE(videotest::makeWav(wav));
  ASSERT_TRUE(QFile::copy(PENDROVA_TEST_DATA_DIR "/video/exif-ii.jpg", photo));

  FakeWindow f;
  f.window->setApplicationFolder(ffmpeg.path());
  // The camera's clock ran two hours ahead of UTC.
  setOffset(*f.window, true, 2);
  const auto all = add(f, {clip, photo, wav});
  ASSERT_EQ(all.size(), 3u);
  // The offset is subtracted even from a container time marked UTC: 2 h = 7,200,000 ms.
  EXPECT_EQ(all[0]->startUtcMs, kCreated - 7200000);
  EXPECT_EQ(all[0]->lengthMs, 3000);
  EXPECT_EQ(all[1]->startUtcMs, kCreated);  // taken 10:50:21 on a clock of UTC plus 2 h
  EXPECT_EQ(all[1]->lengthMs, 5000);
  EXPECT_EQ(all[2]->startUtcMs, -7200000);  // no time: the offset applies to 0
  EXPECT_EQ(all[2]->lengthMs, 1000);
  ASSERT_EQ(f.asker.count("Import Summary"), 1);
  // Only the WAV lacked a time, so the summary counts one.
  EXPECT_EQ(f.asker.asked.back().text, "1 timestamp(s) could not be determined, please set manually.\n\n");
  EXPECT_EQ(field<ResourceTableWidget>(*f.window, "tableWidget_videoFiles")->rowCount(), 3);
}

TEST(MediaProbeTest, FfmpegReports) {
  struct Case {
    const char* name;
    QByteArray script;  // empty: no ffmpeg at all
    int64_t length;
    int64_t start;
    bool callFails;
  };
  // 00:00:00.45 reads as hundredths, giving 450 ms. 01:02:03.04 gives 3,600,000 + 120,000 + 3,000
  // + 40 = 3,723,040 ms. A creation_time without a zone is read as UTC. A run that fails its exit
  // code is not logged as a failed call, but a hang past the wait and a missing program are.
  const std::vector<Case> cases = {
      {"hundredths", "echo '  Duration: 00:00:00.45, start: 0' >&2", 450, 0, false},
      {"hours", "echo 'Duration: 01:02:03.04' >&2\necho '    creation_time   : 2024-08-02 08:50:21' >&2", 3723040,
       kCreated, false},
      {"silent", "exit 1", 0, 0, false},
      {"hangs", "sleep 20", 0, 0, true},
      {"missing", "", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::FfmpegFolder ffmpeg;
    if (!c.script.isEmpty()) ASSERT_TRUE(ffmpeg.writeScript(c.script));
    FakeWindow f;
    f.window->setApplicationFolder(ffmpeg.path());
    // The short waits keep the hanging case at about half a second.
    f.window->setProbeWaits(500, 500);
    // The resource starts with zero length and start, so any nonzero value comes from
    // readMetaData.
    const int64_t id = f.window->resourceList().addResource("/v/x.mp4", "", 0, 0);
    LogCapture log;
    f.window->readMetaData(id);
    EXPECT_EQ(f.window->resourceList().byId(id)->lengthMs, c.length);
    EXPECT_EQ(f.window->resourceList().byId(id)->startUtcMs, c.start);
    EXPECT_EQ(log.count("ffmpeg call failed"), c.callFails ? 1 : 0);
  }
}

TEST(MediaProbeTest, PhotosAreTimedByTheirExifAlone) {
  // ffmpeg only notes that it was asked.
  testenv::FfmpegFolder ffmpeg;
  QTemporaryDir media;
  const QString calls = media.path() + "/ffmpeg-calls";
  // The script appends its second argument to the calls file, so any run of ffmpeg creates that
  // file; the last check depends on this.
  ASSERT_TRUE(ffmpeg.writeScript("echo \"$2\" >> '" + calls.toUtf8() + "'"));
  const QString photo = media.path() + "/photo.jpg";
  ASSERT_TRUE(QFile::copy(PENDROVA_TEST_DATA_DIR "/video/exif-mm.jpg", photo));
  // EXIF without a capture time (its tag renamed to another one) tells no start.
  QFile original(PENDROVA_TEST_DATA_DIR "/video/exif-ii.jpg");
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  QByteArray bytes = original.readAll();
  const int tag = bytes.indexOf(QByteArray("\x03\x90\x02\x00", 4));
  // indexOf returns -1 when the bytes are missing, and the assertion stops the test before the
  // write.
  ASSERT_GT(tag, 0);
  bytes[tag] = '\x05';
  const QString untimed = media.path() + "/untimed.jpg";
  {
    QFile f(untimed);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A JPEG without any EXIF data.
  const QString bare = media.path() + "/bare.jpg";
  {
    QFile f(bare);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only the start- and end-of-image markers.
    f.write("\xFF\xD8\xFF\xD9", 4);
  }
  FakeWindow f;
  f.window->setApplicationFolder(ffmpeg.path());
  const auto all = add(f, {photo, untimed, bare});
  ASSERT_EQ(all.size(), 3u);
  // With no offset set, the EXIF capture time is taken as UTC, two hours after kCreated.
  EXPECT_EQ(all.at(0)->startUtcMs, kCreated + 7200000);
  // Every picture stands 5 s on the time line, also one whose start the user types in.
  for (const VideoResource* r : all) EXPECT_EQ(r->lengthMs, 5000) << r->path.toStdString();
  EXPECT_EQ(all.at(1)->startUtcMs, 0);
  ASSERT_EQ(f.asker.count("Import Summary"), 1);
  // The untimed photo and the bare JPEG are both counted.
  EXPECT_EQ(f.asker.asked.back().text, "2 timestamp(s) could not be determined, please set manually.\n\n");
  EXPECT_FALSE(QFile::exists(calls)) << "ffmpeg was run for a photo";
}

// Probing runs behind a progress dialog whose Cancel ends it at once and adds nothing.
TEST(MediaProbeTest, CancellingTheProbeAddsNothing) {
  testenv::FfmpegFolder ffmpeg;
  // The probe hangs for 20 s, so only the cancel can end it in time.
  ASSERT_TRUE(ffmpeg.writeScript("sleep 20"));
  FakeWindow f;
  f.window->setApplicationFolder(ffmpeg.path());
  f.window->resourceList().addResource("/v/earlier.mp4", "", 1, 1);
  videotest::ProgressDialogCanceller cancel(50);
  QElapsedTimer clock;
  clock.start();
  const auto all = add(f, {"/v/a.mp4", "/v/b.mp4"});
  EXPECT_TRUE(cancel.sawDialog());
  // Well under the script's 20 s, so the cancel stopped the wait instead of letting it run out.
  EXPECT_LT(clock.elapsed(), 10000);
  // Only the resource added before the cancelled import remains.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.at(0)->path, "/v/earlier.mp4");
  EXPECT_EQ(f.asker.count("Import Summary"), 0);
}

TEST(MediaProbeTest, ALargeFileIsNotReadIntoMemory) {
  testenv::FfmpegFolder ffmpeg;
  ASSERT_TRUE(ffmpeg.writeScript("exit 1"));
  QTemporaryDir media;
  const QString big = media.path() + "/big.mp4";
  {
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xFF\xD8", 2);  // even a JPEG start does not make 200 MB worth reading
    ASSERT_TRUE(f.resize(200ll * 1024 * 1024));
  }
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  FakeWindow f;
  f.window->setApplicationFolder(ffmpeg.path());
  add(f, {big});
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is in kilobytes on Linux; the peak may grow by less than 100 MiB, half the file's
  // size.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes";
  // The file is still added, with a summary of its missing time.
  EXPECT_EQ(f.asker.count("Import Summary"), 1);
}

TEST(MediaProbeTest, PlayerProgramCheck) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QString program;
    bool accepted;
  };
  // Empty when mpv is not installed; that case is then left out.
  const QString mpv = videotest::HeadlessMpv::program();
  std::vector<Case> cases = {
      {"mpv answer", writeScript(dir.path() + "/mpv-ok", "echo 'mpv 0.35.1 Copyright'"), true},
      {"capitals", writeScript(dir.path() + "/mpv-caps", "echo 'MPV 0.35.1'"), false},
      {"silent", writeScript(dir.path() + "/mpv-silent", "exit 0"), false},
      {"hangs", writeScript(dir.path() + "/mpv-sleeps", "sleep 20"), false},
      {"not executable", writeScript(dir.path() + "/mpv-noexec", "echo 'mpv 0.35.1'", false), false},
      {"missing", dir.path() + "/nothing", false},
  };
  if (!mpv.isEmpty()) cases.push_back({"Debian's mpv", mpv, true});
  FakeWindow f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A short wait where the program hangs; a generous one for the real answers.
    f.window->setProbeWaits(500, QByteArray(c.name) == "hangs" ? 500 : 30000);
    QLineEdit* edit = field<QLineEdit>(*f.window, "lineEdit_mpvBinary");
    QSignalSpy verdict(f.window.get(), &VideoSyncWidget::programChecked);
    edit->setText(c.program);
    f.window->checkBinary();
    // The verdict may already have been emitted inside checkBinary, so the count is checked before
    // waiting.
    ASSERT_TRUE(verdict.count() > 0 || verdict.wait(60000));
    EXPECT_EQ(verdict.takeFirst().at(0).toBool(), c.accepted);
    // The connect button is enabled exactly when the program was accepted.
    EXPECT_EQ(field<QToolButton>(*f.window, "toolButton_connectMediaPlayer")->isEnabled(), c.accepted);
  }
}

TEST(MediaProbeTest, PickingTheCurrentProgramChangesOnlyTheMarking) {
  FakeWindow f;
  f.window->connectMediaPlayer();
  AbstractMediaControl* control = f.window->control();
  ASSERT_NE(control, nullptr);
  // Emitted by hand so the window counts the player as connected without starting one.
  emit control->connectionReady();
  QLineEdit* edit = field<QLineEdit>(*f.window, "lineEdit_mpvBinary");
  // Marked invalid first so the test can show that picking a program clears the marking.
  f.window->markInvalid(edit);
  f.asker.openFiles << videotest::standinProgram();
  field<QToolButton>(*f.window, "toolButton_mpvBinary")->click();
  // The same control object means choosing a program did not replace or restart the player.
  EXPECT_EQ(f.window->control(), control);
  EXPECT_EQ(f.window->mpvProgram(), videotest::standinProgram());
  EXPECT_EQ(edit->styleSheet(), "");
  // The player stays connected.
  QToolButton* button = field<QToolButton>(*f.window, "toolButton_connectMediaPlayer");
  EXPECT_EQ(button->text(), "Connected");
  EXPECT_FALSE(button->isEnabled());
}

}  // namespace
