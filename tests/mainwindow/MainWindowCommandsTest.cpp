// Window commands: layout store, restore and reset, the sample page, shortcuts, the detailed
// log, help and settings entries, the update message and the start-up screenshot.
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <iostream>

#include "WindowFixture.h"
#include "app/RuntimeSettings.h"
#include "model/log.h"
#include "app/settings.h"

namespace {
QDockWidget* dock(QMainWindow& w, const char* name) { return w.findChild<QDockWidget*>(name); }

const char* const kDocks[] = {"dock_open_studies", "dock_time_control", "dock_acceleration_data", "dock_event_data",
                              "dock_reference_data", "dock_bookmarks", "dock_report_viewer"};

QStringList visibleDocks(QMainWindow& w) {
  QStringList out;
  for (const char* n : kDocks)
    if (dock(w, n)->isVisible())
      out << n;
  return out;
}

// A failing ASSERT_TRUE inside a void helper returns only from this helper, so the calling test
// carries on even if the window was never exposed.
void showAndWait(QWidget& w) {
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// Collects the message handler's texts while it lives.
class MessageCapture {
 public:
  // The texts live in a function-local static, so the handler lambda can reach them without
  // capturing anything; clearing them here makes each capture start out empty.
  MessageCapture() {
    texts().clear();
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // qInstallMessageHandler takes; the handler it replaces is kept for the destructor.
    previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
      texts() << msg;
    });
  }
  // Reinstates the handler that was active before, so messages logged after this scope ends go
  // where they went before.
  ~MessageCapture() { qInstallMessageHandler(previous_); }
  static QStringList& texts() {
    static QStringList t;
    return t;
  }

 private:
  QtMessageHandler previous_;
};
}  // namespace

