/*
 * Asks a program for its version in a child process and decides from the answer whether it is mpv.
 * ask starts the process together with a single-shot timer that the process owns. Whichever comes
 * first of the timer, the process's end or its failure to start calls finish, which takes the
 * process out of running_ so that any later trigger is turned away. finish keeps a verdict only
 * when there was an answer, keyed by path with the file's size and modification time, and known
 * hands it back while both still match.
 */
#include "video/PlayerProgramCheck.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTimer>

PlayerProgramCheck::PlayerProgramCheck(QObject* parent) : QObject(parent) {}

PlayerProgramCheck::~PlayerProgramCheck() {
  // A program still asked is ended; its end must not reach us any more.
  for (QProcess* p : running_) {
    p->disconnect(this);
    delete p;
  }
}

std::optional<bool> PlayerProgramCheck::known(const QString& path) const {
  const QFileInfo info(path);
  // Only an executable regular file is asked for its version.
  if (path.isEmpty() || !info.isFile() || !info.isExecutable()) return false;
  const auto it = verdicts_.constFind(path);
  // A kept verdict counts only while the file's size and modification time are those it was taken
  // with, so a replaced program is asked again.
  if (it == verdicts_.constEnd() || it->size != info.size() || it->modified != info.lastModified())
    return std::nullopt;
  return it->usable;
}

void PlayerProgramCheck::ask(const QString& path) {
  if (running_.contains(path)) return;
  qDebug() << "VideoSyncWidget::mplayVersion: " << path;
  auto* p = new QProcess(this);
  running_.insert(path, p);
  // The timer is a child of the process, so deleting the process also deletes the timer.
  auto* limit = new QTimer(p);
  limit->setSingleShot(true);
  connect(limit, &QTimer::timeout, this, [this, path, p] { finish(path, p, false); });
  connect(p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
          [this, path, p](int, QProcess::ExitStatus status) { finish(path, p, status == QProcess::NormalExit); });
  connect(p, &QProcess::errorOccurred, this, [this, path, p](QProcess::ProcessError e) {
    // A crash also emits finished with a CrashExit status, which decides then, so only a failed
    // start is handled here.
    if (e == QProcess::FailedToStart) finish(path, p, false);
  });
  limit->start(waitMs_);
  p->start(path, {"--version"});
}

void PlayerProgramCheck::finish(const QString& path, QProcess* process, bool answered) {
  // The timer's timeout is not cut by process->disconnect, so it can still arrive until
  // deleteLater runs. The pointer comparison turns it away, even when a newer process for the same
  // path is running.
  if (running_.value(path) != process) return;  // already decided
  running_.remove(path);
  process->disconnect(this);
  bool usable = false;
  if (answered) {
    const QString text = QString::fromUtf8(process->readAllStandardOutput());
    qDebug() << "binary responded: " << text;
    usable = mplayVersion(text);
  } else {
    qDebug() << "no answer from " << path;
  }
  // A program that hangs is ended.
  if (process->state() != QProcess::NotRunning) process->kill();
  process->deleteLater();
  // A program that did not answer in time may only have been slow: it is asked again next time.
  if (answered) {
    const QFileInfo info(path);
    verdicts_.insert(path, Verdict{usable, info.size(), info.lastModified()});
  }
  emit checked(path, usable);
}

bool PlayerProgramCheck::mplayVersion(const QString& text) {
  // The second word is only logged, split into its dotted parts when it has at least three. The
  // result rests on the leading "mpv" alone.
  const QStringList words = text.split(' ', Qt::SkipEmptyParts);
  if (words.size() > 1) {
    const QStringList parts = words[1].split('.');
    if (parts.size() >= 3)
      qDebug() << QString("detected mplay %1.%2.%3").arg(parts[0].toInt()).arg(parts[1].toInt()).arg(parts[2].toInt());
    else
      qDebug() << "detected mplay " << words[1];
  }
  return text.startsWith("mpv");
}
