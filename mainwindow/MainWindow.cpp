/*
 * Builds the main window's widgets, docks, menus and shortcuts in the constructor and tears them
 * down in a fixed order in the destructor. The views are made before createDocks so that each dock
 * receives its content. The docks are made before the hider labels and the layout restore that
 * refer to them. Window geometry and dock state are kept in QSettings under two keys. The sample
 * page hides the docks and the menu bar, and stores the layout to come back to. Dialogs and
 * messages go through the asker, which setAsker may replace.
 */
#include "mainwindow/MainWindow.h"
#include "bursts/BurstWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDockWidget>
#include <QHeaderView>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimeZone>
#include <QToolBar>
#include <QTreeWidget>

#include <iostream>

#include "app/AppState.h"
#include "app/RuntimeSettings.h"
#include "app/SettingsDialog.h"
#include "app/about_dialog.h"
#include "app/lifecycleclient.h"
#include "model/log.h"
#include "app/settings.h"
#include "loading/StudyMbStudyImpl.h"
#include "mainwindow/BaseLayerSet.h"
#include "mainwindow/StudyTreeState.h"
#include "mainwindow/WindowAsker.h"
#include "spaceuse/KDEWidget.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/AreaStatsWidget.h"
#include "map/ILayerRef.h"
#include "map/Wind.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"
#include "model/ColorTrackBy.h"
#include "ozkwidgets/RotatedClickableLabel.h"
#include "projects/QmlBridge.h"
#include "timeviews/Bookmark.h"
#include "timeviews/BookmarksWidget.h"
#include "timeviews/QuickFactsSource.h"
#include "timeviews/EventWidget.h"
#include "timeviews/GroupingsEpisodesForm.h"
#include "timeviews/RefDataTableForm.h"
#include "timeviews/time_widget.h"
#include "video/VideoSyncWidget.h"

// These keys hold saveGeometry and saveState data; restoreWindowLayout treats the presence of the
// state key alone as meaning a layout was saved.
const QString MainWindow::GEOMETRY_KEY = QStringLiteral("mainwindow/geometry");
const QString MainWindow::STATE_KEY = QStringLiteral("mainwindow/state");
const QUrl MainWindow::DOCUMENTATION_URL(QStringLiteral("https://www.pendrova.org/docs/getting-started/"));
const QUrl MainWindow::PRODUCT_SITE_URL(QStringLiteral("https://www.pendrova.org/"));

