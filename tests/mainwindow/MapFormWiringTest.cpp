// The map form in the main window: over the map, taking part in time through the hub, and
// recording videos and screenshots when the hub asks (with the real ffmpeg in a temporary
// application folder), the hub's record button following a recording that cannot go on, and
// right drags on the map driving the hub's shuttle.
#include <QFileDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "RoadsTestSupport.h"
#include "StudyTreeTestSupport.h"
#include "common/FfmpegStandIn.h"
#include "common/PaintCounter.h"
#include "map/map_form.h"
#include "map/map_widget.h"
#include "map/map_widget_handlers.h"
#include "timeviews/time_widget.h"

namespace {

// Answers the map form's folder dialog with `folder`.
class FolderAsker : public AnsweringAsker {
 public:
  using AnsweringAsker::AnsweringAsker;
  QString folder;
  int exec(QDialog& dialog) override {
    auto* files = qobject_cast<QFileDialog*>(&dialog);
    if (!files) return AnsweringAsker::exec(dialog);
    dialogs->push_back(QStringLiteral("QFileDialog"));
    files->selectFile(folder);
    return QDialog::Accepted;
  }
};

using testenv::PaintCounter;

class MapFormWiringTest : public RoadsTest {
 protected:
  void SetUp() override {
    RoadsTest::SetUp();
    makeRoadsWindow();
    auto a = std::make_unique<FolderAsker>(&messages, &dialogs, &urls);
    a->folder = videos.path();
    window->setAsker(std::move(a));
    form = window->getMapForm();
    ASSERT_NE(form, nullptr);
    form->setApplicationFolder(ffmpeg.path());
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    openStudy(treetest::threeGroupings());
  }
  time_widget* hub() { return window->getTimeWidget(); }
  QToolButton* recordButton() { return hub()->findChild<QToolButton*>("toolButton_record_video"); }
  QStringList files(const QString& filter) { return QDir(videos.path()).entryList({filter}, QDir::Files); }

  map_form* form = nullptr;
  testenv::FfmpegFolder ffmpeg;
  QTemporaryDir videos;
};

TEST_F(MapFormWiringTest, TheFormLiesOverTheMapAndTakesPartInTime) {
  map_widget* map = window->getMapWidget();
  EXPECT_EQ(form->parentWidget(), map);
  EXPECT_GT(form->width(), map->width() - 30);
  EXPECT_EQ(map->getInfoLabel(), form->getInfoLabel());
  EXPECT_EQ(window->getStudyMapView()->getTimeClient(), form->getTimeClient());

  // A time picked on the map reaches the hub with the form as its source.
  QSignalSpy hubTimes(hub(), &time_widget::send_time);
  emit map->send_time(5000);
  ASSERT_EQ(hubTimes.count(), 1);
  EXPECT_EQ(hubTimes.at(0).at(0).value<TimeClient*>(), form->getTimeClient());
  EXPECT_EQ(hub()->get_current_time(), 5000);

  // Times and selections from the hub repaint the map under the form.
  PaintCounter counter;
  map->installEventFilter(&counter);
  QCoreApplication::processEvents();
  counter.paints = 0;
  hub()->set_current_time(nullptr, 6000);
  QCoreApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  counter.paints = 0;
  hub()->receive_time_selection_range(nullptr, {time_range{2000, 3000}});
  QCoreApplication::processEvents();
  EXPECT_GE(counter.paints, 1);
  map->removeEventFilter(&counter);
}

TEST_F(MapFormWiringTest, TheRecordButtonRecordsTheMapWhileTheHubPlays) {
  ASSERT_TRUE(ffmpeg.linkRealFfmpeg());
  recordButton()->click();
  ASSERT_TRUE(form->isRecording());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Start recording");
  EXPECT_EQ(dialogs, std::vector<QString>{"QFileDialog"});

  for (int i = 0; i < 6; ++i) {
    hub()->playTimerTimeout();
    EXPECT_EQ(form->findChild<QLabel*>("videoTimestamp")->text(), window->currentTimeLabel().trimmed());
  }
  EXPECT_EQ(form->getFramesWritten(), 6);
  recordButton()->click();
  EXPECT_FALSE(form->isRecording());
  EXPECT_FALSE(recordButton()->isChecked());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].title, "Finished");
  EXPECT_EQ(messages[1].text, QString("6 frames written to %1").arg(form->getVideoFile()));

  const QSize map = window->getMapWidget()->size();
  const QMap<QString, QString> probe = testenv::probeVideo(form->getVideoFile());
  EXPECT_EQ(probe.value("nb_read_frames").toInt(), 6);
  EXPECT_EQ(probe.value("width").toInt(), map.width() / 2 * 2);
  EXPECT_EQ(probe.value("height").toInt(), map.height() / 2 * 2);
}

TEST_F(MapFormWiringTest, ARecordingThatCannotGoOnTurnsTheRecordButtonOff) {
  struct Case {
    const char* name;
    QByteArray script;  // empty: no ffmpeg at all
    int boxes;          // "Start recording" comes only when ffmpeg started
  } cases[] = {{"missing", "", 1}, {"ends early", "exit 1", 2}};
  for (const Case& c : cases) {
    messages.clear();
    QFile::remove(ffmpeg.program());
    if (!c.script.isEmpty()) {
      ASSERT_TRUE(ffmpeg.writeScript(c.script));
    }
    QSignalSpy stops(hub(), &time_widget::stop_record_video);
    recordButton()->click();
    if (stops.isEmpty()) {
      ASSERT_TRUE(stops.wait(10000)) << c.name;
    }
    EXPECT_FALSE(recordButton()->isChecked()) << c.name;
    EXPECT_FALSE(form->isRecording());
    ASSERT_EQ(int(messages.size()), c.boxes) << c.name;
    EXPECT_EQ(messages.back().icon, QMessageBox::Warning);
    // The next press starts a new recording attempt, not a stop.
    QSignalSpy starts(hub(), &time_widget::start_record_video);
    QFile::remove(ffmpeg.program());
    recordButton()->click();
    EXPECT_EQ(starts.count(), 1) << c.name;
  }
}

TEST_F(MapFormWiringTest, TheSnapshotButtonSavesTheMap) {
  hub()->findChild<QToolButton*>("toolButton_snapshot")->click();
  const QStringList shots = files("pvx_snapshot_*.png");
  ASSERT_EQ(shots.size(), 1);
  const QImage shot(videos.filePath(shots[0]), "PNG");
  EXPECT_EQ(shot.size(), window->getMapWidget()->size());
  EXPECT_TRUE(messages.empty());
}

TEST_F(MapFormWiringTest, ARightDragOnTheMapDrivesTheHubsShuttle) {
  // The form covers the map: the events go to it and on to the map.
  auto move = [this](QPoint p) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(form->mapToGlobal(p)), Qt::NoButton, Qt::RightButton,
                  Qt::NoModifier);
    QApplication::sendEvent(form, &e);
  };
  QTest::mousePress(form, Qt::RightButton, Qt::NoModifier, QPoint(200, 200));
  move(QPoint(230, 200));  // starts the drag
  move(QPoint(230, 200));
  EXPECT_EQ(hub()->getShuttleValue(), map_widget_right_button_drag_handler::shuttleValue(30));
  QTest::mouseRelease(form, Qt::RightButton, Qt::NoModifier, QPoint(230, 200));
  EXPECT_EQ(hub()->getShuttleValue(), 0);
}

}  // namespace
