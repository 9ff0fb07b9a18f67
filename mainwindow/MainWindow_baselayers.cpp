// The "Layer" menu's base layers, the night shading and the darkened map; the track display
// switches (smoothing, "Color Tracks by").
#include <QAction>
#include <QActionGroup>

#include <iostream>

#include "app/AppState.h"
#include "mainwindow/BaseLayerSet.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/ILayerRef.h"
#include "map/MapTrackDataSourceMbStudySmoothingImpl.h"
#include "map/SunElevationLayer.h"
#include "map/map_widget.h"
#include "timeviews/time_widget.h"

// Must run before any other base-layer call, because each one reads baseLayers_; the map starts
// out showing OSM.
void MainWindow::createBaseLayers() {
  baseLayers_ = std::make_unique<BaseLayerSet>();
  showOSMBaseLayer();
}

// Every base-layer choice goes through here: the layer is handed to the map by reference and a
// repaint is requested.
void MainWindow::showBaseLayer(layer& base) {
  mapWidget->setBaseLayer(base);
  mapWidget->update();
}

void MainWindow::showOSMBaseLayer() {
  std::cerr << "showOSMBaseLayer: " << &baseLayers_->g_baseLayerOSM << std::endl;
  showBaseLayer(baseLayers_->g_baseLayerOSM);
}

void MainWindow::showAzureMapsRoadBaseLayer() {
  std::cerr << "showAzureMapsRoadBaseLayer: " << &baseLayers_->g_baseLayerAzureMapsRoad << std::endl;
  showBaseLayer(baseLayers_->g_baseLayerAzureMapsRoad);
}

void MainWindow::showAzureMapsArialBaseLayer() {
  std::cerr << "showAzureMapsArialBaseLayer: " << &baseLayers_->g_baseLayerAzureMapsArial << std::endl;
  showBaseLayer(baseLayers_->g_baseLayerAzureMapsArial);
}

void MainWindow::showBmngBaseLayer() {
  std::cerr << "showBmngBaseLayer: " << &baseLayers_->g_baseLayerBmng << std::endl;
  showBaseLayer(baseLayers_->g_baseLayerBmng);
}

// This layer, like NDVI and chlorophyll below, is built on its first selection and kept in
// baseLayers_, so later selections reuse the same instance; building it needs timeWidget.
void MainWindow::showBmngFullBaseLayer() {
  auto& l = baseLayers_->g_baseLayerBmngFull;
  if (!l) l = std::make_unique<BaseLayerBmngFullImpl>(*timeWidget, "bmngfull-xx");
  std::cerr << "showBmngFullBaseLayer: " << l.get() << std::endl;
  showBaseLayer(*l);
}

void MainWindow::showNDVIBaseLayer() {
  auto& l = baseLayers_->g_baseLayerNDVI;
  if (!l) l = std::make_unique<BaseLayerNdviImpl>(*timeWidget, "ndvi-xx");
  showBaseLayer(*l);
}

void MainWindow::showModisChlorophyllInSeaWaterBaseLayer() {
  auto& l = baseLayers_->g_baseLayerModisChlorophyllInSeaWater;
  if (!l) l = std::make_unique<BaseLayerModisChlorophyllImpl>(*timeWidget);
  showBaseLayer(*l);
}

void MainWindow::on_action_OSM_base_layer_triggered() { showOSMBaseLayer(); }
void MainWindow::on_action_Azure_Maps_Road_base_layer_triggered() { showAzureMapsRoadBaseLayer(); }
void MainWindow::on_action_Azure_Maps_Arial_base_layer_triggered() { showAzureMapsArialBaseLayer(); }
void MainWindow::on_action_BMNG_base_layer_triggered() { showBmngBaseLayer(); }
void MainWindow::on_action_BMNG_full_set_2004_base_layer_triggered() { showBmngFullBaseLayer(); }
void MainWindow::on_action_NDVI_base_layer_triggered() { showNDVIBaseLayer(); }
void MainWindow::on_action_Modis_chlorophyll_in_sea_water_triggered() { showModisChlorophyllInSeaWaterBaseLayer(); }

