// Raster and vector overlays: "Add GeoTiff" lays a GeoTIFF over the base layer, "Add Shape
// File" a geometry file with its branch of the study tree; "Clear Raster/Vector Overlays"
// removes every overlay.
#include <QDebug>
#include <QLabel>
#include <QFileInfo>
#include <QImageReader>
#include <QTreeWidgetItem>

#include <functional>
#include <iostream>
#include <stdexcept>

#include "app/AppState.h"
#include "app/BackgroundProgressDialog.h"
#include "geodata/EnvDataTileAsterDEM.h"
#include "geodata/GeoRasterTiles.h"
#include "geodata/GeoTiffMetadataReader.h"
#include "geodata/OverlayLayerGeoTiffImpl.h"
#include "geodata/LayerStateGeometryFile.h"
#include "geodata/LayerTreeActions.h"
#include "geodata/OverlayLayerGeometryFileImpl.h"
#include "geodata/OverlayLayerGeometryFileUtils.h"
#include "geodata/OverlayLayerGeoRefImageImpl.h"
#include "geodata/Reprojection.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "mainwindow/WindowAsker.h"
#include "map/GuiLayer.h"
#include "map/ILayerRef.h"
#include "map/map_widget.h"
#include "model/Timestamp.h"
#include "model/utils.h"
#include "timeviews/time_widget.h"

namespace {

// What the overlay rows' actions need of the window.
class WindowLayerTreeHost : public ILayerTreeHost {
 public:
  explicit WindowLayerTreeHost(MainWindow* window) : window_(window) {}
  AppState* get_app_state() override { return window_->get_app_state(); }
  void repaintMap() override {
    if (window_->getMapWidget()) window_->getMapWidget()->repaint();
  }

 private:
  MainWindow* window_;
};

// The layer's row and every row under it; the rows go child first. Removed one by one from a
// shown tree, a branch of many thousand shapes takes minutes (each removal is linear in the
// rows left): the branch leaves the tree in one step, and every row lets go of its children at
// once, so each node's own removal finds nothing left to search.
class GeometryLayerRows : public GuiLayer {
 public:
  // Made for no tree (on the reading job's thread); addToTree puts the branch in place.
  GeometryLayerRows(const QString& name, MainWindow* window)
      : GuiLayer(nullptr, name), host(std::make_unique<WindowLayerTreeHost>(window)) {}
  ~GeometryLayerRows() override {
    takeOutOfTree();
    // Deepest rows first (they were made after their parents); the taken rows stay owned by
    // their nodes.
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) (void)(*node)->getTreeWidgetItem()->takeChildren();
    (void)getTreeWidgetItem()->takeChildren();
    while (!nodes.empty()) nodes.pop_back();
  }
  GuiLayerSubNode* add(IGuiLayerParentNode* parent, const QString& text, bool expanded) {
    nodes.push_back(std::make_unique<GuiLayerSubNode>(parent, text));
    expandedNodes.push_back(expanded);
    return nodes.back().get();
  }
  // The branch into the tree in one step, then each row's expansion (which only a row in a
  // tree keeps).
  void addToTree(QTreeWidget* tree) {
    GuiLayer::addToTree(tree);
    for (size_t k = 0; k < nodes.size(); ++k)
      if (expandedNodes[k]) nodes[k]->getTreeWidgetItem()->setExpanded(true);
  }
  std::unique_ptr<WindowLayerTreeHost> host;
  std::vector<std::unique_ptr<GuiLayerSubNode>> nodes;
  std::vector<bool> expandedNodes;
};

