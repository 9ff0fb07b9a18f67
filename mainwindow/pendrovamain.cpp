/*
 * Starts the application: sets the organization and application names, parses the command line,
 * sets up logging and fonts, then builds the network manager, the version-check client, the splash
 * screen, the tiles directory, the application state and the main window, in that order. Each
 * later object takes references to earlier ones, and locals are destroyed in reverse order when
 * the event loop returns, so the main window goes before everything it refers to. Timers show the
 * window and close the splash once the loop runs.
 */
#include "mainwindow/pendrovamain.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QScreen>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <string>

#include "app/AppState.h"
#include "app/buildconstants.h"
#include "app/lifecycleclient.h"
#include "model/log.h"
#include "app/settings.h"
#include "mainwindow/MainWindow.h"
#include "ozkwidgets/OzkWidgets.h"

// Q_INIT_RESOURCE must be used outside any namespace; the fonts sit in a static library.
static void initFontResourcesOnce() { Q_INIT_RESOURCE(pendrovafonts); }

// Called from main before pendrova_main, so the font paths that loadFont opens already resolve.
void initPendrovaFontResources() { initFontResourcesOnce(); }

namespace {
const char* const ORGANIZATION_NAME = "Pendrova";
const char* const ORGANIZATION_DOMAIN = "pendrova.org";

// Registered in this order once the QApplication exists; a path the resource lacks is logged and
// skipped.
const char* const FONT_RESOURCES[] = {
    ":/resources/fonts/Roboto-Regular.ttf",
    ":/resources/fonts/Roboto-Bold.ttf",
    ":/resources/fonts/Roboto-Italic.ttf",
    ":/resources/fonts/Roboto-Light.ttf",
    ":/resources/fonts/Roboto-LightItalic.ttf",
    ":/resources/fonts/RobotoCondensed-Regular.ttf",
    ":/resources/fonts/RobotoCondensed-Bold.ttf",
    ":/resources/fonts/RobotoCondensed-Italic.ttf",
    ":/resources/fonts/RobotoCondensed-Light.ttf",
    ":/resources/fonts/RobotoCondensed-LightItalic.ttf",
    ":/resources/fonts/RobotoMono-Regular.ttf",
    ":/resources/fonts/RobotoMono-Bold.ttf",
    ":/resources/fonts/RobotoMono-Italic.ttf",
    ":/resources/fonts/RobotoMono-Light.ttf",
    ":/resources/fonts/RobotoMono-LightItalic.ttf",
};

// Strict decimal reading of one part of the window-size value.
std::optional<int> readDimension(const QString& part) {
  // Every character must be an ASCII digit, so signs, spaces and a decimal point are refused; an
  // empty part passes this loop and is refused by toInt instead.
  for (QChar c : part)
    if (c < QLatin1Char('0') || c > QLatin1Char('9'))
      return std::nullopt;
  bool ok = false;
  // Fails for a value beyond int's range; zero is refused below, so "0x600" gives nothing.
  const int v = part.toInt(&ok, 10);
  if (!ok || v <= 0)
    return std::nullopt;
  return v;
}
}  // namespace

QCommandLineOption startupDebugOption() {
  QCommandLineOption o(QStringLiteral("debug"),
                       QStringLiteral("Activate LOG_DEBUG level. Print log messages to stderr and log file."));
  o.setFlags(QCommandLineOption::HiddenFromHelp);
  return o;
}

// The third argument makes the option take a value, named windowSize in the help.
QCommandLineOption startupWindowSizeOption() {
  return QCommandLineOption(QStringLiteral("window-size"), QStringLiteral("NxM, start with specific  size"),
                            QStringLiteral("windowSize"));
}

void addStartupOptions(QCommandLineParser& parser, const QCommandLineOption& debug,
                       const QCommandLineOption& windowSize) {
  parser.addHelpOption();
  parser.addOption(debug);
  parser.addOption(windowSize);
}

void parseCommandLineOptions(QCommandLineParser& parser, int argc, char** argv) {
  QStringList arguments;
  // argv[0], the program name, is passed too, because process expects the list to start with it.
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromUtf8(argv[i]);
  parser.process(arguments);
}

void loadFont(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug().noquote() << "Missing font resource: " + path;
    return;
  }
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty())
    qDebug().noquote() << file.fileName() + " not read or empty";
  else
    QFontDatabase::addApplicationFontFromData(bytes);
  file.close();
}

QString removeQuotes(const QString& text) {
  // Only a matching pair is removed: a text quoted at both ends loses both quotes, while a lone
  // quote or a text quoted at one end only is returned unchanged.
  if (text.size() >= 2 && text.front() == QLatin1Char('"') && text.back() == QLatin1Char('"'))
    return text.mid(1, text.size() - 2);
  return text;
}

std::optional<QSize> parseWindowSize(const QString& text) {
  // Splits on lower-case x only and keeps empty parts: "800x600" gives two parts, "800X600" one
  // (refused), and "x600" an empty first part that readDimension refuses.
  const QStringList parts = text.split(QLatin1Char('x'), Qt::KeepEmptyParts, Qt::CaseSensitive);
  if (parts.size() < 2)
    return std::nullopt;
  const std::optional<int> w = readDimension(parts[0]);
  const std::optional<int> h = readDimension(parts[1]);
  if (!w || !h)
    return std::nullopt;
  return QSize(*w, *h);
}

QPoint windowPlacement(const QSize& available, const QSize& window) {
  // Integer division truncates toward zero, as the placement wants.
  const int x = (available.width() - window.width()) / 2;
  // For a 1920x1080 area and an 800x600 window this gives x = 560, y = 240; a window wider than
  // the area gives a negative x, which becomes 0.
  const int y = (available.height() - window.height()) / 2;
  return QPoint(x < 0 ? 0 : x, y < 0 ? 0 : y);
}

