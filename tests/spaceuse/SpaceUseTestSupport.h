#pragma once
// Small helpers shared by the space-use tests.
#include <QtGlobal>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/log.h"
#include "model/GpsData.h"

namespace sutest {
// Raises the log level to debug for the guard's lifetime, so step traces are written.
class DebugLevel {
 public:
  explicit DebugLevel(int level = AppLog::LevelDebug) : saved_(AppLog::logLevel_) { AppLog::logLevel_ = level; }
  ~DebugLevel() { AppLog::logLevel_ = saved_; }

 private:
  int saved_;
};

// What the function writes to standard error.
inline std::string stderrOf(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// Collects the warnings and above of Qt's message handler for its lifetime.
class WarningLog {
 public:
  WarningLog() {
    current() = this;
    previous_ = qInstallMessageHandler(&WarningLog::handle);
  }
  ~WarningLog() {
    qInstallMessageHandler(previous_);
    current() = nullptr;
  }
  // The lines that hold the text.
  std::vector<std::string> matching(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& l : lines_)
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

 private:
  static WarningLog*& current() {
    static WarningLog* log = nullptr;
    return log;
  }
  static void handle(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    WarningLog* log = current();
    if (!log || type < QtWarningMsg || type == QtInfoMsg) return;
    std::lock_guard<std::mutex> lock(log->mutex_);
    log->lines_.push_back(msg.toStdString());
  }
  QtMessageHandler previous_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

inline GpsData fix(int64_t t, double x, double y) {
  GpsData g;
  g.timestamp = t;
  g.longitude = x;
  g.latitude = y;
  return g;
}
}  // namespace sutest
