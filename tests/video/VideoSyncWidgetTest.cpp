// The video window with a recording player control: queries, playback following, the
// player's positions on the time line, offset marks and the connect button.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <QProcess>

#include <QJsonValue>

#include <cmath>
#include <functional>
#include <random>

#include "VideoWindowSupport.h"
#include "video/MpvProcess.h"

namespace {

using videotest::FakeWindow;
using videotest::LogCapture;

// Milliseconds of a window time text.
qint64 ms(const VideoSyncWidget& w, const char* text) { return w.asUTCTimestamp(text); }

bool rowSelected(VideoSyncWidget& w, int row) {
  return videotest::field<ResourceTableWidget>(w, "tableWidget_videoFiles")->selectionModel()->isRowSelected(row, QModelIndex());
}

TEST(VideoSyncWidgetTest, FormAndConnectButton) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  EXPECT_EQ(w.windowTitle(), "Synchronize Video Resources");
  EXPECT_EQ(videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->text(), "2024-08-02T08:50:21.000");
  EXPECT_EQ(w.timestampFromShown(), 1722588621000);
  // No program at first: the box, then the program dialog, which picked one.
  EXPECT_EQ(f.asker.count("Mpv player required"), 1);
  EXPECT_EQ(f.asker.fileDialogs, QStringList{"Please select the mpv binary/executable"});
  EXPECT_EQ(w.mpvProgram(), videotest::standinProgram());
  QToolButton* connectButton = videotest::field<QToolButton>(w, "toolButton_connectMediaPlayer");
  EXPECT_TRUE(connectButton->isEnabled());

  connectButton->click();
  ASSERT_NE(f.control, nullptr);
  emit f.control->connectionReady();
  EXPECT_EQ(connectButton->text(), "Connected");
  EXPECT_FALSE(connectButton->isEnabled());
  EXPECT_TRUE(f.control->names().contains("geometry 700x500+50+400"));
  emit f.control->connectionClosed();
  EXPECT_EQ(connectButton->text(), "Connect Media Player");
  EXPECT_TRUE(connectButton->isEnabled());

  videotest::field<QLineEdit>(w, "lineEdit_mpvBinary")->setText("/nonexistent/mpv");
  EXPECT_FALSE(w.checkBinary());
  EXPECT_FALSE(connectButton->isEnabled());
  EXPECT_EQ(videotest::field<QLineEdit>(w, "lineEdit_mpvBinary")->styleSheet(), "QLineEdit { background-color: red; }");

  // A text that is no time disables the query.
  videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->setText("2024-13-02T08:50:21.000");
  EXPECT_FALSE(videotest::field<QToolButton>(w, "toolButton_query")->isEnabled());
  w.receive_time(nullptr, 1000);
  EXPECT_EQ(videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->text(), "1970-01-01T00:00:01.000");
  EXPECT_TRUE(videotest::field<QToolButton>(w, "toolButton_query")->isEnabled());
}

TEST(VideoSyncWidgetTest, QuerySelectsEveryCoveringRowAndPlaysTheEarliest) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  VideoResourceList& list = w.resourceList();
  const qint64 t0 = ms(w, "2024-08-02T08:00:00.000");
  list.addResource(videotest::media("/v/late.mp4"), "", t0 + 2000, 10000);
  list.addResource(videotest::media("/v/early.mp4"), "", t0 + 1000, 10000);
  list.addResource(videotest::media("/v/other.mp4"), "", t0 + 60000, 10000);
  w.createFromResources();
  QSignalSpy sent(&w, &VideoSyncWidget::send_time);

  // Nothing found: the selection stays as it was.
  auto* table = videotest::field<ResourceTableWidget>(w, "tableWidget_videoFiles");
  table->selectRow(2);
  w.queryTimestamp(t0 + 500000);
  EXPECT_TRUE(rowSelected(w, 2));
  EXPECT_EQ(sent.count(), 0);

  // A row selected before stays selected (it is not toggled off); the other row stays too.
  table->clearSelection();
  table->selectionModel()->select(table->model()->index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  table->selectionModel()->select(table->model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
  videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->setText(w.asStringTimestamp(t0 + 5000));
  videotest::field<QToolButton>(w, "toolButton_query")->click();
  EXPECT_TRUE(rowSelected(w, 0));
  EXPECT_TRUE(rowSelected(w, 1));
  EXPECT_TRUE(rowSelected(w, 2));
  ASSERT_NE(f.control, nullptr);
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "load " + videotest::media("/v/early.mp4")}));
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent.at(0).at(1).toLongLong(), t0 + 5000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.control->find("seek 4") != nullptr; }, 30000));
  EXPECT_EQ(w.current()->path, videotest::media("/v/early.mp4"));
}

