/*
 * Pure helpers for saving map screenshots and videos: they build the ffmpeg argument list, size
 * frames and make their sides even, parse ffmpeg's progress text, tune the read wait and pick file
 * names. None keeps state, and each result depends only on its arguments; freeCapturePath also
 * depends on which files exist.
 */
#include "map/map_recording.h"

#include <QDir>
#include <QFileInfo>

namespace maprecording {

QStringList ffmpegArguments(const QString& videoPath) {
  // The input "-" with image2pipe makes each PNG written to ffmpeg's standard input one frame. The
  // output path comes last, and -y lets ffmpeg overwrite it.
  return {QStringLiteral("-framerate"), QStringLiteral("30"),     QStringLiteral("-y"),
          QStringLiteral("-f"),         QStringLiteral("image2pipe"), QStringLiteral("-vcodec"),
          QStringLiteral("png"),        QStringLiteral("-i"),     QStringLiteral("-"),
          QStringLiteral("-crf"),       QStringLiteral("10"),     QStringLiteral("-vcodec"),
          QStringLiteral("h264"),       QStringLiteral("-vf"),    QStringLiteral("format=yuv420p"),
          videoPath};
}

int widthAt720(int width, int height) {
  // A zero or negative height returns 0 instead of dividing by it. Example: 1366 × 768 gives
  // 1280.6, truncated to 1280; 1001 × 720 gives 1001, raised to 1002.
  if (height <= 0) return 0;
  int w = static_cast<int>(double(width) / double(height) * 720.0);
  if (w % 2 != 0) ++w;
  return w;
}

QImage evenFrame(const QImage& frame) {
  const int dx = frame.width() % 2;
  const int dy = frame.height() % 2;
  if (dx == 0 && dy == 0) return frame;
  return frame.copy(dx, dy, frame.width() - dx, frame.height() - dy);
}

int64_t lastReportedFrame(const QByteArray& chunk, const QRegularExpression& pattern, int64_t current) {
  const int nul = chunk.indexOf('\0');
  const QString text = QString::fromLocal8Bit(nul < 0 ? chunk : chunk.left(nul));
  QRegularExpressionMatchIterator it = pattern.globalMatch(text);
  while (it.hasNext()) {
    bool ok = false;
    const qlonglong n = it.next().captured(1).toLongLong(&ok);
    // Each later match replaces the earlier one, and a capture that is not a number keeps the
    // previous value. Group 1 of the pattern must hold the number.
    if (ok) current = n;
  }
  return current;
}

QString trimmedTimeText(const QString& text) {
  const auto blank = [](QChar c) {
    const ushort u = c.unicode();
    // Only these six ASCII characters count; other Unicode spaces stay in the text.
    return u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
  };
  int begin = 0;
  int end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

int nextReadWait(int readWaitMs, int64_t lag) {
  // Example: 3000 ms at a lag of 60 doubles to 6000 and is capped at 5000; 80 ms at a lag of 10
  // halves to 40 and is raised to 50; lags from 15 to 59 keep the wait.
  if (lag > 59) return readWaitMs * 2 >= 5000 ? 5000 : readWaitMs * 2;
  if (lag <= 14) return readWaitMs / 2 < 50 ? 50 : readWaitMs / 2;
  return readWaitMs;
}

QString freeCapturePath(const QString& folder, const QString& stem, const QString& suffix) {
  const QString base = folder + QDir::separator() + stem;
  QString path = base + suffix;
  // Each candidate is checked on disk in turn: with shot.png and shot_2.png present the result is
  // shot_3.png.
  for (int n = 2; QFileInfo::exists(path); ++n) path = base + QStringLiteral("_%1").arg(n) + suffix;
  return path;
}

}  // namespace maprecording
