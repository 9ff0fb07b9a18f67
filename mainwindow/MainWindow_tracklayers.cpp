// The study's track layers besides the main one: the position marker at the current time.
#include <memory>

#include "app/AppState.h"
#include "mainwindow/MainWindow.h"
#include "map/ILayerRef.h"
#include "map/MapTrackDataSourceLayers.h"
#include "map/map_widget.h"

void MainWindow::addTrackMarkerLayers(AppStateGang& gang) {
  if (!mapWidget || !timeWidget || !gang.trackDataSource) return;
  gang.layerRefs.push_back(make_layer_ref(
      *mapWidget, std::make_unique<MapTrackDataSourceInterpolationLayer>(gang.trackDataSource.get(), timeWidget)));
}