TEST(VideoSyncWidgetTest, PlayWithOffsetTiming) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  const int64_t a = w.resourceList().addResource(videotest::media("/v/clip #1 50%.mp4"), "", 100000, 60000);
  const int64_t b = w.resourceList().addResource(videotest::media("/v/b.mp4"), "", 100000, 60000);
  VideoResource* ra = w.resourceList().byId(a);
  VideoResource* rb = w.resourceList().byId(b);

  w.unpause();  // the time line plays
  ASSERT_NE(f.control, nullptr);
  EXPECT_TRUE(w.isPlaying());
  f.control->calls.clear();
  f.control->clock.restart();
  w.playWithOffset(ra, 2500);
  // The path reaches the player unchanged, "#" and "%" included.
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "load " + videotest::media("/v/clip #1 50%.mp4")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.control->find("play") != nullptr; }, 30000));
  const auto* seek = f.control->find("seek 2.5");
  const auto* play = f.control->find("play");
  ASSERT_NE(seek, nullptr);
  EXPECT_GE(seek->atMs, 100);
  EXPECT_GE(play->atMs, 150);
  // On a busy machine both timers may fall due in one millisecond: their order is the calls'.
  EXPECT_LT(f.control->names().indexOf("seek 2.5"), f.control->names().indexOf("play"));

  // The same path only seeks (and plays on at once while playing).
  f.control->calls.clear();
  w.playWithOffset(ra, 1000);
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "seek 1", "play"}));

  // Paused: another path loads and seeks, and is not played.
  w.pause();
  f.control->calls.clear();
  w.playWithOffset(rb, 0);
  // A timer due after the window's delayed play would be fires after it.
  QTimer later;
  later.setSingleShot(true);
  QSignalSpy passed(&later, &QTimer::timeout);
  later.start(250);
  ASSERT_TRUE(passed.wait(30000));
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "load " + videotest::media("/v/b.mp4"), "seek 0"}));

  // The time line stops before the delayed play: the player stays paused.
  w.unpause();
  f.control->calls.clear();
  w.playWithOffset(ra, 0);
  w.pause();
  later.start(250);
  ASSERT_TRUE(passed.wait(30000));
  EXPECT_FALSE(f.control->names().contains("play")) << f.control->names().join(", ").toStdString();
}

// A time set on the time line overtakes a play that waits for the player to come up: the player
// shows that time once it is up, or nothing when no clip covers it. The times of the time line's
// playback do not overtake it.
TEST(VideoSyncWidgetTest, ATimeFromTheTimeLineOvertakesAPlayWaitingForThePlayer) {
  struct Case {
    const char* name;
    bool playing;
    qint64 clicked;  // after t0
    QStringList calls;
    qint64 sent;  // -1: nothing
  };
  const QString a = videotest::media("/v/a.mp4");
  const QString b = videotest::media("/v/b.mp4");
  const std::vector<Case> cases = {
      {"in another clip", false, 63000, {"pause", "load " + b}, 63000},
      {"in no clip", false, 30000, {}, -1},
      {"played on to", true, 63000, {"pause", "load " + a}, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow f;
    VideoSyncWidget& w = *f.window;
    const qint64 t0 = 1722588600000;
    w.resourceList().addResource(a, "", t0, 10000);
    w.resourceList().addResource(b, "", t0 + 60000, 10000);
    w.createFromResources();
    w.connectMediaPlayer();
    ASSERT_NE(f.control, nullptr);
    f.control->isReady = false;  // the player comes up
    if (c.playing) w.unpause();
    QSignalSpy sent(&w, &VideoSyncWidget::send_time);
    w.queryTimestamp(t0 + 2000);
    TimeClient timeLine;
    w.receive_time(&timeLine, t0 + c.clicked);
    f.control->isReady = true;
    f.control->calls.clear();
    emit f.control->connectionReady();
    f.control->calls.erase(f.control->calls.begin());  // the window's geometry
    EXPECT_EQ(f.control->names(), c.calls);
    ASSERT_EQ(sent.count(), c.sent < 0 ? 0 : 1);
    if (c.sent >= 0) EXPECT_EQ(sent.at(0).at(1).toLongLong(), t0 + c.sent);
  }
}

TEST(VideoSyncWidgetTest, PlayerPositionMovesTheTimeLineOnlyWhilePaused) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  QSignalSpy sent(&w, &VideoSyncWidget::send_time);
  {
    LogCapture log;
    w.onMediaSeek(1.0);
    EXPECT_EQ(log.count("seek on unknown media"), 1);
    EXPECT_EQ(sent.count(), 0);
  }
  const int64_t id = w.resourceList().addResource(videotest::media("/v/a.mp4"), "", 100, 60000);
  w.playWithOffset(w.resourceList().byId(id), 0);
  sent.clear();
  w.onMediaSeek(0.0127);  // truncated: 12 ms, not 13
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent.at(0).at(1).toLongLong(), 112);
  EXPECT_EQ(videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->text(), "1970-01-01T00:00:00.112");

  QSignalSpy playing(&w, &VideoSyncWidget::mediaPlaying);
  QSignalSpy paused(&w, &VideoSyncWidget::mediaPaused);
  emit f.control->mediaPlaying();
  emit f.control->mediaPlaying();  // the echo through the time line changes nothing
  EXPECT_EQ(playing.count(), 1);
  sent.clear();
  w.onMediaSeek(5.0);
  EXPECT_EQ(sent.count(), 0);
  emit f.control->mediaEnded();
  EXPECT_EQ(paused.count(), 1);
  EXPECT_FALSE(w.isPlaying());

  // A lost connection forgets the media.
  emit f.control->connectionClosed();
  LogCapture log;
  w.onMediaSeek(1.0);
  EXPECT_EQ(log.count("seek on unknown media"), 1);
}

