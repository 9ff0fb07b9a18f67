#pragma once
// Shared helpers of the video tests: a log capture, a headless mpv configuration and small
// media files made by ffmpeg and sox.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

namespace videotest {

// Collects every log line while it lives.
class LogCapture {
 public:
  LogCapture() {
    lines() = QStringList();
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
      lines().append(msg);
    });
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }
  int count(const QString& needle) const {
    return int(std::count_if(lines().begin(), lines().end(), [&](const QString& l) { return l.contains(needle); }));
  }

 private:
  QtMessageHandler previous_;
};

inline QString standinProgram() { return QStringLiteral(PENDROVA_BIN_DIR "/mpv-standin"); }

// A temporary folder with a headless mpv configuration, made the player's home while it lives.
struct HeadlessMpv {
  QTemporaryDir dir{QDir::tempPath() + "/video-mpvhome-XXXXXX"};
  QByteArray previous = qgetenv("MPV_HOME");
  HeadlessMpv() {
    QFile conf(dir.path() + "/mpv.conf");
    if (conf.open(QIODevice::WriteOnly)) conf.write("vo=null\nao=null\n");
    qputenv("MPV_HOME", dir.path().toUtf8());
  }
  ~HeadlessMpv() { qputenv("MPV_HOME", previous); }
  static QString program() { return QStandardPaths::findExecutable("mpv"); }
};

inline bool run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A clip of the lavfi test picture: seconds long, 25 frames a second, 160x120.
inline bool makeClip(const QString& path, int seconds = 3, const QString& creationTime = QString()) {
  QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i",
                   QString("testsrc=duration=%1:size=160x120:rate=25").arg(seconds), "-pix_fmt", "yuv420p"};
  if (!creationTime.isEmpty()) args << "-metadata" << "creation_time=" + creationTime;
  args << path;
  return run("ffmpeg", args);
}

// A one-second sine tone.
inline bool makeWav(const QString& path) {
  return run("sox", {"-n", "-r", "8000", "-c", "1", path, "synth", "1", "sine", "440"});
}

}  // namespace videotest

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

namespace videotest {

// Sends one command to the player as a second IPC client and returns its answer (empty when
// none came).
inline QJsonObject askPlayer(const QString& socketPath, const QByteArray& commandArray) {
  QLocalSocket s;
  s.connectToServer(socketPath);
  if (!s.waitForConnected(3000)) return {};
  s.write("{\"command\":" + commandArray + ",\"request_id\":4242}\n");
  s.flush();
  QByteArray buffer;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 3000) {
    if (!s.waitForReadyRead(100)) continue;
    buffer += s.readAll();
    for (const QByteArray& line : buffer.split('\n')) {
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (o.value("request_id").toInt() == 4242) return o;
    }
  }
  return {};
}

}  // namespace videotest