// The layer's rows: its fields, each with its colourings and a row per value that highlights
// the shapes of that value, and its shapes, coloured by placemark name.
// `step` is called every few thousand rows; it may throw to stop.
std::unique_ptr<GeometryLayerRows> makeRows(const QString& path, LayerStateGeometryFile& state, MainWindow* window,
                                            const std::function<void()>& step) {
  auto rows = std::make_unique<GeometryLayerRows>(QFileInfo(path).fileName() + " (Vector Layer)", window);
  size_t made = 0;
  const auto count = [&]() {
    if (++made % 4096 == 0) step();
  };
  ILayerTreeHost* host = rows->host.get();
  GuiLayerSubNode* fields =
      rows->add(rows.get(), QStringLiteral("Fields (n=%1)").arg(int(state.fieldNames_.size())), true);
  for (size_t f = 0; f < state.fieldNames_.size(); ++f) {
    static const std::set<std::string> none;
    const std::set<std::string>& values = f < state.fieldValueSets_.size() ? state.fieldValueSets_[f] : none;
    GuiLayerSubNode* field = rows->add(fields,
                                       QStringLiteral("%1 (%2 unique values)")
                                           .arg(QString::fromStdString(state.fieldNames_[f]))
                                           .arg(qulonglong(values.size())),
                                       false);
    QTreeWidgetItem* fieldItem = field->getTreeWidgetItem();
    field->actionFactories.push_back(u_make_unique<ActionFactoryColorByField>(
        host, QStringLiteral("Color by field value [default]"), &state, int(f), fieldItem, CategoryColors::Default));
    field->actionFactories.push_back(u_make_unique<ActionFactoryColorByField>(
        host, QStringLiteral("Color by field value [gradient]"), &state, int(f), fieldItem, CategoryColors::Gradient));
    for (const std::string& value : values) {
      rows->add(field, QString::fromStdString(value), true)
          ->layerEvents.push_back(u_make_unique<LayerShapeHighlight>(host, &state, int(f), value));
      count();
    }
  }
  GuiLayerSubNode* shapes = rows->add(rows.get(), QStringLiteral("Shapes (n=%1)").arg(int(state.shapeTypes_.size())), false);
  shapes->actionFactories.push_back(
      u_make_unique<ActionFactoryColorByPlacemarkName>(host, &state, shapes->getTreeWidgetItem()));
  for (size_t g = 0; g < state.shapeTypes_.size(); ++g) {
    rows->add(shapes, QString::fromStdString(ActionFactoryUtils::nodeName(state.shapeNames_[g], state.shapeTypes_[g])),
              true);
    count();
  }
  return rows;
}

// Reads a geometry file and builds its layer state and study-tree branch on a pool thread;
// the window then only puts them in place. A cancel drops all of it.
class GeometryFileJob : public BackgroundJob {
 public:
  GeometryFileJob(QString path, MainWindow* window) : path(std::move(path)), window(window) {}

  void run(BackgroundProgress& progress) override {
    int shown = -1;
    const auto at = [&](int permille) {
      if (progress.backgroundProgressCancelled()) throw BackgroundAbortedException();
      if (permille != shown) progress.backgroundProgressSetProgress(shown = permille);
    };
    try {
      progress.backgroundProgressSetText("Reading " + QFileInfo(path).fileName().toStdString());
      // Reading takes the first 80 % of the bar, the layer state and the branch the rest.
      geometry = OverlayLayerGeometryFileUtils::loadOrReport(
          path.toStdString(), [this](const std::string& title, const std::string& text) { refusal = {title, text}; },
          [&](int permille) { at(permille * 8 / 10); });
      if (!geometry) return;
      progress.backgroundProgressSetText("Building the layer");
      state = std::make_unique<LayerStateGeometryFile>();
      state->attachTo(geometry.get());
      at(850);
      rows = makeRows(path, *state, window, [&] { at(shown); });
      at(1000);
    } catch (const BackgroundAbortedException&) {
      cancelled = true;
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (cancelled || !failure.empty()) {
      rows.reset();
      state.reset();
      geometry.reset();
    }
  }
  void onFinished(bool wasCancelled) override { cancelled = cancelled || wasCancelled; }

  const QString path;
  MainWindow* const window;
  std::unique_ptr<GeometryBuilder::GeometryFile> geometry;
  std::unique_ptr<LayerStateGeometryFile> state;
  std::unique_ptr<GeometryLayerRows> rows;
  std::pair<std::string, std::string> refusal;  // title and text of a file the readers refuse
  std::string failure;
  bool cancelled = false;
};

// Why a web-Mercator GeoTIFF cannot be drawn, or an empty text. Its raster box must have an
// area, and Qt must read its image at a size that fits in 32-bit pixels below 2^31 bytes.
QString geoTiffRasterProblem(const QString& path, const GeoTiffMetadataReader& meta) {
  bounding_box raster;
  raster.xmin = meta.originX;
  raster.ymax = meta.originY;
  raster.xmax = meta.lowerRightX;
  raster.ymin = meta.lowerRightY;
  if (!georaster::usable(raster)) return QObject::tr("The raster of the GeoTIFF has no width or height.");
  QImageReader reader(path);
  const QSize size = reader.size();
  if (!reader.canRead() || !size.isValid() || size.isEmpty())
    return QObject::tr("The image of the GeoTIFF cannot be read: %1").arg(reader.errorString());
  if (qint64(size.width()) * qint64(size.height()) * 4 > (qint64(1) << 31))
    return QObject::tr("The image of the GeoTIFF is too large to show (%1 x %2 pixels).")
        .arg(size.width())
        .arg(size.height());
  return QString();
}

}  // namespace