// Only called when the menu entry is ticked; unticking just drops the ref.
void MainWindow::showSunElevationLayer() {
  // The old shading leaves the map before the new one is registered.
  sunElevationLayerRef.reset();
  sunElevationLayerRef = make_layer_ref(*mapWidget, std::make_unique<SunElevationLayer>(*timeWidget));
}

// The action has already toggled when this runs, so isChecked gives the new state.
void MainWindow::on_action_sun_raise_layer_triggered() {
  if (ui->action_sun_raise_layer->isChecked())
    showSunElevationLayer();
  else
    sunElevationLayerRef.reset();
  mapWidget->update();
}

// The old layer is always dropped first, so repeated triggers never stack two contrast layers;
// when ticked, a new one goes to the bottom of the map's layers.
void MainWindow::on_action_contrast_map_triggered() {
  contrastLayerRef.reset();
  if (ui->action_contrast_map->isChecked())
    contrastLayerRef = make_layer_ref_bottom(*mapWidget, std::make_unique<ContrastLayer>());
  mapWidget->update();
}

// Drops both optional overlays; after this the menu ticks may still show them as on.
void MainWindow::releaseMapLayers() {
  sunElevationLayerRef.reset();
  contrastLayerRef.reset();
}

// ---------------------------------------------------------------------------------------
// Track display: smoothing and "Color Tracks by"

// The handlers re-apply a changed source at once (prepare): readers that do not prepare
// first, such as the map follow, keep finding its tracks.
namespace {
// The track source of a loaded study; cloud scenes have other kinds of source.
MapTrackDataSourceMbStudySmoothingImpl* loadedStudySource(AppStateGang* gang) {
  // Yields null for a null gang, an empty source or a source of another kind, so callers simply
  // skip those gangs.
  return gang ? dynamic_cast<MapTrackDataSourceMbStudySmoothingImpl*>(gang->trackDataSource.get()) : nullptr;
}
}  // namespace

// Only the actions already in colorTrackGroup are connected. Each action's data int becomes the
// choice: an action whose data is 2 calls the handler with ColorTrackBy(2).
void MainWindow::connectColorTrackActions() {
  for (QAction* action : colorTrackGroup->actions())
    connect(action, &QAction::triggered, this,
            [this, action] { on_action_color_track_by_triggered(ColorTrackBy(action->data().toInt())); });
}

// Falls back to ColorDefault when no action in the group is checked.
ColorTrackBy MainWindow::checkedColorTrackBy() const {
  QAction* checked = colorTrackGroup->checkedAction();
  return checked ? ColorTrackBy(checked->data().toInt()) : ColorDefault;
}

void MainWindow::on_action_location_data_smooth_layer_triggered() {
  const bool enabled = ui->action_location_data_smooth_layer->isChecked();
  std::cerr << "MainWindow::on_action_location_data_smooth_layer_triggered: enabled=" << (enabled ? 1 : 0)
            << std::endl;
  // Written even while no study is open: a study opened later is drawn as the menu says.
  mapTrackSettings.smoothingEnabled = enabled;
  for (auto& [id, gang] : appState.gangs) {
    if (MapTrackDataSourceMbStudySmoothingImpl* source = loadedStudySource(gang.get())) {
      std::cerr << "found MapTrackDataSourceMbStudySmoothingImpl!" << std::endl;
      // Each loaded study's source is invalidated and prepared again at once, so the new smoothing
      // state shows on the next paint.
      source->invalidate();
      source->prepare();
    }
  }
  mapWidget->update();
}

void MainWindow::on_action_color_track_by_triggered(ColorTrackBy choice) {
  std::cerr << "MainWindow::on_action_color_track_by_triggered: choice=" << int(choice) << std::endl;
  for (auto& [id, gang] : appState.gangs) {
    if (MapTrackDataSourceMbStudySmoothingImpl* source = loadedStudySource(gang.get())) {
      std::cerr << "MapTrackDataSourceMbStudySmoothingImpl::setColorTrackBy: " << int(choice) << std::endl;
      // Unlike smoothing, the choice is not kept in a field here; the current choice is read back
      // from the menu via checkedColorTrackBy.
      source->setColorTrackBy(choice);
      source->prepare();
    }
  }
  mapWidget->update();
}
