#pragma once
// The widget-free steps of the map's screenshots and videos: the ffmpeg command line, the
// frame geometry (scaling to 720 lines, even sides for the yuv420p encoder), ffmpeg's
// progress reports, the adaptive read wait and file names that never replace an older file.
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace maprecording {

// The arguments after the program: PNG images from standard input at 30 frames a second,
// encoded as H.264 at constant quality 10 into `videoPath`.
QStringList ffmpegArguments(const QString& videoPath);

// The width of a frame scaled to a height of 720: width / height * 720, truncated, raised
// by one when odd.
int widthAt720(int width, int height);

// The frame with even sides: an odd width loses the leftmost column, an odd height the top
// row.
QImage evenFrame(const QImage& frame);

// ffmpeg's progress reports ("frame=  120 fps=..."): the number of the last report in
// `chunk`, read up to its first NUL byte; `current` when there is none.
int64_t lastReportedFrame(const QByteArray& chunk, const QRegularExpression& pattern, int64_t current);

// The time text without the blanks, tabs, line feeds, vertical tabs, form feeds and carriage
// returns around it.
QString trimmedTimeText(const QString& text);

// The next adaptive read wait: doubled (at most 5000 ms) when ffmpeg lags more than 59
// frames behind, halved (at least 50 ms) at a lag of 14 or less, else unchanged.
int nextReadWait(int readWaitMs, int64_t lag);

// folder/stem + suffix, or, when that file exists, folder/stem_2 + suffix, stem_3 ... : two
// captures within one second must not overwrite each other.
QString freeCapturePath(const QString& folder, const QString& stem, const QString& suffix);

}  // namespace maprecording
