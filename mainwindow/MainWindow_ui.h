/*
 * Holds bare pointers to the main window's actions, menus, hider labels, tree and bars, so other
 * window code can reach each object by field. Every field starts null and stays null until setupUi
 * runs, so nothing may read one before then. retranslateUi only reads the pointers setupUi filled,
 * so it must come after setupUi. The class declares no destructor, so dropping it deletes none of
 * the objects its pointers name.
 */
#pragma once
// The main window's form: every action, menu and the widgets that the window later moves
// into its docks and toolbar. Built in code in the way a generated form class is: setupUi
// creates the objects, retranslateUi sets every visible text, and the window's slots named
// "on_<object name>_triggered" are connected by name.
#include <QString>

// Forward declarations are enough because the class only stores these types as pointers and takes
// them as parameters; code that calls a member through a field must include the matching header
// itself.
class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSpacerItem;
class QStackedWidget;
class QStatusBar;
class QTreeWidget;
class QVBoxLayout;
class QWidget;
// A project class, not a Qt one; like the Qt types it is only named here, so its own header is
// needed wherever a member is called.
class RotatedClickableLabel;

// Has no base class and no Q_OBJECT, so it has no signals or slots; copying it copies only
// pointers, and both copies then name the same objects.
class Ui_MainWindow {
 public:
  // Actions, in menu order.
  QAction* action_open_mbstudy_file = nullptr;
  // The window's slots are connected by object name, so renaming an action's object name without
  // renaming its slot silently drops that connection.
  QAction* action_open_downloaded_data = nullptr;
  QAction* action_managed_by_Pendrova = nullptr;
  QAction* action_download_data_by_tag_id = nullptr;
  QAction* action_download_data_by_individual_id = nullptr;
  QAction* action_download_data_by_deployment_id = nullptr;
  QAction* action_unmanaged = nullptr;
  QAction* action_download_mbstudy_file = nullptr;
  QAction* action_bursts_from_motion_mdm = nullptr;
  QAction* action_import_eobs_logger_bin_files = nullptr;
  QAction* action_show_imported_eobs_data = nullptr;
  QAction* action_open_pendrova_cloud_scene = nullptr;
  QAction* action_open_pendrova_cloud_scene_by_id = nullptr;
  QAction* action_enable_annotations = nullptr;
  QAction* action_save_annotations = nullptr;
  QAction* action_export_annotations = nullptr;
  QAction* action_export_annotation_categories = nullptr;
  QAction* action_import_annotation_categories = nullptr;
  QAction* action_import_external_annotations = nullptr;
  QAction* action_import_external_boris_annotations = nullptr;
  QAction* action_export_annotated_acc_bursts_as_csv = nullptr;
  QAction* action_export_annotated_acc_samples_as_csv = nullptr;
  QAction* action_export_annotated_gps_as_csv = nullptr;
  QAction* action_export_calculated_data_acc_burst_as_csv = nullptr;
  QAction* action_export_annotated_acc_bursts_and_gps_as_csv = nullptr;
  QAction* action_export_gps_events_as_csv = nullptr;
  QAction* action_export_gps_events_as_KML = nullptr;
  // The name pattern differs from most actions here; the slot matched by name must use this exact
  // spelling, on_actionSettings_triggered.
  QAction* actionSettings = nullptr;
  QAction* action_close = nullptr;
  QAction* action_exit = nullptr;
  QAction* action_Base_Layers = nullptr;
  QAction* action_OSM_base_layer = nullptr;
  QAction* action_Azure_Maps_Road_base_layer = nullptr;
  QAction* action_Azure_Maps_Arial_base_layer = nullptr;
  QAction* action_BMNG_base_layer = nullptr;
  QAction* action_BMNG_full_set_2004_base_layer = nullptr;
  QAction* action_NDVI_base_layer = nullptr;
  QAction* action_Modis_chlorophyll_in_sea_water = nullptr;
  QAction* action_download_current_map = nullptr;
  QAction* action_Raster_Overlay_Layers = nullptr;
  QAction* action_add_GeoTiff_overlay_layer = nullptr;
  QAction* action_add_ShapeFile_overlay_layer = nullptr;
  QAction* action_remove_all_GeoTiff_overlay_layers = nullptr;
  QAction* action_Particle_Overlay_Layers = nullptr;
  QAction* action_wind_layer = nullptr;
  QAction* action_oscar_layer = nullptr;
  QAction* action_sun_raise_layer = nullptr;
  QAction* action_contrast_map = nullptr;
  QAction* action_Track_View = nullptr;
  QAction* actionDefaultColor = nullptr;
  QAction* actionAnnotation = nullptr;
  QAction* actionTimestamp = nullptr;
  QAction* actionGPS_Height = nullptr;
  QAction* actionGPS_Speed_over_Ground = nullptr;
  QAction* actionTemperature = nullptr;
  QAction* actionPoint_Index = nullptr;
  QAction* actionBattery_Voltage = nullptr;
  QAction* actionDBBMM_Average_Window_Variance = nullptr;
  QAction* action_location_data_smooth_layer = nullptr;
  QAction* action_AnalyzeData_Show_Convex_Hull = nullptr;
  QAction* action_AnalyzeData_Kernel_Density_Map = nullptr;
  QAction* action_AnalyzeData_Calculate_DBBMM = nullptr;
  QAction* action_AnalyzeData_Calculate_Local_Episodes = nullptr;
  QAction* action_Analyze_ACC_Data = nullptr;
  QAction* action_AnalyzeData_MAG_Calibration = nullptr;
  QAction* action_AnalyzeData_Interactive_e_obs_Magnetic_Field_Calibration = nullptr;
  QAction* action_Analyze_Calculate_ECG_Heart_Rate = nullptr;
  QAction* action_AnalyzeData_Calibrate_e_obs_IMU_Data = nullptr;
  QAction* action_Analyze_Calculate_ACC_Segmentation = nullptr;
  QAction* action_save_annotation_mapping = nullptr;
  QAction* action_Analyze_Calculate_Acc_Burst_ODBA = nullptr;
  QAction* action_AnalyzeData_ACC_Sphere_Histogram = nullptr;
  QAction* actionEvaluate_Annotations = nullptr;
  QAction* action_Video_Data = nullptr;
  QAction* action_sync_video_data = nullptr;
  QAction* action_ENV_Data = nullptr;
  QAction* action_AnalyzeData_Annotate_with_Environmental_Data = nullptr;
  QAction* action_Annotations = nullptr;
  QAction* action_AnalyzeData_Clear_DBBMM = nullptr;
  QAction* action_AnalyzeData_Clear_Calculated_Attributes = nullptr;
  QAction* action_Report_RunReport = nullptr;
  QAction* action_Report_ShowQuickFacts = nullptr;
  QAction* actionDocumentation = nullptr;
  QAction* actionDetailedLog = nullptr;
  QAction* actionCheckForUpdates = nullptr;
  QAction* actionAbout = nullptr;
  // Menus: the menu bar's, then their submenus, in menu order.
  QMenu* menuFile = nullptr;
  QMenu* menuMovebank_Donwload = nullptr;
  QMenu* menuFile_Converters = nullptr;
  QMenu* menue_obs_Data_Management = nullptr;
  QMenu* menuPendrova_Cloud = nullptr;
  QMenu* menu_annotations = nullptr;
  QMenu* menuExport_Annotated_Events = nullptr;
  QMenu* menuExport = nullptr;
  QMenu* menuLayer = nullptr;
  QMenu* menuData = nullptr;
  QMenu* menuColor_Track_by = nullptr;
  QMenu* menu_Analyze_Locations = nullptr;
  QMenu* menu_activity_plot = nullptr;
  QMenu* menuMagnetometer = nullptr;
  QMenu* menuHeart_Rate_Sensor = nullptr;
  QMenu* menuInertial_Measurement_Unit_IMU = nullptr;
  QMenu* menuAcceleration = nullptr;
  QMenu* menuPendSOM_Segmentation = nullptr;
  QMenu* menuReport = nullptr;
  QMenu* menuHelp = nullptr;
  QMenu* menuSupport = nullptr;
  QMenu* menuWindows = nullptr;

