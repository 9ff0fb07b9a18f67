// The form: every action of the menus with its text, tips, check state, enabled state at
// start and menu path; the exclusive groups; the docks, the hider strip and the Window menu.
#include <QAction>
#include <QActionGroup>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "WindowFixture.h"
#include "mainwindow/MainWindow_ui.h"
#include "model/ColorTrackBy.h"
#include "ozkwidgets/RotatedClickableLabel.h"

namespace {

// One expected menu action per row; each field is compared with the live QAction that has the same
// object name, as it stands right after the window is built.
struct ActionRow {
  const char* name;
  const char* text;
  const char* toolTip;    // null: none of its own
  const char* statusTip;  // null: none
  // The three flags give the start state only: later calls such as setAnnotationGuiEnabled change
  // the enabled flag.
  bool checkable;
  bool checked;
  bool enabled;
  // Slash-joined titles from the top-level menu down to the menu that directly holds the action.
  // For example, "Data/Acceleration (ACC)/PendSOM Segmentation" means the action sits two submenus
  // below Data. It is compared with the path that collectMenuPaths builds.
  const char* menu;
};

// Rows must follow the order of a depth-first walk of the menus, with the Window menu left out,
// because the test compares that walk with this table. A new menu action therefore needs a row at
// its matching place. The disabled rows with dashed text are header-style entries that cannot be
// clicked.
const ActionRow kActions[] = {
    {"action_open_mbstudy_file", "Open Local Tag Data and CSVs", nullptr, nullptr, false, false, true, "File"},
    {"action_open_downloaded_data", "Open Previous Downloads", nullptr, nullptr, false, false, true, "File"},
    {"action_managed_by_Pendrova", "--- managed by Pendrova ---", nullptr, nullptr, false, false, false, "File/Download Movebank Data"},
    {"action_download_data_by_tag_id", "by Tag ID", nullptr, nullptr, false, false, true, "File/Download Movebank Data"},
    {"action_download_data_by_individual_id", "by Individual ID", nullptr, nullptr, false, false, true, "File/Download Movebank Data"},
    {"action_download_data_by_deployment_id", "by Deployment ID", nullptr, nullptr, false, false, true, "File/Download Movebank Data"},
    {"action_unmanaged", "--- not managed ----", nullptr, nullptr, false, false, false, "File/Download Movebank Data"},
    {"action_download_mbstudy_file", "Study Data", nullptr, "Study Data", false, false, true, "File/Download Movebank Data"},
    {"action_bursts_from_motion_mdm", "Vectronic Motion Data", "Vectronic Motion Data (Inventa/MDM)", nullptr, false, false, true, "File/File Converters"},
    {"action_import_eobs_logger_bin_files", "Import e-obs logger.bin Files", nullptr, nullptr, false, false, true, "File/e-obs Data Management"},
    {"action_show_imported_eobs_data", "Show Imported e-obs Data", nullptr, nullptr, false, false, true, "File/e-obs Data Management"},
    {"action_open_pendrova_cloud_scene", "Open Pendrova Cloud Scene", nullptr, nullptr, false, false, true, "File/Pendrova Cloud"},
    {"action_open_pendrova_cloud_scene_by_id", "Open Pendrova Cloud Scene by ID", nullptr, nullptr, false, false, true, "File/Pendrova Cloud"},
    {"action_enable_annotations", "Enable Annotations", nullptr, nullptr, false, false, false, "File"},
    {"action_save_annotations", "Save Annotations", nullptr, nullptr, false, false, false, "File/Annotations"},
    {"action_export_annotations", "Export Annotations", nullptr, nullptr, false, false, true, "File/Annotations"},
    {"action_export_annotation_categories", "Export Annotation Categories", "export layers and categories", nullptr, false, false, false, "File/Annotations"},
    {"action_import_annotation_categories", "Import Annotation Categories", "import layers and categories", nullptr, false, false, false, "File/Annotations"},
    {"action_import_external_annotations", "Import External Annotations", nullptr, "Pendrova Annoatation Exchange Format", false, false, true, "File/Annotations"},
    {"action_import_external_boris_annotations", "Import BORIS Annotations (CSV)", nullptr, nullptr, false, false, true, "File/Annotations"},
    {"action_export_annotated_acc_bursts_as_csv", "Export Annotated ACC-Bursts as CSV", nullptr, nullptr, false, false, false, "File/Export Annotated Events"},
    {"action_export_annotated_acc_samples_as_csv", "Export Annotated ACC-Samples as CSV", nullptr, nullptr, false, false, false, "File/Export Annotated Events"},
    {"action_export_annotated_gps_as_csv", "Export Annotated GPS as CSV", nullptr, nullptr, false, false, false, "File/Export Annotated Events"},
    {"action_export_calculated_data_acc_burst_as_csv", "Export ACC-Bursts as CSV", nullptr, nullptr, false, false, true, "File/Export Annotated Events"},
    {"action_export_annotated_acc_bursts_and_gps_as_csv", "Export Annotated ACC-Bursts and GPS as CSV", nullptr, nullptr, false, false, false, "File/Export Annotated Events"},
    {"action_export_gps_events_as_csv", "Events in Interval as CSV", "Export GPS Events in Interval (Bracket Selection or all data if no interval is selected)", "Export GPS Events in Interval (Bracket Selection or all data if no interval is selected)", false, false, true, "File/Export Events (Interval)"},
    {"action_export_gps_events_as_KML", "Events in Interval as KML", nullptr, nullptr, false, false, true, "File/Export Events (Interval)"},
    {"actionSettings", "Settings", nullptr, nullptr, false, false, true, "File"},
    {"action_close", "Close", nullptr, nullptr, false, false, true, "File"},
    {"action_exit", "Exit", nullptr, nullptr, false, false, true, "File"},
    {"action_Base_Layers", "--- Raster Base Layers ---", nullptr, nullptr, false, false, false, "Layer"},
    {"action_OSM_base_layer", "Open Street Map", nullptr, nullptr, true, true, true, "Layer"},
    {"action_Azure_Maps_Road_base_layer", "Azure Maps Road", nullptr, nullptr, true, false, true, "Layer"},
    {"action_Azure_Maps_Arial_base_layer", "Azure Maps Arial", nullptr, nullptr, true, false, true, "Layer"},
    {"action_BMNG_base_layer", "Blue Marble Next Generation (August 2004)", nullptr, nullptr, true, false, true, "Layer"},
    {"action_BMNG_full_set_2004_base_layer", "Blue Marble Next Generation (Full Set 2004)", nullptr, nullptr, true, false, true, "Layer"},
    {"action_NDVI_base_layer", "Modis MOD13A3.006 1km monthly NDVI (2007-2021)", nullptr, nullptr, true, false, true, "Layer"},
    {"action_Modis_chlorophyll_in_sea_water", "Modis 4km monthly Chlorophyll in sea water", nullptr, nullptr, true, false, true, "Layer"},
    {"action_download_current_map", "Download Current Map", nullptr, nullptr, false, false, true, "Layer"},
    {"action_Raster_Overlay_Layers", "--- Overlay Layers ---", nullptr, nullptr, false, false, false, "Layer"},
    {"action_add_GeoTiff_overlay_layer", "Add GeoTiff", "Add GeoTiff  (epsg:3857 projection)", "Add GeoTiff (epsg:3857 projection)", false, false, true, "Layer"},
    {"action_add_ShapeFile_overlay_layer", "Add Shape File", nullptr, nullptr, false, false, true, "Layer"},
    {"action_remove_all_GeoTiff_overlay_layers", "Clear Raster/Vector Overlays", "remove shape/GeoTiff/KML overlays", "remove shape/GeoTiff/KML overlays", false, false, true, "Layer"},
    {"action_Particle_Overlay_Layers", "--- Particle Overlay Layers ---", nullptr, nullptr, false, false, false, "Layer"},
    {"action_wind_layer", "ECMWF Wind", nullptr, nullptr, true, false, true, "Layer"},
    {"action_oscar_layer", "Oscar Ocean Current", nullptr, nullptr, true, false, true, "Layer"},
    {"action_sun_raise_layer", "Sunrise", nullptr, "overlay daylight", true, false, true, "Layer"},
    {"action_contrast_map", "Contrast Map", "darken map for improved visibility", "darken map for improved visibility", true, false, true, "Layer"},
    {"action_Track_View", "--- Tracks ---", nullptr, nullptr, false, false, false, "Data"},
    {"actionDefaultColor", "Default Color", "color GPS fixes by their default color", "color GPS fixes by their default color", true, true, true, "Data/Color Tracks by"},
    {"actionAnnotation", "Annotation", "use annotation colors for GPS fixes", "use annotation colors for GPS fixes", true, false, true, "Data/Color Tracks by"},
    {"actionTimestamp", "Timestamp", "show colored gradient for sorted timestamps", "show colored gradient for sorted timestamps", true, false, true, "Data/Color Tracks by"},
    {"actionGPS_Height", "Height", "show colored gradient for height sensor", "show colored gradient for height sensor", true, false, true, "Data/Color Tracks by"},
    {"actionGPS_Speed_over_Ground", "Speed over Ground", "show colored gradient for speed sensor", "show colored gradient for speed sensor", true, false, true, "Data/Color Tracks by"},
    {"actionTemperature", "Temperature", "show colored gradient for temperature sensor", "show colored gradient for temperature sensor", true, false, true, "Data/Color Tracks by"},
    {"actionPoint_Index", "Point Index", "show colored gradient for fix number", "show colored gradient for fix number", true, false, true, "Data/Color Tracks by"},
    {"actionBattery_Voltage", "Battery Voltage", "show colored gradient for voltage sensor", "show colored gradient for voltage sensor", true, false, true, "Data/Color Tracks by"},
    {"actionDBBMM_Average_Window_Variance", "DBBMM Average Window Variance", "note: requires computation of DBBMM", "note: requires computation of DBBMM", true, false, true, "Data/Color Tracks by"},
    {"action_location_data_smooth_layer", "Location Data Smoothing", "show smoothed locations", "show smoothed locations", true, false, true, "Data/Location and GPS"},
    {"action_AnalyzeData_Show_Convex_Hull", "Show Convex Hull", nullptr, nullptr, true, false, true, "Data/Location and GPS"},
    {"action_AnalyzeData_Kernel_Density_Map", "Kernel Density Map", "Compute kernel density map from selected GPS data", "Compute kernel density map from selected GPS data", false, false, true, "Data/Location and GPS"},
    {"action_AnalyzeData_Calculate_DBBMM", "Calculate DBBMM", "compute dynamic brownian bridge movement model from GPS locations", "compute dynamic brownian bridge movement model from GPS locations", false, false, true, "Data/Location and GPS"},
    {"action_AnalyzeData_Calculate_Local_Episodes", "Calculate Local Episodes", nullptr, nullptr, false, false, true, "Data/Location and GPS"},
    {"action_Analyze_ACC_Data", "--- Analyze Sensor Data ---", nullptr, nullptr, false, false, false, "Data"},
    {"action_AnalyzeData_MAG_Calibration", "Calibrate Magnetometer Data", nullptr, nullptr, false, false, true, "Data/Magnetometer (MAG)"},
    {"action_AnalyzeData_Interactive_e_obs_Magnetic_Field_Calibration", "Inspect Goodness of Fit", "interactively select and preview calibration quality", "interactively select and preview calibration quality", false, false, true, "Data/Magnetometer (MAG)"},
    {"action_Analyze_Calculate_ECG_Heart_Rate", "ECG: Compute Heart Rate", "heart rate computation", "heart rate computation", false, false, true, "Data/Heart Rate Sensor (ECG)"},
    {"action_AnalyzeData_Calibrate_e_obs_IMU_Data", "e-obs: Calibration and Sensor Fusion", "inert magnetic field calibration (e-obs)", "inert magnetic field calibration (e-obs)", false, false, true, "Data/Inertial Measurement Unit (IMU)"},
    {"action_Analyze_Calculate_ACC_Segmentation", "Calculate ACC Segmentation", "PendSOM AI assisted segmentation", "PendSOM AI assisted segmentation", false, false, false, "Data/Acceleration (ACC)/PendSOM Segmentation"},
    {"action_save_annotation_mapping", "Save Annotation Mapping", "Save annotation changes for the most recent model", "Save annotation changes for the most recent model", false, false, false, "Data/Acceleration (ACC)/PendSOM Segmentation"},
    {"action_Analyze_Calculate_Acc_Burst_ODBA", "Compute ODBA", "burst-wise overall dynamic body acceleration", "burst-wise overall dynamic body acceleration", false, false, true, "Data/Acceleration (ACC)"},
    {"action_AnalyzeData_ACC_Sphere_Histogram", "Sphere Histogram", nullptr, nullptr, false, false, false, "Data/Acceleration (ACC)"},
    {"actionEvaluate_Annotations", "Evaluate Annotations", nullptr, nullptr, false, false, true, "Data/Acceleration (ACC)"},
    {"action_Video_Data", "--- Video Data --", nullptr, nullptr, false, false, false, "Data"},
    {"action_sync_video_data", "Sync Video Data", nullptr, nullptr, false, false, true, "Data"},
    {"action_ENV_Data", "--- ENV Data ---", nullptr, nullptr, false, false, false, "Data"},
    {"action_AnalyzeData_Annotate_with_Environmental_Data", "Retrieve Environmental Data", nullptr, "retrieve ENV data for locations", false, false, true, "Data"},
    {"action_Annotations", "--- Cleanup ---", nullptr, nullptr, false, false, false, "Data"},
    {"action_AnalyzeData_Clear_DBBMM", "Clear Overlays", "clear DBBMM results", "clear DBBMM results", false, false, true, "Data"},
    {"action_AnalyzeData_Clear_Calculated_Attributes", "Clear Calculated Attributes", "Remove derived sensor data", "Remove derived sensor data", false, false, true, "Data"},
    {"action_Report_RunReport", "Create Reports", nullptr, nullptr, false, false, true, "Report"},
    {"action_Report_ShowQuickFacts", "Show QuickFacts", nullptr, nullptr, false, false, true, "Report"},
    {"actionDocumentation", "Online Documentation", nullptr, "Pendrova documentation", false, false, true, "Help"},
    {"actionDetailedLog", "Detailed Log", nullptr, nullptr, true, false, true, "Help/Support"},
    {"actionCheckForUpdates", "Check for Updates", nullptr, nullptr, false, false, true, "Help"},
    {"actionAbout", "About", nullptr, nullptr, false, false, true, "Help"},
};

// Walks the menu bar: object name of every action -> menu path of titles.
void collectMenuPaths(QMenu* menu, const QString& path, QHash<QString, QString>& paths, QStringList& order) {
  // Goes through the entries in menu order and recurses into each submenu at the point where it
  // appears. Actions inside a submenu are therefore recorded between the entries before and after
  // it, so one flat list covers every nested menu.
  for (QAction* a : menu->actions()) {
    // Separators have no name to match; they are checked on their own through menuEntryTexts.
    if (a->isSeparator())
      continue;
    // The submenu's own action is not recorded, only its contents. Their path grows by the submenu
    // title, e.g. "File" plus "/Annotations".
    if (QMenu* sub = a->menu()) {
      collectMenuPaths(sub, path + "/" + sub->title(), paths, order);
      continue;
    }
    // A repeated object name overwrites its path in the hash but appears twice in order, so a
    // duplicate still shows up when the order is compared.
    paths.insert(a->objectName(), path);
    order << a->objectName();
  }
}

// Returns only one menu's direct entries, with no recursion. A separator is written as "|" and a
// submenu appears as its title, which is the text of its menu action.
QStringList menuEntryTexts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    out << (a->isSeparator() ? QStringLiteral("|") : a->text());
  return out;
}

}  // namespace

