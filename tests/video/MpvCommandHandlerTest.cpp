// The command handler against the stand-in player (failure modes) and against Debian's mpv.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>
#include <signal.h>
#include <sys/stat.h>

#include "VideoTestSupport.h"
#include "video/MpvProcess.h"

namespace {

using videotest::LogCapture;

int writesOf(const QString& logPath, int id) {
  QFile f(logPath);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  int n = 0;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.contains("\"request_id\":" + QByteArray::number(id) + "}")) ++n;
  return n;
}

// A handler connected to the stand-in in the given mode. The command time-out is generous
// unless a test is about it, so a busy machine does not turn a timely answer into a late one.
struct StandinSession {
  QTemporaryDir dir;
  QString logPath = dir.path() + "/lines.txt";
  std::unique_ptr<MpvCommandHandler> handler;

  explicit StandinSession(const QByteArray& mode, int commandTimeoutMs = 10000) {
    qputenv("PENDROVA_MPV_STANDIN", mode);
    qputenv("PENDROVA_MPV_STANDIN_LOG", logPath.toUtf8());
    handler = std::make_unique<MpvCommandHandler>(nullptr, videotest::standinProgram());
    handler->setConnectRetryIntervalMs(50);
    handler->setCommandTimeoutMs(commandTimeoutMs);
  }
  ~StandinSession() {
    handler.reset();
    qunsetenv("PENDROVA_MPV_STANDIN");
    qunsetenv("PENDROVA_MPV_STANDIN_LOG");
  }
  bool connect() {
    QSignalSpy ready(handler.get(), &AbstractMediaControl::connectionReady);
    handler->connectMpv();
    return handler->ready() || ready.wait(30000);
  }
  const MpvCommand& last() const { return *handler->commands().back(); }
  // Sends one more command and waits until the stand-in has received it: every line written
  // before it has then arrived too.
  bool drain() {
    handler->setSpeedCorrection(1.0);
    const int id = last().getCommandId();
    return QTest::qWaitFor([&] { return writesOf(logPath, id) > 0; }, 30000);
  }
};

