// The "Calculate Local Episodes" command: the parameter dialog, the check of the selected
// tracks, the detection, and the result in the episodes window and as one geometry overlay
// of translucent blue boxes on the map with its own node in the study tree. Every
// completed run replaces the window's tabs and the overlay. Choosing an episode in the
// window selects its time range and zooms the map to it.
#include <QDebug>
#include <QDialog>
#include <QTreeWidget>

#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "app/AppState.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "mainwindow/WindowAsker.h"
#include "map/ILayerRef.h"
#include "geodata/GeometryBuilder.h"
#include "geodata/LayerStateGeometryFile.h"
#include "geodata/LayerTreeActions.h"
#include "geodata/OverlayLayerGeometryFileImpl.h"
#include "map/GuiLayer.h"
#include "map/map_widget.h"
#include "model/EventSpace.h"
#include "model/Timestamp.h"
#include "model/utils.h"
#include "timeviews/GroupingsEpisodesForm.h"
#include "timeviews/LocalEpisodeParameterDialog.h"
#include "timeviews/LocalEpisodeRun.h"
#include "timeviews/time_widget.h"

namespace {
// The kind of the application state's overlay entries that hold the episode overlay.
constexpr int kEpisodeOverlayKind = 1;

// What the overlay rows' actions need of the window.
class EpisodeLayerTreeHost : public ILayerTreeHost {
 public:
  explicit EpisodeLayerTreeHost(MainWindow* window) : window_(window) {}
  AppState* get_app_state() override { return window_->get_app_state(); }
  void repaintMap() override {
    if (window_->getMapWidget()) window_->getMapWidget()->repaint();
  }

 private:
  MainWindow* window_;
};

// "Local Episodes (Vector Layer)" with the collapsed branches "Fields (n=<fields>)" (a
// colouring per field; episode shapes carry none) and "Shapes (n=<count>)" with a row per
// shape named by its kind. The rows go child first, then the window link of their actions.
class EpisodeLayerRows : public GuiLayer {
 public:
  EpisodeLayerRows(QTreeWidget* tree, MainWindow* window, LayerStateGeometryFile& state)
      : GuiLayer(tree, QStringLiteral("Local Episodes (Vector Layer)")),
        host_(std::make_unique<EpisodeLayerTreeHost>(window)) {
    GuiLayerSubNode* fields = add(this, QStringLiteral("Fields (n=%1)").arg(int(state.fieldNames_.size())));
    for (size_t f = 0; f < state.fieldNames_.size(); ++f) {
      const size_t values = f < state.fieldValueSets_.size() ? state.fieldValueSets_[f].size() : 0;
      GuiLayerSubNode* field = add(fields, QStringLiteral("%1 (%2 unique values)")
                                               .arg(QString::fromStdString(state.fieldNames_[f]))
                                               .arg(qulonglong(values)));
      field->actionFactories.push_back(u_make_unique<ActionFactoryColorByField>(
          host_.get(), QStringLiteral("Color by field value"), &state, int(f), field->getTreeWidgetItem(),
          CategoryColors::Default));
      if (f < state.fieldValueSets_.size())
        for (const std::string& v : state.fieldValueSets_[f]) add(field, QString::fromStdString(v));
    }
    GuiLayerSubNode* shapes = add(this, QStringLiteral("Shapes (n=%1)").arg(int(state.shapeTypes_.size())));
    for (const std::string& type : state.shapeTypes_) add(shapes, QString::fromStdString(type));
  }
  ~EpisodeLayerRows() override {
    while (!nodes_.empty()) nodes_.pop_back();
  }

 private:
  GuiLayerSubNode* add(IGuiLayerParentNode* parent, const QString& text) {
    nodes_.push_back(std::make_unique<GuiLayerSubNode>(parent, text));
    nodes_.back()->getTreeWidgetItem()->setExpanded(false);
    return nodes_.back().get();
  }
  std::unique_ptr<EpisodeLayerTreeHost> host_;
  std::vector<std::unique_ptr<GuiLayerSubNode>> nodes_;
};

// One folder per name, one placemark per episode with its box as a polygon, all in the style
// "normal": translucent blue.
std::unique_ptr<GeometryBuilder::GeometryFile> episodeGeometry(const EpisodeResult& result) {
  GeometryBuilder b;
  b.beginStyle("normal");
  b.setStyleLineStyleColor(QColor(0, 0, 255, 32));
  b.setStylePolyStyleColor(QColor(0, 0, 255, 16));
  b.endStyle();
  for (const auto& [name, items] : result) {
    b.beginFolder();
    for (const EpisodeItem& e : items) {
      b.beginPlacemark();
      b.placemarkSetStyleUrl("normal");
      b.beginPolygon();
      b.beginRing(GeometryBuilder::outer);
      for (const Vector2& p : {Vector2{e.minLongitude, e.minLatitude}, Vector2{e.minLongitude, e.maxLatitude},
                               Vector2{e.maxLongitude, e.maxLatitude}, Vector2{e.maxLongitude, e.minLatitude},
                               Vector2{e.minLongitude, e.minLatitude}})
        b.addRingCoordinate(p);
      b.endRing();
      b.endPolygon();
      b.endPlacemark();
    }
    b.endFolder();
  }
  return b.create();
}
}  // namespace