// Builds name-to-path and visiting order from every top-level menu except the Window menu, whose
// dock toggles are checked in their own test. Each table row is then checked field by field.
TEST_F(WindowTest, EveryMenuActionHasItsTextTipsStateAndMenuPath) {
  MainWindow& w = makeWindow();
  QHash<QString, QString> paths;
  QStringList order;
  // A top-level entry that is not a menu is skipped, since it has no contents to walk.
  for (QAction* top : w.menuBar()->actions())
    if (top->menu() && top->menu()->objectName() != "menuWindows")
      collectMenuPaths(top->menu(), top->menu()->title(), paths, order);

  QStringList expectedOrder;
  for (const ActionRow& row : kActions) {
    SCOPED_TRACE(row.name);
    expectedOrder << row.name;
    // findChild searches the whole object tree of the window, so an action that exists but is in
    // no menu is still found. The path check below catches that case.
    auto* a = w.findChild<QAction*>(row.name);
    ASSERT_NE(a, nullptr);
    // Texts in the table are UTF-8, so they are converted with fromUtf8 before the comparison.
    EXPECT_EQ(a->text(), QString::fromUtf8(row.text));
    // Without a tip of its own an action shows its text as tool tip.
    EXPECT_EQ(a->toolTip(), QString::fromUtf8(row.toolTip ? row.toolTip : row.text));
    // When an action has no status tip of its own, its statusTip() is empty, so a null row maps to
    // "".
    EXPECT_EQ(a->statusTip(), QString::fromUtf8(row.statusTip ? row.statusTip : ""));
    EXPECT_EQ(a->isCheckable(), row.checkable);
    EXPECT_EQ(a->isChecked(), row.checked);
    EXPECT_EQ(a->isEnabled(), row.enabled);
    // paths.value gives an empty string for a name that no menu holds, so such an action fails
    // here against its non-empty expected path.
    EXPECT_EQ(paths.value(row.name), QString::fromUtf8(row.menu));
  }
  // Same entries in the same order, and nothing else in the menus.
  EXPECT_EQ(order, expectedOrder);
}

