// The map form over a real map widget: its controls and their links to the map, its time
// events, and the recorder with real screenshots and real ffmpeg videos (ffprobe counts the
// frames), plus stand-in scripts for an ffmpeg that is missing, not executable, ends early,
// fails or hangs.
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "MapWidgetSupport.h"
#include "common/FfmpegStandIn.h"
#include "map/map_form.h"
#include "map/map_form_asker.h"

using maptest::LogLayer;
using maptest::MapHost;

namespace {

// One message box the form asked for, kept in call order so tests can check icon, title and text.
struct Asked {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

// Answers the folder dialog with `folder` (cancels while it is empty) and records the boxes.
class TestAsker : public map_form_asker {
 public:
  // Holds pointers to fixture fields, so a test can change the folder answer between calls and
  // read the counts afterwards.
  TestAsker(QString* folder, std::vector<Asked>* messages, int* dialogs)
      : folder_(folder), messages_(messages), dialogs_(dialogs) {}
  void message(QMessageBox::Icon icon, const QString& title, const QString& text) override {
    messages_->push_back({icon, title, text});
  }
  // Stands in for running the folder dialog. It counts each call and checks that the dialog is a
  // non-native directory picker with the expected title. It rejects while folder is empty and
  // otherwise selects the folder and accepts.
  int exec(QFileDialog& dialog) override {
    ++*dialogs_;
    EXPECT_EQ(dialog.windowTitle(), "Specify a folder for your videos/snapshots");
    EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    if (folder_->isEmpty()) return QDialog::Rejected;
    dialog.selectFile(*folder_);
    return QDialog::Accepted;
  }

 private:
  QString* folder_;
  std::vector<Asked>* messages_;
  int* dialogs_;
};

// Colour of the test layer's fill; screenshot pixels are compared against it.
const QColor kFill(30, 90, 200);

class MapFormTest : public ::testing::Test {
 protected:
  // The default width of 1001 is odd on purpose: screenshots keep all 1001 columns, while the
  // unscaled video comes out 1000 wide.
  explicit MapFormTest(int w = 1001, int h = 600) : host(w, h) {
    map = host.map.get();
    form = new map_form(map, host.network, map);
    map->layout()->addWidget(form);
    // The map writes to the form's info label, which the first test checks through getInfoLabel.
    map->setInfoLabel(form->getInfoLabel());
    form->setAsker(std::make_unique<TestAsker>(&folder, &messages, &dialogs));
    form->setApplicationFolder(ffmpeg.path());
    auto l = std::make_unique<LogLayer>("fill", &log);
    fill = l.get();
    fill->fill = kFill;
    // The fill layer covers the map with kFill and adds one log entry per repaint, which the
    // time-event test counts; layerRef keeps it registered for the fixture's life.
    layerRef = make_layer_ref(*map, std::move(l));
    map->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(map));
    // From here on the asker answers the folder dialog with the temporary directory, so every
    // snapshot and video lands in it.
    folder = videos.path();
  }

  // Finds a child of the form by object name; null when none matches.
  template <class T>
  T* child(const char* name) {
    return form->findChild<T*>(name);
  }
  QString stamp() { return child<QLabel>("videoTimestamp")->text(); }
  // The zoom controls count as shown only when the slider and both buttons are all not hidden;
  // screenshots and recordings hide them and must show them again.
  bool zoomShown() {
    return !child<QSlider>("zoomSlider")->isHidden() && !child<QToolButton>("zoomIn")->isHidden() &&
           !child<QToolButton>("zoomOut")->isHidden();
  }
  // Names of the files in the video folder that match the glob, sorted by name.
  QStringList files(const QString& filter) { return QDir(videos.path()).entryList({filter}, QDir::Files, QDir::Name); }
  bool asked(const QString& title) {
    for (const Asked& m : messages)
      if (m.title == title) return true;
    return false;
  }

