#pragma once
// Shared helpers of the export tests: a time zone far from UTC while a test runs, a driver
// for modal dialogs, and file reading.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "common/TimeZoneScope.h"
#include "model/Timestamp.h"

namespace exporttest {

// Runs the test in a zone with a non-whole-hour offset, so any local-time slip shows.
class ForeignTimeZone : public ::testing::Test {
 protected:
  void SetUp() override { zone_.emplace("Asia/Kathmandu"); }
  void TearDown() override { zone_.reset(); }

 private:
  std::optional<testenv::TimeZoneScope> zone_;
};

inline int64_t ms(const char* utc) { return Timestamp::parseTimestampToMillisUTCQt(std::string(utc)); }

inline std::string readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

inline void writeAll(const QString& path, const std::string& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes.data(), qint64(bytes.size()));
}

inline QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Acts on the next modal dialog once it is shown. The driver checks on each turn of the
// event loop (a zero-interval timer), so no test waits on the clock. Delete the returned
// timer to stop waiting for a dialog that did not come.
inline QTimer* onNextModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, action]() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action(w);
  });
  timer->start();
  return timer;
}

// Records every modal dialog shown while it lives and closes it, so a dialog that should
// not appear fails the test instead of blocking it.
class UnexpectedDialogs {
 public:
  UnexpectedDialogs() { arm(); }
  ~UnexpectedDialogs() { delete timer_.data(); }
  QStringList titles;

 private:
  void arm() {
    timer_ = onNextModal([this](QWidget* w) {
      titles << w->windowTitle();
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      arm();
    });
  }
  QPointer<QTimer> timer_;
};

// The title and text of a message box, answered by clicking the button with the given text
// (or the escape button when empty). `next` runs just before the answer, to get ready for a
// dialog that follows.
struct SeenBox {
  QString title, text;
  QStringList buttons;
};
inline QTimer* answerBox(SeenBox& seen, const QString& click = QString(), std::function<void()> next = {}) {
  return onNextModal([&seen, click, next](QWidget* w) {
    if (next) next();
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) {
      seen.title = "<not a message box>";
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      return;
    }
    seen.title = box->windowTitle();
    seen.text = box->text();
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
    for (QAbstractButton* b : box->buttons())
      if (!click.isEmpty() && b->text() == click) {
        b->click();
        return;
      }
    if (QAbstractButton* esc = box->escapeButton())
      esc->click();
    else
      box->reject();
  });
}

}  // namespace exporttest