// Checks the layout that the table cannot show: the order of the menu-bar titles, where separators
// sit, and the tips that are set on submenus rather than on actions.
TEST_F(WindowTest, MenuBarMenusAndSeparatorsAreInPlace) {
  MainWindow& w = makeWindow();
  QStringList titles;
  for (QAction* a : w.menuBar()->actions())
    titles << a->text();
  // Window sits between Report and Help, even though the first test skips it.
  EXPECT_EQ(titles, (QStringList{"File", "Layer", "Data", "Report", "Window", "Help"}));

  auto* file = w.findChild<QMenu*>("menuFile");
  ASSERT_NE(file, nullptr);
  // In this list a submenu shows as a single entry with its title, for example "Download Movebank
  // Data". Its contents are covered by the table.
  EXPECT_EQ(menuEntryTexts(file),
            (QStringList{"Open Local Tag Data and CSVs", "Open Previous Downloads", "|", "Download Movebank Data",
                         "File Converters", "|", "e-obs Data Management", "Pendrova Cloud", "|", "Enable Annotations",
                         "Annotations", "|", "Export Annotated Events", "Export Events (Interval)", "|", "Settings",
                         "|", "Close", "Exit"}));
  // This submenu opens with a separator, so "|" is its first entry.
  EXPECT_EQ(menuEntryTexts(w.findChild<QMenu*>("menu_annotations")),
            (QStringList{"|", "Save Annotations", "|", "Export Annotations", "Export Annotation Categories",
                         "Import Annotation Categories", "|", "Import External Annotations",
                         "Import BORIS Annotations (CSV)"}));
  // Only the position of the Layer menu's separators is checked here; its actions and their order
  // come from the table.
  QStringList layer = menuEntryTexts(w.findChild<QMenu*>("menuLayer"));
  EXPECT_EQ(layer.first(), "|");
  // layer.size() - 3 is the third entry from the end. In a list of 20 entries, for example, that
  // is index 17, which leaves two entries after the separator.
  EXPECT_EQ(layer.at(layer.size() - 3), "|");

  // The tips here belong to the submenus themselves. A menu's tool tip is separate from the tips
  // of the actions inside it.
  auto* download = w.findChild<QMenu*>("menuMovebank_Donwload");
  EXPECT_EQ(download->toolTip(), "managed by Pendrova");
  auto* color = w.findChild<QMenu*>("menuColor_Track_by");
  EXPECT_EQ(color->toolTip(), "Data");
  EXPECT_EQ(color->statusTip(), "color tracks based on their properties");
  // Filled later with one entry per grouping with activity data.
  EXPECT_TRUE(w.findChild<QMenu*>("menu_activity_plot")->actions().isEmpty());
}