void MainWindow::createEpisodesForm() {
  auto* form = new GroupingsEpisodesForm();
  // A window of its own that must not keep the program running once the main window closed.
  form->setAttribute(Qt::WA_QuitOnClose, false);
  connect(form, &GroupingsEpisodesForm::episode_selected, this, &MainWindow::episode_selected);
  episodesForm = form;
}

std::vector<const EventSpace*> MainWindow::episodeTracks() {
  std::vector<const EventSpace*> tracks;
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    for (GuiGrouping* g : gang->guiStudy->groupings) {
      if (!g->checked) continue;
      for (GuiSensor* s : g->sensors) {
        auto* gps = dynamic_cast<MbStudyGpsSensorImpl*>(s->model.get());
        if (!gps) continue;
        if (const EventSpace* space = gps->study.get_event_space(gps->groupingName)) tracks.push_back(space);
      }
    }
  }
  return tracks;
}

void MainWindow::on_action_AnalyzeData_Calculate_Local_Episodes_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_Calculate_Local_Episodes_triggered" << std::endl;
  try {
    const std::vector<const EventSpace*> tracks = episodeTracks();
    LocalEpisodeParameter p;
    LocalEpisodeParameterDialog dialog(nullptr);
    dialog.toGui(p);
    if (asker_->exec(dialog) != QDialog::Accepted) return;
    dialog.toModel(p);
    std::cerr << p << std::endl;

    const QString single = tr("Please select a single trajectory for this operation");
    switch (checkEpisodeSelection(p, tracks.size())) {
      case EpisodeSelection::NoData:
        asker_->message(this, QMessageBox::Information, tr("No data selected"), single, QMessageBox::Ok,
                        QMessageBox::Ok);
        return;
      case EpisodeSelection::NeedsOneTrack:
        asker_->message(this, QMessageBox::Information, tr("Too many trajectories"), single, QMessageBox::Ok,
                        QMessageBox::Ok);
        return;
      case EpisodeSelection::NeedsTwoTracks:
        asker_->message(this, QMessageBox::Information, tr("Too many trajectories"),
                        tr("Please select two trajectory for this operation"), QMessageBox::Ok, QMessageBox::Ok);
        return;
      case EpisodeSelection::Ok:
        break;
    }
    presentEpisodes(detectEpisodes(p, tracks));
  } catch (const std::exception& e) {
    qWarning() << "Calculate Local Episodes failed:" << e.what();
    warningPopup(tr("Calculate Local Episodes"), QString::fromStdString(e.what()));
  }
}

void MainWindow::removeEpisodeOverlays() {
  std::vector<std::unique_ptr<AppStateLayerEntry>>& entries = appState.layerEntries;
  for (size_t i = entries.size(); i-- > 0;)
    if (entries[i] && entries[i]->kind == kEpisodeOverlayKind) entries.erase(entries.begin() + std::ptrdiff_t(i));
}

void MainWindow::presentEpisodes(const EpisodeResult& result) {
  GroupingsEpisodesForm* form = episodesForm;
  form->removeAllGroupingEpisodes();
  removeEpisodeOverlays();
  mapWidget->update();

  showGroupingsEpisodesForm(true);
  for (const auto& [name, items] : result) form->addGroupingEpisodes(name, items);

  auto entry = std::make_unique<AppStateLayerEntry>();
  entry->kind = kEpisodeOverlayKind;
  entry->geometryFile = episodeGeometry(result);
  entry->layerState = std::make_unique<LayerStateGeometryFile>();
  entry->layerState->attachTo(entry->geometryFile.get());
  entry->layerRef = make_layer_ref(*mapWidget, std::make_unique<OverlayLayerGeometryFileImpl>(
                                                   entry->geometryFile.get(), entry->layerState.get(), *timeWidget));
  auto rows = std::make_unique<EpisodeLayerRows>(ui->treeWidget, this, *entry->layerState);
  rows->getTreeWidgetItem()->setExpanded(true);
  entry->guiLayer = std::move(rows);
  appState.layerEntries.push_back(std::move(entry));
  mapWidget->repaint();
}

void MainWindow::episode_selected(const EpisodeItem& episode) {
  std::ostringstream line;
  const EpisodeBox box = episode.box();
  line << "MainWindow::episode_selected: start: " << Timestamp::printMillisToTimestampUTCQt(episode.start)
       << ", center: (" << box.centerLongitude() << ", " << box.centerLatitude() << "), dimension: ("
       << box.widthMeters() << "m x " << box.heightMeters() << "m), fixes: " << episode.fixes
       << ", duration: " << episodeDurationMinutes(episode) << "min";
  std::cerr << line.str() << std::endl;
  timeWidget->receive_time_selection_range(nullptr, {time_range{episode.start, episode.end}});
  timeWidget->set_current_time(nullptr, episode.start);
  if (IStudyMapView* map = getStudyMapView()) {
    map->fit_to(bounding_box{episode.minLongitude, episode.minLatitude, episode.maxLongitude, episode.maxLatitude});
    map->scheduleRepaint();
  }
}
