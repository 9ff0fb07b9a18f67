/*
 * Tests the application's message handler, the redirect that tees standard error into a log file,
 * the two-target stream buffer and die(). Handler tests swap std::cerr's buffer for a string
 * stream in SetUp, so each check can compare the log file with what standard error received. Log
 * levels are set directly on AppLog::logLevel_, and tee tests check that std::cerr's buffer is
 * restored when a redirect is destroyed, also when redirects nest or other threads write.
 */
#include "model/log.h"
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

QByteArray readLog() {
  QFile f(AppLog::getDefaultLogFile());
  // Returns "<missing>" rather than an empty array, so an expected empty file is not confused with
  // a missing one.
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

// Routes standard error into a string and starts each test with no log file at level 4.
class LogHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removing the file first means each test reads only its own lines.
    QFile::remove(AppLog::getDefaultLogFile());
    savedLevel_ = AppLog::logLevel_.load();
    AppLog::logLevel_ = AppLog::LevelInfo;
    // TearDown must put the real buffer back before captured_ is destroyed with the fixture;
    // otherwise std::cerr would point into a dead stream.
    saved_ = std::cerr.rdbuf(captured_.rdbuf());
  }
  void TearDown() override {
    std::cerr.rdbuf(saved_);
    AppLog::logLevel_ = savedLevel_;
  }
  // Calls the handler directly with an empty context, so no installed handler is needed.
  void log(QtMsgType type, const QString& text) { messageOutputHandler(type, QMessageLogContext(), text); }
  std::string err() const { return captured_.str(); }

  std::ostringstream captured_;
  std::streambuf* saved_ = nullptr;
  int savedLevel_ = 4;
};

TEST_F(LogHandler, LogFileLivesInTheApplicationDataLocation) {
  EXPECT_TRUE(AppLog::getDefaultLogFile().endsWith("/pendrova.log"));
  EXPECT_TRUE(AppLog::getDefaultLogFile().startsWith(testenv::homeDir()));
}

TEST_F(LogHandler, LineFormat) {
  log(QtInfoMsg, "hello");
  const QByteArray file = readLog();
  EXPECT_TRUE(QRegularExpression(R"(^INFO:\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} - hello\n$)")
                  .match(QString::fromUtf8(file))
                  .hasMatch())
      << file.toStdString();
  // Standard error gets exactly the same text as the file.
  EXPECT_EQ(err(), file.toStdString());
}

TEST_F(LogHandler, LevelFiltering) {
  struct Case {
    int level;
    std::vector<const char*> written;
  };
  // The kind 7 is logged under the INFO name and filtered like info: it passes at level 4 but not
  // at level 3.
  const std::vector<std::pair<QtMsgType, const char*>> kinds = {
      {QtDebugMsg, "DEBUG"}, {QtInfoMsg, "INFO"}, {QtWarningMsg, "WARNING"},
      {QtCriticalMsg, "CRITICAL"}, {QtFatalMsg, "FATAL"},
      {QtMsgType(7), "INFO"}};  // not a kind Qt has (7 stays inside the enum's range)
  // Level 5 writes everything, 4 drops debug, 3 keeps warning and above, 1 keeps only fatal; the
  // fatal message returns here, since the loop goes on.
  for (const Case& c : {Case{5, {"DEBUG", "INFO", "WARNING", "CRITICAL", "FATAL", "INFO"}},
                        Case{4, {"INFO", "WARNING", "CRITICAL", "FATAL", "INFO"}},
                        Case{3, {"WARNING", "CRITICAL", "FATAL"}}, Case{1, {"FATAL"}}}) {
    QFile::remove(AppLog::getDefaultLogFile());
    captured_.str("");
    AppLog::logLevel_ = c.level;
    for (const auto& k : kinds) log(k.first, "m");
    std::string expected;
    for (const char* name : c.written) expected += std::string(name) + ":";
    std::string gotFile, gotErr;
    // Only each line's text up to its first colon is kept, so timestamps don't matter; level 3
    // must give "WARNING:CRITICAL:FATAL:".
    for (const QByteArray& line : readLog().split('\n'))
      if (!line.isEmpty()) gotFile += line.left(line.indexOf(':') + 1).toStdString();
    std::istringstream es(err());
    for (std::string line; std::getline(es, line);) gotErr += line.substr(0, line.find(':') + 1);
    EXPECT_EQ(gotFile, expected) << "level " << c.level;
    EXPECT_EQ(gotErr, expected) << "level " << c.level;
  }
}

TEST_F(LogHandler, DroppedMessageStillCreatesTheFile) {
  // Removing the whole log folder checks that the handler recreates it, even for a message it
  // drops.
  QDir(QFileInfo(AppLog::getDefaultLogFile()).absolutePath()).removeRecursively();
  log(QtDebugMsg, "quiet");
  EXPECT_TRUE(QFileInfo::exists(AppLog::getDefaultLogFile()));
  EXPECT_EQ(readLog(), QByteArray());
  EXPECT_EQ(err(), "");
}

