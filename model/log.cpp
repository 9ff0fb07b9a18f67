#include "model/log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

std::atomic<int> AppLog::logLevel_{AppLog::LevelInfo};

QString AppLog::getDefaultLogFile() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QDir::separator() +
         QStringLiteral("pendrova.log");
}

const char* AppLog::levelName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return "DEBUG";
    case QtInfoMsg: return "INFO";
    case QtWarningMsg: return "WARNING";
    case QtCriticalMsg: return "CRITICAL";
    case QtFatalMsg: return "FATAL";
  }
  return "INFO";
}

int AppLog::levelNumber(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return LevelDebug;
    case QtInfoMsg: return LevelInfo;
    case QtWarningMsg: return LevelWarning;
    case QtCriticalMsg: return LevelCritical;
    case QtFatalMsg: return LevelFatal;
  }
  return LevelInfo;
}

QString AppLog::formatLineText(const QString& text) {
  return QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QStringLiteral(" - ") + text +
         QLatin1Char('\n');
}

void messageOutputHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  const QString lineText = AppLog::formatLineText(msg);

  // The file is opened for every message, also for one the level drops, so it exists as
  // soon as anything is logged. Its folder may not exist yet on a first start.
  const QString path = AppLog::getDefaultLogFile();
  QFile file(path);
  bool open = file.open(QIODevice::WriteOnly | QIODevice::Append);
  if (!open && QDir().mkpath(QFileInfo(path).absolutePath()))
    open = file.open(QIODevice::WriteOnly | QIODevice::Append);

  if (AppLog::levelNumber(type) <= AppLog::logLevel_.load(std::memory_order_relaxed)) {
    // UTF-8 on both outputs so that non-ASCII text reads the same in each.
    const QByteArray line = QByteArray(AppLog::levelName(type)) + ':' + lineText.toUtf8();
    // The file line is on disk before the same line reaches standard error, so a process
    // ended right after a message never loses it from the log.
    if (open) {
      file.write(line);
      file.close();
    }
    // One write per line keeps lines from different threads whole.
    std::cerr.write(line.constData(), line.size());
    std::cerr.flush();
  }
  if (open) file.close();
}

void die(const char* message) {
  if (message) {
    std::cerr << message << '\n';
    std::cerr.flush();
  }
  std::fflush(stderr);
  std::exit(-1);
}

void die(const std::string& message) { die(message.c_str()); }

// ---------------------------------------------------------------------------

DualBufferWriter::DualBufferWriter(std::streambuf* first, std::streambuf* second)
    : first_(first), second_(second) {}

DualBufferWriter::~DualBufferWriter() = default;

void DualBufferWriter::setTargets(std::streambuf* first, std::streambuf* second) {
  std::lock_guard<std::mutex> lock(mutex_);
  first_ = first;
  second_ = second;
}

std::streambuf* DualBufferWriter::first() {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_;
}

DualBufferWriter::int_type DualBufferWriter::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
  std::lock_guard<std::mutex> lock(mutex_);
  const char ch = traits_type::to_char_type(c);
  bool failed = false;
  if (first_ && traits_type::eq_int_type(first_->sputc(ch), traits_type::eof())) failed = true;
  if (second_ && traits_type::eq_int_type(second_->sputc(ch), traits_type::eof())) failed = true;
  return failed ? traits_type::eof() : c;
}

std::streamsize DualBufferWriter::xsputn(const char* s, std::streamsize n) {
  // Same result as n calls of overflow, in one locked step so a line stays whole.
  std::lock_guard<std::mutex> lock(mutex_);
  std::streamsize a = first_ ? first_->sputn(s, n) : n;
  std::streamsize b = second_ ? second_->sputn(s, n) : n;
  return std::min(a, b);
}

int DualBufferWriter::sync() {
  std::lock_guard<std::mutex> lock(mutex_);
  const int a = first_ ? first_->pubsync() : 0;
  const int b = second_ ? second_->pubsync() : 0;
  return (a != 0 || b != 0) ? -1 : 0;
}

// ---------------------------------------------------------------------------

namespace {
DualBufferWriter* sharedTee() {
  // Never freed: see LogfileRedirect::writer_.
  static DualBufferWriter* tee = new DualBufferWriter(nullptr, nullptr);
  return tee;
}
}  // namespace

LogfileRedirect::LogfileRedirect() : LogfileRedirect(AppLog::getDefaultLogFile()) {}

LogfileRedirect::LogfileRedirect(const QString& logFile) : stream_(std::cerr) {
  AppLog::logLevel_.store(AppLog::LevelDebug);
  previous_ = stream_.rdbuf();
  writer_ = sharedTee();
  // A second redirect must not tee into itself: it takes over the first one's target.
  if (previous_ == writer_) previous_ = writer_->first();
  QDir().mkpath(QFileInfo(logFile).absolutePath());
  file_.open(QFile::encodeName(logFile).toStdString(), std::ios::out | std::ios::app | std::ios::binary);
  writer_->setTargets(previous_, file_.is_open() ? file_.rdbuf() : nullptr);
  stream_.rdbuf(writer_);
}

LogfileRedirect::~LogfileRedirect() {
  stream_.flush();
  stream_.rdbuf(previous_);
  // A writer that still holds the tee now only reaches plain standard error.
  writer_->setTargets(previous_, nullptr);
  file_.close();
}