  // Not the same object as centralwidget: the main page sits inside this stack, so code that wants
  // the map area goes through centralwidget and verticalLayout, not the stack.
  QStackedWidget* mainViewportStack = nullptr;
  // The main page of the stack; the map goes into its verticalLayout.
  QWidget* centralwidget = nullptr;
  // A vertical layout, so any widget added after the map is placed below it, not beside it.
  QVBoxLayout* verticalLayout = nullptr;
  // The side strip of rotated labels that show and hide the docks.
  QWidget* hiderStrip = nullptr;
  // A QVBoxLayout, so the hider labels sit one above another along the strip.
  QVBoxLayout* hiderStripLayout = nullptr;
  // Six labels, each named after the view it shows and hides.
  RotatedClickableLabel* treeWidgetHider = nullptr;
  RotatedClickableLabel* accelerationViewerHider = nullptr;
  RotatedClickableLabel* eventDataViewerHider = nullptr;
  RotatedClickableLabel* timeWidgetHider = nullptr;
  RotatedClickableLabel* referenceDataHider = nullptr;
  RotatedClickableLabel* sampleWidgetHider = nullptr;
  // A QSpacerItem is a layout item, not a QObject, so it has no object name and cannot be found or
  // connected by name.
  QSpacerItem* hiderStripSpacer = nullptr;
  // The tree of open studies.
  QTreeWidget* treeWidget = nullptr;
  // A QMainWindow has a single menu bar and a single status bar; these fields name them once
  // setupUi has run.
  QMenuBar* menubar = nullptr;
  QStatusBar* statusbar = nullptr;

  // Must run before any field is read or retranslateUi is called; until then every pointer above
  // is null.
  void setupUi(QMainWindow* window);
  // Works only on objects that setupUi has already made; running it again resets each text through
  // tr.
  void retranslateUi(QMainWindow* window);

 private:
  // Static and private: the form has no QObject base to inherit tr from, so it declares its own
  // for the texts retranslateUi sets, and code outside the class cannot call it.
  static QString tr(const char* text);
};