  MapHost host;
  map_widget* map = nullptr;
  map_form* form = nullptr;
  std::vector<std::string> log;
  LogLayer* fill = nullptr;
  std::unique_ptr<ILayerRef> layerRef;
  testenv::FfmpegFolder ffmpeg;
  QTemporaryDir videos;
  QString folder;
  std::vector<Asked> messages;
  int dialogs = 0;
};

// ---------------------------------------------------------------------------------------
// The form and its links

TEST_F(MapFormTest, TheControlsAreThoseOfTheFormAndTheFormCoversTheMap) {
  EXPECT_EQ(form->windowTitle(), "Map - Pendrova");
  EXPECT_EQ(child<QToolButton>("zoomIn")->text(), "+");
  EXPECT_EQ(child<QToolButton>("zoomIn")->statusTip(), "zoom in");
  EXPECT_EQ(child<QToolButton>("zoomOut")->text(), "-");
  EXPECT_EQ(child<QSlider>("zoomSlider")->statusTip(), "zoom level");
  EXPECT_EQ(child<QSlider>("zoomSlider")->orientation(), Qt::Vertical);
  EXPECT_EQ(child<QSlider>("zoomSlider")->minimum(), 0);
  EXPECT_EQ(child<QSlider>("zoomSlider")->maximum(), 18);
  // The slider starts at the map's level 1, the level the zoom-out below returns to.
  EXPECT_EQ(child<QSlider>("zoomSlider")->value(), 1);
  EXPECT_EQ(stamp(), "");
  EXPECT_EQ(child<QLabel>("videoInfo")->font().family(), "DejaVu Sans Mono");
  EXPECT_EQ(child<QLabel>("labelInfo")->palette().color(QPalette::WindowText), QColor(115, 210, 22));
  EXPECT_EQ(map->getInfoLabel(), child<QLabel>("labelInfo"));
  EXPECT_TRUE(form->hasMouseTracking());

  // Over the whole map but the layout's margins.
  const QRect r = form->geometry();
  // The form fills the map except for the layout margins: within 30 pixels in each direction.
  EXPECT_GT(r.width(), map->width() - 30);
  EXPECT_GT(r.height(), map->height() - 30);
  // The zoom buttons sit at the top right, the time stamp left of them.
  const QRect in = child<QToolButton>("zoomIn")->geometry();
  // The zoom-in button lies within 60 pixels of the form's right edge and 30 of its top.
  EXPECT_GT(in.left(), r.width() - 60);
  EXPECT_LT(in.top(), 30);
  EXPECT_LT(child<QLabel>("videoTimestamp")->geometry().left(), in.left());
}

TEST_F(MapFormTest, ZoomButtonsSliderAndMapLevelFollowEachOther) {
  QSlider* slider = child<QSlider>("zoomSlider");
  // Each button changes the map level by one and the slider follows: 1 to 2, then back to 1.
  QTest::mouseClick(child<QToolButton>("zoomIn"), Qt::LeftButton);
  EXPECT_EQ(map->getLevel(), 2);
  EXPECT_EQ(slider->value(), 2);
  QTest::mouseClick(child<QToolButton>("zoomOut"), Qt::LeftButton);
  EXPECT_EQ(map->getLevel(), 1);

  // Moving the slider zooms the map and rewrites the tooltip with the new level.
  slider->setValue(5);
  EXPECT_EQ(map->getLevel(), 5);
  EXPECT_EQ(slider->toolTip(), "zoom level: 5");

  // The map's own wheel zoom moves the slider.
  maptest::sendWheel(map, QPoint(300, 300), true);
  // One wheel step toward zoom-in at (300, 300) raises the level from 5 to 6, and the slider
  // follows.
  EXPECT_EQ(map->getLevel(), 6);
  EXPECT_EQ(slider->value(), 6);
}

TEST_F(MapFormTest, ATimePickedOnTheMapLeavesWithTheFormsClientAndEveryHubEventRepaints) {
  // The form passes the map's send_time on with its own TimeClient as the sender and the same time
  // value.
  QSignalSpy sent(form, &map_form::send_time);
  emit map->send_time(1234567);
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent.at(0).at(0).value<TimeClient*>(), form->getTimeClient());
  EXPECT_EQ(sent.at(0).at(1).toLongLong(), 1234567);

