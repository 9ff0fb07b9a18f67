// "Show Convex Hull": while checked, every study with tracks has one convex-hull layer on
// the map, which lists each grouping's hull area in the "Area Statistics" window on every
// paint; a click on an identifier there highlights that grouping's hull.
#include <QAction>

#include <iostream>

#include "app/AppState.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/AreaStatsWidget.h"
#include "map/ILayerRef.h"
#include "map/MapTrackDataSourceLayers.h"
#include "map/map_form.h"
#include "map/map_widget.h"

namespace {
bool isHullLayer(const ILayerRef* ref) {
  const auto* plain = dynamic_cast<const LayerRef*>(ref);
  return plain && dynamic_cast<const MapTrackDataSourceLayerConvexHull*>(plain->get());
}
}  // namespace

void MainWindow::addHullLayer(AppStateGang& gang) {
  if (!mapWidget || !gang.trackDataSource) return;
  gang.layerRefs.push_back(make_layer_ref(
      *mapWidget,
      std::make_unique<MapTrackDataSourceLayerConvexHull>(gang.trackDataSource.get(), timeWidget, areaStatsWidget)));
}

void MainWindow::on_action_AnalyzeData_Show_Convex_Hull_triggered() {
  const bool enabled = ui->action_AnalyzeData_Show_Convex_Hull->isChecked();
  std::cerr << "MainWindow::on_action_AnalyzeData_Show_Convex_Hull_triggered: enabled=" << (enabled ? 1 : 0)
            << std::endl;
  for (auto& [id, gang] : appState.gangs) {
    if (!gang) continue;
    if (enabled) {
      addHullLayer(*gang);
      areaStatsWidget->show();
    } else {
      auto& refs = gang->layerRefs;
      for (auto it = refs.begin(); it != refs.end(); ++it)
        if (isHullLayer(it->get())) {
          refs.erase(it);  // takes the layer off the map
          break;
        }
      areaStatsWidget->hide();
    }
  }
  if (mapForm) mapForm->update();
  if (mapWidget) mapWidget->update();
}
