/*
 * Loads the QML sample-projects page into a QQuickWidget, drives it with clicks, hover moves and
 * property changes, and checks what it asks of its bridge. Most tests give the page
 * RecordingBridge, which logs property writes and invokable calls; the check-box test uses the
 * real QmlBridge and the app settings. SetUp writes kList to a temporary file and points the
 * list-file and server-URL settings at it, so SampleProjectList::load returns those two entries. A
 * test fills bridge.projects, calls show(), then finds items by objectName.
 */
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/settings.h"
#include "projects/QmlBridge.h"
#include "projects/QmlStatusModel.h"
#include "projects/SampleProjectList.h"
#include "resources/PendrovaResources.h"

namespace {

// Stands where the bridge stands and records what the page asks of it.
class RecordingBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(QmlStatusModel* status READ getStatus NOTIFY statusChanged)
  Q_PROPERTY(bool acceptNewDownloads MEMBER accept NOTIFY acceptNewDownloadsChanged)
  Q_PROPERTY(bool cancelRequest MEMBER cancel NOTIFY cancelRequestChanged)
  Q_PROPERTY(bool showOnStartup MEMBER showOnStartup NOTIFY showOnStartupChanged)
  Q_PROPERTY(QVariantList projects MEMBER projects CONSTANT)
 public:
  QmlStatusModel* getStatus() { return &status; }
  // Stores the seven arguments in call order as one list, so a test can compare a whole call with
  // a single QVariantList.
  Q_INVOKABLE void loadSampleProject(QString id, QUrl url, QUrl acc, QUrl ref, qlonglong size, qlonglong inflated,
                                     QString type) {
    loads << QVariantList{id, url, acc, ref, size, inflated, type};
  }
  Q_INVOKABLE void dismissSampleProjectLoader() { ++dismissed; }

  QmlStatusModel status;
  // MEMBER properties: a write from QML stores the value and emits the NOTIFY signal, but a write
  // to the field from C++ emits nothing.
  bool accept = true;
  bool cancel = false;
  bool showOnStartup = true;
  // CONSTANT, so the page reads it once; tests fill it before show().
  QVariantList projects;
  QList<QVariantList> loads;
  int dismissed = 0;
 signals:
  void statusChanged();
  void acceptNewDownloadsChanged();
  void cancelRequestChanged();
  void showOnStartupChanged();
};

// A start tile with no URLs, and a download whose relative URLs are expected to be joined to the
// server URL while its absolute reference URL is kept as is.
const char kList[] = R"([
  {"name": "Start", "thumbnail": "qrc:images/sampleprojects/start.png", "description": "<h2 class_header>Go</h2>",
   "projectId": "start", "projectType": "start"},
  {"name": "Storks", "thumbnail": "qrc:images/sampleprojects/web.png", "description": "<p class_link>Storks</p>",
   "projectId": "storks", "projectURL": "storks/gps.csv", "projectURLacc": "storks/acc.csv",
   "projectURLrefdata": "https://elsewhere.example/ref.csv", "projectSize": 1048576, "projectSizeInflated": 600000,
   "projectType": "movebank_csv"}
])";

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initPendrovaResources();
    const QString list = tmp.filePath("list.json");
    QFile f(list);
    // An ASSERT in SetUp returns early, so the settings are left alone if the file cannot be
    // written.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kList);
    f.close();
    QSettings().setValue(SampleProjectList::LIST_FILE_KEY, list);
    QSettings().setValue(SampleProjectList::SERVER_URL_KEY, "http://127.0.0.1:9/samples");
  }
  void TearDown() override {
    // The view is destroyed first, so the page is torn down while the settings it reads still
    // exist.
    view.reset();
    QSettings().remove(SampleProjectList::LIST_FILE_KEY);
    QSettings().remove(SampleProjectList::SERVER_URL_KEY);
  }

  void show(QObject* bridge) {
    view = std::make_unique<QQuickWidget>();
    // Collects QML warnings raised after loading, such as failed bindings; two tests expect the
    // list to be empty.
    QObject::connect(view->engine(), &QQmlEngine::warnings,
                     [this](const QList<QQmlError>& w) { for (const auto& e : w) warnings << e.toString(); });
    // Set before setSource, so the page's bindings to qmlBridge resolve when they are first
    // evaluated.
    view->rootContext()->setContextProperty("qmlBridge", bridge);
    view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    view->resize(800, 600);
    view->setSource(QUrl("qrc:qml/SampleProjects.qml"));
    for (const QQmlError& e : view->errors()) warnings << e.toString();
    view->show();
    // Geometry is final only once the window is exposed; the short wait lets pending bindings
    // settle before items are looked up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTest::qWait(50);
  }
  // Delegates are visual children of the grid, not QObject children: walk the item tree.
  static QQuickItem* find(QQuickItem* from, const QString& name) {
    // Depth-first, so the first item in tree order with the name wins, the starting item included.
    if (from->objectName() == name)
      return from;
    for (QQuickItem* c : from->childItems())
      if (QQuickItem* hit = find(c, name))
        return hit;
    return nullptr;
  }
  QQuickItem* item(const QString& name) { return find(view->rootObject(), name); }
  QPoint centre(const QString& name) {
    QQuickItem* i = item(name);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a missing item yields QPoint(), so the click lands on the top-left corner.
    EXPECT_NE(i, nullptr) << name.toStdString();
    return i ? i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint() : QPoint();
  }
  void click(const QString& name) { QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre(name)); }
  void moveTo(const QPoint& p) {
    // A button-less move sent straight to the widget gives the page hover enter and leave without
    // any press.
    QMouseEvent ev(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &ev);
  }
  QString infoText() { return view->rootObject()->property("infoText").toString(); }

  QTemporaryDir tmp;
  // The page binds to its bridge, so the bridge outlives it.
  RecordingBridge bridge;
  std::unique_ptr<QmlBridge> realBridge;
  // Declared last, so it is destroyed before both bridges.
  std::unique_ptr<QQuickWidget> view;
  QStringList warnings;
};