void MainWindow::on_action_add_GeoTiff_overlay_layer_triggered() { addGeoTiffOverlayLayer(); }

void MainWindow::addGeoTiffOverlayLayer() {
  const QString path =
      asker_->getOpenFileName(this, tr("Add GeoTIFF"), QString(), QStringLiteral("GeoTIFF (*.tif *.tiff)"));
  if (path.isEmpty() || !mapWidget) return;
  const std::string file = path.toStdString();
  const auto refuse = [&](const QString& reason) {
    qWarning().noquote() << "Add GeoTiff failed:" << path << reason;
    asker_->message(this, QMessageBox::Warning, tr("Add GeoTiff"), tr("File: %1\n%2").arg(path, reason),
                    QMessageBox::Ok, QMessageBox::Ok);
  };
  const auto unsupported = [&]() {
    qWarning().noquote() << "Add GeoTiff: unsupported projection:" << path;
    asker_->message(this, QMessageBox::Warning, tr("Projection not supported"),
                    tr("The selected GeoTIFF uses an unsupported projection type. Please contact Pendrova support."),
                    QMessageBox::Ok, QMessageBox::Ok);
  };
  try {
    const GeoTiffMetadataReader meta(file);
    // A file that is no TIFF, or a cut-off one, is not a question of its projection.
    if (!meta.readProblem.empty())
      return refuse(tr("The file cannot be read as a GeoTIFF: %1").arg(QString::fromStdString(meta.readProblem)));
    const bool mercator = meta.getGtModelTypeGeoKey() == 1 && meta.getProjectedCsTypeGeoKey() == 3857;
    const bool geographic = meta.getGtModelTypeGeoKey() == 2 && meta.getGeographicTypeGeoKey() == 4326;
    if (mercator || geographic) {
      const std::string problem = meta.georeferenceProblem();
      if (!problem.empty()) return refuse(tr("The GeoTIFF's georeference cannot be used: %1").arg(QString::fromStdString(problem)));
    }
    if (mercator) {
      std::cerr << "3857! => ok" << std::endl;
      const QString problem = geoTiffRasterProblem(path, meta);
      if (!problem.isEmpty()) return refuse(problem);
      auto entry = std::make_unique<AppStateLayerEntry>();
      entry->kind = 0;
      entry->layerRef =
          std::make_unique<BaseLayerOverlayLayerRef>(*mapWidget, std::make_unique<OverlayLayerGeoTiffImpl>(file));
      entry->guiLayer = std::make_unique<GuiLayer>(ui->treeWidget, QStringLiteral("Raster Layer"));
      appState.layerEntries.push_back(std::move(entry));
      qInfo().noquote() << "GeoTIFF overlay added:" << path << meta.width << "x" << meta.height;
      mapWidget->update();
      return;
    }
    if (geographic) {
      std::cerr << "4326! => reproject" << std::endl;
      auto tile = std::make_unique<EnvDataTileAsterDEM>(file);
      const QImage grey = AsterLoaderQImage::toImage(tile->data());
      if (grey.isNull()) return refuse(tr("The file cannot be read as an elevation tile."));
      Corners corners;
      corners.ul = {meta.originX, meta.originY};
      corners.ll = {meta.lowerLeftX, meta.lowerLeftY};
      corners.ur = {meta.upperRightX, meta.upperRightY};
      corners.lr = {meta.lowerRightX, meta.lowerRightY};
      const std::unique_ptr<ReprojectionResult> reprojected = Reprojection::reproject(4326, corners, &grey, 3857);
      auto* pixmap = new QPixmap(QPixmap::fromImage(*reprojected->image));
      auto entry = std::make_unique<AppStateLayerEntry>();
      entry->kind = 0;
      entry->layerRef = std::make_unique<BaseLayerOverlayLayerRef>(
          *mapWidget, std::make_unique<OverlayLayerGeoRefImageImpl>(pixmap, reprojected->bounds, std::move(tile)));
      entry->guiLayer = std::make_unique<GuiLayer>(ui->treeWidget, QStringLiteral("Raster Layer"));
      appState.layerEntries.push_back(std::move(entry));
      qInfo().noquote() << "elevation tile added:" << path << meta.width << "x" << meta.height;
      mapWidget->update();
      return;
    }
    unsupported();
  } catch (const std::exception& e) {
    refuse(QString::fromStdString(e.what()));
  }
}