// The base layers and the track colourings are two separate exclusive groups. Triggering a member
// checks it and unchecks the one that was checked before.
TEST_F(WindowTest, BaseLayersAndTrackColouringAreExclusiveGroups) {
  MainWindow& w = makeWindow();
  const char* baseLayers[] = {"action_OSM_base_layer",        "action_Azure_Maps_Road_base_layer",
                              "action_Azure_Maps_Arial_base_layer", "action_BMNG_base_layer",
                              "action_BMNG_full_set_2004_base_layer", "action_NDVI_base_layer",
                              "action_Modis_chlorophyll_in_sea_water"};
  // The group is reached through the first base layer; the membership checks below show that all
  // seven share it.
  QActionGroup* group = w.findChild<QAction*>(baseLayers[0])->actionGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->isExclusive());
  QStringList names;
  for (QAction* a : group->actions())
    names << a->objectName();
  // A count of seven plus the check that each name is present means the group holds exactly these
  // seven actions, in any order.
  EXPECT_EQ(names.size(), 7);
  for (const char* n : baseLayers)
    EXPECT_TRUE(names.contains(n)) << n;

  auto* osm = w.findChild<QAction*>("action_OSM_base_layer");
  auto* bmng = w.findChild<QAction*>("action_BMNG_base_layer");
  // Triggering a checkable action toggles it. In an exclusive group this moves the check from
  // OpenStreetMap, which is checked at start, to BMNG.
  bmng->trigger();
  EXPECT_TRUE(bmng->isChecked());
  EXPECT_FALSE(osm->isChecked());
  bmng->trigger();  // choosing the checked one again keeps it
  EXPECT_TRUE(bmng->isChecked());

  // The nine colouring actions, each with its colour mode, in group order.
  const std::pair<const char*, int> colors[] = {
      {"actionDefaultColor", ColorDefault},           {"actionPoint_Index", ColorPointIndex},
      {"actionTimestamp", ColorTimestamp},            {"actionGPS_Speed_over_Ground", ColorSpeedOverGround},
      {"actionGPS_Height", ColorHeight},              {"actionTemperature", ColorTemperature},
      {"actionBattery_Voltage", ColorBatteryVoltage}, {"actionDBBMM_Average_Window_Variance", ColorDbbmmAverageWindowVariance},
      {"actionAnnotation", ColorAnnotation}};
  // This group is reached through the default-colour action and must not be the base-layer group.
  QActionGroup* colorGroup = w.findChild<QAction*>("actionDefaultColor")->actionGroup();
  ASSERT_NE(colorGroup, nullptr);
  ASSERT_NE(colorGroup, group);
  EXPECT_TRUE(colorGroup->isExclusive());
  ASSERT_EQ(colorGroup->actions().size(), 9);
  // Here the order matters: the group's i-th action must have the i-th name. Group order differs
  // from menu order, since Point Index is second here but seventh in the menu. The action's data
  // must hold its colour mode as an int.
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(colorGroup->actions()[i]->objectName(), colors[i].first);
    // data().toInt() gives 0 for an action with no data, so a missing value passes only where the
    // expected mode is 0.
    EXPECT_EQ(colorGroup->actions()[i]->data().toInt(), colors[i].second);
  }
  auto* height = w.findChild<QAction*>("actionGPS_Height");
  height->trigger();
  EXPECT_TRUE(height->isChecked());
  // Checking Height unchecks Default Color, which was checked at start.
  EXPECT_FALSE(w.findChild<QAction*>("actionDefaultColor")->isChecked());
  // The groups do not reach into each other.
  EXPECT_TRUE(bmng->isChecked());
}

