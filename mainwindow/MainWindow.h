#pragma once
// The application's single main window: menus, actions, docks, the side strip that shows and
// hides the docks, the keyboard shortcuts and the small window commands. The views of the
// other subsystems are put into its docks as those subsystems arrive.
#include <QByteArray>
#include <QMainWindow>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppState.h"
#include "app/BackgroundProgressDialog.h"
#include "loading/StudyInterfaces.h"
#include "map/MapTrackDataSource.h"
#include "model/ColorTrackBy.h"
#include "spaceuse/BackgroundJobReach.h"
#include "spaceuse/KDETypes.h"
#include "spaceuse/LiveDensity.h"
#include "map/layer.h"
#include "mainwindow/QActionOwnerCustomList.h"
#include "tabular/EventSpaceExporter.h"
#include "annotation/ExportAnnotatedAccAsCSV.h"
#include "tabular/LoaderFileTypes.h"

class AppState;
class AppStateGang;
class AreaStatsWidget;
class BookmarkSet;
class BookmarksWidget;
class BurstWidget;
class BurstSpace;
class BurstSpaceAnnotations;
struct CalculateAccSegmentationInput2;
class EobsArchive;
class EventSpace;
class EventWidget;
class GroupingsEpisodesForm;
struct EpisodeItem;
class IEventsByBursts;
class IQuickFactsSource;
class InteractiveVisualisation;
class InteractiveVisualisationDialog;
class KDEWidget;
class QMenu;
class QPoint;
class LoaderMbstudyParameters;
class IStudyMapView;
class IStudyTimeControl;
class TimeClient;
class time_widget;
class StudyTreeState;
class VirtualBurstSpace;
class VirtualEventSpace;
class LifeCycleClient;
class LogfileRedirect;
class QActionGroup;
class QCloseEvent;
class QDockWidget;
class QNetworkAccessManager;
class QToolBar;
class RefDataTableForm;
class Ui_MainWindow;
struct ImuWindowParts;
class WindowAsker;
struct ReportGrouping;
class VideoSyncWidget;
class map_form;
class map_widget;
class layer;
class ILayerRef;
struct BaseLayerSet;
class tile_cache;
class tile_manager;
struct WindOwner;
class QmlBridge;