TEST(VideoSyncWidgetTest, OffsetMarksShiftTheSelection) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  f.asker.answers["Apply to all selected?"] = QMessageBox::Yes;
  const int64_t id = w.resourceList().addResource(videotest::media("/v/a.mp4"), "", 5000, 60000);
  w.createFromResources();
  videotest::field<ResourceTableWidget>(w, "tableWidget_videoFiles")->selectRow(0);

  // One mark missing: the offset is 0 and the shift moves nothing.
  videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->setText("2024-08-02T08:50:21.000");
  videotest::field<QToolButton>(w, "toolButton_videoevent")->click();
  EXPECT_EQ(videotest::field<QToolButton>(w, "toolButton_shift")->text(), "Shift Selection by: 0.00s");
  videotest::field<QToolButton>(w, "toolButton_shift")->click();
  EXPECT_EQ(w.resourceList().byId(id)->startUtcMs, 5000);

  videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->setText("2024-08-02T08:50:22.500");
  videotest::field<QToolButton>(w, "toolButton_dataevent")->click();
  EXPECT_EQ(videotest::field<QToolButton>(w, "toolButton_shift")->text(), "Shift Selection by: 1.50s");
  EXPECT_TRUE(videotest::field<QToolButton>(w, "toolButton_dataevent")->toolTip().endsWith("Saved: 2024-08-02T08:50:22.500"));
  videotest::field<QToolButton>(w, "toolButton_shift")->click();
  EXPECT_EQ(w.resourceList().byId(id)->startUtcMs, 6500);
  EXPECT_EQ(videotest::field<ResourceTableWidget>(w, "tableWidget_videoFiles")->cellText(0, 0), "1970-01-01T00:00:06.500");
}

// "As Selection Start" moves the selected clip onto the shown time, which another clip covers,
// while a third one plays: what is played then must not join the user's selection, or the
// next shift would move both.
TEST(VideoSyncWidgetTest, AnEditLeavesTheUsersSelectionAsItWas) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  f.asker.answers["Apply to all selected?"] = QMessageBox::Yes;
  VideoResourceList& list = w.resourceList();
  const int64_t moved = list.addResource(videotest::media("/v/moved.mp4"), "", 1000, 5000);
  const int64_t other = list.addResource(videotest::media("/v/other.mp4"), "", 20000, 10000);
  const int64_t playing = list.addResource(videotest::media("/v/playing.mp4"), "", 50000, 1000);
  w.createFromResources();
  w.playWithOffset(list.byId(playing), 0);
  ASSERT_EQ(w.current(), list.byId(playing));

  auto* table = videotest::field<ResourceTableWidget>(w, "tableWidget_videoFiles");
  table->selectionModel()->select(table->model()->index(0, ResourceTableWidget::START_COLUMN),
                                  QItemSelectionModel::ClearAndSelect);
  videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->setText(w.asStringTimestamp(25000));
  videotest::field<QToolButton>(w, "toolButton_applyToSelection")->click();
  EXPECT_EQ(list.byId(moved)->startUtcMs, 25000);
  EXPECT_EQ(w.current(), list.byId(other)) << "the clip with the earlier start plays";
  const QModelIndexList selected = table->selectionModel()->selectedIndexes();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.at(0), table->model()->index(0, ResourceTableWidget::START_COLUMN));

  videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->setText(w.asStringTimestamp(26000));
  videotest::field<QToolButton>(w, "toolButton_videoevent")->click();
  videotest::field<QLineEdit>(w, "lineEdit_tsQuery")->setText(w.asStringTimestamp(27000));
  videotest::field<QToolButton>(w, "toolButton_dataevent")->click();
  videotest::field<QToolButton>(w, "toolButton_shift")->click();
  EXPECT_EQ(f.asker.count("Apply to all selected?"), 0);
  EXPECT_EQ(list.byId(moved)->startUtcMs, 26000);
  EXPECT_EQ(list.byId(other)->startUtcMs, 20000);
}

