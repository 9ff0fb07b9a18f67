/*
 * Swaps in its own Qt message handler for the object's lifetime and puts the previous one back on
 * destruction. Every message goes into one static list behind one mutex, so messages from other
 * threads are collected too.
 */
#pragma once
// Collects every log line of the process while it lives, from any thread.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace projtest {

class LogLines {
 public:
  LogLines() {
    std::lock_guard<std::mutex> lock(mutex());
    // The list is static and shared, so clearing it here drops lines kept from an earlier
    // instance.
    lines().clear();
    previous_ = qInstallMessageHandler(&LogLines::collect);
  }
  ~LogLines() { qInstallMessageHandler(previous_); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  QString text() const {
    std::lock_guard<std::mutex> lock(mutex());
    return lines().join('\n');
  }

 private:
  // Keeps only the message text and does not pass the message on to the previous handler.
  static void collect(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard<std::mutex> lock(mutex());
    lines() << message;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }
  QtMessageHandler previous_ = nullptr;
};

}  // namespace projtest