TEST(MpvCommandHandlerStandinTest, AnswersTimingErrorsAndFraming) {
  struct Case {
    const char* mode;
    int timeoutMs;
    int32_t state;
    int writes;
    int attempts;
  };
  const std::vector<Case> cases = {
      {"delay=150", 10000, MpvCommand::SUCCEEDED, 1, 0},
      // Answered long after the time-out: given up after three retries and never written again.
      {"delay=5000", 100, MpvCommand::FAILED, 1, 3},
      {"silent", 100, MpvCommand::FAILED, 1, 3},
      // Refused within the time-out: written again until the retries are used up.
      {"error", 10000, MpvCommand::FAILED, 4, 3},
      {"split", 10000, MpvCommand::SUCCEEDED, 1, 0},
      {"twolines", 10000, MpvCommand::SUCCEEDED, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    StandinSession s(c.mode, c.timeoutMs);
    ASSERT_TRUE(s.connect());
    QSignalSpy paused(s.handler.get(), &AbstractMediaControl::mediaPaused);
    s.handler->jumpToOffsetSec(1.0);
    // The slot returns only once its command is answered or given up.
    const MpvCommand& seek = s.last();
    EXPECT_EQ(seek.getState(), c.state);
    EXPECT_EQ(seek.attempts(), c.attempts);
    EXPECT_EQ(s.handler->currentCommand(), int(s.handler->commands().size()));
    ASSERT_TRUE(s.drain());
    EXPECT_EQ(writesOf(s.logPath, seek.getCommandId()), c.writes);
    if (QByteArray(c.mode) == "twolines") EXPECT_GE(paused.count(), 1);
  }
}

// A slot of an event may queue a command while the socket's readyRead is still being handled
// further up the stack; the socket does not announce data then, and the answer must be read all
// the same.
TEST(MpvCommandHandlerStandinTest, ACommandQueuedWhileAnEventIsHandledGetsItsAnswer) {
  StandinSession s("twolines");  // every answer comes with a "seek" event before it
  ASSERT_TRUE(s.connect());
  const MpvCommand* nested = nullptr;
  int32_t stateOnReturn = -1;
  bool queued = false;
  QObject guard;
  QObject::connect(s.handler.get(), &AbstractMediaControl::mediaPaused, &guard, [&] {
    if (queued) return;  // its own answer brings another event
    queued = true;
    s.handler->setSpeedCorrection(1.0);
    nested = s.handler->commands().back().get();
    stateOnReturn = nested->getState();
  });
  s.handler->jumpToOffsetSec(1.0);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(stateOnReturn, MpvCommand::SUCCEEDED);
  EXPECT_EQ(nested->attempts(), 0);
  EXPECT_EQ(s.last().getState(), MpvCommand::SUCCEEDED);
}

// A player that never reported our own unpause (the stand-in reports nothing) still has its
// next pause heard.
TEST(MpvCommandHandlerStandinTest, APauseAfterOurPlayIsHeardWithoutTheUnpauseReport) {
  StandinSession s("delay=0");
  ASSERT_TRUE(s.connect());
  QSignalSpy paused(s.handler.get(), &AbstractMediaControl::mediaPaused);
  QSignalSpy playing(s.handler.get(), &AbstractMediaControl::mediaPlaying);
  s.handler->play();
  ASSERT_EQ(s.handler->commands().at(s.handler->commands().size() - 2)->getState(), MpvCommand::SUCCEEDED);
  EXPECT_EQ(playing.count(), 1);
  s.handler->handleCommandResponse(R"({"event":"property-change","id":2,"name":"pause","data":true})");
  EXPECT_EQ(paused.count(), 1);
  // A seek made before our play is reported after it: no pause.
  s.handler->play();
  paused.clear();
  s.handler->handleCommandResponse(R"({"event":"seek"})");
  EXPECT_EQ(paused.count(), 0);
  EXPECT_EQ(playing.count(), 2);
}

TEST(MpvCommandHandlerStandinTest, PlayerThatDoesNotStart) {
  struct Case {
    const char* name;
    QString program;
    QByteArray mode;
  };
  const std::vector<Case> cases = {{"missing program", "/nonexistent/mpv", ""},
                                   {"immediate exit", videotest::standinProgram(), "exit"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("PENDROVA_MPV_STANDIN", c.mode);
    LogCapture log;
    MpvCommandHandler handler(nullptr, c.program);
    QSignalSpy closed(&handler, &AbstractMediaControl::connectionClosed);
    handler.connectMpv();
    EXPECT_TRUE(closed.count() > 0 || closed.wait(30000));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(handler.ready());
    EXPECT_EQ(log.count("connection attempt"), 0);
    EXPECT_EQ(log.count("failed"), 1);
    qunsetenv("PENDROVA_MPV_STANDIN");
  }
}

TEST(MpvCommandHandlerStandinTest, NeverConnectedReturnsAtOnce) {
  LogCapture log;
  MpvCommandHandler handler(nullptr, videotest::standinProgram());
  handler.pause();
  EXPECT_FALSE(handler.ready());
  ASSERT_EQ(handler.commands().size(), 2u);
  for (const auto& c : handler.commands()) EXPECT_EQ(c->getState(), MpvCommand::PENDING);
  EXPECT_EQ(log.count("command handler not ready"), 2);
}

// The player takes a second or more to come up; the GUI thread goes on meanwhile, and the
// socket is connected once the player has spoken.
TEST(MpvCommandHandlerStandinTest, StartingThePlayerDoesNotWaitForIt) {
  QTemporaryDir dir;
  const QString gate = dir.path() + "/gate";
  StandinSession s("gate=" + gate.toUtf8());
  QSignalSpy ready(s.handler.get(), &AbstractMediaControl::connectionReady);
  s.handler->connectMpv();
  EXPECT_FALSE(QFile::exists(gate + ".spoke")) << "connectMpv waited for the player";
  EXPECT_FALSE(s.handler->ready());
  QFile open(gate);
  ASSERT_TRUE(open.open(QIODevice::WriteOnly));
  open.close();
  ASSERT_TRUE(ready.wait(30000));
  EXPECT_TRUE(s.handler->ready());
  s.handler->jumpToOffsetSec(1.0);
  EXPECT_EQ(s.last().getState(), MpvCommand::SUCCEEDED);
}

TEST(MpvCommandHandlerEventTest, EventsBecomeMediaSignals) {
  MpvCommandHandler h(nullptr, "mpv");
  QStringList heard;
  QObject::connect(&h, &AbstractMediaControl::mediaPaused, [&] { heard << "paused"; });
  QObject::connect(&h, &AbstractMediaControl::mediaPlaying, [&] { heard << "playing"; });
  QObject::connect(&h, &AbstractMediaControl::mediaEnded, [&] { heard << "ended"; });
  QObject::connect(&h, &AbstractMediaControl::mediaSeek, [&](double s) { heard << "seek " + QString::number(s); });
  struct Case {
    const char* line;
    QStringList heard;
  };
  const std::vector<Case> cases = {
      {R"({"event":"seek"})", {"paused"}},  // the pause state is not known yet
      {R"({"event":"property-change","id":2,"name":"pause","data":true})", {}},  // the first value only records
      {R"({"event":"property-change","id":2,"name":"pause","data":false})", {"playing"}},
      {R"({"event":"seek"})", {}},  // a seek during playback is no pause
      {R"({"event":"property-change","id":2,"name":"pause","data":true})", {"paused"}},
      {R"({"event":"seek"})", {"paused"}},
      {R"({"event":"property-change","id":1,"name":"time-pos/full","data":42.5})", {"seek 42.5"}},
      {R"({"event":"property-change","id":1,"name":"time-pos/full"})", {}},
      {R"({"event":"property-change","id":1,"name":"volume","data":3})", {}},
      {R"({"event":"unpause"})", {"playing"}},
      {R"({"event":"end-file","reason":"eof"})", {"ended"}},
      {R"({"event":"end-file","reason":"error","file_error":"loading failed"})", {"ended"}},
      {R"({"event":"end-file","reason":"stop"})", {}},  // replaced by the next file: no end
      {R"({"event":"pause","request_id":99})", {"paused"}},
      {R"(not json)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    heard.clear();
    h.handleCommandResponse(c.line);
    EXPECT_EQ(heard, c.heard);
  }

  // After a load, the file opened or an error ending it tells the outcome of the load, once.
  QObject::connect(&h, &AbstractMediaControl::mediaLoaded, [&] { heard << "loaded"; });
  QObject::connect(&h, &AbstractMediaControl::mediaLoadFailed, [&](const QString& why) { heard << "failed: " + why; });
  const std::vector<std::vector<Case>> loads = {
      {{R"({"event":"end-file","reason":"stop","playlist_entry_id":1})", {}},  // the file it replaces
       {R"({"event":"file-loaded"})", {"loaded"}},
       {R"({"event":"end-file","reason":"eof","playlist_entry_id":2})", {"ended"}}},
      {{R"({"event":"end-file","reason":"error","playlist_entry_id":3,"file_error":"unrecognized file format"})",
        {"failed: unrecognized file format"}},
       {R"({"event":"end-file","reason":"error","playlist_entry_id":3})", {"ended"}}},
  };
  for (const auto& load : loads) {
    h.loadMedia(QUrl::fromLocalFile("/v/clip.mp4"));
    for (const Case& c : load) {
      SCOPED_TRACE(c.line);
      heard.clear();
      h.handleCommandResponse(c.line);
      EXPECT_EQ(heard, c.heard);
    }
  }
}

TEST(MpvCommandHandlerSocketTest, PrivateFolderAndOwnSocketOnly) {
  MpvCommandHandler a(nullptr, "mpv");
  MpvCommandHandler b(nullptr, "mpv");
  ASSERT_FALSE(a.socketPath().isEmpty());
  EXPECT_NE(a.socketPath(), b.socketPath());
  EXPECT_EQ(MpvProcessRunner::arguments(a.socketPath()),
            (QStringList{"--idle", "--terminal=yes", "--ontop", "--msg-level=all=v", "--title=Pendrova Video",
                         "--input-ipc-server=" + a.socketPath()}));
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(a.socketFolder()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A live server elsewhere, reached only through a link, and a regular file: neither is used.
  QTemporaryDir other;
  QLocalServer server;
  ASSERT_TRUE(server.listen(other.path() + "/real.socket"));
  ASSERT_TRUE(QFile::link(other.path() + "/real.socket", a.socketPath()));
  QFile regular(b.socketPath());
  ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
  regular.close();
  LogCapture log;
  for (MpvCommandHandler* h : {&a, &b}) {
    h->setConnectRetryIntervalMs(5);
    h->connectSocket();
  }
  // Both have made all their tries.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log.count("connection failed after") == 2; }, 30000));
  EXPECT_FALSE(a.ready());
  EXPECT_FALSE(b.ready());
  EXPECT_FALSE(server.hasPendingConnections());
}

// Debian's mpv, headless.
class MpvRealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (videotest::HeadlessMpv::program().isEmpty()) GTEST_SKIP() << "mpv not installed";
    clip = dir.path() + "/clip.mp4";
    ASSERT_TRUE(videotest::makeClip(clip, 10));
    handler = std::make_unique<MpvCommandHandler>(nullptr, videotest::HeadlessMpv::program());
    // A busy machine may keep the player from answering within the usual 200 ms.
    handler->setCommandTimeoutMs(10000);
    QSignalSpy ready(handler.get(), &AbstractMediaControl::connectionReady);
    handler->connectMpv();
    ASSERT_TRUE(handler->ready() || ready.wait(30000));
  }
  // Loads the clip paused at its start and waits until the player reports the position.
  void loadPaused() {
    QSignalSpy seek(handler.get(), &AbstractMediaControl::mediaSeek);
    handler->loadMedia(QUrl::fromLocalFile(clip));
    handler->pause();
    ASSERT_TRUE(seek.count() > 0 || seek.wait(30000));
  }
  static bool waitForSeek(QSignalSpy& spy, double target) {
    return QTest::qWaitFor(
        [&] {
          for (const auto& args : spy)
            if (std::abs(args.at(0).toDouble() - target) < 0.05) return true;
          return false;
        },
        30000);
  }
  // One round trip on the handler's socket: every event the player sent before it is read.
  void roundTrip() {
    handler->getTimeRemaining();
    ASSERT_EQ(handler->commands().back()->getState(), MpvCommand::SUCCEEDED);
  }

  videotest::HeadlessMpv home;
  QTemporaryDir dir;
  QString clip;
  std::unique_ptr<MpvCommandHandler> handler;
};

TEST_F(MpvRealTest, PauseSeekAndPlay) {
  loadPaused();
  QSignalSpy paused(handler.get(), &AbstractMediaControl::mediaPaused);
  QSignalSpy seek(handler.get(), &AbstractMediaControl::mediaSeek);
  handler->jumpToOffsetSec(1.5);
  EXPECT_TRUE(waitForSeek(seek, 1.5));
  EXPECT_GE(paused.count(), 1);

  QSignalSpy playing(handler.get(), &AbstractMediaControl::mediaPlaying);
  handler->play();
  EXPECT_TRUE(playing.count() > 0 || playing.wait(30000));
  seek.clear();
  // The player has played on by a quarter of a second, then every event up to now is read.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QJsonObject o = videotest::askPlayer(handler->socketPath(), R"(["get_property","playback-time"])");
        return o.value("data").toDouble() > 1.75;
      },
      30000));
  roundTrip();
  EXPECT_EQ(seek.count(), 0) << "positions reported while playing";
}

