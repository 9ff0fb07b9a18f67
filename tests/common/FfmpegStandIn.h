#pragma once
// A temporary application folder for the map recorder, which starts the "ffmpeg" of the
// application's folder: the real Debian ffmpeg linked in, or a small shell script standing
// in for a broken one. Nothing is ever placed beside the test program itself.
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace testenv {

struct FfmpegFolder {
  QTemporaryDir dir;

  QString path() const { return dir.path(); }
  QString program() const { return dir.path() + "/ffmpeg"; }

  // Links the system's ffmpeg in; false when there is none.
  bool linkRealFfmpeg() {
    const QString real = QStandardPaths::findExecutable("ffmpeg");
    return !real.isEmpty() && QFile::link(real, program());
  }

  // A shell script as "ffmpeg"; executable unless told otherwise.
  bool writeScript(const QByteArray& body, bool executable = true) {
    QFile f(program());
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable) p |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return f.setPermissions(p);
  }
};

// What ffprobe finds in the first video stream of a file, decoding every frame:
// "codec_name", "width", "height", "nb_read_frames"; empty when ffprobe fails.
inline QMap<QString, QString> probeVideo(const QString& file) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                          "stream=codec_name,width,height,nb_read_frames", "-of", "default=noprint_wrappers=1",
                          file});
  QMap<QString, QString> out;
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0) return out;
  for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
    const int eq = line.indexOf('=');
    if (eq > 0) out.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
  }
  return out;
}

}  // namespace testenv