void MainWindow::on_action_add_ShapeFile_overlay_layer_triggered() {
  std::cerr << "zudodorozevaredivi::on_action_add_ShapeFile_overlay_layer_triggered:" << std::endl;
  addShapeFileOverlayLayer();
}

void MainWindow::on_action_remove_all_GeoTiff_overlay_layers_triggered() { removeAllGeoTiffOverlayLayers(); }

void MainWindow::addShapeFileOverlayLayer() {
  const QString path = asker_->getOpenFileName(
      this, tr("Add Geometry File"), QString(),
      QStringLiteral("Supported geometry files (*.kml *.shp *.csv *.geojson);;Shape files (*.shp);;KML files (*.kml);;"
                     "CSV locations (*.csv);;GeoJson files (*.geojson);;Any files (*)"));
  if (path.isEmpty() || !mapWidget || !timeWidget) return;
  // A file of 100,000 shapes takes seconds to read and to lay out as rows: the window keeps
  // painting meanwhile, and Cancel adds nothing.
  GeometryFileJob job(path, this);
  fileJobRunner(this, &job, 0, 1000);
  if (job.cancelled) {
    qInfo().noquote() << "Add Shape File cancelled:" << path;
    return;
  }
  if (!job.refusal.first.empty()) {
    asker_->message(nullptr, QMessageBox::Warning, QString::fromStdString(job.refusal.first),
                    QString::fromStdString(job.refusal.second), QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  if (!job.failure.empty() || !job.geometry || !job.rows) {
    // Other failures (a malformed GeoJSON, an unsupported projection, an unknown ending): nothing
    // is added.
    qWarning().noquote() << "Add Shape File failed:" << path << QString::fromStdString(job.failure);
    asker_->message(this, QMessageBox::Warning, tr("Add Shape File"),
                    tr("File: %1\n%2").arg(path, QString::fromStdString(job.failure)), QMessageBox::Ok,
                    QMessageBox::Ok);
    return;
  }
  auto entry = std::make_unique<AppStateLayerEntry>();
  entry->kind = 0;
  job.rows->addToTree(ui->treeWidget);
  entry->guiLayer = std::move(job.rows);
  entry->layerRef = std::make_unique<BaseLayerOverlayLayerRef>(
      *mapWidget, std::make_unique<OverlayLayerGeometryFileImpl>(job.geometry.get(), job.state.get(), *timeWidget));
  entry->layerState = std::move(job.state);
  entry->geometryFile = std::move(job.geometry);
  appState.layerEntries.push_back(std::move(entry));
  qInfo().noquote() << "geometry overlay added:" << path;

  const time_range range = recalculateTimeRange();
  std::cerr << "total time range: " << Timestamp::printMillisToTimestampUTCQt(range.min) << " - "
            << Timestamp::printMillisToTimestampUTCQt(range.max) << std::endl;
  if (timeWidget->setStartTimeAndEndTime(range)) {
    std::cerr << "current time changed!" << std::endl;
    timeWidget->set_current_time(nullptr, timeWidget->get_current_time());
  }
  mapWidget->update();
}

void MainWindow::removeAllGeoTiffOverlayLayers() {
  std::vector<std::unique_ptr<AppStateLayerEntry>>& entries = appState.layerEntries;
  for (std::unique_ptr<AppStateLayerEntry>& entry : entries) entry.reset();
  entries.clear();
  // The read-out named a value of a layer that is gone; it would stay until the mouse moved.
  clearMapInfoLabel();
  if (mapWidget) mapWidget->update();
}

void MainWindow::clearMapInfoLabel() {
  if (!mapWidget) return;
  if (QLabel* label = mapWidget->getInfoLabel()) label->clear();
}
