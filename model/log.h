#pragma once
// Message handler, log file, standard-error tee and fatal exit.
//
// This sits below the data model (which reports through it), so it depends on Qt only.
// The application state exposes the same level and log path as AppState::logLevel_ and
// AppState::getDefaultLogFile(); both forward here.
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace AppLog {
// Level numbers of the log lines; a message is written when its number is at most the
// current level.
enum Level : int { LevelFatal = 1, LevelCritical = 2, LevelWarning = 3, LevelInfo = 4, LevelDebug = 5 };

// The process-wide level: the highest level number that is written (4 by default, 5 in
// debug mode). Written on the GUI thread, read by every thread that logs.
extern std::atomic<int> logLevel_;

// "<writable application data location>/pendrova.log", computed anew on every call.
QString getDefaultLogFile();

// Level name ("DEBUG", "INFO", ...) and number of a Qt message kind; unknown kinds are
// "INFO" at level 4.
const char* levelName(QtMsgType type);
int levelNumber(QtMsgType type);

// One log line without the level prefix: "<local ISO date with ms> - <text>\n".
QString formatLineText(const QString& text);
}  // namespace AppLog

// The handler for qInstallMessageHandler: appends "<LEVEL>:<date> - <text>\n" to the log
// file and to standard error when the message's level passes the current level.
void messageOutputHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);

// Ends the process for a state it cannot continue from: writes the message and a line
// feed to standard error, flushes, and exits with status -1 (255 as seen by the shell).
// A null message writes nothing.
[[noreturn]] void die(const char* message);
[[noreturn]] void die(const std::string& message);

// A stream buffer that writes every character to two target buffers. It has no buffer of
// its own, so every character goes through overflow(). Writes are serialised by a mutex so
// several threads may write to one tee; the targets can be switched while others write.
class DualBufferWriter : public std::streambuf {
 public:
  DualBufferWriter(std::streambuf* first, std::streambuf* second);
  ~DualBufferWriter() override;

  // Replaces the targets; a null target is skipped.
  void setTargets(std::streambuf* first, std::streambuf* second);
  std::streambuf* first();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::mutex mutex_;
  std::streambuf* first_;
  std::streambuf* second_;
};

// Tees standard error into the log file while it exists, and raises the log level to
// debug. Destroying it restores plain standard error. At most one should exist at a time.
class LogfileRedirect {
 public:
  // Tees into getDefaultLogFile(); the other form into the given file (used by tests).
  LogfileRedirect();
  explicit LogfileRedirect(const QString& logFile);
  ~LogfileRedirect();
  LogfileRedirect(const LogfileRedirect&) = delete;
  LogfileRedirect& operator=(const LogfileRedirect&) = delete;

  bool isFileOpen() const { return file_.is_open(); }

 private:
  std::ofstream file_;
  std::streambuf* previous_ = nullptr;
  std::ostream& stream_;
  // The tee buffer outlives every redirect (a thread that fetched it just before the
  // switch back may still write through it), so it is shared, never freed.
  DualBufferWriter* writer_ = nullptr;
};