TEST_F(MpvRealTest, ASeekWhileTheMediaLoadsIsMadeOnceLoaded) {
  handler->pause();
  QSignalSpy seek(handler.get(), &AbstractMediaControl::mediaSeek);
  handler->loadMedia(QUrl::fromLocalFile(clip));
  handler->jumpToOffsetSec(2.0);  // at once: the player is still opening the file
  EXPECT_TRUE(waitForSeek(seek, 2.0));
}

TEST_F(MpvRealTest, RepeatedPauseObservesOnce) {
  loadPaused();
  for (int i = 0; i < 3; ++i) {
    handler->play();
    handler->pause();
  }
  QSignalSpy seek(handler.get(), &AbstractMediaControl::mediaSeek);
  handler->jumpToOffsetSec(0.8);
  ASSERT_TRUE(waitForSeek(seek, 0.8));
  roundTrip();
  int atTarget = 0;
  for (const auto& args : seek)
    if (std::abs(args.at(0).toDouble() - 0.8) < 0.05) ++atTarget;
  EXPECT_EQ(atTarget, 1);
}

TEST_F(MpvRealTest, PauseFromAnotherClientAndEndOfClip) {
  loadPaused();
  QSignalSpy playing(handler.get(), &AbstractMediaControl::mediaPlaying);
  handler->play();
  ASSERT_TRUE(playing.count() > 0 || playing.wait(30000));
  // The player reports a property only when it differs from the value it last reported: it must
  // have reported playing (it does while it plays on) before a pause can be told from it.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return videotest::askPlayer(handler->socketPath(), R"(["get_property","playback-time"])").value("data").toDouble() >
               0.25;
      },
      30000));
  roundTrip();

  QSignalSpy paused(handler.get(), &AbstractMediaControl::mediaPaused);
  QLocalSocket other;
  other.connectToServer(handler->socketPath());
  ASSERT_TRUE(other.waitForConnected(3000));
  other.write("{\"command\":[\"set_property\",\"pause\",true]}\n");
  other.flush();
  EXPECT_TRUE(paused.count() > 0 || paused.wait(30000));
  other.disconnectFromServer();

  QSignalSpy ended(handler.get(), &AbstractMediaControl::mediaEnded);
  handler->jumpToOffsetSec(9.5);
  handler->play();
  EXPECT_TRUE(ended.count() > 0 || ended.wait(30000));
}

TEST_F(MpvRealTest, APlayerThatQuitIsStartedAgain) {
  QSignalSpy closed(handler.get(), &AbstractMediaControl::connectionClosed);
  handler->close();
  ASSERT_TRUE(closed.count() > 0 || closed.wait(30000));
  EXPECT_FALSE(handler->ready());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return handler->processRunner().process()->state() == QProcess::NotRunning; }, 30000));
  QSignalSpy ready(handler.get(), &AbstractMediaControl::connectionReady);
  handler->connectMpv();
  EXPECT_TRUE(handler->ready() || ready.wait(30000));
  loadPaused();
}

TEST_F(MpvRealTest, DestroyingTheHandlerEndsThePlayer) {
  const qint64 pid = handler->processRunner().process()->processId();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(QFileInfo(handler->socketPath()).exists(), true);
  handler.reset();
  EXPECT_NE(::kill(pid_t(pid), 0), 0) << "the player still runs";
}

}  // namespace