void placeMainWindow(QWidget& window, const QRect& availableGeometry, const QString* windowSizeText) {
  // Computed from the size before any requested resize, so a given size is placed as if the window
  // still had its earlier size.
  const QPoint pos = windowPlacement(availableGeometry.size(), window.geometry().size());
  if (windowSizeText) {
    const std::optional<QSize> size = parseWindowSize(*windowSizeText);
    if (size) {
      window.showNormal();
      window.resize(*size);
    } else {
      qWarning().noquote() << "window-size: \"" + *windowSizeText + "\" is not of the form NxM; ignored";
    }
  }
  window.move(pos);
  // A coordinate is 0 when the window is at most one pixel smaller than the area in that
  // direction, or larger than it.
  if (pos.x() == 0 || pos.y() == 0)
    window.showMaximized();
}

int pendrova_main(int argc, char** argv) {
  // Qt reads this attribute only when the application object is made, so it must be set before the
  // QApplication below.
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QCoreApplication::setOrganizationName(QString::fromLatin1(ORGANIZATION_NAME));
  QCoreApplication::setOrganizationDomain(QString::fromLatin1(ORGANIZATION_DOMAIN));
  QCoreApplication::setApplicationName(QStringLiteral("Pendrova"));

  QApplication app(argc, argv);

  QCommandLineParser parser;
  const QCommandLineOption debugOption = startupDebugOption();
  const QCommandLineOption windowSizeOption = startupWindowSizeOption();
  addStartupOptions(parser, debugOption, windowSizeOption);
  // Ends the process on an unknown option, a missing value or help, before any logging is set up.
  parseCommandLineOptions(parser, argc, argv);

  // From here on the Qt message macros go through messageOutputHandler; the level is chosen before
  // the first message is written.
  qInstallMessageHandler(messageOutputHandler);
  if (parser.isSet(debugOption))
    AppState::logLevel_ = AppLog::LevelDebug;

  const QString versionText = QStringLiteral(PENDROVA_VERSION_TEXT);
  qDebug().noquote() << "Pendrova " + versionText;
  const QString logFile = AppState::getDefaultLogFile();
  qInfo().noquote() << "Logging to: " + logFile;
  const QFileInfo logFileInfo(logFile);
  qInfo().noquote() << "Logfile size is" << (logFileInfo.exists() ? logFileInfo.size() : 0) << "bytes";

  // AppState keeps a reference to it, so it lives as long as this function.
  const std::string movebankRestApiUrl = settings().getMovebankRestApiUrl().toStdString();
  qDebug().noquote() << "Movebank REST API url: " + QString::fromStdString(movebankRestApiUrl);

  OzkWidgets ozkWidgets;

  // The Roboto family set next is only known to the font database once these files are registered.
  for (const char* font : FONT_RESOURCES)
    loadFont(QString::fromLatin1(font));
  QFont appFont;
  appFont.setFamily(QStringLiteral("Roboto"));
  QApplication::setFont(appFont);

  // Shared by the version-check client and the main window, so it is declared before both and
  // outlives them.
  QNetworkAccessManager networkManager;

  QString versionCheckBaseUrl;
  QString versionCheckToken;
  {
    settings s;
    versionCheckBaseUrl = s.getVersionCheckBaseUrl();
    versionCheckToken = s.getVersionCheckToken();
  }
  LifeCycleClient lifeCycleClient(networkManager, versionText, versionCheckBaseUrl, versionCheckToken, QString(),
                                  QStringLiteral("Qt"), QString::fromLatin1(qVersion()));

  const QPixmap splashPicture(QStringLiteral(":/images/test-data/splash.png"));
  QSplashScreen splash(splashPicture);
  splash.show();
  splash.showMessage(QStringLiteral("Pendrova ") + versionText + QStringLiteral("\n"), Qt::AlignLeft | Qt::AlignBottom,
                     Qt::black);
  // Paint the splash before the slow steps that follow.
  app.processEvents();

  const QString dataLocation = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  qDebug().noquote() << "data_location: " + dataLocation;
  if (dataLocation.isEmpty())
    qDebug() << "QStandardPaths::writableLocation( QStandardPaths::DataLocation ) not available";

  const QDir tilesDir(dataLocation + QStringLiteral("/tiles"));
  // mkpath also creates missing parent directories; on failure the path is logged and still handed
  // to AppState.
  if (!tilesDir.exists() && !QDir().mkpath(tilesDir.path()))
    qDebug().noquote() << "Can not create " + dataLocation + "/tiles";
  qDebug().noquote() << "tiles_dir: " + tilesDir.path();

  AppState appState(tilesDir, movebankRestApiUrl);

  // Takes references to appState, networkManager and lifeCycleClient, all declared earlier, so
  // each is destroyed after the window.
  MainWindow window(appState, networkManager, lifeCycleClient);

  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, placement uses a 1200x800 area at the origin.
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1200, 800);
  const QString windowSizeText = parser.value(windowSizeOption);
  // The text is passed only when the option was given; windowSizeText lives past the call.
  placeMainWindow(window, available, parser.isSet(windowSizeOption) ? &windowSizeText : nullptr);

  window.setWindowTitle(QStringLiteral("Pendrova"));

  // Both timers fire only once exec runs: the window appears about a second in, and the splash
  // closes two seconds later.
  QTimer::singleShot(1000, &window, &QWidget::show);
  QTimer::singleShot(3000, &splash, &QWidget::close);

  return app.exec();
}