MainWindow::MainWindow(AppState& appState, QNetworkAccessManager& networkManager,
                                       LifeCycleClient& lifeCycleClient, QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui_MainWindow),
      appState(appState),
      networkManager(networkManager),
      lifeCycleClient(lifeCycleClient),
      baseLayerGroup(new QActionGroup(this)),
      colorTrackGroup(new QActionGroup(this)),
      asker_(std::make_unique<QtWindowAsker>()) {
  // Exclusive groups make these menus act as radio choices: checking one base layer or one
  // colouring unchecks the rest.
  baseLayerGroup->setExclusive(true);
  colorTrackGroup->setExclusive(true);

  // setupUi must come first, because every later step reaches widgets through ui.
  ui->setupUi(this);

  // Its view does not exist in this program; the entry stays visible but unusable.
  ui->action_AnalyzeData_ACC_Sphere_Histogram->setEnabled(false);

  // The answer arrives from the event loop, so connecting after the call loses nothing.
  lifeCycleClient.checkVersion();
  // This is a string-based connection, which is checked only at run time; a signature mismatch
  // produces a warning instead of a compile error.
  connect(&lifeCycleClient, SIGNAL(updateAvailable(QString, QUrl, QUrl)), this,
          SLOT(on_softwareUpdateAvailable(QString, QUrl, QUrl)));

  QTreeWidget* tree = ui->treeWidget;
  // Column 0 holds the row names and stretches; columns 1 and 2 hold each row's check box and zoom
  // button and stay fixed at 24 pixels.
  tree->setColumnCount(3);
  // The style's minimum section size would keep the icon columns wider than 24 pixels.
  tree->header()->setMinimumSectionSize(24);
  tree->setColumnWidth(1, 24);
  tree->setColumnWidth(2, 24);
  tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  tree->header()->setSectionResizeMode(2, QHeaderView::Fixed);
  // Context menu requests are handled by prepareTreeWidgetContextMenu, which is connected further
  // down.
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  tree->setMouseTracking(true);

  hiderToolbar = new QToolBar(this);
  // An object name lets saveState and restoreState recognise the toolbar that carries the hider
  // strip.
  hiderToolbar->setObjectName(QStringLiteral("hider_toolbar"));
  hiderToolbar->setMovable(false);
  hiderToolbar->setFloatable(false);
  hiderToolbar->addWidget(ui->hiderStrip);
  addToolBar(Qt::LeftToolBarArea, hiderToolbar);

  // The views are built before createDocks, which places them in docks. connectBurstViewDock,
  // createHiderLabels and restoreWindowLayout all use the dock pointers, so they must come after
  // it.
  createTimeControl();
  createBookmarks();
  createEventView();
  createBurstView();
  createEpisodesForm();
  areaStatsWidget = new AreaStatsWidget();
  // A tool window of its own that must not keep the program running once the main window closed.
  areaStatsWidget->setAttribute(Qt::WA_QuitOnClose, false);
  createReferenceDataForm();
  createDocks();
  connectBurstViewDock();
  createHiderLabels();
  restoreWindowLayout();

  // All annotation actions start disabled until a study enables them.
  setAnnotationGuiEnabled(false, false, false);
  // Any change in the study structure rebuilds the activity plot menu.
  connect(this, &MainWindow::structure_changed, this, &MainWindow::updateActivityPlotMenu);

  for (QAction* a : {ui->action_OSM_base_layer, ui->action_Azure_Maps_Road_base_layer,
                     ui->action_Azure_Maps_Arial_base_layer, ui->action_BMNG_base_layer,
                     ui->action_BMNG_full_set_2004_base_layer, ui->action_NDVI_base_layer,
                     ui->action_Modis_chlorophyll_in_sea_water})
    baseLayerGroup->addAction(a);
  // The first base layer starts checked; the exclusive group keeps the others unchecked.
  ui->action_OSM_base_layer->setChecked(true);

  // Each colouring action carries its ColorTrackBy value.
  const std::pair<QAction*, ColorTrackBy> colorActions[] = {
      {ui->actionDefaultColor, ColorDefault},
      {ui->actionPoint_Index, ColorPointIndex},
      {ui->actionTimestamp, ColorTimestamp},
      {ui->actionGPS_Speed_over_Ground, ColorSpeedOverGround},
      {ui->actionGPS_Height, ColorHeight},
      {ui->actionTemperature, ColorTemperature},
      {ui->actionBattery_Voltage, ColorBatteryVoltage},
      {ui->actionDBBMM_Average_Window_Variance, ColorDbbmmAverageWindowVariance},
      {ui->actionAnnotation, ColorAnnotation}};
  for (const auto& [action, value] : colorActions) {
    colorTrackGroup->addAction(action);
    // The enum travels as an int in the action's data and must be cast back wherever it is read.
    action->setData(static_cast<int>(value));
  }
  ui->actionDefaultColor->setChecked(true);
  connectColorTrackActions();

  // The shortcuts come after createTimeControl because the "r" shortcut connects to timeWidget.
  createShortcuts();
  initStudyTree();
  setStudyTimeControl(timeWidget);
  createMap();
  createBaseLayers();
  connectMapToTime();
  createQuickFacts();
  createKdePanel();
  imuParts();  // the IMU windows, hidden until asked for
  connect(ui->treeWidget, &QTreeWidget::customContextMenuRequested, this,
          &MainWindow::prepareTreeWidgetContextMenu);

  // Whatever page shows while the constructor runs is taken as the main page; hideSampleView
  // returns to it.
  mainPageIndex = ui->mainViewportStack->currentIndex();
  bookmarkLoadDefault();

  connect(ui->actionDetailedLog, &QAction::triggered, this, &MainWindow::onDetailedLogTriggered);

  // The sample page is added only after mainPageIndex has been recorded; if no page is added,
  // showSampleView just logs.
  createSamplePage();
  settings s;
  // With the startup setting on, the sample view opens at once; showSampleView first stores the
  // current layout.
  if (s.getSampleViewerShowOnStartup()) {
    showSampleView();
    qDebug() << "sample project added to layout";
  }
}