TEST(VideoSyncWidgetTest, ClosingDuringPlaybackClearsPlaying) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  w.show();
  w.unpause();
  ASSERT_TRUE(w.isPlaying());
  f.control->calls.clear();
  w.close();
  EXPECT_FALSE(w.isPlaying());
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(f.control->calls.empty()) << "the player is not told";
}

}  // namespace

namespace {

// A window whose player shows `clip` (start t0, 60 s) at 57 s; the control's calls cleared.
struct PlayingClip : FakeWindow {
  qint64 t0 = 1722588600000;
  QString clip = videotest::media("/v/sixty.mp4");
  int64_t id = -1;
  PlayingClip() {
    id = window->resourceList().addResource(clip, "", t0, 60000);
    window->createFromResources();
    window->queryTimestamp(t0 + 57000);
    control->calls.clear();
  }
};

TEST(VideoSyncWidgetTest, AClipThatEndedIsLoadedAgain) {
  PlayingClip f;
  emit f.control->mediaEnded();  // the idle player has unloaded it
  EXPECT_EQ(f.window->current(), nullptr);
  f.window->queryTimestamp(f.t0 + 10000);
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "load " + f.clip}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.control->find("seek 10") != nullptr; }, 30000));
}

TEST(VideoSyncWidgetTest, ALoadMovesTheTimeLineOnce) {
  PlayingClip f;
  QSignalSpy sent(f.window.get(), &VideoSyncWidget::send_time);
  const int64_t other = f.window->resourceList().addResource(videotest::media("/v/other.mp4"), "", f.t0 + 100000, 10000);
  f.window->playWithOffset(f.window->resourceList().byId(other), 4578);
  ASSERT_EQ(sent.count(), 1);
  // The player reports the old place and the start of the new file before the seek is made.
  emit f.control->mediaSeek(57.0);
  emit f.control->mediaSeek(0.0);
  EXPECT_EQ(sent.count(), 1);
  emit f.control->mediaSeek(4.6);  // the frame the seek reached
  ASSERT_EQ(sent.count(), 2);
  EXPECT_EQ(sent.at(1).at(1).toLongLong(), f.t0 + 100000 + 4600);
  emit f.control->mediaSeek(1.0);  // later moves in the player follow again
  ASSERT_EQ(sent.count(), 3);
  EXPECT_EQ(sent.at(2).at(1).toLongLong(), f.t0 + 100000 + 1000);
}

// The time line starts, then queries in the same and in another clip while it plays: the
// player's late reports of the window's own pause do not stop the time line; the user's pause
// in the player does.
TEST(VideoSyncWidgetTest, OurOwnPauseComingBackDoesNotStopTheTimeLine) {
  PlayingClip f;
  const int64_t other = f.window->resourceList().addResource(videotest::media("/v/other.mp4"), "", f.t0 + 100000, 10000);
  f.control->echoPauses = true;
  QSignalSpy paused(f.window.get(), &VideoSyncWidget::mediaPaused);
  f.window->unpause();
  f.window->queryTimestamp(f.t0 + 10000);
  f.window->playWithOffset(f.window->resourceList().byId(other), 2000);
  QTest::qWaitFor([&] { return paused.count() > 0 || f.control->names().count("play") == 3; }, 30000);
  EXPECT_EQ(f.control->names().count("play"), 3);
  EXPECT_EQ(paused.count(), 0);
  EXPECT_TRUE(f.window->isPlaying());

  emit f.control->mediaPaused();
  EXPECT_EQ(paused.count(), 1);
  EXPECT_FALSE(f.window->isPlaying());
}