  // Its own echo and any other event repaint the map under the transparent form.
  for (const TimeClient* source : {form->getTimeClient(), static_cast<const TimeClient*>(nullptr)}) {
    // Pending paints are drained first, so the log then holds only the repaint that receive_time
    // causes.
    QCoreApplication::processEvents();
    log.clear();
    // Called once with the form's own client as source and once with null; each call must lead to
    // exactly one repaint.
    form->receive_time(const_cast<TimeClient*>(source), 99);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.size(), 1u);
  }
  log.clear();
  // A selection-range event repaints exactly once as well.
  form->receive_time_selection_range(nullptr, {time_range{1, 2}});
  QCoreApplication::processEvents();
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(MapFormTest, TheViewportSizeShowsTheFormsSizeAfterAResizeUntilTheTimerHidesIt) {
  QLabel* info = child<QLabel>("videoInfo");
  map->resize(700, 500);
  QCoreApplication::processEvents();
  // The label shows the form's size after the resize, not the map's, and no longer the initial
  // 1001 width.
  EXPECT_EQ(info->text(), QString("%1x%2").arg(form->width()).arg(form->height()));
  EXPECT_NE(form->width(), 1001);
  EXPECT_TRUE(info->isVisible());

  // The first QTimer child is taken as the one that hides the size label: it repeats every 5000 ms
  // and the resize started it.
  QTimer* timer = form->findChild<QTimer*>();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 5000);
  EXPECT_TRUE(timer->isActive());
  EXPECT_FALSE(timer->isSingleShot());
  timer->setInterval(1);  // one tick by hand instead of five seconds
  // Polls for up to 2000 ms until the one-millisecond tick has hidden the label.
  QTRY_VERIFY_WITH_TIMEOUT(!info->isVisible(), 2000);
}

TEST_F(MapFormTest, ClosingTheFormOnlyHidesIt) {
  // A QPointer becomes null when its object is deleted, so it tells a hidden form from a destroyed
  // one.
  QPointer<map_form> alive(form);
  form->close();
  QCoreApplication::processEvents();
  EXPECT_FALSE(alive.isNull());
  EXPECT_TRUE(form->isHidden());
}

// ---------------------------------------------------------------------------------------
// Screenshots

TEST_F(MapFormTest, AScreenshotIsAPngOfTheWholeMapWithTheTimeStampAndWithoutZoomControls) {
  // The time text has spaces around it and a trailing newline; afterwards the stamp label must be
  // empty again.
  form->saveScreenshot(" 2021-06-01 13:45:07.250 \n");
  const QStringList shots = files("pvx_snapshot_*.png");
  ASSERT_EQ(shots.size(), 1);
  // The file name is pvx_snapshot_ followed by fourteen digits.
  EXPECT_TRUE(QRegularExpression("^pvx_snapshot_\\d{14}\\.png$").match(shots[0]).hasMatch()) << shots[0].toStdString();
  QImage shot(videos.filePath(shots[0]), "PNG");
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(1001, 600));  // no even cropping for screenshots
  // A pixel in the middle shows the fill, so the map itself was drawn into the shot.
  EXPECT_EQ(shot.pixelColor(500, 400), kFill);
  // Where the zoom buttons were, the map shows.
  const QRect zoom = child<QToolButton>("zoomIn")->geometry().translated(form->pos());
  EXPECT_EQ(shot.pixelColor(zoom.center()), kFill);
  // The time stamp label: black text on translucent white, right of the middle at the top.
  int dark = 0;
  // Counts pixels with gray below 60 in the top 40 rows, from x = 500 to the zoom buttons' left
  // edge; more than 50 means the stamp text was drawn there.
  for (int y = 0; y < 40; ++y)
    for (int x = 500; x < zoom.left(); ++x) dark += qGray(shot.pixel(x, y)) < 60 ? 1 : 0;
  EXPECT_GT(dark, 50);

  // After the shot the stamp is cleared and the zoom controls come back; the folder was asked for
  // once and no message was shown.
  EXPECT_EQ(stamp(), "");
  EXPECT_TRUE(zoomShown());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dialogs, 1);
}