MainWindow::~MainWindow() {
  std::cerr << "MainWindow::~MainWindow" << std::endl;
  // The page binds to the bridge, which goes with the window's members: the page goes first.
  if (samplePageIndex >= 0)
    delete ui->mainViewportStack->widget(samplePageIndex);
  // The video window saves its mapping and ends its player while the time hub and the asker
  // it uses still exist.
  videoSyncWidget_.reset();
  // The docks are destroyed with the widget, after this body: their signals must not reach a
  // window (and a map) that is already gone.
  if (dockAccelerationData) disconnect(dockAccelerationData, nullptr, this, nullptr);
  // Each part is released while the parts it reports to still exist, so the order of these steps
  // matters.
  destroyQuickFacts();
  kdeWidget_.reset();
  delete episodesForm;
  episodesForm = nullptr;
  // Overlay entries and gangs hold registrations on the window's map and rows of its trees,
  // so they go before any of the window's parts.
  appState.cleanupLayerEntries();
  waitForImuFits();
  appState.cleanupAllGangs();
  delete areaStatsWidget;  // the hull layers that report to it went with the studies
  areaStatsWidget = nullptr;
  windOwner.reset();  // stops the particle thread while the map and the hub still exist
  releaseMapLayers();
  destroyMap();
  // ui is deleted near the end because the steps above still reach widgets through it.
  delete ui;
  ui = nullptr;
  // Puts the plain standard-error buffer back.
  logfileRedirect.reset();
}

// A null asker is ignored. Since the constructor always creates one, asker_ is never null and
// calls through it need no check.
void MainWindow::setAsker(std::unique_ptr<WindowAsker> asker) {
  if (asker)
    asker_ = std::move(asker);
}

void MainWindow::createDocks() {
  // One row per dock. The member pointer is filled in as the dock is made; the object name is what
  // saveState and restoreState match on, so renaming it loses the dock's saved placement.
  struct DockRow {
    QDockWidget** member;
    const char* title;
    const char* name;
    QWidget* content;
    Qt::DockWidgetArea area;
    bool visible;
  };
  // Views not built yet leave their dock empty.
  const DockRow rows[] = {
      {&dockOpenStudies, "Open Studies", "dock_open_studies", ui->treeWidget, Qt::LeftDockWidgetArea, true},
      {&dockTimeControl, "Time Control", "dock_time_control", timeWidget, Qt::BottomDockWidgetArea, true},
      {&dockAccelerationData, "Acceleration Data", "dock_acceleration_data", burstWidget, Qt::TopDockWidgetArea, false},
      {&dockEventData, "Event Data", "dock_event_data", eventWidget, Qt::RightDockWidgetArea, false},
      {&dockReferenceData, "Reference Data", "dock_reference_data", refDataTableForm, Qt::RightDockWidgetArea, false},
      {&dockBookmarks, "Bookmarks", "dock_bookmarks", bookmarksWidget, Qt::TopDockWidgetArea, false},
      {&dockReportViewer, "Report Viewer", "dock_report_viewer", nullptr, Qt::RightDockWidgetArea, false},
  };
  for (const DockRow& row : rows) {
    auto* dock = new QDockWidget(tr(row.title), this);
    dock->setObjectName(QString::fromLatin1(row.name));
    if (row.content)
      dock->setWidget(row.content);
    addDockWidget(row.area, dock);
    *row.member = dock;
  }
  // The report viewer starts as a separate floating window.
  dockReportViewer->setFloating(true);
  // Hiding happens in a second pass, after every dock has been added. Every dock's toggle action
  // goes into the Windows menu, whether the dock is shown or hidden.
  for (const DockRow& row : rows) {
    if (!row.visible)
      (*row.member)->hide();
    ui->menuWindows->addAction((*row.member)->toggleViewAction());
  }

  // The preview window belongs to a later subsystem; its entry follows it once it exists.
  auto* imuPreview = new QAction(tr("IMU Preview"), this);
  imuPreview->setObjectName(QStringLiteral("action_imu_preview"));
  imuPreview->setCheckable(true);
  imuPreview->setChecked(false);
  ui->menuWindows->addAction(imuPreview);
  ui->menuWindows->addSeparator();
  // Reset removes the saved layout and rebuilds the default one; see resetWindowState.
  auto* reset = new QAction(tr("Reset Window State"), this);
  reset->setObjectName(QStringLiteral("action_reset_window_state"));
  connect(reset, &QAction::triggered, this, &MainWindow::resetWindowState);
  ui->menuWindows->addAction(reset);
}