TEST(VideoSyncWidgetTest, APauseInThePlayerResyncsTheTimeLine) {
  PlayingClip f;
  emit f.control->mediaPlaying();
  ASSERT_TRUE(f.window->isPlaying());
  f.control->calls.clear();
  QSignalSpy paused(f.window.get(), &VideoSyncWidget::mediaPaused);
  QSignalSpy sent(f.window.get(), &VideoSyncWidget::send_time);
  emit f.control->mediaPaused();
  EXPECT_EQ(paused.count(), 1);
  // Asked for its position, the player answers where the footage stopped.
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.control->find("position?") != nullptr; }, 30000));
  EXPECT_EQ(f.control->find("pause"), nullptr) << "the player is not paused again";
  emit f.control->mediaSeek(38.96);
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent.at(0).at(1).toLongLong(), f.t0 + 38960);
}

TEST(VideoSyncWidgetTest, EditsReplayOnlyInsideTheCurrentClip) {
  struct Case {
    const char* name;
    bool shift;
  };
  for (const Case& c : {Case{"As Selection Start", false}, Case{"Shift Selection", true}}) {
    SCOPED_TRACE(c.name);
    FakeWindow f;
    VideoSyncWidget& w = *f.window;
    auto* table = videotest::field<ResourceTableWidget>(w, "tableWidget_videoFiles");
    QLineEdit* shown = videotest::field<QLineEdit>(w, "lineEdit_tsQuery");
    const QString current = videotest::media("/v/eleven.mp4");
    const QString other = videotest::media("/v/ten.mp4");
    w.resourceList().addResource(current, "", ms(w, "2024-08-02T11:00:00.000"), 10000);
    const int64_t moved = w.resourceList().addResource(other, "", ms(w, "2024-08-02T10:00:00.000"), 60000);
    w.createFromResources();
    w.queryTimestamp(ms(w, "2024-08-02T11:00:05.000"));
    ASSERT_EQ(w.current()->path, current);
    // The other clip's start cell alone is selected.
    table->selectionModel()->select(table->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    QSignalSpy sent(&w, &VideoSyncWidget::send_time);
    f.control->calls.clear();
    QString expected;
    if (c.shift) {
      shown->setText("2024-08-02T10:00:10.000");
      videotest::field<QToolButton>(w, "toolButton_videoevent")->click();
      shown->setText("2024-08-02T10:00:12.500");
      videotest::field<QToolButton>(w, "toolButton_dataevent")->click();
      videotest::field<QToolButton>(w, "toolButton_shift")->click();
      EXPECT_EQ(w.resourceList().byId(moved)->startUtcMs, ms(w, "2024-08-02T10:00:02.500"));
      expected = "seek 10";
    } else {
      shown->setText("2024-08-02T10:59:58.000");
      videotest::field<QToolButton>(w, "toolButton_applyToSelection")->click();
      EXPECT_EQ(w.resourceList().byId(moved)->startUtcMs, ms(w, "2024-08-02T10:59:58.000"));
      expected = "seek 0";
    }
    // The shown time lies in the moved clip, not in the current one: that clip is played there.
    EXPECT_TRUE(f.control->names().contains("load " + other)) << f.control->names().join(", ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.control->find(expected) != nullptr; }, 30000));
    for (const QString& call : f.control->names()) EXPECT_FALSE(call.startsWith("seek -")) << call.toStdString();
    ASSERT_GE(sent.count(), 1);
    EXPECT_EQ(sent.last().at(1).toLongLong(), w.timestampFromShown());
    EXPECT_EQ(w.current()->path, other);
  }
}

TEST(VideoSyncWidgetTest, AMissingFileIsNamed) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  QTemporaryDir dir;
  const QString gone = dir.path() + "/gone.mp4";
  w.resourceList().addResource(gone, "", 100000, 60000);
  w.createFromResources();
  QSignalSpy sent(&w, &VideoSyncWidget::send_time);
  w.queryTimestamp(110000);
  ASSERT_EQ(f.asker.count("Video resource missing"), 1);
  EXPECT_TRUE(f.asker.asked.back().text.contains(gone));
  EXPECT_EQ(sent.count(), 0) << "the time line stays";
  EXPECT_FALSE(f.control && f.control->names().contains("load " + gone));
}

TEST(VideoSyncWidgetTest, WithoutAPlayerTheBoxComesOncePerRunWhileOpen) {
  FakeWindow f{QString()};  // the program dialog is cancelled
  VideoSyncWidget& w = *f.window;
  EXPECT_EQ(f.asker.count("Mpv player required"), 1);
  w.show();
  w.unpause();
  w.pause();
  w.connectMediaPlayer();
  w.close();
  w.unpause();
  w.pause();
  EXPECT_EQ(f.asker.count("Mpv player required"), 1);
  EXPECT_EQ(f.asker.fileDialogs.size(), 1);
  EXPECT_EQ(f.control, nullptr);
}

}  // namespace