TEST_F(PageTest, TilesSendTheirEntryAndStartDismisses) {
  bridge.projects = SampleProjectList::load();
  show(&bridge);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
  QQuickItem* grid = item("grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->property("count").toInt(), 2);

  click("tile_storks");
  ASSERT_EQ(bridge.loads.size(), 1);
  EXPECT_EQ(bridge.loads[0], (QVariantList{"storks", QUrl("http://127.0.0.1:9/samples/storks/gps.csv"),
                                           QUrl("http://127.0.0.1:9/samples/storks/acc.csv"),
                                           QUrl("https://elsewhere.example/ref.csv"), 1048576LL, 600000LL,
                                           "movebank_csv"}));
  // The start tile loads nothing and dismisses the page.
  click("tile_start");
  EXPECT_EQ(bridge.loads.size(), 1);
  EXPECT_EQ(bridge.dismissed, 1);

  // While busy the tiles are veiled and ignore clicks; the way into the main window still works.
  const QPoint picture = item("tile_start")->mapToScene(QPointF(item("tile_start")->width() / 2, 30)).toPoint();
  // Samples a pixel 30 px below the top of the start tile, before and after the page turns busy;
  // the veil must raise its lightness by more than 40.
  const QColor ready = view->grab().toImage().pixelColor(picture);
  bridge.accept = false;
  // The field write emits nothing, so the NOTIFY signal is raised by hand.
  emit bridge.acceptNewDownloadsChanged();
  QTest::qWait(50);
  const QColor busy = view->grab().toImage().pixelColor(picture);
  EXPECT_GT(busy.lightness(), ready.lightness() + 40) << ready.name().toStdString() << " " << busy.name().toStdString();
  click("tile_storks");
  click("tile_start");
  EXPECT_EQ(bridge.loads.size(), 1);
  EXPECT_EQ(bridge.dismissed, 1);
  click("openMainWindow");
  EXPECT_EQ(bridge.dismissed, 2);
}

TEST_F(PageTest, TheDescriptionFollowsAHoverOfHalfASecond) {
  bridge.projects = SampleProjectList::load();
  show(&bridge);
  const QString welcome = infoText();
  EXPECT_EQ(welcome, "<h2 style=\"color:#2980b9;font-variant:small-caps\">Welcome to Pendrova</h2>");

  // 300 ms of hover stays under the half-second delay, so after leaving the tile the text must not
  // change, even after a further 400 ms.
  moveTo(centre("tile_storks"));
  QTest::qWait(300);
  moveTo(QPoint(5, 5));
  QTest::qWait(400);
  EXPECT_EQ(infoText(), welcome);

  moveTo(centre("tile_storks"));
  QTest::qWait(600);
  // 1048576 + 600000 bytes are 1.57 MB, shown rounded.
  EXPECT_EQ(infoText(), "<p style=\"color:#2980b9\">Storks</p><p>[2 MB Diskspace required]</p>");
  // Moving straight to another tile replaces the text after the delay; the start entry has no
  // sizes, so no disk-space line is added.
  moveTo(centre("tile_start"));
  QTest::qWait(600);
  EXPECT_EQ(infoText(), "<h2 style=\"color:#2980b9;font-variant:small-caps\">Go</h2>");
}

// Records the links the desktop would open.
class LinkRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

TEST_F(PageTest, DescriptionLinksOpenOnlyWebPages) {
  show(&bridge);
  LinkRecorder recorder;
  // Routes every scheme under test to the recorder, so no link reaches a real browser or mail
  // client.
  for (const char* scheme : {"http", "https", "file", "mailto"})
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
  for (const char* link : {"https://www.example.org/a", "file:///etc/passwd", "mailto:x@example.org", "HTTP://example.org/"})
    QMetaObject::invokeMethod(view->rootObject(), "openLink", Q_ARG(QVariant, QString(link)));
  for (const char* scheme : {"http", "https", "file", "mailto"})
    QDesktopServices::unsetUrlHandler(scheme);
  // The https link and the upper-case HTTP link are opened; the file and mailto links are dropped.
  EXPECT_EQ(recorder.urls, (QList<QUrl>{QUrl("https://www.example.org/a"), QUrl("HTTP://example.org/")}));
}

TEST_F(PageTest, ProgressShowsOnlyWhileRunningAndCancelIsSent) {
  show(&bridge);
  QQuickItem* row = item("progressRow");
  ASSERT_NE(row, nullptr);
  // With downloads accepted, the row is hidden at 0 and 100 and shown at 0.5 and 99.9.
  for (const auto& [p, visible] : std::vector<std::pair<double, bool>>{{0, false}, {0.5, true}, {99.9, true}, {100, false}}) {
    bridge.status.setProgress(p);
    EXPECT_EQ(row->isVisible(), visible) << p;
  }
  bridge.status.setProgress(40);
  bridge.status.setInfoText("download: gps");
  QTest::qWait(50);
  EXPECT_EQ(item("statusText")->property("text").toString(), "Status: download: gps");
  click("cancel");
  EXPECT_TRUE(bridge.cancel);

  // A request that has brought nothing yet can be cancelled all the same.
  bridge.cancel = false;
  // Progress 0 while downloads are refused: the row and the cancel button show, but the bar stays
  // hidden.
  bridge.status.setProgress(0);
  bridge.accept = false;
  emit bridge.acceptNewDownloadsChanged();
  QTest::qWait(50);
  EXPECT_TRUE(row->isVisible());
  EXPECT_TRUE(item("cancel")->isVisible());
  EXPECT_FALSE(item("progressBar")->isVisible());
  click("cancel");
  EXPECT_TRUE(bridge.cancel);
}

TEST_F(PageTest, TheCheckBoxAndTheSettingAgree) {
  settings().setSampleViewerShowOnStartup(true);
  realBridge = std::make_unique<QmlBridge>();
  show(realBridge.get());
  QQuickItem* box = item("showOnStartup");
  ASSERT_NE(box, nullptr);
  for (bool expected : {false, true, false}) {
    click("showOnStartup");
    EXPECT_EQ(box->property("checked").toBool(), expected);
    EXPECT_EQ(settings().getSampleViewerShowOnStartup(), expected);
  }
  // The bridge's flag reaches the page as a property, though a slot shares its name.
  ASSERT_NE(item("veil"), nullptr);
  EXPECT_FALSE(item("veil")->isVisible());
  realBridge->denyNewDownloads();
  EXPECT_TRUE(item("veil")->isVisible());
  realBridge->acceptNewDownloads();
  EXPECT_FALSE(item("veil")->isVisible());

  // The shipped list: the way in first, then the product site; the page loads cleanly.
  QSettings().remove(SampleProjectList::LIST_FILE_KEY);
  const QVariantList shipped = SampleProjectList::load();
  ASSERT_GE(shipped.size(), 2);
  EXPECT_EQ(shipped[0].toMap()["projectType"], "start");
  EXPECT_EQ(shipped[1].toMap()["projectType"], "link");
  // Checked last, so a warning raised during any step above fails the test.
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST(SampleProjectListTest, BadListsAreRefusedWithTheirReason) {
  QTemporaryDir tmp;
  // Each body is paired with a fragment that must appear in the error message; the byte-count
  // cases are text, too large and fractional.
  const std::vector<std::pair<QByteArray, std::string>> cases = {
      {"{\"name\": 1}", "not a list"},
      {"[1]", "entry 1 is not an object"},
      {"[{\"projectType\": \"start\"}]", "lacks"},
      {"[{\"projectId\": \"a\", \"projectType\": \"movebank_csv\", \"projectSize\": \"big\"}]", "byte count"},
      {"[{\"projectId\": \"a\", \"projectType\": \"movebank_csv\", \"projectSize\": 1e300}]", "byte count"},
      {"[{\"projectId\": \"a\", \"projectType\": \"cloud_scene_zip\", \"projectSizeInflated\": 2.5}]", "byte count"},
      {"[{", "offset"},
  };
  for (const auto& [body, reason] : cases) {
    QFile f(tmp.filePath("l.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(body);
    f.close();
    try {
      // readFile must throw std::runtime_error; if it returns, the failure names the offending
      // body.
      SampleProjectList::readFile(f.fileName(), "http://x/");
      ADD_FAILURE() << body.constData();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  // A configured list that cannot be used falls back to the built-in one.
  initPendrovaResources();
  QSettings().setValue(SampleProjectList::LIST_FILE_KEY, tmp.filePath("missing.json"));
  const QVariantList fallback = SampleProjectList::load();
  QSettings().remove(SampleProjectList::LIST_FILE_KEY);
  ASSERT_FALSE(fallback.isEmpty());
  EXPECT_EQ(fallback[0].toMap()["projectId"], "start");
}

}  // namespace

#include "SampleProjectsPageTest.moc"
