// The video window with a recording player control: queries, playback following, the
// player's positions on the time line, offset marks and the connect button.
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "VideoWindowSupport.h"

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
  list.addResource("/v/late.mp4", "", t0 + 2000, 10000);
  list.addResource("/v/early.mp4", "", t0 + 1000, 10000);
  list.addResource("/v/other.mp4", "", t0 + 60000, 10000);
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
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "load /v/early.mp4"}));
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(sent.at(0).at(1).toLongLong(), t0 + 5000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.control->find("seek 4") != nullptr; }, 1000));
  EXPECT_EQ(w.current()->path, "/v/early.mp4");
}

TEST(VideoSyncWidgetTest, PlayWithOffsetTiming) {
  FakeWindow f;
  VideoSyncWidget& w = *f.window;
  const int64_t a = w.resourceList().addResource("/v/clip #1 50%.mp4", "", 100000, 60000);
  const int64_t b = w.resourceList().addResource("/v/b.mp4", "", 100000, 60000);
  VideoResource* ra = w.resourceList().byId(a);
  VideoResource* rb = w.resourceList().byId(b);

  w.unpause();  // the time line plays
  ASSERT_NE(f.control, nullptr);
  EXPECT_TRUE(w.isPlaying());
  f.control->calls.clear();
  f.control->clock.restart();
  w.playWithOffset(ra, 2500);
  // The path reaches the player unchanged, "#" and "%" included.
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "load /v/clip #1 50%.mp4"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return f.control->find("play") != nullptr; }, 1000));
  const auto* seek = f.control->find("seek 2.5");
  const auto* play = f.control->find("play");
  ASSERT_NE(seek, nullptr);
  EXPECT_GE(seek->atMs, 100);
  EXPECT_GE(play->atMs, 150);
  EXPECT_LT(seek->atMs, play->atMs);

  // The same path only seeks (and plays on at once while playing).
  f.control->calls.clear();
  w.playWithOffset(ra, 1000);
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "seek 1", "play"}));

  // Paused: another path loads and seeks, and is not played.
  w.pause();
  f.control->calls.clear();
  w.playWithOffset(rb, 0);
  QTest::qWait(250);
  EXPECT_EQ(f.control->names(), (QStringList{"pause", "load /v/b.mp4", "seek 0"}));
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
  const int64_t id = w.resourceList().addResource("/v/a.mp4", "", 100, 60000);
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
  const int64_t id = w.resourceList().addResource("/v/a.mp4", "", 5000, 60000);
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
  EXPECT_EQ(videotest::field<ResourceTableWidget>(w, "tableWidget_videoFiles")->item(0, 0)->text(), "1970-01-01T00:00:06.500");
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