namespace {

using videotest::field;

TEST(VideoSyncWidgetTest, LeavingTheUnchangedProgramFieldKeepsTheConnection) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.connectMediaPlayer();
  ASSERT_NE(f.control, nullptr);
  emit f.control->connectionReady();
  QToolButton* button = field<QToolButton>(w, "toolButton_connectMediaPlayer");
  ASSERT_EQ(button->text(), "Connected");

  LogCapture log;
  QLineEdit* program = field<QLineEdit>(w, "lineEdit_mpvBinary");
  program->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return program->hasFocus(); }, 30000));
  QSignalSpy left(program, &QLineEdit::editingFinished);
  field<QLineEdit>(w, "lineEdit_tsQuery")->setFocus();
  ASSERT_EQ(left.count(), 1) << "the field was not left";
  EXPECT_EQ(button->text(), "Connected");
  EXPECT_FALSE(button->isEnabled());
  EXPECT_EQ(log.count("mplayVersion"), 0) << "the program was asked again";
}

// The window opens, and its form answers, while the player program is still being asked.
TEST(VideoSyncWidgetTest, ThePlayerProgramIsAskedWithoutBlockingTheWindow) {
  QTemporaryDir dir;
  const QString gate = dir.path() + "/gate";
  const QString program = dir.path() + "/mpv";
  {
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\ni=0\nwhile [ ! -e '" + gate.toUtf8() + "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                 "touch '" + gate.toUtf8() + ".spoke'\necho 'mpv 0.35.1 (gated)'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QDir().mkpath(QFileInfo(VideoMapping::defaultFile()).path());
  {
    QFile mapping(VideoMapping::defaultFile());
    ASSERT_TRUE(mapping.open(QIODevice::WriteOnly));
    mapping.write(R"({"version":1,"mplayer_binary":")" + program.toUtf8() + R"(","mappings":[]})");
  }
  videotest::ScriptedAsker asker;
  videotest::FakeControl* control = nullptr;
  VideoSyncWidget w(nullptr, &asker, [&](QWidget* parent, const QString&) {
    control = new videotest::FakeControl(parent);
    return control;
  });
  EXPECT_FALSE(QFile::exists(gate + ".spoke")) << "the window waited for the program's answer";
  EXPECT_TRUE(w.programCheckPending());
  EXPECT_EQ(control, nullptr);

  QSignalSpy verdict(&w, &VideoSyncWidget::programChecked);
  QFile open(gate);
  ASSERT_TRUE(open.open(QIODevice::WriteOnly));
  open.close();
  ASSERT_TRUE(verdict.wait(30000));
  EXPECT_TRUE(verdict.at(0).at(0).toBool());
  // The connection asked for at opening goes on once the program has answered.
  EXPECT_NE(control, nullptr);
  EXPECT_EQ(asker.count("Mpv player required"), 0);
  EXPECT_TRUE(field<QToolButton>(w, "toolButton_connectMediaPlayer")->isEnabled());
}

// A window driving Debian's mpv (headless); its first query starts the player.
struct RealPlayerWindow {
  videotest::HeadlessMpv home;
  QTemporaryDir dir;
  videotest::ScriptedAsker asker;
  std::unique_ptr<VideoSyncWidget> window;
  const qint64 t0 = 1722588600000;  // 2024-08-02 08:50:00 UTC
  QString clip = dir.path() + "/clip.mp4";

  RealPlayerWindow() {
    QFile::remove(VideoMapping::defaultFile());
    asker.openFiles << videotest::HeadlessMpv::program();
    window = std::make_unique<VideoSyncWidget>(nullptr, &asker, [](QWidget* parent, const QString& program) {
      auto* h = new MpvCommandHandler(parent, program);
      h->setCommandTimeoutMs(10000);  // a busy machine may keep the player from answering at once
      return h;
    });
  }
  MpvCommandHandler* handler() const { return qobject_cast<MpvCommandHandler*>(window->control()); }
  // A property of the player, asked as a second client; undefined while it does not answer.
  QJsonValue property(const char* name) const {
    MpvCommandHandler* h = handler();
    if (!h || !h->ready()) return QJsonValue(QJsonValue::Undefined);
    const QJsonObject o = videotest::askPlayer(h->socketPath(), "[\"get_property\",\"" + QByteArray(name) + "\"]");
    return o.value("error").toString() == "success" ? o.value("data") : QJsonValue(QJsonValue::Undefined);
  }
  // Waits until the player plays `path` on from `offsetS`: past it by 0.3 s, but not further than
  // the time since `since` allows (an older position may be reported until the seek is done).
  // False when `stop` says to give up first.
  bool playsOnFrom(const QString& path, double offsetS, const QElapsedTimer& since, const std::function<bool()>& stop) {
    const bool reached = QTest::qWaitFor(
        [&] {
          if (stop()) return true;
          if (property("path").toString() != path || property("pause") != QJsonValue(false)) return false;
          const double position = property("time-pos").toDouble(-1);
          return position > offsetS + 0.3 && position < offsetS + double(since.elapsed()) / 1000.0 + 1.0;
        },
        60000);
    return reached && !stop();
  }
  // Every event the player sent before now has been read by the window's player control.
  void roundTrip() {
    handler()->setSpeedCorrection(1.0);
    EXPECT_EQ(handler()->commands().back()->getState(), MpvCommand::SUCCEEDED);
  }
  // The clip at t0 and a copy of it, `other`, at otherStart; 12 s each.
  QString other = dir.path() + "/other.mp4";
  const qint64 otherStart = t0 + 60000;
  bool makeTwoClips() {
    if (!videotest::makeClip(clip, 12) || !QFile::copy(clip, other)) return false;
    window->resourceList().addResource(clip, "", t0, 12000);
    window->resourceList().addResource(other, "", otherStart, 12000);
    window->createFromResources();
    return true;
  }
  // Queries t and waits until the window sends t to the time line.
  bool queryShows(qint64 t) {
    QSignalSpy sent(window.get(), &VideoSyncWidget::send_time);
    window->queryTimestamp(t);
    return QTest::qWaitFor(
        [&] {
          for (const auto& args : sent)
            if (args.at(1).toLongLong() == t) return true;
          return false;
        },
        60000);
  }
};

TEST(VideoSyncWidgetRealPlayerTest, AFileThePlayerCannotOpenIsNamedAndTheTimeLineStays) {
  if (videotest::HeadlessMpv::program().isEmpty()) GTEST_SKIP() << "mpv not installed";
  RealPlayerWindow f;
  ASSERT_TRUE(videotest::makeClip(f.clip, 10));
  const QString broken = f.dir.path() + "/broken.mp4";
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray noise(64 * 1024, '\0');
    std::mt19937 random(1310);
    for (char& c : noise) c = char(random());
    file.write(noise);
  }
  const qint64 brokenStart = f.t0 + 20 * 60000;
  f.window->resourceList().addResource(broken, "", brokenStart, 60000);
  f.window->resourceList().addResource(f.clip, "", f.t0, 10000);
  f.window->createFromResources();
  QSignalSpy sent(f.window.get(), &VideoSyncWidget::send_time);

  f.window->queryTimestamp(brokenStart + 5000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.asker.count("Video resource unplayable") == 1; }, 60000));
  const QString text = f.asker.asked.back().text;
  EXPECT_TRUE(text.contains(broken)) << text.toStdString();
  EXPECT_TRUE(text.contains("unrecognized file format")) << text.toStdString();
  EXPECT_EQ(f.window->current(), nullptr);

  // A clip that plays afterwards: its time is the first one the time line hears.
  ASSERT_TRUE(f.queryShows(f.t0 + 4000));
  EXPECT_EQ(sent.first().at(1).toLongLong(), f.t0 + 4000);
  EXPECT_EQ(f.asker.count("Video resource unplayable"), 1);
}

