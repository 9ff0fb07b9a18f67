// The widget-free steps of the map recorder: the ffmpeg command line, frame geometry,
// progress reports, the adaptive wait, the time text and capture names.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "map/map_recording.h"

using namespace maprecording;

namespace {

TEST(MapRecording, FfmpegReadsPngFramesFromStandardInputAndWritesH264) {
  const QStringList expected = {"-framerate", "30",   "-y",   "-f",     "image2pipe",     "-vcodec",
                                "png",        "-i",   "-",    "-crf",   "10",             "-vcodec",
                                "h264",       "-vf",  "format=yuv420p", "/v/20240131235959_pendrova-capture.mp4"};
  // Frames arrive as PNG on standard input ("-i -"), and the output path is always the last
  // argument.
  EXPECT_EQ(ffmpegArguments("/v/20240131235959_pendrova-capture.mp4"), expected);
}

TEST(MapRecording, FramesScaledTo720LinesKeepTheirAspectWithAnEvenWidth) {
  struct Case {
    int w, h, expected;
  } cases[] = {{1280, 720, 1280}, {1920, 1080, 1280}, {1001, 600, 1202}, {663, 455, 1050}, {600, 600, 720}, {5, 0, 0}};
  // The width is scaled by 720 / h and brought to an even value: 1001x600 gives 1201.2, which
  // becomes 1202, and 663x455 gives about 1049.1, which becomes 1050. A zero height yields 0
  // instead of dividing by zero.
  for (const Case& c : cases) EXPECT_EQ(widthAt720(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

// Column x, row y painted as (x, y, 0), so a crop shows which column and row went.
QImage numbered(int w, int h) {
  // Red holds the column and green holds the row, both modulo 256, so any pixel reveals where it
  // came from.
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x % 256, y % 256, 0));
  return image;
}

TEST(MapRecording, OddFramesLoseTheirLeftColumnOrTopRow) {
  struct Case {
    int w, h, ew, eh, firstColumn, firstRow;
  } cases[] = {{1001, 600, 1000, 600, 1, 0}, {1000, 601, 1000, 600, 0, 1}, {7, 5, 6, 4, 1, 1}, {8, 4, 8, 4, 0, 0}};
  for (const Case& c : cases) {
    // evenFrame drops the leftmost column when the width is odd and the top row when the height is
    // odd. For example, 7x5 becomes 6x4 starting at column 1, row 1.
    const QImage even = evenFrame(numbered(c.w, c.h));
    EXPECT_EQ(even.size(), QSize(c.ew, c.eh)) << c.w << "x" << c.h;
    EXPECT_EQ(qRed(even.pixel(0, 0)), c.firstColumn);
    EXPECT_EQ(qGreen(even.pixel(0, 0)), c.firstRow);
    EXPECT_EQ(qRed(even.pixel(even.width() - 1, 0)), (c.w - 1) % 256);  // the right edge stays
  }
}

TEST(MapRecording, TheLastProgressReportOfAChunkWins) {
  // A report counts only when whitespace follows the number, so a count cut off at the end of a
  // chunk is not taken yet.
  const QRegularExpression pattern(QStringLiteral("frame=\\s*(\\d+)\\s"));
  struct Case {
    QByteArray chunk;
    int64_t before, expected;
  } cases[] = {
      {"frame=  120 fps= 31 q=-1.0 size=0kB\rframe=  150 fps= 30 q=-1.0", 7, 150},
      {"frame=  120 fps=31\rframe=  150", 7, 120},  // no blank after 150 yet: not a report
      {"frame=150", -1, -1},
      {"Input #0, png_pipe", 42, 42},
      {QByteArray("frame=  12 x\0frame=  99 y", 24), -1, 12},  // text ends at the NUL byte
      {"frame=\t8\n", 0, 8},
  };
  // With no complete report in the chunk, the previous count is returned unchanged, as in the 42
  // and -1 cases. A NUL byte ends the text, so the 99 after it is never seen.
  for (const Case& c : cases) EXPECT_EQ(lastReportedFrame(c.chunk, pattern, c.before), c.expected) << c.chunk.data();
}

TEST(MapRecording, TheAdaptiveWaitFollowsFfmpegsLag) {
  struct Case {
    int wait;
    int64_t lag;
    int expected;
  } cases[] = {{50, 60, 100},   {2400, 60, 4800}, {2500, 100, 5000}, {4000, 61, 5000}, {5000, 500, 5000},
               {400, 14, 200},  {99, 0, 50},      {50, -3, 50},      {400, 15, 400},   {400, 59, 400}};
  // A lag of 60 or more doubles the wait, capped at 5000. A lag under 15 halves it, with a floor
  // of 50. Lags from 15 to 59 keep it. For example, wait 400 with lag 14 gives 200, and wait 4000
  // with lag 61 gives 5000.
  for (const Case& c : cases) EXPECT_EQ(nextReadWait(c.wait, c.lag), c.expected) << c.wait << " lag " << c.lag;
}

TEST(MapRecording, TheTimeTextLosesOnlyTheBlanksAndLineEndsAroundIt) {
  // Spaces, tabs, CR, LF, vertical tab and form feed are trimmed from both ends. Inner spaces
  // stay.
  EXPECT_EQ(trimmedTimeText(" \t2021-06-01 13:45:07.250 \r\n\v\f"), "2021-06-01 13:45:07.250");
  EXPECT_EQ(trimmedTimeText("2021-06-01 13:45:07.250 "), "2021-06-01 13:45:07.250");
  EXPECT_EQ(trimmedTimeText(" \n "), "");
  // The no-break space U+00A0 is not trimmed.
  EXPECT_EQ(trimmedTimeText(QString::fromUtf8("\u00a0x\u00a0")), QString::fromUtf8("\u00a0x\u00a0"));
}

TEST(MapRecording, ACaptureNeverTakesTheNameOfAnExistingFile) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  const QString first = freeCapturePath(folder, "pvx_snapshot_20240131235959", ".png");
  EXPECT_EQ(first, folder + "/pvx_snapshot_20240131235959.png");
  // Opening the file for writing creates it, so the next call must treat the plain name as taken.
  QFile(first).open(QIODevice::WriteOnly);
  const QString second = freeCapturePath(folder, "pvx_snapshot_20240131235959", ".png");
  // The first collision appends _2 before the extension, and each further one counts up.
  EXPECT_EQ(second, folder + "/pvx_snapshot_20240131235959_2.png");
  QFile(second).open(QIODevice::WriteOnly);
  EXPECT_EQ(freeCapturePath(folder, "pvx_snapshot_20240131235959", ".png"),
            folder + "/pvx_snapshot_20240131235959_3.png");
  // A different base name is checked on its own, so earlier suffixes do not carry over.
  EXPECT_EQ(freeCapturePath(folder, "20240131235959_pendrova-capture", ".mp4"),
            folder + "/20240131235959_pendrova-capture.mp4");
}

}  // namespace