// Names with fourteen digits can be equal within one second, yet both files must exist and load as
// PNGs.
TEST_F(MapFormTest, TwoScreenshotsInOneSecondKeepBothFiles) {
  form->saveScreenshot("a");
  form->saveScreenshot("b");
  const QStringList shots = files("pvx_snapshot_*.png");
  ASSERT_EQ(shots.size(), 2);
  for (const QString& s : shots) EXPECT_FALSE(QImage(videos.filePath(s), "PNG").isNull());
  EXPECT_EQ(dialogs, 1);  // the folder is asked for once
}

TEST_F(MapFormTest, ACancelledFolderDialogIsAskedAgainNextTime) {
  // With an empty answer the asker rejects the folder dialog.
  folder.clear();
  form->saveScreenshot("t");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
  EXPECT_EQ(messages[0].title, "Snapshot error");
  EXPECT_EQ(messages[0].text, "Setting the target path was not successful");
  // After the rejection no folder is stored, so the next snapshot opens the dialog again and the
  // count reaches 2.
  EXPECT_EQ(form->getVideoFolder(), "");

  folder = videos.path();
  form->saveScreenshot("t");
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(files("*.png").size(), 1);
}

TEST_F(MapFormTest, AScreenshotThatCannotBeWrittenIsReported) {
  // A folder that does not exist: that attempt fails, the next one keeps it without asking
  // and the write fails.
  folder = videos.filePath("gone");
  // The first attempt reports the failed target path even though the dialog was accepted.
  form->saveScreenshot("t");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Setting the target path was not successful");
  form->saveScreenshot("t");
  // The count stays at 1 because the second call did not open the dialog.
  EXPECT_EQ(dialogs, 1);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].icon, QMessageBox::Warning);
  EXPECT_EQ(messages[1].title, "Snapshot error");
  // The write error names the intended file under the missing folder.
  EXPECT_TRUE(messages[1].text.contains(videos.filePath("gone/pvx_snapshot_"))) << messages[1].text.toStdString();
  // The stamp is cleared and the zoom controls shown even after a failed write.
  EXPECT_EQ(stamp(), "");
  EXPECT_TRUE(zoomShown());
}

// ---------------------------------------------------------------------------------------
// Videos with the real ffmpeg

// Records `frames` frames, each in another colour, and finishes the video.
void recordFrames(map_form* form, map_widget* map, LogLayer* fill, int frames) {
  for (int i = 0; i < frames; ++i) {
    // The red channel is (20 * i) % 256, for example 260 % 256 = 4 at i = 13, so each frame's
    // picture changes.
    fill->fill = QColor(20 * i % 256, 100, 200);
    map->update();
    // The seconds are padded to two digits and followed by a space, for example "13:45:05.000 "
    // for i = 5.
    form->addVideoFrame(QString("2021-06-01 13:45:%1.000 ").arg(i, 2, 10, QChar('0')));
  }
}