// Hiding time control and showing event and reference data must survive the close: the next window
// shows studies, event data and reference data, and keeps the left dock area in the bottom-left
// corner.
TEST_F(WindowTest, ClosingStoresTheLayoutAndTheNextWindowRestoresIt) {
  MainWindow& w = makeWindow();
  showAndWait(w);
  dock(w, "dock_time_control")->hide();
  w.showEventDataWindow(true);
  w.showReferenceData(true);
  closeWindow(w);
  // A default-constructed QSettings opens the application's default store, which is the one the
  // window's keys are read back from here.
  QSettings s;
  EXPECT_FALSE(s.value("mainwindow/geometry").toByteArray().isEmpty());
  EXPECT_FALSE(s.value("mainwindow/state").toByteArray().isEmpty());

  MainWindow& w2 = makeWindow();
  showAndWait(w2);
  EXPECT_EQ(visibleDocks(w2), (QStringList{"dock_open_studies", "dock_event_data", "dock_reference_data"}));
  EXPECT_EQ(w2.corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
}

// Only the geometry key is removed and "mainwindow/state" stays, so dock visibility must still
// come back from the state alone: studies toggled off and acceleration toggled on leave time
// control and acceleration.
TEST_F(WindowTest, StoredStateWithoutGeometryStillRestoresTheDocks) {
  {
    MainWindow& w = makeWindow();
    showAndWait(w);
    w.showHideOpenStudies();
    w.showHideAccelerationWindow();
    closeWindow(w);
  }
  QSettings().remove("mainwindow/geometry");
  MainWindow& w = makeWindow();
  showAndWait(w);
  EXPECT_EQ(visibleDocks(w), (QStringList{"dock_time_control", "dock_acceleration_data"}));
}

TEST_F(WindowTest, AccelerationDockGetsItsHeightTheFirstTimeItIsShownOnly) {
  MainWindow& w = makeWindow();
  showAndWait(w);
  QDockWidget* acc = dock(w, "dock_acceleration_data");
  w.showAcceleratorWindow(true);
  QCoreApplication::processEvents();
  // The first show sets the dock's height to 400; after it is resized to another height, hiding
  // and showing it again keeps that height rather than going back to 400.
  EXPECT_EQ(acc->height(), 400);
  w.resizeDocks({acc}, {250}, Qt::Vertical);
  QCoreApplication::processEvents();
  const int resized = acc->height();
  EXPECT_NE(resized, 400);
  w.showAcceleratorWindow(false);
  w.showAcceleratorWindow(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(acc->height(), resized);
}

TEST_F(WindowTest, ResetWindowStatePutsEveryDockBackAndForgetsTheStoredLayout) {
  MainWindow& w = makeWindow();
  showAndWait(w);
  QDockWidget* studies = dock(w, "dock_open_studies");
  studies->setFloating(true);
  dock(w, "dock_time_control")->hide();
  w.addDockWidget(Qt::LeftDockWidgetArea, dock(w, "dock_bookmarks"));
  dock(w, "dock_bookmarks")->show();
  dock(w, "dock_report_viewer")->setFloating(false);
  w.findChild<QToolBar*>("hider_toolbar")->hide();
  // The same window is shown again after closing; the close has stored a layout, which the reset
  // must then delete from the settings.
  closeWindow(w);  // stores a layout
  ASSERT_TRUE(QSettings().contains("mainwindow/state"));
  showAndWait(w);

  // Through the Window menu's entry.
  QAction* reset = nullptr;
  // The entry is found by its visible text, so a changed menu text leaves reset null and the
  // ASSERT below stops the test.
  for (QAction* a : w.findChild<QMenu*>("menuWindows")->actions())
    if (a->text() == "Reset Window State")
      reset = a;
  ASSERT_NE(reset, nullptr);
  reset->trigger();
  QCoreApplication::processEvents();

  // After the reset neither layout key is stored, only studies and time control are visible,
  // studies is docked left at width 300, bookmarks is back at the top, the report viewer floats
  // again and the hider toolbar shows.
  EXPECT_FALSE(QSettings().contains("mainwindow/state"));
  EXPECT_FALSE(QSettings().contains("mainwindow/geometry"));
  EXPECT_EQ(visibleDocks(w), (QStringList{"dock_open_studies", "dock_time_control"}));
  EXPECT_FALSE(studies->isFloating());
  EXPECT_EQ(w.dockWidgetArea(studies), Qt::LeftDockWidgetArea);
  EXPECT_EQ(w.dockWidgetArea(dock(w, "dock_bookmarks")), Qt::TopDockWidgetArea);
  EXPECT_TRUE(dock(w, "dock_report_viewer")->isFloating());
  EXPECT_TRUE(w.findChild<QToolBar*>("hider_toolbar")->isVisible());
  EXPECT_EQ(studies->width(), 300);
  EXPECT_EQ(w.corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
}

TEST_F(WindowTest, SamplePageHidesTheMainLayoutAndLeavingItRestoresTheVisibleDocks) {
  MainWindow& w = makeWindow();
  auto* page = new QWidget;
  w.setSamplePage(page);
  showAndWait(w);
  w.showEventDataWindow(true);
  dock(w, "dock_time_control")->hide();
  const QStringList before = visibleDocks(w);
  auto* stack = w.findChild<QStackedWidget*>("mainViewportStack");

  // Clicking the hider widget switches the stack to the sample page and hides every dock, the
  // hider toolbar and the menu bar; the layout is stored in the settings at this point.
  QTest::mouseClick(w.findChild<QWidget*>("sampleWidgetHider"), Qt::LeftButton);
  EXPECT_TRUE(w.isSampleViewShown());
  EXPECT_EQ(stack->currentWidget(), page);
  EXPECT_TRUE(visibleDocks(w).isEmpty());
  EXPECT_FALSE(w.findChild<QToolBar*>("hider_toolbar")->isVisible());
  EXPECT_FALSE(w.menuBar()->isVisible());
  EXPECT_TRUE(QSettings().contains("mainwindow/state"));

  w.hideSampleView();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.isSampleViewShown());
  EXPECT_EQ(stack->currentIndex(), w.getMainPageIndex());
  // Leaving the page brings back exactly the docks that were visible before it, here event data on
  // and time control off, plus the toolbar and menu bar.
  EXPECT_EQ(visibleDocks(w), before);
  EXPECT_TRUE(w.findChild<QToolBar*>("hider_toolbar")->isVisible());
  EXPECT_TRUE(w.menuBar()->isVisible());
}

TEST_F(WindowTest, ClosingWhileTheSamplePageIsShownStoresTheLayoutFromBeforeThePage) {
  {
    MainWindow& w = makeWindow();
    w.setSamplePage(new QWidget);
    showAndWait(w);
    w.showReferenceData(true);
    // While the page is up every dock is hidden, yet the close must store the earlier layout, so
    // the next window shows reference data next to the defaults.
    w.showSampleView();
    closeWindow(w);
  }
  MainWindow& w = makeWindow();
  showAndWait(w);
  EXPECT_EQ(visibleDocks(w), (QStringList{"dock_open_studies", "dock_time_control", "dock_reference_data"}));
  EXPECT_TRUE(w.findChild<QToolBar*>("hider_toolbar")->isVisible());
}

TEST_F(WindowTest, ScalingShortcutsStepByATenthAndNeverGoBelowOne) {
  // Scaling is held process-wide in RuntimeSettings, so it is first brought back down to 1.0
  // before the window exists.
  while (RuntimeSettings::getScaling() > 1.0)
    RuntimeSettings::scalingDecrease();
  MainWindow& w = makeWindow();
  showAndWait(w);
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

  // Ctrl+Minus at 1.0 stays at 1.0; two Ctrl+Plus steps then give 1.2 and one Ctrl+Minus gives
  // 1.1, compared with a tolerance because repeated tenths are not exact in double.
  QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(RuntimeSettings::getScaling(), 1.0);
  QTest::keyClick(&w, Qt::Key_Plus, Qt::ControlModifier);
  QTest::keyClick(&w, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_NEAR(RuntimeSettings::getScaling(), 1.2, 1e-9);
  QTest::keyClick(&w, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_NEAR(RuntimeSettings::getScaling(), 1.1, 1e-9);
  // Takes off the step that is left so the shared scaling is back at 1.0 for later tests.
  RuntimeSettings::scalingDecrease();
}

TEST_F(WindowTest, KeysSwitchTracesMapCaptionsAndFullScreen) {
  MainWindow& w = makeWindow();
  showAndWait(w);
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

  // Each key toggles, so the starting value is read first rather than assumed, and pressing twice
  // must give it back.
  const bool traces = RuntimeSettings::showTraces();
  QTest::keyClick(&w, Qt::Key_F5);
  EXPECT_EQ(RuntimeSettings::showTraces(), !traces);
  QTest::keyClick(&w, Qt::Key_F5);
  EXPECT_EQ(RuntimeSettings::showTraces(), traces);

  // Stored in the settings, so they survive a restart.
  const bool coordinates = settings().getShowCoordinates();
  const bool ids = settings().getShowIndividualIds();
  // C toggles the coordinates and L the individual ids; the values are read back through
  // settings(), where they are stored.
  QTest::keyClick(&w, Qt::Key_C);
  QTest::keyClick(&w, Qt::Key_L);
  EXPECT_EQ(settings().getShowCoordinates(), !coordinates);
  EXPECT_EQ(settings().getShowIndividualIds(), !ids);
  QTest::keyClick(&w, Qt::Key_C);
  EXPECT_EQ(settings().getShowCoordinates(), coordinates);

  EXPECT_FALSE(w.isFullScreen());
  // F11 switches full screen on and pressing it again switches it off.
  QTest::keyClick(&w, Qt::Key_F11);
  EXPECT_TRUE(w.isFullScreen());
  QTest::keyClick(&w, Qt::Key_F11);
  EXPECT_FALSE(w.isFullScreen());
}

TEST_F(WindowTest, DetailedLogTeesStandardErrorIntoTheLogFileUntilSwitchedOff) {
  MainWindow& w = makeWindow();
  auto* action = w.findChild<QAction*>("actionDetailedLog");
  // Keeps the original stream buffer: switching on must replace std::cerr's buffer, and switching
  // off must put back exactly this one.
  std::streambuf* plain = std::cerr.rdbuf();
  const QString logFile = AppState::getDefaultLogFile();
  // Two rounds check that the log can be switched on again after being switched off, each round
  // writing its own marker.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    action->trigger();
    ASSERT_TRUE(action->isChecked());
    // Switching on sets the log level to 5 and switching off sets it to 4.
    EXPECT_EQ(AppState::logLevel_.load(), 5);
    EXPECT_NE(std::cerr.rdbuf(), plain);
    const std::string marker = "detailed-log-marker-" + std::to_string(round);
    // std::endl flushes the stream, so the marker is in the file before the file is read back.
    std::cerr << marker << std::endl;
    action->trigger();
    EXPECT_EQ(AppState::logLevel_.load(), 4);
    EXPECT_EQ(std::cerr.rdbuf(), plain);
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(QByteArray::fromStdString(marker)));
  }
  // Written after the last switch-off, with std::cerr on its own buffer again, so this marker must
  // not reach the log file.
  std::cerr << "after-switch-off-marker" << std::endl;
  QFile f(logFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains("after-switch-off-marker"));
}

TEST_F(WindowTest, DestroyingTheWindowDropsTheGangsItsViewsReferTo) {
  makeWindow();
  // Two gangs raise nextGangId to 2; destroying the window empties gangs while the counter stays
  // at 2.
  appState.getGang(appState.nextGangId++);
  appState.getGang(appState.nextGangId++);
  window.reset();
  EXPECT_TRUE(appState.gangs.empty());
  EXPECT_EQ(appState.nextGangId, 2);
}

TEST_F(WindowTest, NewerVersionFromTheServiceShowsTheUpdateMessage) {
  // The download URL holds "<b>", which must show up percent-encoded in the rich text, while the
  // version itself is set in bold.
  server.body =
      R"({"current-version":"v99.1.0","download-url":"https://example.org/get<b>","changelog-url":"https://example.org/c"})";
  QSignalSpy answered(&server, &VersionServer::answered);
  QSignalSpy update(&client, &LifeCycleClient::updateAvailable);
  makeWindow();  // the window asks at once
  // Waits up to five seconds for the updateAvailable signal from the client.
  ASSERT_TRUE(update.wait(5000));
  EXPECT_EQ(server.requests, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].title, "Update - Pendrova");
  EXPECT_EQ(messages[0].icon, QMessageBox::Information);
  EXPECT_EQ(messages[0].format, Qt::RichText);
  EXPECT_TRUE(messages[0].text.contains("<b>v99.1.0</b>"));
  EXPECT_TRUE(messages[0].text.contains("https://example.org/get%3Cb%3E"));

  // "Check for Updates" asks again; each answer shows the message once.
  window->findChild<QAction*>("actionCheckForUpdates")->trigger();
  // The second answer adds exactly one more request and one more message, two of each in all.
  ASSERT_TRUE(update.wait(5000));
  EXPECT_EQ(server.requests, 2);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(WindowTest, CurrentVersionShowsNothing) {
  QSignalSpy answered(&server, &VersionServer::answered);
  makeWindow();
  // Waiting for the server's answer, then one more event pass, gives any message the chance to
  // arrive before checking that none did.
  ASSERT_TRUE(answered.wait(5000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages.empty());
}

TEST_F(WindowTest, HelpAndSettingsEntriesRunTheirDialogsAndTheDocumentationPage) {
  MainWindow& w = makeWindow();
  w.findChild<QAction*>("actionSettings")->trigger();
  w.findChild<QAction*>("actionAbout")->trigger();
  // The dialogs list holds the names in the order the entries were triggered: settings first, then
  // about.
  EXPECT_EQ(dialogs, (std::vector<QString>{"SettingsDialog", "about_dialog"}));
  w.findChild<QAction*>("actionDocumentation")->trigger();
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0], MainWindow::DOCUMENTATION_URL);
  EXPECT_TRUE(w.get_app_state() == &appState);
}

TEST_F(WindowTest, ToolWindowsExistFromTheStart) {
  MainWindow& w = makeWindow();
  // Installed after the window is built, so only messages from the show calls below are captured.
  MessageCapture capture;
  // The episode and quick-facts windows exist from the start: showing them warns of nothing.
  w.showGroupingsEpisodesForm(true);
  w.showGroupingsEpisodesForm(false);
  EXPECT_FALSE(MessageCapture::texts().contains("No GroupingsEpisodesForm"));
  w.showQuickFactsForm(false);
  EXPECT_FALSE(MessageCapture::texts().contains("No QuickFactsForm"));
}

TEST(WindowTimeLabel, IsTheUtcTimeWithMillisecondsAndATrailingBlank) {
  // Each case pairs epoch milliseconds with its UTC label; -1 shows that times before the epoch
  // round down to the previous second with 999 ms, and the trailing blank belongs to every label.
  const std::pair<qint64, const char*> cases[] = {
      {1614834367089LL, "2021-03-04 05:06:07.089 "},
      {0, "1970-01-01 00:00:00.000 "},
      {-1, "1969-12-31 23:59:59.999 "},
      {1609459199999LL, "2020-12-31 23:59:59.999 "},
  };
  for (const auto& [ms, text] : cases)
    EXPECT_EQ(MainWindow::timeLabel(ms), QString::fromLatin1(text)) << ms;
}

TEST_F(WindowTest, WindowAfterStartUpIsPaintedNotBlank) {
  MainWindow& w = makeWindow();
  showAndWait(w);
  const QImage image = w.grab().toImage();
  ASSERT_FALSE(image.isNull());
  // Sampling every fourth pixel in both directions keeps the set small while still catching each
  // distinct colour region.
  QSet<QRgb> colors;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      colors.insert(image.pixel(x, y));
  // Menu text, dock titles, the tree's base and the hider labels' dark backgrounds.
  EXPECT_GT(colors.size(), 3);
  // The open-studies label is dark while its dock is shown.
  auto* label = w.findChild<QWidget*>("treeWidgetHider");
  // One point just inside the label, a pixel in from the left and two up from its bottom, and one
  // inside the tree; both are scaled by the device pixel ratio because the grabbed image is in
  // device pixels.
  const QPoint inLabel = label->mapTo(&w, QPoint(1, label->height() - 2));
  const QPoint inTree = w.findChild<QWidget*>("treeWidget")->mapTo(&w, QPoint(40, 100));
  EXPECT_NE(image.pixel(inLabel * image.devicePixelRatio()), image.pixel(inTree * image.devicePixelRatio()));
}