TEST_F(LogHandler, FileOnlyGrowsAndEmptyAndNonAsciiMessages) {
  log(QtWarningMsg, "");
  log(QtWarningMsg, QString::fromUtf8("Temperatur 5 \xc2\xb0" "C, K\xc3\xa4" "fer"));
  const QList<QByteArray> lines = readLog().split('\n');
  // An empty message still yields a full line ending in " - ".
  ASSERT_EQ(lines.size(), 3);  // two lines and the empty rest after the last line feed
  EXPECT_TRUE(lines[0].endsWith(" - ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith(" - Temperatur 5 \xc2\xb0" "C, K\xc3\xa4" "fer"));
  EXPECT_EQ(err(), readLog().toStdString());
}

TEST_F(LogHandler, InstalledHandlerReceivesQtMessages) {
  // The previous handler is restored at once, so later tests don't log through this one; qDebug is
  // dropped at level 4, leaving exactly one line.
  const QtMessageHandler previous = qInstallMessageHandler(messageOutputHandler);
  qWarning("from qWarning %d", 7);
  qDebug("not at level 4");
  qInstallMessageHandler(previous);
  const QByteArray file = readLog();
  EXPECT_TRUE(file.startsWith("WARNING:")) << file.toStdString();
  EXPECT_TRUE(file.endsWith(" - from qWarning 7\n")) << file.toStdString();
  EXPECT_EQ(file.count('\n'), 1);
}

TEST_F(LogHandler, TeeWritesHandlerLinesTwiceAndStopsWhenDestroyed) {
  {
    // Constructing the redirect raises the level to debug; the scope ends it before the final
    // reads.
    LogfileRedirect tee;
    EXPECT_TRUE(tee.isFileOpen());
    EXPECT_EQ(AppLog::logLevel_.load(), AppLog::LevelDebug);
    log(QtDebugMsg, "handler line");
    std::cerr << "plain trace" << std::endl;
  }
  std::cerr << "after the tee" << std::endl;
  const QByteArray file = readLog();
  // A handler line reaches the file twice: written directly, and again through standard error,
  // which the redirect copies into the file. Plain std::cerr text arrives once, and nothing after
  // destruction.
  EXPECT_EQ(file.count("handler line"), 2) << file.toStdString();
  EXPECT_EQ(file.count("plain trace\n"), 1);
  EXPECT_EQ(file.count("after the tee"), 0);
  // Standard error itself saw everything once.
  EXPECT_NE(err().find("handler line"), std::string::npos);
  EXPECT_NE(err().find("plain trace\nafter the tee\n"), std::string::npos);
  EXPECT_EQ(std::cerr.rdbuf(), captured_.rdbuf());
}

TEST_F(LogHandler, SecondTeeDoesNotTeeIntoItself) {
  QTemporaryDir dir;
  {
    LogfileRedirect outer(dir.filePath("outer.log"));
    // The inner redirect is made while the outer one holds std::cerr; standard error must still
    // see the line only once.
    LogfileRedirect inner(dir.filePath("inner.log"));
    std::cerr << "once" << std::endl;
  }
  EXPECT_EQ(std::cerr.rdbuf(), captured_.rdbuf());
  EXPECT_EQ(err(), "once\n");
}

// Stands in for standard error's own buffer, which is safe to share between threads.
class LockedSink : public std::streambuf {
 protected:
  // Output is dropped under the lock; returning non-EOF and the full count keeps the stream from
  // going bad.
  int_type overflow(int_type c) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return n;
  }

 private:
  std::mutex mutex_;
};

TEST(LogTee, CanBeSwitchedWhileOtherThreadsWrite) {
  const int savedLevel = AppLog::logLevel_.load();
  LockedSink sink;
  std::streambuf* saved = std::cerr.rdbuf(&sink);
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  // Four threads write to std::cerr without pause while 50 redirects are built and destroyed on
  // the same file.
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&stop, t] {
      const std::string line = "worker " + std::to_string(t) + " line\n";
      while (!stop.load()) std::cerr << line << std::flush;
    });
  QTemporaryDir dir;
  for (int i = 0; i < 50; ++i) {
    LogfileRedirect tee(dir.filePath("tee.log"));
    // One write per line: separate writes of several threads may interleave.
    std::cerr << "switch " + std::to_string(i) + "\n" << std::flush;
  }
  stop = true;
  for (auto& w : writers) w.join();
  // Restored only after every writer has joined, so no thread writes to the sink once it leaves
  // scope.
  std::cerr.rdbuf(saved);
  AppLog::logLevel_ = savedLevel;
  QFile f(dir.filePath("tee.log"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray file = f.readAll();
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(file.contains("switch " + QByteArray::number(i) + "\n")) << i;
  for (const QByteArray& line : file.split('\n'))
    EXPECT_TRUE(line.isEmpty() || line.startsWith("switch ") || line.startsWith("worker ")) << line.toStdString();
}

TEST(DualBufferWriter, WritesEveryCharacterToBothTargets) {
  std::stringbuf a, b;
  DualBufferWriter w(&a, &b);
  std::ostream os(&w);
  os << "abc" << 42 << '\n' << std::flush;
  EXPECT_EQ(a.str(), "abc42\n");
  EXPECT_EQ(b.str(), "abc42\n");
}

TEST(DieDeathTest, ExitsWithStatus255AfterTheMessage) {
  EXPECT_EXIT(die("cannot continue: resource missing"), ::testing::ExitedWithCode(255),
              "cannot continue: resource missing\n");
  EXPECT_EXIT(die(std::string("as std::string")), ::testing::ExitedWithCode(255), "as std::string\n");
  // A null message exits with 255 too and prints nothing.
  EXPECT_EXIT(die(nullptr), ::testing::ExitedWithCode(255), "");
}
}  // namespace