TEST_F(MapFormTest, ARecordingMakesAnEvenSizedH264VideoWithEveryFrame) {
  ASSERT_TRUE(ffmpeg.linkRealFfmpeg());
  struct Case {
    bool scale720;
    bool adaptive;
    int frames;
    int width, height;
  } cases[] = {{false, false, 12, 1000, 600}, {true, true, 31, 1202, 720}};
  for (const Case& c : cases) {
    messages.clear();
    // Both options are set before startRecording, whose start message must appear exactly once.
    form->setScaleFramesTo720(c.scale720);
    form->setAdaptiveRead(c.adaptive);
    QSignalSpy cancelled(form, &map_form::cancel_record_video);
    form->startRecording();
    ASSERT_TRUE(form->isRecording());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages[0].title, "Start recording");
    EXPECT_EQ(messages[0].text, "Press 'Play' to record frames. Press (R)ecord again to save your video.");
    const QString video = form->getVideoFile();
    // The video name is fourteen digits, a fixed suffix, an optional _N counter and .mp4.
    EXPECT_TRUE(QRegularExpression("/\\d{14}_pendrova-capture(_\\d+)?\\.mp4$").match(video).hasMatch())
        << video.toStdString();

    recordFrames(form, map, fill, c.frames);
    EXPECT_EQ(form->getFramesWritten(), c.frames);
    // The stamp shows the last frame's time without its trailing space.
    EXPECT_EQ(stamp(), QString("2021-06-01 13:45:%1.000").arg(c.frames - 1));
    // The size label stays hidden while recording.
    EXPECT_FALSE(child<QLabel>("videoInfo")->isVisible());
    // Finishing must bring back the zoom controls, clear the stamp and report the frame count and
    // the path.
    form->finalizeVideo();

    EXPECT_FALSE(form->isRecording());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].icon, QMessageBox::Information);
    EXPECT_EQ(messages[1].title, "Finished");
    EXPECT_EQ(messages[1].text, QString("%1 frames written to %2").arg(c.frames).arg(video));
    EXPECT_EQ(stamp(), "");
    EXPECT_TRUE(zoomShown());
    EXPECT_EQ(cancelled.count(), 0);

    // ffprobe reads the written file back; nb_read_frames counts the decoded frames, so every
    // added frame reached the video.
    const QMap<QString, QString> probe = testenv::probeVideo(video);
    EXPECT_EQ(probe.value("codec_name"), "h264");
    EXPECT_EQ(probe.value("width").toInt(), c.width);
    EXPECT_EQ(probe.value("height").toInt(), c.height);
    EXPECT_EQ(probe.value("nb_read_frames").toInt(), c.frames);
  }
  // Each recording made its own file, and the folder was asked for only once across both.
  EXPECT_EQ(files("*.mp4").size(), 2);
  EXPECT_EQ(dialogs, 1);
}

TEST_F(MapFormTest, FramesOutsideARecordingAndAStopWithoutOneDoNothing) {
  // Without a recording, a frame sets no stamp and hides nothing, and finalizing shows no message
  // and asks for no folder.
  form->addVideoFrame("2021-06-01 13:45:07.250 ");
  EXPECT_EQ(stamp(), "");
  EXPECT_TRUE(zoomShown());
  form->finalizeVideo();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dialogs, 0);
}

TEST_F(MapFormTest, NoFolderNoRecording) {
  folder.clear();
  QSignalSpy cancelled(form, &map_form::cancel_record_video);
  form->startRecording();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
  EXPECT_EQ(messages[0].title, "Could not start video recording");
  EXPECT_EQ(messages[0].text, "Setting the path for saving videos was not successful");
  EXPECT_FALSE(form->isRecording());
  // A refused folder also emits cancel_record_video once.
  EXPECT_EQ(cancelled.count(), 1);
}

// ---------------------------------------------------------------------------------------
// A broken ffmpeg

TEST_F(MapFormTest, AnFfmpegThatCannotStartIsToldAndNoRecordingStarts) {
  enum Kind { Missing, NotExecutable };
  for (Kind kind : {Missing, NotExecutable}) {
    messages.clear();
    // Removing the program gives the Missing case; for NotExecutable a script is written again
    // with false as its second argument.
    QFile::remove(ffmpeg.program());
    if (kind == NotExecutable) {
      ASSERT_TRUE(ffmpeg.writeScript("cat > /dev/null", false));
    }
    QSignalSpy cancelled(form, &map_form::cancel_record_video);
    form->startRecording();
    EXPECT_FALSE(form->isRecording());
    ASSERT_EQ(messages.size(), 1u) << kind;
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[0].title, "Could not start video recording");
    // The warning names the program's path; the start message never appears and cancel is emitted
    // once.
    EXPECT_TRUE(messages[0].text.contains(ffmpeg.program())) << messages[0].text.toStdString();
    EXPECT_FALSE(asked("Start recording"));
    EXPECT_EQ(cancelled.count(), 1);

    // After a failed start, frames are not counted and finalizing adds no message.
    form->addVideoFrame("t");
    EXPECT_EQ(form->getFramesWritten(), 0);
    form->finalizeVideo();
    EXPECT_EQ(messages.size(), 1u);
  }
  EXPECT_TRUE(files("*.mp4").isEmpty());
}

