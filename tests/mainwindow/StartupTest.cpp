// Start-up: command line, window-size values, placement, fonts, and the program itself as a
// child process.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/TestEnv.h"
#include "mainwindow/pendrovamain.h"

namespace {
// Keeps owned copies of the arguments and a char* array pointing into them. All copies are stored
// before any pointer is taken, since growing the storage vector would move the arrays.
struct Args {
  std::vector<QByteArray> storage;
  std::vector<char*> argv;
  explicit Args(std::initializer_list<const char*> list) {
    for (const char* a : list)
      storage.emplace_back(a);
    for (QByteArray& b : storage)
      argv.push_back(b.data());
  }
  int argc() { return static_cast<int>(argv.size()); }
};

// Filled by captureHandler; each test clears it before installing the handler and restores the
// previous handler before checking.
QStringList captured;
void captureHandler(QtMsgType, const QMessageLogContext&, const QString& msg) { captured << msg; }
}  // namespace

// The last case shows that --window-size takes the next argument as its value even when it looks
// like an option, so "--debug" becomes the size and debug stays unset; the first argument is
// always the program name, whatever its path.
TEST(StartupCommandLine, DebugAndWindowSizeAreReadWithTheProgramNameFirst) {
  struct Case {
    Args args;
    bool debug;
    bool sizeSet;
    const char* size;
  };
  Case cases[] = {
      {Args{"pendrova"}, false, false, ""},
      {Args{"pendrova", "--debug"}, true, false, ""},
      {Args{"pendrova", "--window-size", "800x600"}, false, true, "800x600"},
      {Args{"pendrova", "--window-size=1024x768", "--debug"}, true, true, "1024x768"},
      {Args{"/opt/pendrova/bin/pendrova", "--window-size", "--debug"}, false, true, "--debug"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.size);
    QCommandLineParser parser;
    const QCommandLineOption debug = startupDebugOption();
    const QCommandLineOption size = startupWindowSizeOption();
    addStartupOptions(parser, debug, size);
    parseCommandLineOptions(parser, c.args.argc(), c.args.argv.data());
    EXPECT_EQ(parser.isSet(debug), c.debug);
    EXPECT_EQ(parser.isSet(size), c.sizeSet);
    EXPECT_EQ(parser.value(size), QString::fromLatin1(c.size));
    EXPECT_TRUE(parser.positionalArguments().isEmpty());
  }
}

// The help text names the size option and its two-space description but nothing about debug, which
// stays hidden.
TEST(StartupCommandLine, HelpShowsWindowSizeButNotTheDebugOption) {
  QCommandLineParser parser;
  const QCommandLineOption debug = startupDebugOption();
  const QCommandLineOption size = startupWindowSizeOption();
  addStartupOptions(parser, debug, size);
  const QString help = parser.helpText();
  EXPECT_TRUE(help.contains("--window-size <windowSize>"));
  EXPECT_TRUE(help.contains("NxM, start with specific  size"));
  EXPECT_TRUE(help.contains("--help"));
  EXPECT_FALSE(help.contains("debug"));
}

