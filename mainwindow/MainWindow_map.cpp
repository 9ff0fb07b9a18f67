// The window's map: the tile cache and tile manager it owns, the map widget on the main page
// with the map form over it, the study tree's view of the map (fitting and centring the real
// map), and the map's links to the time hub (times, selections, the recorder, the shuttle).
#include <QDockWidget>
#include <QFileDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <iostream>

#include "app/AppState.h"
#include "loading/StudyMbStudyImpl.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "mainwindow/WindowAsker.h"
#include "map/map_form.h"
#include "map/map_form_asker.h"
#include "map/map_widget.h"
#include "map/map_widget_handlers.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"
#include "timeviews/time_widget.h"

namespace {
// What the study rows need of the map, passed on to the map widget.
class MapWidgetStudyView : public IStudyMapView {
 public:
  MapWidgetStudyView(map_widget& map, map_form& form) : map_(map), form_(form) {}
  void fit_to(const bounding_box& box) override { map_.fit_to(box); }
  void center_to(double longitude, double latitude) override { map_.center_to(longitude, latitude); }
  void center_to(int level, double longitude, double latitude) override {
    map_.center_to(level, longitude, latitude);
  }
  void scheduleRepaint() override { map_.update(); }
  const TimeClient* getTimeClient() const override { return form_.getTimeClient(); }

 private:
  map_widget& map_;
  map_form& form_;
};

// The map form's boxes and folder dialog go through the window's asker (asked each time, as
// tests replace it after construction).
class MapFormWindowAsker : public map_form_asker {
 public:
  explicit MapFormWindowAsker(MainWindow& window) : window_(window) {}
  void message(QMessageBox::Icon icon, const QString& title, const QString& text) override {
    window_.asker().message(nullptr, icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
  }
  int exec(QFileDialog& dialog) override { return window_.asker().exec(dialog); }

 private:
  MainWindow& window_;
};

// Right drags on the map drive the hub's shuttle. A child of the map, so it lives as long as
// the drag handler that uses it; the hub lives in its dock and may go first at shutdown.
class MapTimeShuttle : public QObject, public ITimeShuttle {
 public:
  MapTimeShuttle(time_widget* hub, QObject* parent) : QObject(parent), hub_(hub) {}
  void setShuttleValue(qint64 value) override {
    if (hub_) hub_->setShuttleValue(value);
  }

 private:
  QPointer<time_widget> hub_;
};
}  // namespace

void MainWindow::createMap() {
  tileCache = std::make_unique<tile_cache>(appState.tiles_dir_);
  tileManager = std::make_unique<tile_manager>(networkManager, *tileCache);
  mapWidget = new map_widget(*tileManager);
  mapWidget->setObjectName(QStringLiteral("mapWidget"));
  ui->verticalLayout->addWidget(mapWidget);
  mapForm = new map_form(mapWidget, networkManager, mapWidget);
  mapForm->setObjectName(QStringLiteral("mapForm"));
  mapWidget->layout()->addWidget(mapForm);
  mapWidget->setInfoLabel(mapForm->getInfoLabel());
  mapForm->setAsker(std::make_unique<MapFormWindowAsker>(*this));
  studyMapView_ = std::make_unique<MapWidgetStudyView>(*mapWidget, *mapForm);
  setStudyMapView(studyMapView_.get());
  connectMapForm();
  // The acceleration view lies over the map; once it is gone the map shows again.
  connect(dockAccelerationData, &QDockWidget::visibilityChanged, mapWidget, [this](bool visible) {
    if (!visible)
      mapWidget->update();
  });
}

void MainWindow::connectMapForm() {
  connectTimeView(mapForm, TimeToView | TimeFromView | SelectionToView);
  // The recorder: frames and screenshots carry the hub's current time as their label.
  connect(timeWidget, &time_widget::start_record_video, mapForm, &map_form::startRecording);
  connect(timeWidget, &time_widget::add_video_frame, mapForm, [this] { mapForm->addVideoFrame(currentTimeLabel()); });
  connect(timeWidget, SIGNAL(stop_record_video()), mapForm, SLOT(finalizeVideo()));
  connect(mapForm, SIGNAL(cancel_record_video()), timeWidget, SLOT(toggle_record_state()));
  connect(timeWidget, &time_widget::make_screenshot, mapForm,
          [this] { mapForm->saveScreenshot(currentTimeLabel()); });
  mapWidget->installDragHandler(
      std::make_unique<map_widget_right_button_drag_handler>(new MapTimeShuttle(timeWidget, mapWidget)));
}

void MainWindow::destroyMap() {
  // Every layer registration is gone by now; the map goes before the tile manager it uses.
  if (getStudyMapView() == studyMapView_.get())
    setStudyMapView(nullptr);
  studyMapView_.reset();
  // The form (with a running ffmpeg) goes with the map.
  delete mapWidget;
  mapWidget = nullptr;
  mapForm = nullptr;
}

void MainWindow::handleShortcutShowHideTileCache() {
  mapWidget->toggleLayerCategory("tilecache");
  mapWidget->update();
}

void MainWindow::handleShortcutShowHideHeatmap() {
  mapWidget->toggleLayerCategory("heatmap");
  mapWidget->update();
}