// setAnnotationGuiEnabled takes three flags. Five actions follow the first flag and four follow
// the second. Save Annotations is on only in the call where both the second and third flags are
// true.
TEST_F(WindowTest, AnnotationActionsFollowTheirThreeFlags) {
  MainWindow& w = makeWindow();
  auto enabled = [&](const char* n) { return w.findChild<QAction*>(n)->isEnabled(); };
  const char* byFirst[] = {"action_export_annotated_acc_bursts_as_csv", "action_export_annotated_acc_samples_as_csv",
                           "action_export_annotated_gps_as_csv", "action_export_annotated_acc_bursts_and_gps_as_csv",
                           "action_export_annotation_categories"};
  const char* bySecond[] = {"action_import_annotation_categories", "action_enable_annotations",
                            "action_Analyze_Calculate_ACC_Segmentation", "action_save_annotation_mapping"};
  // Only the first flag is true: the first list turns on, while the second list and Save
  // Annotations turn off.
  w.setAnnotationGuiEnabled(true, false, false);
  for (const char* n : byFirst)
    EXPECT_TRUE(enabled(n)) << n;
  for (const char* n : bySecond)
    EXPECT_FALSE(enabled(n)) << n;
  EXPECT_FALSE(enabled("action_save_annotations"));
  // The flags are reversed, so every list flips, including Save Annotations.
  w.setAnnotationGuiEnabled(false, true, true);
  for (const char* n : byFirst)
    EXPECT_FALSE(enabled(n)) << n;
  for (const char* n : bySecond)
    EXPECT_TRUE(enabled(n)) << n;
  EXPECT_TRUE(enabled("action_save_annotations"));
  // Actions outside the three flags are untouched.
  EXPECT_TRUE(enabled("action_export_annotations"));
  // This action stays disabled, as it was at start, through both calls.
  EXPECT_FALSE(enabled("action_AnalyzeData_ACC_Sphere_Histogram"));
  EXPECT_TRUE(enabled("action_wind_layer"));
}