// Only "<width>x<height>" with a lower-case x, no spaces and positive integers that fit is
// accepted; anything after a second x is dropped.
TEST(StartupCommandLine, WindowSizeValues) {
  const std::pair<const char*, std::optional<QSize>> cases[] = {
      {"800x600", QSize(800, 600)},
      {"1920x1080x3", QSize(1920, 1080)},  // parts after the second are ignored
      {"800X600", std::nullopt},           // the x is lower case
      {"800", std::nullopt},
      {"", std::nullopt},
      {"x600", std::nullopt},
      {"800x", std::nullopt},
      {"axb", std::nullopt},
      {"800x6OO", std::nullopt},
      {"-800x600", std::nullopt},
      {"0x600", std::nullopt},
      {" 800x600", std::nullopt},
      {"99999999999x600", std::nullopt},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(parseWindowSize(QString::fromLatin1(text)), expected) << text;
}

// Each coordinate is (available minus window) divided by two with integer division, never below
// zero: (1920 - 1200) / 2 = 360 and (1040 - 800) / 2 = 120, while 1921 gives 721 / 2 = 360.
TEST(StartupPlacement, CentresFromTheDesktopOriginAndClampsAtZero) {
  struct Case {
    QSize available, window;
    QPoint expected;
  };
  const Case cases[] = {
      {{1920, 1040}, {1200, 800}, {360, 120}},
      {{1921, 1041}, {1200, 800}, {360, 120}},  // truncated
      {{1200, 1040}, {1200, 800}, {0, 120}},    // as wide as the area
      {{1201, 1040}, {1200, 800}, {0, 120}},    // one pixel narrower
      {{1199, 799}, {1200, 800}, {0, 0}},       // larger: never negative
      {{1920, 801}, {1200, 800}, {360, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(windowPlacement(c.available, c.window), c.expected) << c.available.width() << "x" << c.available.height();
}

// The position comes from the size before the resize and the area's size alone: (2560 - 1200) / 2
// = 680 and (1440 - 800) / 2 = 320; the area's offset (100, 50) is not added.
TEST(StartupPlacement, WindowSizeResizesAndShowsWithoutRecomputingThePosition) {
  QWidget w;
  w.resize(1200, 800);
  const QString size = QStringLiteral("800x600");
  placeMainWindow(w, QRect(100, 50, 2560, 1440), &size);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isMaximized());
  EXPECT_EQ(w.size(), QSize(800, 600));
  EXPECT_EQ(w.pos(), QPoint(680, 320));  // from the size before, without the area's offset
}

// A rejected size leaves the window unresized and hidden and logs exactly one message that quotes
// the given text.
TEST(StartupPlacement, MalformedWindowSizeIsReportedAndIgnored) {
  QWidget w;
  w.resize(1200, 800);
  captured.clear();
  QtMessageHandler previous = qInstallMessageHandler(captureHandler);
  const QString size = QStringLiteral("800X600");
  placeMainWindow(w, QRect(0, 0, 2560, 1440), &size);
  qInstallMessageHandler(previous);
  EXPECT_FALSE(w.isVisible());  // shown later by start-up's timer
  EXPECT_EQ(w.size(), QSize(1200, 800));
  EXPECT_EQ(w.pos(), QPoint(680, 320));
  ASSERT_EQ(captured.size(), 1);
  EXPECT_TRUE(captured[0].contains("800X600"));
}

// An area only one pixel wider than the window, with 200 spare rows, still gives a maximised
// window.
TEST(StartupPlacement, AWindowThatFillsTheAreaIsMaximised) {
  QWidget w;
  w.resize(1200, 800);
  placeMainWindow(w, QRect(0, 0, 1201, 1000), nullptr);
  EXPECT_TRUE(w.isMaximized());
}

// One pair of quotes is removed only when the text both starts and ends with one and is at least
// two characters long; a lone quote and inner quotes stay.
TEST(StartupText, RemoveQuotes) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"word\"", "word"}, {"\"\"", ""},       {"\"", "\""},         {"\"open", "\"open"},
      {"close\"", "close\""}, {"plain", "plain"}, {"", ""},           {"\"a \"b\"\"", "a \"b\""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(removeQuotes(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
  EXPECT_EQ(VIDEO_MAP_FILE, "videomap.json");
}

TEST(StartupFonts, RobotoIsCompiledInAndMissingOrEmptyFontsAreOnlyLogged) {
  // Registers the compiled-in font resources, which must happen before any font is loaded from
  // them.
  initPendrovaFontResources();
  captured.clear();
  QtMessageHandler previous = qInstallMessageHandler(captureHandler);
  loadFont(":/resources/fonts/Roboto-Regular.ttf");
  loadFont(":/resources/fonts/RobotoCondensed-LightItalic.ttf");
  loadFont(":/resources/fonts/RobotoMono-Regular.ttf");
  QTemporaryDir dir;
  const QString empty = dir.filePath("empty.ttf");
  // Opening for writing creates the file with no bytes.
  QFile(empty).open(QIODevice::WriteOnly);
  loadFont(empty);
  qInstallMessageHandler(previous);

  const QStringList families = QFontDatabase().families();
  EXPECT_TRUE(families.contains("Roboto"));
  EXPECT_TRUE(families.contains("Roboto Condensed"));
  // Exactly two messages, in call order: the missing mono resource and the empty file; the two
  // fonts that exist log nothing.
  EXPECT_EQ(captured, (QStringList{"Missing font resource: :/resources/fonts/RobotoMono-Regular.ttf",
                                   empty + " not read or empty"}));
  for (const char* f : {"Roboto-Regular", "Roboto-Bold", "Roboto-Italic", "Roboto-Light", "Roboto-LightItalic",
                        "RobotoCondensed-Regular", "RobotoCondensed-Bold", "RobotoCondensed-Italic",
                        "RobotoCondensed-Light", "RobotoCondensed-LightItalic"})
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/resources/fonts/%1.ttf").arg(f))) << f;
}

// The program as the user starts it, in the test's private home folder.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = QStringLiteral(PENDROVA_BIN_DIR "/pendrova");
    // The installed program must exist; otherwise every test of this fixture is skipped.
    if (!QFileInfo(program).isExecutable())
      GTEST_SKIP() << "pendrova not built";
    // The program's own store: version check to a closed local port, no sample page.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Pendrova", "Pendrova");
    // Clears the user store first, so settings from earlier runs cannot change the start-up under
    // test.
    s.clear();
    s.setValue("version-check/host", "127.0.0.1:1");
    s.setValue("sample-viewer/sample-viewer", false);
    s.sync();
    logFile = testenv::homeDir() + "/.local/share/Pendrova/Pendrova/pendrova.log";
    // Removed so the first run of a test starts a fresh log.
    QFile::remove(logFile);
  }

  // Starts the program and ends it once its standard error shows `until`.
  QByteArray runUntil(const QStringList& args, const QByteArray& until) {
    // Standard error is read on its own. Each wait allows 20 seconds for new output; the loop ends
    // when the marker appears, the program exits or no output arrives. The last read picks up what
    // was left, and the kill with its wait ends the process before the next start.
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setReadChannel(QProcess::StandardError);
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted(10000));
    QByteArray err;
    while (!err.contains(until) && p.state() == QProcess::Running) {
      if (!p.waitForReadyRead(20000))
        break;
      err += p.readAllStandardError();
    }
    err += p.readAllStandardError();
    EXPECT_TRUE(err.contains(until)) << err.toStdString();
    p.kill();
    p.waitForFinished(10000);
    return err;
  }

  QByteArray readLog() {
    QFile f(logFile);
    // An absent or unreadable log reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  QString program;
  QString logFile;
};

TEST_F(ProgramTest, HelpPrintsTheOptionsAndEndsWithZero) {
  QProcess p;
  p.start(program, {"--help"});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  const QByteArray out = p.readAllStandardOutput();
  EXPECT_TRUE(out.contains("--window-size <windowSize>"));
  // The hidden debug option is left out of the program's help too.
  EXPECT_FALSE(out.contains("--debug"));
}

TEST_F(ProgramTest, UnknownOptionEndsWithAFailureAndTheParsersMessage) {
  QProcess p;
  p.start(program, {"--no-such-option"});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_NE(p.exitCode(), 0);
  EXPECT_TRUE(p.readAllStandardError().contains("no-such-option"));
}

TEST_F(ProgramTest, StartLogsTheLogFileAndOnlyInDebugModeTheVersion) {
  runUntil({}, "Logfile size is");
  QByteArray log = readLog();
  EXPECT_TRUE(log.contains("INFO:")) << log.toStdString();
  EXPECT_TRUE(log.contains("Logging to: " + logFile.toUtf8()));
  // Measured after the line before it was written.
  EXPECT_TRUE(QRegularExpression("Logfile size is [1-9][0-9]* bytes").match(log).hasMatch()) << log.toStdString();
  EXPECT_FALSE(log.contains("Pendrova v"));

  // The log's size after the first run marks where the second run's lines begin.
  const qint64 size = QFileInfo(logFile).size();
  ASSERT_GT(size, 0);
  runUntil({"--debug", "--window-size", "800x600"}, "tiles_dir: ");
  log = readLog();
  EXPECT_TRUE(log.contains("DEBUG:"));
  EXPECT_TRUE(log.contains("Pendrova v"));
  // The second start measures the first start's lines and its own lines before the measure.
  const QByteArray second = log.mid(int(size));
  const QRegularExpressionMatch m = QRegularExpression("Logfile size is ([0-9]+) bytes").match(second);
  ASSERT_TRUE(m.hasMatch()) << second.toStdString();
  EXPECT_GT(m.captured(1).toLongLong(), size);
  // In debug mode the version line is written before the log file is named.
  EXPECT_LT(second.indexOf("Pendrova v"), second.indexOf("Logging to: "));
  // The start also creates the tiles folder in the program's data folder.
  EXPECT_TRUE(QDir(testenv::homeDir() + "/.local/share/Pendrova/Pendrova/tiles").exists());
}