void MainWindow::createHiderLabels() {
  // Each label on the hider strip toggles one dock; the entry without a dock opens the sample view
  // instead.
  const std::pair<RotatedClickableLabel*, QDockWidget*> labels[] = {
      {ui->treeWidgetHider, dockOpenStudies},         {ui->accelerationViewerHider, dockAccelerationData},
      {ui->eventDataViewerHider, dockEventData},      {ui->timeWidgetHider, dockTimeControl},
      {ui->referenceDataHider, dockReferenceData},    {ui->sampleWidgetHider, nullptr}};
  for (const auto& [label, dock] : labels) {
    label->setRotation(RotatedClickableLabel::twohundredseventy);
    label->setAutoFillBackground(true);
  }
  // Called after every label has been rotated, so the strip takes their rotated sizes.
  ui->hiderStrip->adjustSize();
  for (const auto& [label, dock] : labels) {
    if (!dock) {
      connect(label, &RotatedClickableLabel::leftClicked, this, &MainWindow::showSampleView);
      continue;
    }
    // These are plain copies of the structured bindings, because a lambda cannot capture
    // structured bindings before C++20.
    QDockWidget* d = dock;
    RotatedClickableLabel* l = label;
    // No dock is shown yet; a dock reports its visibility only when it changes.
    l->setBackgroundRole(QPalette::Window);
    // The lambda captures only d, which works because flipVisibility needs no window instance.
    connect(l, &RotatedClickableLabel::leftClicked, this, [d] { flipVisibility(d); });
    // The label is dark while its dock is visible, however the dock was shown or hidden.
    connect(d, &QDockWidget::visibilityChanged, l,
            [l](bool visible) { l->setBackgroundRole(visible ? QPalette::Dark : QPalette::Window); });
  }
}

// A saved layout is applied only when the state key exists; otherwise the default sizes are set
// here.
void MainWindow::restoreWindowLayout() {
  QSettings s;
  if (s.contains(STATE_KEY)) {
    restoreGeometry(s.value(GEOMETRY_KEY).toByteArray());
    // The version 0 must match the one given to saveState, or restoreState rejects the data.
    restoreState(s.value(STATE_KEY).toByteArray(), 0);
  } else {
    resizeDocks({dockOpenStudies}, {300}, Qt::Horizontal);
    // The acceleration dock gets its height the first time it is shown, and only then.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(dockAccelerationData, &QDockWidget::visibilityChanged, this, [this, once](bool visible) {
      if (!visible)
        return;
      resizeDocks({dockAccelerationData}, {ACCELERATION_DOCK_HEIGHT}, Qt::Vertical);
      disconnect(*once);
    });
  }
  // The bottom-left corner belongs to the left area, so the open-studies dock reaches down beside
  // the bottom time dock.
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
}