// The window is shown and the test waits until it is exposed. A dock inside a hidden window never
// reports isVisible() as true, so the visibility checks would otherwise fail.
TEST_F(WindowTest, DocksHaveTheirNamesTitlesAreasAndFirstStartVisibility) {
  MainWindow& w = makeWindow();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  struct DockRow {
    const char* name;
    const char* title;
    Qt::DockWidgetArea area;
    bool visible;
  };
  const DockRow rows[] = {
      {"dock_open_studies", "Open Studies", Qt::LeftDockWidgetArea, true},
      {"dock_time_control", "Time Control", Qt::BottomDockWidgetArea, true},
      {"dock_acceleration_data", "Acceleration Data", Qt::TopDockWidgetArea, false},
      {"dock_event_data", "Event Data", Qt::RightDockWidgetArea, false},
      {"dock_reference_data", "Reference Data", Qt::RightDockWidgetArea, false},
      {"dock_bookmarks", "Bookmarks", Qt::TopDockWidgetArea, false},
      {"dock_report_viewer", "Report Viewer", Qt::RightDockWidgetArea, false},
  };
  // Only docks whose parent is the window itself are counted. Children come back in creation
  // order, which is why they can be matched to the rows by index; a new dock needs a new row and a
  // new count.
  QList<QDockWidget*> docks = w.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(docks.size(), 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(rows[i].name);
    QDockWidget* d = docks[i];  // created in table order
    EXPECT_EQ(d->objectName(), rows[i].name);
    EXPECT_EQ(d->windowTitle(), rows[i].title);
    // The area the dock is placed in at first start.
    EXPECT_EQ(w.dockWidgetArea(d), rows[i].area);
    EXPECT_EQ(d->isVisible(), rows[i].visible);
  }
  // Report Viewer starts floating even though it belongs to the right area.
  EXPECT_TRUE(w.findChild<QDockWidget*>("dock_report_viewer")->isFloating());
  // The tree of open studies is the content widget of the Open Studies dock.
  EXPECT_EQ(w.findChild<QDockWidget*>("dock_open_studies")->widget(), w.findChild<QTreeWidget*>("treeWidget"));
  // The bottom-left corner is given to the left area, so the left dock runs down beside the bottom
  // dock instead of above it.
  EXPECT_EQ(w.corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
  // First start: the open-studies dock is 300 pixels wide.
  EXPECT_EQ(w.findChild<QDockWidget*>("dock_open_studies")->width(), 300);

  auto* tree = w.findChild<QTreeWidget*>("treeWidget");
  // The tree has three columns; its header shows "Open Files" in column 0, and column 1 is fixed
  // at 24 pixels.
  EXPECT_EQ(tree->columnCount(), 3);
  EXPECT_EQ(tree->headerItem()->text(0), "Open Files");
  EXPECT_EQ(tree->columnWidth(1), 24);
  // CustomContextMenu means right-clicks emit a signal rather than opening a built-in menu.
  EXPECT_EQ(tree->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_EQ(w.windowTitle(), "MainWindow");  // start-up names the window
  // The width of the window when it first starts.
  EXPECT_EQ(w.width(), 1200);
}

// The Window menu's entries track the docks' visibility in both directions, whether a dock is
// changed through the menu or through the window's own methods.
TEST_F(WindowTest, WindowMenuHoldsTheDockTogglesAndKeepsThemInStep) {
  MainWindow& w = makeWindow();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QMenu* windows = w.findChild<QMenu*>("menuWindows");
  ASSERT_NE(windows, nullptr);
  // Eight toggles come first: one for each of the seven docks, plus IMU Preview, which is not one
  // of the window's direct dock children. A separator and Reset Window State follow.
  EXPECT_EQ(menuEntryTexts(windows),
            (QStringList{"Open Studies", "Time Control", "Acceleration Data", "Event Data", "Reference Data",
                         "Bookmarks", "Report Viewer", "IMU Preview", "|", "Reset Window State"}));
  QList<QAction*> entries = windows->actions();
  // Only the first eight entries must be checkable; Reset Window State is a plain command.
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(entries[i]->isCheckable()) << i;
  // IMU Preview is unchecked at start.
  EXPECT_FALSE(entries[7]->isChecked());

  auto* events = w.findChild<QDockWidget*>("dock_event_data");
  // Index 3 is the Event Data entry, which starts unchecked because that dock starts hidden.
  QAction* eventsEntry = entries[3];
  EXPECT_FALSE(eventsEntry->isChecked());
  // Showing the dock through the window's method also checks the menu entry.
  w.showEventDataWindow(true);
  EXPECT_TRUE(eventsEntry->isChecked());
  // Triggering the checked entry hides the dock.
  eventsEntry->trigger();
  EXPECT_FALSE(events->isVisible());
  // showHideEventWindow flips the dock, taking it from hidden back to visible, and the entry
  // follows.
  w.showHideEventWindow();
  EXPECT_TRUE(events->isVisible());
  EXPECT_TRUE(eventsEntry->isChecked());
}

// Each rotated label in the strip on the left toggles one dock. Its background marks whether that
// dock is visible, however the dock was changed.
TEST_F(WindowTest, HiderStripLabelsFlipTheirDocksAndTurnDarkWhileTheDockIsVisible) {
  MainWindow& w = makeWindow();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto* toolbar = w.findChild<QToolBar*>("hider_toolbar");
  ASSERT_NE(toolbar, nullptr);
  EXPECT_EQ(w.toolBarArea(toolbar), Qt::LeftToolBarArea);
  // The strip's toolbar is fixed: it cannot be moved or floated.
  EXPECT_FALSE(toolbar->isMovable());
  EXPECT_FALSE(toolbar->isFloatable());
  // hiderStrip may be nested at any depth inside the toolbar; isAncestorOf accepts any depth.
  EXPECT_TRUE(toolbar->isAncestorOf(w.findChild<QWidget*>("hiderStrip")));

  struct LabelRow {
    const char* label;
    const char* text;
    const char* tip;
    const char* dock;
  };
  // The texts are padded with a space at each end. Sample Projects has no dock, so only its
  // appearance is checked.
  const LabelRow rows[] = {
      {"treeWidgetHider", " Open Studies ", "toggle studies window", "dock_open_studies"},
      {"accelerationViewerHider", " Acceleration Data ", "toggle acceleration data", "dock_acceleration_data"},
      {"eventDataViewerHider", " Event Data ", "toggle event data", "dock_event_data"},
      {"timeWidgetHider", " Time Control ", "toggle time control", "dock_time_control"},
      {"referenceDataHider", " Reference Data ", "show reference data view", "dock_reference_data"},
      {"sampleWidgetHider", " Sample Projects ", "show sample project tab", nullptr},
  };
  for (const LabelRow& row : rows) {
    SCOPED_TRACE(row.label);
    auto* label = w.findChild<RotatedClickableLabel*>(row.label);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), row.text);
    EXPECT_EQ(label->toolTip(), row.tip);
    // Every label must report this rotation.
    EXPECT_EQ(label->getRotation(), RotatedClickableLabel::twohundredseventy);
    // Auto-fill is needed for the background role to paint at all, and that role is what signals
    // the dock state.
    EXPECT_TRUE(label->autoFillBackground());
    if (!row.dock)
      continue;
    auto* dock = w.findChild<QDockWidget*>(row.dock);
    const bool before = dock->isVisible();
    // Dark while the dock is visible, Window while it is hidden. Open Studies starts visible, so
    // it expects Dark; Event Data starts hidden, so it expects Window.
    EXPECT_EQ(label->backgroundRole(), before ? QPalette::Dark : QPalette::Window);
    // A left click flips the dock, and the label's role must flip with it.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(dock->isVisible(), !before);
    EXPECT_EQ(label->backgroundRole(), !before ? QPalette::Dark : QPalette::Window);
    // However the dock is shown: here through its Window-menu entry.
    dock->toggleViewAction()->trigger();
    EXPECT_EQ(dock->isVisible(), before);
    EXPECT_EQ(label->backgroundRole(), before ? QPalette::Dark : QPalette::Window);
  }
}

// The window's shortcuts must be created in a fixed order, and each one must be active anywhere in
// the window.
TEST_F(WindowTest, ShortcutsAreMadeInTheirOrderWithWindowContext) {
  MainWindow& w = makeWindow();
  QStringList keys;
  // Only shortcuts parented directly to the window are counted, in creation order. PortableText
  // gives the same strings on every platform; "Ctrl++" is Ctrl with the plus key.
  for (QShortcut* s : w.findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
    keys << s->key().toString(QKeySequence::PortableText);
    // WindowShortcut makes the key work while any widget in the window has focus.
    EXPECT_EQ(s->context(), Qt::WindowShortcut);
  }
  // There are fifteen sequences, some with no modifier, such as "C", "L" and "R". Reordering how
  // they are created breaks this list.
  EXPECT_EQ(keys, (QStringList{"Ctrl+Right", "Ctrl+Left", "Ctrl+E", "Ctrl+R", "Ctrl+T", "F1", "F2", "F11", "F5",
                               "Ctrl+B", "C", "L", "R", "Ctrl++", "Ctrl+-"}));
}
