// The window's map: the tile cache and tile manager it owns, the map widget on the main page,
// and the study tree's view of the map (fitting and centring the real map).
#include <QDockWidget>
#include <QVBoxLayout>

#include <iostream>

#include "app/AppState.h"
#include "loading/StudyMbStudyImpl.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "map/map_widget.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"

namespace {
// What the study rows need of the map, passed on to the map widget.
class MapWidgetStudyView : public IStudyMapView {
 public:
  explicit MapWidgetStudyView(map_widget& map) : map_(map) {}
  void fit_to(const bounding_box& box) override { map_.fit_to(box); }
  void center_to(double longitude, double latitude) override { map_.center_to(longitude, latitude); }
  void scheduleRepaint() override { map_.update(); }

 private:
  map_widget& map_;
};
}  // namespace

void MainWindow::createMap() {
  tileCache = std::make_unique<tile_cache>(appState.tiles_dir_);
  tileManager = std::make_unique<tile_manager>(networkManager, *tileCache);
  mapWidget = new map_widget(*tileManager);
  mapWidget->setObjectName(QStringLiteral("mapWidget"));
  ui->verticalLayout->addWidget(mapWidget);
  studyMapView_ = std::make_unique<MapWidgetStudyView>(*mapWidget);
  setStudyMapView(studyMapView_.get());
  // The acceleration view lies over the map; once it is gone the map shows again.
  connect(dockAccelerationData, &QDockWidget::visibilityChanged, mapWidget, [this](bool visible) {
    if (!visible)
      mapWidget->update();
  });
}

void MainWindow::destroyMap() {
  // Every layer registration is gone by now; the map goes before the tile manager it uses.
  if (getStudyMapView() == studyMapView_.get())
    setStudyMapView(nullptr);
  studyMapView_.reset();
  delete mapWidget;
  mapWidget = nullptr;
}

void MainWindow::handleShortcutShowHideTileCache() {
  mapWidget->toggleLayerCategory("tilecache");
  mapWidget->update();
}

void MainWindow::handleShortcutShowHideHeatmap() {
  mapWidget->toggleLayerCategory("heatmap");
  mapWidget->update();
}