class MainWindow : public QMainWindow,
                   public OpenGUIStudyInterface,
                   public IStudies,
                   public IGuiActions,
                   public IStartProgessLoader,
                   public IDownloadUpdateHandler,
                   public KdeResultSink {
  Q_OBJECT
 public:
  // Settings keys of the stored window layout.
  static const QString GEOMETRY_KEY;  // "mainwindow/geometry"
  static const QString STATE_KEY;     // "mainwindow/state"
  // The height the acceleration dock gets when first shown.
  static constexpr int ACCELERATION_DOCK_HEIGHT = 400;
  // The getting-started page of the online documentation and the maker's web site.
  static const QUrl DOCUMENTATION_URL;
  static const QUrl PRODUCT_SITE_URL;

  // The three references must outlive the window.
  MainWindow(AppState& appState, QNetworkAccessManager& networkManager, LifeCycleClient& lifeCycleClient,
                     QWidget* parent = nullptr);
  ~MainWindow() override;

  AppState* get_app_state() { return &appState; }

  // Replaces the dialogs' asker (tests answer the dialogs with their own).
  void setAsker(std::unique_ptr<WindowAsker> asker);
  WindowAsker& asker() { return *asker_; }
  // Runs the file jobs of "Add Shape File" and the GPS event exports behind the progress
  // dialog; tests may wrap it (to cancel at a chosen point).
  std::function<void(QWidget* parent, BackgroundJob* job, int minimum, int maximum)> fileJobRunner =
      [](QWidget* parent, BackgroundJob* job, int minimum, int maximum) {
        BackgroundProgressDialog::start(parent, job, minimum, maximum);
      };
  // Opens the scene folder of a "groupings.csv"; false when nothing was opened (the reason
  // was shown). The name becomes its canonical form.
  bool open_cloud_scene_from_file(QString& fileName);
  // Time-outs of the scene download by ID, for tests.
  void setCloudSceneTimeouts(int listMs, int partMs) {
    cloudSceneListTimeoutMs_ = listMs;
    cloudScenePartTimeoutMs_ = partMs;
  }

  // Puts the sample-projects page into the central stack as its second page; the window
  // takes ownership. Until one is set, showSampleView does nothing.
  void setSamplePage(QWidget* page);
  int getSamplePageIndex() const { return samplePageIndex; }
  int getMainPageIndex() const { return mainPageIndex; }
  bool isSampleViewShown() const;

  void showAcceleratorWindow(bool visible);
  void showEventDataWindow(bool visible);

  // Switches the annotation actions: exports of annotated data and of categories by the
  // first flag; category import, "Enable Annotations", segmentation and the annotation
  // mapping by the second; "Save Annotations" by the third.
  void setAnnotationGuiEnabled(bool annotationsEnabled, bool annotationsModificationEnabled, bool savingEnabled);

  // Annotation files (MainWindow_annotationfiles.cpp).
  // Gives the single opened grouping an empty annotation set and its tree row, unless it has
  // one; warns when not exactly one grouping is open.
  void enable_annotations();
  // The file chosen in the "Import external annotations" dialog; a null string on cancel.
  QString selectExternalAnnotationFile(const QString& filter);

  // Re-applies the category rename map stored in the model file the last segmentation used
  // (MainWindow_segmentation.cpp).
  void apply_stored_annotation_map();

  // Annotation saving and category deletion (MainWindow_annotationsave.cpp).
  // Removes the category from every opened study's annotations and from the registry.
  void guiActionDeleteAnnotationCategory(const AnnotationCategory& category) override;

  // Data exports (MainWindow_export.cpp). Each does nothing unless exactly one study is open.
  void exportCalculatedBurstData();
  // Writes the ticked groupings' GPS events of the current time bracket into a chosen folder.
  void exportEventData(EventSpaceExporter& exporter, EventSpaceExporter::Granularity const& granularity);
  // One warning box for all files of an export that could not be written.
  void showExportFailures(const QStringList& failures);
  // Writes the first grouping with annotations and acceleration data, joined at `granularity`.
  void exportAnnotatedData(ExportAnnotatedAccAsCSV::Granularity const& granularity);

  // The label of a map screenshot or video frame: the time in UTC as
  // "yyyy-MM-dd HH:mm:ss.zzz" and a trailing blank.
  static QString timeLabel(qint64 timestampMs);

  Ui_MainWindow* form() { return ui; }

  // Study tree and sensor state (MainWindow_studytree.cpp).
  void onOpenGui(std::unique_ptr<mbstudy> study, std::unique_ptr<ReferenceData> referenceData,
                 const LoadProjectContext& context) override;
  void onOpenGui(std::unique_ptr<PendrovaCloudStudy> study, std::unique_ptr<ReferenceData> referenceData) override;
  void guiStudyCheckChanged(GuiStudy* study) override;
  void guiGroupingCheckChanged(GuiGrouping* grouping) override;
  void guiSensorCheckChanged(GuiSensor* sensor) override;
  bool isSensorEnabled(const Identity& identity) override;
  QColor getSensorColor(Identity identity) override;
  std::string getSensorGroupingKey(Identity identity) override;
  std::vector<Identity> getEnabledSensorIdentities() override;
  void highlightSensor(Identity identity) override;
  void guiStudyAdded(GuiStudy* study);
  void setupAllUninitializedTreeItems();
  void setupAllUninitializedTreeItems(GuiStudy* study);
  time_range recalculateTimeRange();
  void updateVirtualSpaces();
  // updateVirtualSpaces, then both virtual spaces rebuilt (event space first).
  void refreshVirtualSpaces();
  // Sets many grouping rows at once and refreshes once (group-wide tree commands).
  void checkGroupings(const std::vector<std::pair<GuiGrouping*, bool>>& states);
  // The range last computed by a study change or tick; what the time widget is given.
  time_range getOverallTimeRange() const;
  VirtualEventSpace& getVirtualEventSpace();
  VirtualBurstSpace& getVirtualBurstSpace();
  // The map the study rows fit and repaint; null while the window has none.
  void setStudyMapView(IStudyMapView* map);
  IStudyMapView* getStudyMapView() const;
  // The time widget the window keeps in step with the tree; null while the window has none.
  void setStudyTimeControl(IStudyTimeControl* timeControl);
  // The map on the main page (MainWindow_map.cpp); lives as long as the window.
  map_widget* getMapWidget() const { return mapWidget; }
  // The overlay of the map's controls and its screenshot and video recorder; inside the map.
  map_form* getMapForm() const { return mapForm; }
  // Centres the map on the mean position of the checked tracks at the current time.
  void mapFollowGps();
  // Puts the study's position marker on the map, over its track layer
  // (MainWindow_tracklayers.cpp). Nothing without a map or a hub.
  void addTrackMarkerLayers(AppStateGang& gang);

  // Base layers, night shading and the darkened map (MainWindow_baselayers.cpp). Each show
  // member hands its base layer to the map and repaints.
  void showOSMBaseLayer();
  void showAzureMapsRoadBaseLayer();
  void showAzureMapsArialBaseLayer();
  void showBmngBaseLayer();
  void showBmngFullBaseLayer();
  void showNDVIBaseLayer();
  void showModisChlorophyllInSeaWaterBaseLayer();
  // Puts a new night shading on top of the map's layers, replacing the one shown before.
  void showSunElevationLayer();
  // The wind and ocean-current particle layers (MainWindow_wind.cpp): each replaces the
  // particle layer shown before; a store that cannot be opened is reported, nothing stays.
  void showWindLayer();
  void showOscarLayer();
  // The value of the checked "Color Tracks by" entry; a newly opened study starts with it.
  ColorTrackBy checkedColorTrackBy() const;
  const MapTrackSettings& getMapTrackSettings() const { return mapTrackSettings; }
  // Called by each "Color Tracks by" entry with its value (not a slot: no object of that
  // name exists for the automatic connection by name).
  void on_action_color_track_by_triggered(ColorTrackBy choice);

  // The time hub (MainWindow_time.cpp), in the dock "dock_time_control"; never null.
  time_widget* getTimeWidget() const { return timeWidget; }
  // The event view (MainWindow_eventview.cpp), in the dock "dock_event_data"; never null.
  EventWidget* getEventWidget() const { return eventWidget; }
  // The burst view (MainWindow_burstview.cpp), in the dock "dock_acceleration_data"; never null.
  BurstWidget* getBurstWidget() const { return burstWidget; }
  // The label of a map screenshot or video frame: the hub's current time as timeLabel.
  QString currentTimeLabel() const;
  // How a view takes part in time synchronisation. The connections are made by the
  // signature texts every participant declares: "send_time(TimeClient *, qint64)",
  // "receive_time(TimeClient *, qint64)", "send_time_selection_range(TimeClient *,
  // vector<time_range>)", "receive_time_selection_range(TimeClient *, vector<time_range>)"
  // and "region_changed()".
  enum TimeViewLink {
    TimeToView = 1,          // hub send_time -> view receive_time
    TimeFromView = 2,        // view send_time -> hub receive_time
    SelectionToView = 4,     // hub send_time_selection_range -> view receive_time_selection_range
    SelectionFromView = 8,   // view send_time_selection_range -> hub receive_time_selection_range
    RegionToView = 16,       // hub region_changed -> view region_changed
    TimeBothWays = TimeToView | TimeFromView | SelectionToView | SelectionFromView,
  };
  // Connects `view` to the hub as `links` (TimeViewLink flags) says; false when a
  // connection could not be made (the view lacks that signal or slot).
  bool connectTimeView(QObject* view, int links);
  // The grouping (UTF-8 name) of the grouping or sensor row last selected in the tree; the
  // burst view and IMU preview show it. Empty until one is selected.
  const std::string& getActiveGroupingName() const;

  // Opening roads (MainWindow_open.cpp).
  // Typed input files of `paths` appended to `out`; false, after the "Open failed" box, when
  // a path does not exist (nothing appended then).
  bool PrepareLoaderFiles(const QList<QString>& paths, std::vector<LoaderFile>& out);
  // The body of loading a finished or earlier Movebank download: its files, their potential
  // annotation file, default parameters. With askToClose the open study is offered to close
  // after the files were found.
  void startDownloadedDataLoader(const QList<QString>& fileNames, bool askToClose);
  // How a road starts its load; by default a ProgressLoaderMbstudy. Tests record instead.
  using LoaderStarter = std::function<void(const std::vector<LoaderFile>&, const LoaderMbstudyParameters&,
                                           const LoadProjectContext&)>;
  void setLoaderStarter(LoaderStarter starter);
  // Tag-maker roads (MainWindow_tagimport.cpp). Merges each data type of the tag and loads
  // the merged files; the archive is the caller's.
  void openEobsArchiveTag(EobsArchive* archive, int tagId);

  // Movebank roads (MainWindow_movebank.cpp): a finished download opens its files; a
  // downloaded data set fetches its updates.
  void startProgressLoaderMbStudy(GeneralDataEntity entity) override;
  void onDownloadUpdate(GeneralDataEntity entity) override;

  // Closing (MainWindow_close.cpp).
  // Whether an annotation set of a study opened with saving enabled has unsaved changes.
  bool getNeedsSaving();
  // True when nothing is open, or the user agreed and everything was closed.
  bool ensureAllClosed();
  // Closes every open study without asking.
  void closeAll();
  // A modal warning box with Ok.
  void warningPopup(const QString& title, const QString& text, Qt::TextFormat format = Qt::AutoText);
  // "Add Shape File": a geometry file (KML, shapefile, location CSV, GeoJSON) as a vector overlay
  // with its branch in the study tree. "Clear Raster/Vector Overlays" removes every overlay.
  void addShapeFileOverlayLayer();
  // "Add GeoTiff": a web-Mercator GeoTIFF as a raster overlay with its "Raster Layer" row; a
  // file that cannot be shown gets a warning and adds nothing.
  void addGeoTiffOverlayLayer();
  void removeAllGeoTiffOverlayLayers();
  // Empties the map's read-out of the layer under the cursor (its layers went away).
  void clearMapInfoLabel();
  // A window that shows a study's data (an event editor and the like); closeAll closes and
  // deletes it before the study goes. The window may be deleted earlier by others.
  void registerStudyWindow(QWidget* window);
  int openStudyWindowCount() const;
  // Tree context menus and derived sensors (MainWindow_treemenus.cpp).
  // The grouping's menu; the sensor's, or null when the sensor has none. Parent: the window.
  QMenu* createContextMenuForGuiGrouping(GuiStudy* guiStudy, mbstudy* study, GuiGrouping* grouping);
  QMenu* createContextMenuForGuiSensor(GuiStudy* guiStudy, mbstudy* study, GuiGrouping* grouping, GuiSensor* sensor);
  // A checked "<type> n=<bursts>" row for a burst space given to the study after loading;
  // the study takes the space (and the index; the form without one gets an empty index),
  // the virtual spaces are refreshed. The study's refusal (std::logic_error) reaches the
  // caller with the space still the caller's. Call setupAllUninitializedTreeItems() after.
  GuiSensor* createBurstSpaceGuiSensor(GuiGrouping* grouping, mbstudy* study, std::unique_ptr<BurstSpace>& burstSpace);
  GuiSensor* createBurstSpaceGuiSensor(GuiGrouping* grouping, mbstudy* study, std::unique_ptr<BurstSpace>& burstSpace,
                                       std::unique_ptr<IEventsByBursts>& eventsByBursts);
  // Removes a derived space from the study, deletes its row and refreshes the virtual spaces.
  void destroyBurstSpaceGuiSensor(GuiSensor* sensor, mbstudy* study, BurstSpace* burstSpace);
  // An in-memory acceleration space of empty bursts around the grouping's fixes, so GPS data
  // can be annotated in the burst view; added with createBurstSpaceGuiSensor.
  GuiSensor* createEmptyAccBurstSpaceFromEventSpace(mbstudy* study, GuiGrouping* grouping, const EventSpace& eventSpace);
  // Owns the actions of the activity-plot menu.
  QActionOwnerCustomList activityPlotActions;

  // Burst calculations (MainWindow_burstcalc.cpp).
  // Rebuilds Data > "Activity Plot": one entry per ticked acceleration or activity sensor,
  // named after its grouping; called whenever the studies or their ticks change.
  void updateActivityPlotMenu();
  // Removes every burst-level column of each grouping's primary acceleration space.
  void clearAuxAttrs();

  // Bookmarks (MainWindow_bookmarks.cpp).
  BookmarkSet& getBookmarkSet() { return *bookmarkSet; }
  BookmarksWidget* getBookmarksWidget() { return bookmarksWidget; }

  // Episodes (MainWindow_episodes.cpp).
  // The episodes window; made with the window, shown by every completed detection run.
  GroupingsEpisodesForm* getEpisodesForm() const { return episodesForm; }
  // The "Area Statistics" window; made with the window, shown while hulls are drawn.
  AreaStatsWidget* getAreaStatsWidget() const { return areaStatsWidget; }
  // The event spaces of the GPS rows of checked groupings, in tree order across the studies.
  std::vector<const EventSpace*> episodeTracks();
  // Selects the episode's time range, moves the current time to its start (when that lies
  // in the bracket) and zooms the map to its box.
  void episode_selected(const EpisodeItem& episode);
  // Reference data and the interactive visualisation dialog (MainWindow_refdata.cpp).
  // The table in the dock "dock_reference_data"; never null.
  RefDataTableForm* getRefDataTableForm() const { return refDataTableForm; }
  // Shows a study's reference data in the table and shows the dock; nothing for null.
  void showStudyReferenceData(ReferenceData* referenceData);
  // Opens a non-modal dialog that feeds `visualisation` (which it takes) from the hub and
  // the study tree. The dialog deletes itself when dismissed.
  InteractiveVisualisationDialog* openInteractiveVisualisation(InteractiveVisualisation* visualisation);

  // IMU calibration and orientation (MainWindow_imu.cpp).
  ImuWindowParts& imuParts();
  // Shows the interactive fitting window, raised, with its top-left corner at (x, y).
  void show_e_obs_Magnetic_Field_Calibration_at(int x, int y);
  // Waits for a running interactive fit; before the studies it reads are freed.
  void waitForImuFits();

 signals:
  void structure_changed();

 public slots:
  void on_softwareUpdateAvailable(QString version, QUrl downloadUrl, QUrl);

  void showHideOpenStudies();
  void showHideTimeWidget();
  void showHideAccelerationWindow();
  void showHideEventWindow();
  void showSampleView();
  void hideSampleView();
  void showReferenceData(bool visible);
  void toggleReferenceData();
  void showGroupingsEpisodesForm(bool visible);
  void showQuickFactsForm(bool visible);
  void resetWindowState();
  void handleShortcutShowHideTileCache();
  void handleShortcutShowHideHeatmap();

  void on_actionDocumentation_triggered();
  void on_actionCheckForUpdates_triggered();
  void on_actionSettings_triggered();
  void on_actionAbout_triggered();

  void triggerTreeWidgetEvents();
  // Time and region keys (MainWindow_time.cpp).
  void handleShortcutTimeStepForward();
  void handleShortcutTimeStepBackward();
  void handleShortcutCurrentTimestampToRegionStart();
  void handleShortcutCurrentTimestampToRegionEnd();
  void handleShortcutClearRegion();
  void receive_time(TimeClient* source, qint64 timestamp);
  void playback_started();
  void playback_stopped();

  void on_action_OSM_base_layer_triggered();
  void on_action_Azure_Maps_Road_base_layer_triggered();
  void on_action_Azure_Maps_Arial_base_layer_triggered();
  void on_action_BMNG_base_layer_triggered();
  void on_action_BMNG_full_set_2004_base_layer_triggered();
  void on_action_NDVI_base_layer_triggered();
  void on_action_Modis_chlorophyll_in_sea_water_triggered();
  void on_action_sun_raise_layer_triggered();
  void on_action_contrast_map_triggered();
  void on_action_wind_layer_triggered();
  void on_action_oscar_layer_triggered();
  void on_action_location_data_smooth_layer_triggered();

  void on_action_open_mbstudy_file_triggered();
  void open_sample_mbstudy_file(const QList<QString>& fileNames);
  // Cloud scenes (MainWindow_cloudscene.cpp).
  void on_action_open_pendrova_cloud_scene_triggered();
  void on_action_open_pendrova_cloud_scene_by_id_triggered();
  void on_action_open_pendrova_cloud_scene_from_file(QString fileName);
  void open_sample_cloud_scene_from_file(const QString& fileName);
  void on_action_close_triggered();
  void on_action_enable_annotations_triggered();
  void on_action_save_annotations_triggered();
  void on_action_export_calculated_data_acc_burst_as_csv_triggered();
  void on_action_export_gps_events_as_csv_triggered();
  void on_action_export_gps_events_as_KML_triggered();
  void on_action_export_annotated_acc_bursts_as_csv_triggered();
  void on_action_export_annotated_acc_samples_as_csv_triggered();
  void on_action_export_annotated_gps_as_csv_triggered();
  void on_action_export_annotated_acc_bursts_and_gps_as_csv_triggered();
  void on_action_export_annotations_triggered();
  // The video synchronisation window (MainWindow_video.cpp).
  void on_action_sync_video_data_triggered();
  void on_action_import_external_annotations_triggered();
  void on_action_import_external_boris_annotations_triggered();
  void on_actionEvaluate_Annotations_triggered();
  // Segmentation, annotation mapping and category files (MainWindow_segmentation.cpp).
  void on_action_Analyze_Calculate_ACC_Segmentation_triggered();
  void on_action_save_annotation_mapping_triggered();
  void on_action_export_annotation_categories_triggered();
  void on_action_import_annotation_categories_triggered();
  void on_action_Report_ShowQuickFacts_triggered();
  // Report runs (MainWindow_reports.cpp).
  void on_action_Report_RunReport_triggered();
  // Offline tiles of the visible map (MainWindow_offlinetiles.cpp).
  void on_action_download_current_map_triggered();
  void on_action_add_ShapeFile_overlay_layer_triggered();
  void on_action_add_GeoTiff_overlay_layer_triggered();
  void on_action_remove_all_GeoTiff_overlay_layers_triggered();
  // Tag-maker roads (MainWindow_tagimport.cpp).
  void on_action_import_eobs_logger_bin_files_triggered();
  void on_action_show_imported_eobs_data_triggered();
  void on_action_bursts_from_motion_mdm_triggered();
  void on_action_exit_triggered();
  // Movebank downloads and earlier downloads (MainWindow_movebank.cpp).
  void on_action_download_data_by_tag_id_triggered();
  void on_action_download_data_by_individual_id_triggered();
  void on_action_download_data_by_deployment_id_triggered();
  void on_action_download_mbstudy_file_triggered();
  void on_action_open_downloaded_data_triggered();
  void prepareTreeWidgetContextMenu(const QPoint& pos);
  // Recolours the named groupings of the studies opened with this reference data.
  void change_colors(ReferenceData* referenceData, const std::vector<std::string>& names,
                     const std::vector<QColor>& colors);

  // Bookmark commands (MainWindow_bookmarks.cpp).
  void bookmarkAdd();
  void bookmarkLoad(int bookmarkNum, bool keepSensorStates);
  void bookmarkChangeNote(int bookmarkNum, const QString& newValue);
  void bookmarkDelete(int bookmarkNum);
  void bookmarksClear();
  void bookmarkSetSave();
  void bookmarkSetLoad();
  void bookmarkSaveDefault();
  void bookmarkLoadDefault();

  void on_action_AnalyzeData_Calculate_Local_Episodes_triggered();
  // Convex hulls (MainWindow_convexhull.cpp): one hull layer per study with tracks while
  // checked, and the "Area Statistics" window beside them.
  void on_action_AnalyzeData_Show_Convex_Hull_triggered();
  // Terrain elevation and height above it for the one checked track (MainWindow_envdata.cpp).
  void on_action_AnalyzeData_Annotate_with_Environmental_Data_triggered();
  // Burst calculations (MainWindow_burstcalc.cpp).
  void on_action_Analyze_Calculate_Acc_Burst_ODBA_triggered();
  void on_action_Analyze_Calculate_ECG_Heart_Rate_triggered();
  void on_action_AnalyzeData_Clear_Calculated_Attributes_triggered();
  void on_action_AnalyzeData_Calibrate_e_obs_IMU_Data_triggered();
  void on_action_AnalyzeData_MAG_Calibration_triggered();
  void on_action_AnalyzeData_Interactive_e_obs_Magnetic_Field_Calibration_triggered();
  // Opens one more interactive visualisation dialog over a new acceleration sphere histogram.
  InteractiveVisualisationDialog* on_action_AnalyzeData_ACC_Sphere_Histogram_triggered();

  // Space use (MainWindow_spaceuse.cpp).
  void on_action_AnalyzeData_Kernel_Density_Map_triggered();
  // One density run over every open study; dropped while another runs.
  void recompute_kernel_density_map(KDESettings settings);
  // Removes every study's density and dBBMM overlays.
  void on_action_AnalyzeData_Clear_DBBMM_triggered();
  // Fits the Brownian bridge to the one ticked GPS track of every open study.
  void on_action_AnalyzeData_Calculate_DBBMM_triggered();
  // Replaces the study's overlays by the result and reports its value to the panel.
  void applyKdeResult(AppStateGang& gang, const KernelRasterResult& result, const KDESettings& settings) override;
  KDEWidget* kdePanel() { return kdeWidget_.get(); }
  // Held for the whole of a density run.
  QMutex& densityLock() { return kdeMutex; }

  // The distance report's inspect callback (MainWindow_reports.cpp): leaves exactly the two
  // groupings checked, repaints the map and moves the current time to `timestamp` when it
  // lies in the current bracket; otherwise the status line says why the time stayed.
  void inspectTrackPair(const QString& nameA, const QString& nameB, qint64 timestamp);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void createTimeControl();
  // The quick-facts window (MainWindow_quickfacts.cpp).
  void createQuickFacts();
  void createKdePanel();
  // The fixes of the study's checked GPS groupings, within the time brackets when asked;
  // trackStarts gets the index where each grouping after the first begins, groupings the
  // names of those that gave fixes.
  std::vector<GpsData> kdeFixes(AppStateGang& gang, const KDESettings& settings,
                                std::vector<size_t>* trackStarts = nullptr, QStringList* groupings = nullptr);
  // Runs REACH for one study behind the progress dialog; returns once the job has ended.
  void runReachJob(AppStateGang& gang, std::vector<GpsData>&& fixes, const KDESettings& settings,
                   std::vector<size_t> trackStarts, const QStringList& groupings);
  // Tells the user why the groupings' fixes give no density map (a live update tells each
  // refusal once).
  void refuseDensity(const QStringList& groupings, const QString& reason, bool live);
  // A live update: every study's fixes are copied here and computed off the GUI thread.
  void requestLiveDensity(const KDESettings& settings, uint64_t sequence);
  void liveDensityFinished(std::shared_ptr<LiveDensityOutcome> outcome);
  // Empties every study's overlay list and repaints the map at once.
  void clearComputedOverlays();
  // The density panel without the figures of the studies that closed.
  void clearDensityPanel();
  // Replaces the study's overlays by one image over its web-Mercator bounds.
  void replaceStudyOverlay(AppStateGang& gang, const QImage* image, const bounding_box& bounds);
  void destroyQuickFacts();
  void createEventView();
  // Gives the event view the event spaces of the checked GPS rows (after every refill).
  void eventViewSpacesChanged();
  // The burst view with its time-hub connections (MainWindow_burstview.cpp); before the docks.
  void createBurstView();
  // Hiding the acceleration dock uncovers the map, which repaints; after the docks.
  void connectBurstViewDock();
  // Gives the burst view the checked burst rows and annotation sets (after every refill).
  void burstViewSpacesChanged();
  // Shows the acceleration dock for bursts that came in, tall enough for their rows.
  void showBurstViewRows();
  // The category registry changed wholesale: the burst view rebuilds its bar and repaints.
  void burstViewCategoriesChanged();
  // The active grouping of the study tree goes to the burst view.
  void burstViewActiveGroupingChanged();
  void createDocks();
  void createMap();
  void connectMapForm();
  void destroyMap();
  void createBaseLayers();
  void showBaseLayer(layer& base);
  // Takes the shading and darkening off the map (before the map goes).
  void releaseMapLayers();
  // Opens data set 0 (wind) or 1 (ocean currents) as the window's particle layer.
  void showParticleLayer(int dataSet);
  void connectColorTrackActions();
  // Study map objects (MainWindow_tracks.cpp).
  void connectMapToTime();
  void addStudyTrackLayers(AppStateGang& gang);
  void removeStudyRectangleSelectionHandlers();
  void createHiderLabels();
  void restoreWindowLayout();
  void createShortcuts();
  void onDetailedLogTriggered(bool checked);
  void storeWindowLayout(const QByteArray& geometry, const QByteArray& state);
  static void flipVisibility(QWidget* widget);
  void initStudyTree();
  void onTreeCheckChanged(const char* what, const void* row);
  void startMbStudyLoader(const std::vector<LoaderFile>& files, const LoaderMbstudyParameters& parameters,
                          const LoadProjectContext& context);
  bool askOkCancel(QWidget* parent, const QString& title, const QString& text);
  void openLocalFiles();
  void openSampleFiles(const QList<QString>& fileNames);
  void onCreateEmptyAccBurstSpace(mbstudy* study, GuiGrouping* grouping);
  // Opens another "Event Editor" window over the grouping's GPS fixes, linked to the time
  // hub (MainWindow_eventeditor.cpp); nothing when the grouping has none. Returns the window.
  QWidget* showEventEditor(mbstudy* study, GuiGrouping* grouping);
  void repaintStudyMap();
  // The groupings checked in the study tree, per open study in tree order, with their GPS
  // track and primary acceleration bursts.
  std::vector<ReportGrouping> checkedReportGroupings();
  // The viewer's sources point into the open studies: it goes before they do.
  void deleteReportViewer();
  // Puts an imported set into the single annotated grouping's set (merge or replace).
  void takeImportedAnnotations(std::unique_ptr<BurstSpaceAnnotations> imported);
  // The file a study's annotations are saved to: its input annotation file, else the proposed
  // one (after the "No File" note), else the user's choice; *cancelled when the user cancelled.
  QString annotationSaveTarget(const LoadProjectContext& context, bool* cancelled);
  // The single opened study; null (and nothing shown) with none or several.
  AppStateGang* singleOpenedGang();
  // The same for an export: with none or several opened it tells the user why it cannot run.
  AppStateGang* singleOpenedGangOrSay(const QString& title);
  // Why an action did nothing: an information box with Ok, and the log.
  void inform(const QString& title, const QString& text);
  // The bookmark set and window with their connections; before the docks.
  void createBookmarks();
  // The reference-data table with its connections; before the docks.
  void createReferenceDataForm();
  // At exit an empty set is not written over a default file that could not be read.
  void saveDefaultBookmarks(bool atExit);
  void createEpisodesForm();
  // Puts a convex-hull layer over the study's tracks; nothing without tracks or a map.
  void addHullLayer(AppStateGang& gang);
  // Replaces the episodes window's tabs and the episode overlay by the result of a run.
  void presentEpisodes(const std::map<std::string, std::vector<EpisodeItem>>& result);
  // Takes the episode overlays (their layers and tree branches) out of the overlay list, last first.
  void removeEpisodeOverlays();
  // Segmentation (MainWindow_segmentation.cpp): the ticked groupings with acceleration,
  // gyroscope or activity data; the model-file state forgotten when the studies close.
  std::vector<CalculateAccSegmentationInput2> gatherSegmentationSources();
  void resetSegmentationState();
  friend class SegmentationHost;

  Ui_MainWindow* ui;
  AppState& appState;
  QNetworkAccessManager& networkManager;
  LifeCycleClient& lifeCycleClient;

  // Declared before the tile manager, which holds their tile sources while it lives.
  std::unique_ptr<BaseLayerSet> baseLayers_;
  std::unique_ptr<tile_cache> tileCache;
  std::unique_ptr<tile_manager> tileManager;
  map_widget* mapWidget = nullptr;
  map_form* mapForm = nullptr;
  std::unique_ptr<IStudyMapView> studyMapView_;
  // The night shading and the darkened map; empty while off.
  std::unique_ptr<ILayerRef> sunElevationLayerRef;
  std::unique_ptr<ILayerRef> contrastLayerRef;
  // The particle layer with its store and thread; empty while none is shown.
  std::unique_ptr<WindOwner> windOwner;

  // Tool windows of later subsystems (top level, no parent); null until they exist.
  GroupingsEpisodesForm* episodesForm = nullptr;  // no parent: deleted by the destructor
  AreaStatsWidget* areaStatsWidget = nullptr;     // no parent: deleted after the studies' hull layers
  QWidget* quickFactsForm = nullptr;
  std::unique_ptr<IQuickFactsSource> quickFactsSource_;

  // The hub of time; its dock owns it.
  time_widget* timeWidget = nullptr;
  // The event view; its dock owns it.
  EventWidget* eventWidget = nullptr;
  // The burst view; its dock owns it.
  BurstWidget* burstWidget = nullptr;

  // Taken with try-lock so that a live density recomputation does not start while one runs.
  QMutex kdeMutex;
  // The density panel: top level, made at start-up.
  std::unique_ptr<KDEWidget> kdeWidget_;
  // Live density runs off the GUI thread; numbers of the requests and of the newest applied.
  std::unique_ptr<LiveDensity> liveDensity_;
  uint64_t densityRequests_ = 0;
  uint64_t densityApplied_ = 0;
  QString lastDensityRefusal_;

  // Shared by pointer with the track data source of every opened study.
  MapTrackSettings mapTrackSettings;
  // One per opened study; the map calls the newest. Gone with the studies.
  std::vector<std::unique_ptr<IRectangleSelectionHandler>> rectangleSelectionHandlers_;

  int mapFollowCount = 0;
  double mapFollowLongitude = 0;
  double mapFollowLatitude = 0;
  double mapFollowSmoothing = 0.1;

  QActionGroup* baseLayerGroup;
  QActionGroup* colorTrackGroup;

  QDockWidget* dockOpenStudies = nullptr;
  QDockWidget* dockTimeControl = nullptr;
  QDockWidget* dockAccelerationData = nullptr;
  QDockWidget* dockEventData = nullptr;
  QDockWidget* dockReferenceData = nullptr;
  QDockWidget* dockBookmarks = nullptr;
  QDockWidget* dockReportViewer = nullptr;
  QToolBar* hiderToolbar = nullptr;

  int samplePageIndex = -1;
  int mainPageIndex = 0;
  // The layout stored when the sample page was shown; closing while the page is shown
  // stores this one, not the page's bare window.
  QByteArray geometryBeforeSamplePage;
  QByteArray stateBeforeSamplePage;

  std::unique_ptr<LogfileRedirect> logfileRedirect;
  std::unique_ptr<WindowAsker> asker_;
  int cloudSceneListTimeoutMs_ = 30000;
  int cloudScenePartTimeoutMs_ = 1800000;
  // Created by the first use of "Sync Video Data"; a top-level window of its own that uses the asker.
  std::unique_ptr<VideoSyncWidget> videoSyncWidget_;
  std::unique_ptr<StudyTreeState> studyTree_;
  LoaderStarter loaderStarter_;
  std::vector<QPointer<QWidget>> studyWindows_;

  std::unique_ptr<BookmarkSet> bookmarkSet;
  BookmarksWidget* bookmarksWidget = nullptr;  // in dockBookmarks
  RefDataTableForm* refDataTableForm = nullptr;  // in dockReferenceData
  // The default bookmark file existed but could not be read as bookmarks: it is kept as
  // "<file>.bak" before anything is written over it.
  bool defaultBookmarksUnreadable_ = false;
  OwningPtr<ImuWindowParts> imu_;

  // The start page: its bridge lives as long as the window; without a usable sample-project
  // folder the page is a label naming the reason (MainWindow_samplepage.cpp).
  void createSamplePage();
  std::unique_ptr<QmlBridge> qmlBridge_;
};