TEST(VideoSyncWidgetRealPlayerTest, OneQueryStartsAPlayerThatQuitAndShowsTheFrame) {
  if (videotest::HeadlessMpv::program().isEmpty()) GTEST_SKIP() << "mpv not installed";
  RealPlayerWindow f;
  ASSERT_TRUE(videotest::makeClip(f.clip, 10));
  f.window->resourceList().addResource(f.clip, "", f.t0, 10000);
  f.window->createFromResources();
  QToolButton* button = field<QToolButton>(*f.window, "toolButton_connectMediaPlayer");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !f.window->programCheckPending(); }, 30000));
  button->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->text() == "Connected"; }, 60000));
  ASSERT_TRUE(f.queryShows(f.t0 + 2000));

  // The user closes the player's window.
  MpvCommandHandler* handler = f.handler();
  ASSERT_NE(handler, nullptr);
  videotest::askPlayer(handler->socketPath(), R"(["quit"])");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return button->isEnabled() && handler->processRunner().process()->state() == QProcess::NotRunning;
      },
      30000));

  ASSERT_TRUE(f.queryShows(f.t0 + 6000));
  EXPECT_EQ(button->text(), "Connected");
  EXPECT_EQ(videotest::askPlayer(handler->socketPath(), R"(["get_property","path"])").value("data").toString(), f.clip);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QJsonObject o = videotest::askPlayer(handler->socketPath(), R"(["get_property","time-pos"])");
        return std::abs(o.value("data").toDouble() - 6.0) < 0.05;
      },
      30000));
}

