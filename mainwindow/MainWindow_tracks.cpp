// The map objects of an opened study: its track layer, its pick layer and its rectangle-
// selection handler over the study's track data source, and the map's repaint when the time
// hub's time or selection changes.
#include <iostream>

#include "app/AppState.h"
#include "loading/StudyMbStudyImpl.h"
#include "mainwindow/MainWindow.h"
#include "map/ILayerRef.h"
#include "map/MapTrackDataSourceLayerPendrovaImpl.h"
#include "map/MapTrackDataSourcePickLayer.h"
#include "map/map_widget.h"
#include "timeviews/time_widget.h"

void MainWindow::connectMapToTime() {
  // The track layers read the hub's current time, window and selection while they paint.
  connect(timeWidget, &time_widget::send_time, mapWidget, [this] { mapWidget->update(); });
  connect(timeWidget, &time_widget::send_time_selection_range, mapWidget, [this] { mapWidget->update(); });
}

void MainWindow::addStudyTrackLayers(AppStateGang& gang) {
  if (!mapWidget || !gang.trackDataSource) return;
  MapTrackDataSource* source = gang.trackDataSource.get();
  gang.layerRefs.push_back(
      make_layer_ref(*mapWidget, std::make_unique<MapTrackDataSourceLayerPendrovaImpl>(source, timeWidget)));
  gang.pickLayerRef = make_ref<PickLayer>(*mapWidget, std::make_unique<MapTrackDataSourcePickLayer>(source, timeWidget));
  // Selections go out as the map's own; sources are identities, never written through.
  const IStudyMapView* view = getStudyMapView();
  auto* client = const_cast<TimeClient*>(view ? view->getTimeClient() : nullptr);
  auto handler = std::make_unique<MapTrackDataSourceRectangleSelectionHandler>(source, timeWidget, client);
  mapWidget->rectangleSelectionHandler = handler.get();
  rectangleSelectionHandlers_.push_back(std::move(handler));
}

void MainWindow::removeStudyRectangleSelectionHandlers() {
  if (mapWidget) mapWidget->rectangleSelectionHandler = nullptr;
  rectangleSelectionHandlers_.clear();
}