void MainWindow::createShortcuts() {
  // Each shortcut is parented to the window, which frees it. Qt::WindowShortcut makes it fire
  // whenever this window is active.
  auto make = [this](const QKeySequence& key) {
    auto* s = new QShortcut(key, this);
    s->setContext(Qt::WindowShortcut);
    return s;
  };
  connect(make(QKeySequence(QStringLiteral("Ctrl+Right"))), &QShortcut::activated, this,
          &MainWindow::handleShortcutTimeStepForward);
  connect(make(QKeySequence(QStringLiteral("Ctrl+Left"))), &QShortcut::activated, this,
          &MainWindow::handleShortcutTimeStepBackward);
  connect(make(QKeySequence(QStringLiteral("Ctrl+E"))), &QShortcut::activated, this,
          &MainWindow::handleShortcutCurrentTimestampToRegionStart);
  connect(make(QKeySequence(QStringLiteral("Ctrl+R"))), &QShortcut::activated, this,
          &MainWindow::handleShortcutCurrentTimestampToRegionEnd);
  connect(make(QKeySequence(QStringLiteral("Ctrl+T"))), &QShortcut::activated, this,
          &MainWindow::handleShortcutClearRegion);
  connect(make(QKeySequence(QStringLiteral("F1"))), &QShortcut::activated, this,
          &MainWindow::handleShortcutShowHideTileCache);
  connect(make(QKeySequence(QStringLiteral("F2"))), &QShortcut::activated, this,
          &MainWindow::handleShortcutShowHideHeatmap);
  connect(make(QKeySequence(QStringLiteral("F11"))), &QShortcut::activated, this, [this] {
    if (isFullScreen())
      showNormal();
    else
      showFullScreen();
  });
  connect(make(QKeySequence(QStringLiteral("F5"))), &QShortcut::activated, this, [] {
    if (RuntimeSettings::showTraces())
      RuntimeSettings::disableTraces();
    else
      RuntimeSettings::enableTraces();
  });
  connect(make(QKeySequence(QStringLiteral("Ctrl+B"))), &QShortcut::activated, this, &MainWindow::bookmarkAdd);
  // The single-key shortcuts toggle a stored setting by reading it and writing back its inverse.
  connect(make(QKeySequence(QStringLiteral("c"))), &QShortcut::activated, this, [] {
    settings s;
    s.setShowCoordinates(!s.getShowCoordinates());
  });
  connect(make(QKeySequence(QStringLiteral("l"))), &QShortcut::activated, this, [] {
    settings s;
    s.setShowIndividualIds(!s.getShowIndividualIds());
  });
  connect(make(QKeySequence(QStringLiteral("r"))), &QShortcut::activated, timeWidget,
          &time_widget::toggle_record_state);
  connect(make(QKeySequence(Qt::CTRL + Qt::Key_Plus)), &QShortcut::activated, this, [] {
    RuntimeSettings::scalingIncrease();
    qDebug().noquote() << "scale increase: " << RuntimeSettings::getScaling();
  });
  connect(make(QKeySequence(Qt::CTRL + Qt::Key_Minus)), &QShortcut::activated, this, [] {
    RuntimeSettings::scalingDecrease();
    qDebug().noquote() << "scale decrease: " << RuntimeSettings::getScaling();
  });
}

// The settings work on three levels: export actions follow annotationsEnabled, editing actions
// follow annotationsModificationEnabled, and saving follows savingEnabled on its own. The
// constructor calls this with all three false.
void MainWindow::setAnnotationGuiEnabled(bool annotationsEnabled, bool annotationsModificationEnabled,
                                                 bool savingEnabled) {
  std::cerr << "MainWindow::setAnnotationGuiEnabled:" << " annotationsEnabled: " << annotationsEnabled
            << " annotationsModificationEnabled: " << annotationsModificationEnabled << std::endl;
  ui->action_save_annotations->setEnabled(savingEnabled);
  for (QAction* a : {ui->action_export_annotated_acc_bursts_as_csv, ui->action_export_annotated_acc_samples_as_csv,
                     ui->action_export_annotated_gps_as_csv, ui->action_export_annotated_acc_bursts_and_gps_as_csv,
                     ui->action_export_annotation_categories})
    a->setEnabled(annotationsEnabled);
  for (QAction* a : {ui->action_import_annotation_categories, ui->action_enable_annotations,
                     ui->action_Analyze_Calculate_ACC_Segmentation, ui->action_save_annotation_mapping})
    a->setEnabled(annotationsModificationEnabled);
  // The burst view may not exist yet; when it does, it gets both flags.
  if (burstWidget) burstWidget->setAnnotationCategotriesEnabled(annotationsEnabled, annotationsModificationEnabled);
}

// Formats the time in UTC whatever the local zone. For example, 0 gives "1970-01-01 00:00:00.000 "
// with a trailing space.
QString MainWindow::timeLabel(qint64 timestampMs) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(timestampMs, Qt::UTC);
  return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz "));
}

