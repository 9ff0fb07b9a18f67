// "Sync Video Data": one video window tied to the time line, driving Debian's mpv headless.
#include <QAction>
#include <QFile>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <signal.h>

#include "WindowFixture.h"
#include "timeviews/time_widget.h"
#include "video/MpvProcess.h"
#include "video/VideoSyncWidget.h"
#include "video/VideoWindowSupport.h"

namespace {

class VideoSyncActionTest : public WindowTest {
 protected:
  void SetUp() override {
    // Each run its own data location: the default mapping of an earlier run names clips that
    // are gone.
    previousHome_ = qgetenv("HOME");
    qputenv("HOME", home_.path().toUtf8());
    WindowTest::SetUp();
    if (videotest::HeadlessMpv::program().isEmpty()) GTEST_SKIP() << "mpv not installed";
    makeWindow();
    auto asker = std::make_unique<videotest::ScriptedAsker>();
    asker->openFiles << videotest::HeadlessMpv::program();
    asker_ = asker.get();
    window->setAsker(std::move(asker));
  }
  std::vector<VideoSyncWidget*> videoWindows() const {
    std::vector<VideoSyncWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* v = qobject_cast<VideoSyncWidget*>(w)) out.push_back(v);
    return out;
  }
  VideoSyncWidget& open() {
    window->findChild<QAction*>("action_sync_video_data")->trigger();
    return *videoWindows().at(0);
  }
  bool playerPaused(VideoSyncWidget& v) {
    auto* mpv = qobject_cast<MpvCommandHandler*>(v.control());
    return videotest::askPlayer(mpv->socketPath(), R"(["get_property","pause"])").value("data").toBool();
  }

  void TearDown() override {
    WindowTest::TearDown();
    qputenv("HOME", previousHome_);
  }

  QTemporaryDir home_;
  QByteArray previousHome_;
  videotest::HeadlessMpv home;
  videotest::ScriptedAsker* asker_ = nullptr;
};

TEST_F(VideoSyncActionTest, TheWindowOpensAtTheTimeLinesTime) {
  time_widget* tw = window->getTimeWidget();
  const qint64 t0 = 1500854400000;  // 2017-07-24T00:00:00 UTC
  tw->setStartTimeAndEndTime({t0, t0 + 86400000});
  tw->set_current_time(nullptr, t0 + 3723004);
  VideoSyncWidget& v = open();
  EXPECT_EQ(videotest::field<QLineEdit>(v, "lineEdit_tsQuery")->text(), "2017-07-24T01:02:03.004");
}