// The time line and the player play; a query, in another clip and in the same one, plays on from
// the asked moment: the window's own pause before the seek is not the user's. A pause the user
// makes in the player still stops the time line.
TEST(VideoSyncWidgetRealPlayerTest, AQueryWhilePlayingPlaysOnAndAPauseInThePlayerStops) {
  if (videotest::HeadlessMpv::program().isEmpty()) GTEST_SKIP() << "mpv not installed";
  RealPlayerWindow f;
  ASSERT_TRUE(f.makeTwoClips());
  const QString& other = f.other;
  const qint64 otherStart = f.otherStart;
  ASSERT_TRUE(f.queryShows(f.t0 + 2000));

  QSignalSpy paused(f.window.get(), &VideoSyncWidget::mediaPaused);
  const auto stopped = [&] { return paused.count() > 0 || !f.window->isPlaying(); };
  QElapsedTimer since;
  since.start();
  f.window->unpause();  // the time line starts playing
  ASSERT_TRUE(f.playsOnFrom(f.clip, 2.0, since, stopped));

  struct Case {
    const char* name;
    qint64 offsetMs;
  };
  for (const Case& c : {Case{"another clip", 8000}, Case{"the same clip", 2000}}) {
    SCOPED_TRACE(c.name);
    since.restart();
    ASSERT_TRUE(f.queryShows(otherStart + c.offsetMs));
    EXPECT_TRUE(f.playsOnFrom(other, double(c.offsetMs) / 1000.0, since, stopped));
    f.roundTrip();
    EXPECT_EQ(paused.count(), 0);
    EXPECT_TRUE(f.window->isPlaying());
  }

  // The user pauses in the player's window.
  videotest::askPlayer(f.handler()->socketPath(), R"(["set_property","pause",true])");
  EXPECT_TRUE(paused.count() > 0 || paused.wait(30000));
  EXPECT_EQ(paused.count(), 1);
  EXPECT_FALSE(f.window->isPlaying());
}

// While the player comes up, the user queries a time, then clicks another one on the time line
// and starts playback: once the player is up it plays from the clicked time, and the time line
// is not sent back to the queried one.
TEST(VideoSyncWidgetRealPlayerTest, TheLatestMovesMadeWhileThePlayerStartsWin) {
  if (videotest::HeadlessMpv::program().isEmpty()) GTEST_SKIP() << "mpv not installed";
  RealPlayerWindow f;
  ASSERT_TRUE(f.makeTwoClips());
  const QString& other = f.other;
  const qint64 otherStart = f.otherStart;
  QSignalSpy sent(f.window.get(), &VideoSyncWidget::send_time);
  QSignalSpy paused(f.window.get(), &VideoSyncWidget::mediaPaused);

  QElapsedTimer since;
  since.start();
  f.window->queryTimestamp(f.t0 + 2000);
  ASSERT_FALSE(f.window->controllerConnected()) << "the player was up before the moves";
  TimeClient timeLine;
  f.window->receive_time(&timeLine, otherStart + 5000);  // a click on the time line
  f.window->unpause();                                   // and Play
  EXPECT_TRUE(f.playsOnFrom(other, 5.0, since, [&] { return paused.count() > 0; }));
  f.roundTrip();
  EXPECT_EQ(paused.count(), 0);
  EXPECT_TRUE(f.window->isPlaying());
  for (const auto& args : sent) EXPECT_NE(args.at(1).toLongLong(), f.t0 + 2000) << "sent back to the queried time";
}

}  // namespace