void MainWindow::on_softwareUpdateAvailable(QString version, QUrl downloadUrl, QUrl) {
  // The message is rich text built from the version and the download link, and offers only OK.
  asker_->message(this, QMessageBox::Information, tr("Update - Pendrova"),
                  LifeCycleClient::updateMessageHtml(version, downloadUrl, PRODUCT_SITE_URL), QMessageBox::Ok,
                  QMessageBox::Ok, Qt::RichText);
}

// Shared by the show/hide slots and the hider labels; it inverts whatever the widget's current
// visibility is.
void MainWindow::flipVisibility(QWidget* widget) { widget->setVisible(!widget->isVisible()); }

void MainWindow::showHideOpenStudies() { flipVisibility(dockOpenStudies); }
void MainWindow::showHideTimeWidget() { flipVisibility(dockTimeControl); }
void MainWindow::showHideAccelerationWindow() { flipVisibility(dockAccelerationData); }
void MainWindow::showHideEventWindow() { flipVisibility(dockEventData); }
void MainWindow::toggleReferenceData() { flipVisibility(dockReferenceData); }
void MainWindow::showAcceleratorWindow(bool visible) { dockAccelerationData->setVisible(visible); }
void MainWindow::showEventDataWindow(bool visible) { dockEventData->setVisible(visible); }
void MainWindow::showReferenceData(bool visible) { dockReferenceData->setVisible(visible); }

void MainWindow::showGroupingsEpisodesForm(bool visible) {
  if (!episodesForm) {
    qWarning() << "No GroupingsEpisodesForm";
    return;
  }
  // The form changes only when its visibility differs from the one asked for, so repeated calls
  // with the same value do nothing; a missing form only logs a warning.
  if (visible && episodesForm->isHidden())
    episodesForm->show();
  else if (!visible && episodesForm->isVisible())
    episodesForm->hide();
}

void MainWindow::showQuickFactsForm(bool visible) {
  if (!quickFactsForm) {
    qWarning() << "No QuickFactsForm";
    return;
  }
  if (visible && quickFactsForm->isHidden())
    quickFactsForm->show();
  else if (!visible && quickFactsForm->isVisible())
    quickFactsForm->hide();
}

void MainWindow::resetWindowState() {
  {
    QSettings s;
    // With both keys removed, the next start also builds the default layout.
    s.remove(GEOMETRY_KEY);
    s.remove(STATE_KEY);
  }
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  const std::tuple<QDockWidget*, Qt::DockWidgetArea, bool> rows[] = {
      {dockOpenStudies, Qt::LeftDockWidgetArea, true},      {dockTimeControl, Qt::BottomDockWidgetArea, true},
      {dockAccelerationData, Qt::TopDockWidgetArea, false}, {dockEventData, Qt::RightDockWidgetArea, false},
      {dockReferenceData, Qt::RightDockWidgetArea, false},  {dockBookmarks, Qt::TopDockWidgetArea, false},
      {dockReportViewer, Qt::RightDockWidgetArea, false}};
  for (const auto& [dock, area, visible] : rows) {
    // Unfloating before addDockWidget brings a floating dock back into its area; the report viewer
    // is then floated again, as in createDocks.
    dock->setFloating(false);
    addDockWidget(area, dock);
    if (dock == dockReportViewer)
      dock->setFloating(true);
    dock->setVisible(visible);
  }
  // The toolbar is shown again in case the sample view hid it.
  hiderToolbar->show();
  resizeDocks({dockOpenStudies}, {300}, Qt::Horizontal);
  // Activating the layout applies the new arrangement now rather than at the next layout pass.
  if (layout())
    layout()->activate();
}

void MainWindow::setSamplePage(QWidget* page) {
  if (!page)
    return;
  // addWidget returns the page's index; elsewhere a negative index means no sample page was added.
  samplePageIndex = ui->mainViewportStack->addWidget(page);
}

bool MainWindow::isSampleViewShown() const {
  return samplePageIndex >= 0 && ui->mainViewportStack->currentIndex() == samplePageIndex;
}