TEST_F(VideoSyncActionTest, OneWindowDrivingThePlayerAndTheTimeLine) {
  VideoSyncWidget& v = open();
  open();
  ASSERT_EQ(videoWindows().size(), 1u);
  EXPECT_TRUE(v.isVisible());
  EXPECT_EQ(v.parentWidget(), nullptr);

  // Each time of the time line reaches the window once.
  time_widget* tw = window->getTimeWidget();
  const qint64 t0 = v.asUTCTimestamp("2024-08-02T08:00:00.000");
  tw->setStartTimeAndEndTime({t0, t0 + 600000});
  int received = 0;
  QLineEdit* field = videotest::field<QLineEdit>(v, "lineEdit_tsQuery");
  QObject counter;
  QObject::connect(field, &QLineEdit::textChanged, &counter, [&](const QString& text) {
    if (text.isEmpty()) return;
    ++received;
    const QSignalBlocker block(field);
    field->clear();
  });
  tw->set_current_time(nullptr, t0 + 1000);
  EXPECT_EQ(received, 1);
  QObject::disconnect(field, &QLineEdit::textChanged, &counter, nullptr);

  // Whether the time line plays, as it announces it.
  bool timeLinePlays = false;
  QObject guard;  // ends the connections with this scope
  QObject::connect(tw, &time_widget::playback_started, &guard, [&] { timeLinePlays = true; });
  QObject::connect(tw, &time_widget::playback_stopped, &guard, [&] { timeLinePlays = false; });

  // A clip whose name holds "#" and "%".
  QTemporaryDir media;
  const QString clip = media.path() + "/clip #1 50%.mp4";
  ASSERT_TRUE(videotest::makeClip(clip, 3));
  v.resourceList().addResource(clip, "", t0, 3000);
  v.createFromResources();
  // The program is asked and the player started in the background: generous on a busy machine.
  QToolButton* connectButton = videotest::field<QToolButton>(v, "toolButton_connectMediaPlayer");
  ASSERT_TRUE(QTest::qWaitFor([&] { return connectButton->isEnabled(); }, 30000)) << "the program was not accepted";
  connectButton->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return v.controllerConnected(); }, 30000));
  auto* mpv = qobject_cast<MpvCommandHandler*>(v.control());
  ASSERT_NE(mpv, nullptr);
  v.queryTimestamp(t0 + 500);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return videotest::askPlayer(mpv->socketPath(), R"(["get_property","path"])").value("data") == clip; },
      5000));
  // Loaded: the player knows the clip's length; the window's delayed seek has run.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return videotest::askPlayer(mpv->socketPath(), R"(["get_property","duration"])").value("data").toDouble() > 2.9;
      },
      10000));
  // Where the player stands after the seek reaches the window without a further command.
  double position = 0;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        position = videotest::askPlayer(mpv->socketPath(), R"(["get_property","time-pos"])").value("data").toDouble();
        return position > 0.4;  // the window's seek to 0.5 s was made
      },
      5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return v.timestampFromShown() == t0 + qint64(position * 1000.0); }, 10000))
      << field->text().toStdString() << " player at " << position;
  QTest::qWait(300);

  // The time line's play unpauses the player.
  tw->receive_play();
  EXPECT_TRUE(timeLinePlays);
  EXPECT_TRUE(v.isPlaying());
  // Generous limits: a player starved by a busy machine may take seconds to move.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return !playerPaused(v) &&
               videotest::askPlayer(mpv->socketPath(), R"(["get_property","time-pos"])").value("data").toDouble() >
                   position + 0.1;
      },
      15000))
      << "the player does not play";

  // A pause from another client stops the time line.
  videotest::askPlayer(mpv->socketPath(), R"(["set_property","pause",true])");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !timeLinePlays; }, 15000));
  EXPECT_FALSE(v.isPlaying());
  // ... and puts the time line where the footage stopped, not where its own clock stood.
  const double stoppedAt =
      videotest::askPlayer(mpv->socketPath(), R"(["get_property","time-pos"])").value("data").toDouble();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tw->get_current_time() == t0 + qint64(stoppedAt * 1000.0); }, 15000))
      << tw->get_current_time() - t0 << " player at " << stoppedAt;

  // A query during playback: window, player and time line agree afterwards.
  tw->receive_play();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !playerPaused(v); }, 15000));
  v.queryTimestamp(t0 + 1000);
  QTest::qWait(400);
  EXPECT_EQ(v.isPlaying(), timeLinePlays);
  EXPECT_EQ(v.isPlaying(), !playerPaused(v));

  // The end of the clip stops the time line.
  v.queryTimestamp(t0 + 2600);
  tw->receive_play();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !timeLinePlays && !v.isPlaying(); }, 15000));

  // The idle player unloaded the clip at its end: the next query shows it again.
  v.queryTimestamp(t0 + 1000);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return videotest::askPlayer(mpv->socketPath(), R"(["get_property","path"])").value("data") == clip; },
      5000));

  // Closing the main window ends the player.
  const qint64 pid = mpv->processRunner().process()->processId();
  ASSERT_GT(pid, 0);
  window.reset();
  EXPECT_TRUE(videoWindows().empty());
  EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

}  // namespace
