#pragma once
// Whether a program is the mpv player: it must answer "--version" with a text that begins with
// "mpv". mpv takes a second or more to answer, so the program runs as a child process that the
// GUI thread never waits for; each verdict is kept for its path while the file is unchanged.
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class QProcess;

class PlayerProgramCheck : public QObject {
  Q_OBJECT
 public:
  explicit PlayerProgramCheck(QObject* parent = nullptr);
  ~PlayerProgramCheck() override;

  // The verdict when it needs no asking: false for a path that is no executable file, the kept
  // one for a program asked before and unchanged since; none otherwise.
  std::optional<bool> known(const QString& path) const;
  // Asks the program for its version unless it is being asked already; `checked` follows.
  void ask(const QString& path);
  bool asking(const QString& path) const { return running_.contains(path); }
  // Whether an answer to "--version" is mpv's.
  static bool mplayVersion(const QString& answer);
  // How long the program may take to answer, 30000 ms unless set.
  void setWaitMs(int ms) { waitMs_ = ms; }

 signals:
  void checked(QString path, bool usable);

 private:
  void finish(const QString& path, QProcess* process, bool answered);

  struct Verdict {
    bool usable = false;
    qint64 size = -1;
    QDateTime modified;
  };
  QHash<QString, Verdict> verdicts_;
  QHash<QString, QProcess*> running_;
  int waitMs_ = 30000;
};