void MainWindow::showSampleView() {
  if (samplePageIndex < 0) {
    qDebug() << "showSampleView: no sample page";
    return;
  }
  if (isSampleViewShown())
    return;
  // The current layout is kept in memory and also written to settings, so both closeEvent and
  // hideSampleView can bring it back.
  geometryBeforeSamplePage = saveGeometry();
  stateBeforeSamplePage = saveState(0);
  storeWindowLayout(geometryBeforeSamplePage, stateBeforeSamplePage);
  for (QDockWidget* d : {dockOpenStudies, dockTimeControl, dockAccelerationData, dockEventData, dockReferenceData,
                         dockBookmarks, dockReportViewer})
    d->hide();
  hiderToolbar->hide();
  ui->mainViewportStack->setCurrentIndex(samplePageIndex);
  // The menu bar is hidden as well; hideSampleView brings it back and restores the docks from
  // settings.
  menuBar()->hide();
}

void MainWindow::hideSampleView() {
  ui->mainViewportStack->setCurrentIndex(mainPageIndex);
  menuBar()->show();
  QSettings s;
  // The layout comes from the settings written when the page was shown.
  restoreGeometry(s.value(GEOMETRY_KEY).toByteArray());
  restoreState(s.value(STATE_KEY).toByteArray(), 0);
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  // Clearing these tells closeEvent that the sample page no longer holds a stored layout, so it
  // saves the live one instead.
  geometryBeforeSamplePage.clear();
  stateBeforeSamplePage.clear();
}

void MainWindow::storeWindowLayout(const QByteArray& geometry, const QByteArray& state) {
  QSettings s;
  s.setValue(GEOMETRY_KEY, geometry);
  s.setValue(STATE_KEY, state);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  qDebug() << "MainWindow::closeEvent";
  // When there is unsaved data the user is asked first; any answer other than OK keeps the window
  // open.
  if (getNeedsSaving() &&
      asker_->message(this, QMessageBox::Warning, tr("Exit"), tr("There is unsafed data! Continue with exiting?"),
                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) != QMessageBox::Ok) {
    event->ignore();
    return;
  }
  // Bookmarks are saved before the layout is stored.
  saveDefaultBookmarks(true);
  // While the sample page is shown the docks are hidden only for the page; the layout to
  // come back to is the one stored when the page was shown.
  if (isSampleViewShown() && !stateBeforeSamplePage.isEmpty())
    storeWindowLayout(geometryBeforeSamplePage, stateBeforeSamplePage);
  else
    storeWindowLayout(saveGeometry(), saveState(0));
  event->accept();
  // quit ends the event loop even if other top-level windows are still open.
  QCoreApplication::quit();
}

void MainWindow::on_actionDocumentation_triggered() {
  // A URL that cannot be opened is only logged.
  if (!asker_->openUrl(DOCUMENTATION_URL))
    qDebug() << "could not open" << DOCUMENTATION_URL;
}

void MainWindow::on_actionCheckForUpdates_triggered() { lifeCycleClient.checkVersion(); }

void MainWindow::on_actionSettings_triggered() {
  // The dialog has no parent and is deleted right after exec returns, so its connection to the
  // burst view ends with it.
  auto* dialog = new SettingsDialog();
  connect(dialog, &SettingsDialog::settingsChanged, burstWidget, &BurstWidget::settingsChanged);
  asker_->exec(*dialog);
  delete dialog;
}

void MainWindow::on_actionAbout_triggered() {
  // The dialog lives on the stack and goes away when this method returns.
  about_dialog dialog(appState, this);
  asker_->exec(dialog);
}

void MainWindow::onDetailedLogTriggered(bool checked) {
  // The old redirection goes first, so the new one remembers plain standard error.
  logfileRedirect.reset();
  if (checked) {
    // Checking the option sets the shared log level to debug and sends output to a log file.
    // Unchecking it returns to info level, with standard error already restored by the reset
    // above.
    AppState::logLevel_ = AppLog::LevelDebug;
    logfileRedirect = std::make_unique<LogfileRedirect>();
  } else {
    AppState::logLevel_ = AppLog::LevelInfo;
  }
}