TEST_F(MapFormTest, AnFfmpegThatEndsEarlyIsToldAndLaterFramesAreDropped) {
  // The script prints an encoder error to stderr and exits with code 3 at once.
  ASSERT_TRUE(ffmpeg.writeScript("echo 'Unknown encoder h264' >&2\nexit 3"));
  QSignalSpy cancelled(form, &map_form::cancel_record_video);
  form->startRecording();
  // The start message has already been shown by then, so the process only fails after a start that
  // looked successful.
  EXPECT_TRUE(asked("Start recording"));
  // The cancel signal comes later, once the process has exited; wait up to 10 s for it.
  ASSERT_TRUE(cancelled.wait(10000));
  EXPECT_FALSE(form->isRecording());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].icon, QMessageBox::Warning);
  EXPECT_EQ(messages[1].title, "Video recording stopped");
  EXPECT_TRUE(messages[1].text.contains("exit code 3")) << messages[1].text.toStdString();
  EXPECT_TRUE(messages[1].text.contains("Unknown encoder h264"));

  // Frames after the stop are dropped, finalizing stays silent and the cancel is not emitted
  // again.
  form->addVideoFrame("t");
  EXPECT_EQ(form->getFramesWritten(), 0);
  form->finalizeVideo();
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(cancelled.count(), 1);
}

TEST_F(MapFormTest, AnFfmpegThatFailsToWriteTheVideoIsNotReportedAsFinished) {
  // The script reads all frame data, then prints a disk error and exits with code 1.
  ASSERT_TRUE(ffmpeg.writeScript("cat > /dev/null\necho 'No space left on device' >&2\nexit 1"));
  form->startRecording();
  recordFrames(form, map, fill, 3);
  form->finalizeVideo();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].icon, QMessageBox::Warning);
  EXPECT_EQ(messages[1].title, "Failed to save the video");
  EXPECT_TRUE(messages[1].text.startsWith("Could not save the requested video"));
  EXPECT_TRUE(messages[1].text.contains("exit code 1"));
  EXPECT_TRUE(messages[1].text.contains("No space left on device"));
  // A failed save is never reported as Finished.
  EXPECT_FALSE(asked("Finished"));
}

TEST_F(MapFormTest, AnFfmpegStillBusyAfterTheWaitIsKilledAndTheUserTold) {
  // The script reads its input and then becomes a sleep of 60 s, so the process outlives the
  // closing of its input.
  ASSERT_TRUE(ffmpeg.writeScript("cat > /dev/null\nexec sleep 60"));
  form->setProcessWaits(30000, 300);
  form->startRecording();
  recordFrames(form, map, fill, 2);
  form->finalizeVideo();
  EXPECT_FALSE(form->isRecording());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].title, "Failed to save the video");
  // In this case the text is exactly the bare sentence, with no exit code or stderr appended.
  EXPECT_EQ(messages[1].text, "Could not save the requested video");
}

TEST_F(MapFormTest, DestroyingTheFormKillsARunningFfmpeg) {
  // The shell writes its PID into a file next to the script; exec then turns the shell into sleep,
  // which keeps that PID.
  ASSERT_TRUE(ffmpeg.writeScript("echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 60"));
  form->startRecording();
  ASSERT_TRUE(form->isRecording());
  QFile pidFile(ffmpeg.path() + "/pid");
  // Waits up to 5 s until the script has written a non-empty PID file.
  QTRY_VERIFY_WITH_TIMEOUT(pidFile.exists() && pidFile.size() > 0, 5000);
  ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
  const QString pid = QString::fromLatin1(pidFile.readAll()).trimmed();
  // The process is alive under /proc before the form is deleted.
  ASSERT_TRUE(QFileInfo::exists("/proc/" + pid));
  // The check right after has no wait, so deleting the form must kill and reap the process before
  // it returns; nulling form leaves no dangling pointer in the fixture.
  delete form;
  form = nullptr;
  // Killed and reaped: the process is gone.
  EXPECT_FALSE(QFileInfo::exists("/proc/" + pid));
}

}  // namespace
