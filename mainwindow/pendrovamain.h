#pragma once
// The program's entry: from the command line to the running event loop and back.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QCommandLineOption;
class QCommandLineParser;
class QWidget;

// VIDEO_MAP_FILE, the default name of the video-mapping file, lives with the video window.
#include "video/VideoMapping.h"

// Builds every process-wide object, the main window last, runs the event loop, tears down in
// reverse order and returns the event loop's result.
int pendrova_main(int argc, char** argv);

// Registers the compiled-in fonts (Roboto, Roboto Condensed). Registering twice is harmless.
void initPendrovaFontResources();

// Gives the parser the standard help option and the options "debug" (hidden from the help)
// and "window-size" (value "windowSize"), which must be made by startupDebugOption and
// startupWindowSizeOption.
QCommandLineOption startupDebugOption();
QCommandLineOption startupWindowSizeOption();
void addStartupOptions(QCommandLineParser& parser, const QCommandLineOption& debug,
                       const QCommandLineOption& windowSize);

// Lets the parser process argv (program name first, each entry read as UTF-8). An unknown
// option or a missing value prints the parser's error and ends the process with a failure
// status; the help option prints the help text and ends it with status 0.
void parseCommandLineOptions(QCommandLineParser& parser, int argc, char** argv);

// Registers the font file (a resource path) with the application; a missing or empty file is
// only logged.
void loadFont(const QString& path);

// The text without its enclosing double quotes when it has one at each end.
QString removeQuotes(const QString& text);

// "<width>x<height>" with a lower-case x; parts after the second are ignored. A text with
// fewer than two parts, or whose first two parts are not positive decimal integers, gives
// nothing.
std::optional<QSize> parseWindowSize(const QString& text);

// Where start-up puts the window: half the difference between the available size and the
// window's size, each coordinate truncated toward zero and at least 0, measured from the
// desktop's origin.
QPoint windowPlacement(const QSize& available, const QSize& window);

// Places the window: position from its current size; then, when a size is given, shows it
// normal and resizes it (the position is not recomputed); moves it; shows it maximised when a
// coordinate is 0. The window-size text is parsed here; a malformed one is reported and ignored.
void placeMainWindow(QWidget& window, const QRect& availableGeometry, const QString* windowSizeText);
