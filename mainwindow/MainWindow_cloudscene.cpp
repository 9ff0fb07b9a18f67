// Cloud scenes: opened from a "groupings.csv", from the start page or downloaded by ID, and
// shown as tree rows with their tile-cache layer.
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/AppState.h"
#include "app/WindowAsker.h"
#include "app/settings.h"
#include "loading/ReferenceData.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/RunRoad.h"
#include "map/ILayerRef.h"
#include "map/map_widget.h"
#include "timeviews/time_widget.h"
#include "projects/BakedTracksDensityLayer.h"
#include "projects/BakedTracksInterpolationLayer.h"
#include "projects/BakedTracksLayer.h"
#include "projects/BakedTracksPicking.h"
#include "projects/BakedTracksStudyModels.h"
#include "projects/PendrovaCloudStudy.h"
#include "projects/SplitZipDownload.h"
#include "projects/TileCacheLayer.h"

// Asks to close any open data first, then offers a file dialog; picking none or several files does
// nothing.
void MainWindow::on_action_open_pendrova_cloud_scene_triggered() {
  runRoad(*this, "on_action_open_pendrova_cloud_scene_triggered", [this] {
    if (!ensureAllClosed()) return;
    const QStringList files = asker_->getOpenFileNames(this, tr("Open Pendrova Cloud Scene"),
                                                       settings().getLastDialogDirOrHome(), QString());
    if (files.size() != 1) return;
    QString file = files.first();
    open_cloud_scene_from_file(file);
  });
}

void MainWindow::on_action_open_pendrova_cloud_scene_from_file(QString fileName) {
  // The caller's own string is handed on, so the canonical path the opener writes back lands in
  // it.
  runRoad(*this, "on_action_open_pendrova_cloud_scene_from_file", [this, &fileName] { open_cloud_scene_from_file(fileName); });
}

void MainWindow::open_sample_cloud_scene_from_file(const QString& fileName) {
  // A mutable copy is needed because the opener takes a non-const reference and rewrites it.
  runRoad(*this, "open_sample_cloud_scene_from_file", [this, name = QString(fileName)]() mutable { open_cloud_scene_from_file(name); });
}

// Returns false when the user keeps the open data, when the path is not a "groupings.csv", or when
// reading the scene throws. On return fileName holds the canonical path.
bool MainWindow::open_cloud_scene_from_file(QString& fileName) {
  qDebug() << "zudodorozevaredivi::open_cloud_scene_from_file";
  if (!ensureAllClosed()) return false;
  // A path that does not exist yields an empty canonical path, which then fails the name check
  // below.
  fileName = QDir(QDir::fromNativeSeparators(fileName)).canonicalPath();
  qDebug() << fileName;
  if (!fileName.endsWith("/groupings.csv")) {
    asker_->message(this, QMessageBox::Warning, tr("Open failed"), tr("Not a Pendrova Cloud Scene!"), QMessageBox::Ok,
                    QMessageBox::Ok);
    return false;
  }
  // 14 is the length of "/groupings.csv": "/data/s1/groupings.csv" leaves the folder "/data/s1".
  const QString folder = fileName.left(fileName.size() - 14);
  qDebug() << folder;
  qInfo().noquote() << "Opening cloud scene" << folder;
  try {
    std::unique_ptr<ReferenceData> referenceData;
    const QString refPath = folder + "/reference-data.csv";
    // Reference data is optional; the scene opens without it.
    if (QFileInfo::exists(refPath)) {
      asker_->message(this, QMessageBox::Information, tr("Open"), tr("Found reference data."), QMessageBox::Ok,
                      QMessageBox::Ok);
      referenceData = std::make_unique<ReferenceData>(refPath.toStdString());
    }
    // Both the reading and onOpenGui run inside the try, so a throw drops the scene and the
    // reference data with their unique_ptrs.
    auto scene = std::make_unique<PendrovaCloudStudy>(folder.toStdString());
    onOpenGui(std::move(scene), std::move(referenceData));
  } catch (const std::exception& e) {
    // Nothing of a scene that cannot be read stays.
    qWarning().noquote() << "Open failed:" << folder << e.what();
    asker_->message(this, QMessageBox::Warning, tr("Open failed"),
                    tr("File: %1\n%2").arg(fileName, QString::fromLocal8Bit(e.what())), QMessageBox::Ok,
                    QMessageBox::Ok);
    return false;
  }
  return true;
}

// Builds the tree rows, a new gang, and the map layers and pickers for one scene. The layers hold
// s.bakedTracks() by reference while s is still owned here. Moving the unique_ptr into the gang
// later keeps the same object, so those references stay valid.
void MainWindow::onOpenGui(std::unique_ptr<PendrovaCloudStudy> scene, std::unique_ptr<ReferenceData> referenceData) {
  if (!scene) return;
  PendrovaCloudStudy& s = *scene;
  IStudyMapView* map = getStudyMapView();
  OpenGUIStudyInterface& window = *this;
  auto guiStudy = std::make_unique<GuiStudy>(window, std::make_unique<StudyBakedTracksImpl>(map, s.bakedTracks()),
                                             QStringLiteral("Pendrova Cloud Study"));

  // Groupings with a track, named keys first; each list sorted by display name.
  std::vector<int> named, unnamed;
  // Groupings without a track get no row at all.
  for (int i = 0; i < int(s.groupings().size()); ++i) {
    const PendrovaCloudStudy::Grouping& g = s.groupings()[size_t(i)];
    if (!g.track) {
      qInfo().noquote() << "cloud scene grouping" << QString::fromStdString(g.groupingKey) << "has no track; not listed";
      continue;
    }
    (g.groupingKey.find("null") == std::string::npos ? named : unnamed).push_back(i);
  }
  // Names compare as std::string, byte by byte, so upper case sorts before lower case.
  const auto byName = [&s](int a, int b) { return s.getGroupingName(a) < s.getGroupingName(b); };
  std::sort(named.begin(), named.end(), byName);
  std::sort(unnamed.begin(), unnamed.end(), byName);
  const auto addRows = [&](const std::vector<int>& list, bool first) {
    const int n = int(list.size());
    for (int pos = 0; pos < n; ++pos) {
      const PendrovaCloudStudy::Grouping& g = s.groupings()[size_t(list[size_t(pos)])];
      QColor color;
      // Hues are spread evenly over each list: with n = 4 the hues are 0, 0.25, 0.5 and 0.75.
      // Named groupings get full saturation and the others half. The loop only runs when n ≥ 1, so
      // the division is safe.
      color.setHsvF(float(pos) / float(n), first ? 1.0 : 0.5, 1.0, 1.0);
      GuiGrouping* grouping =
          CreateGuiGrouping(guiStudy.get(), window, std::make_unique<BakedTracksGroupingImpl>(map, *g.track), color,
                            QString::fromUtf8(s.getGroupingName(list[size_t(pos)]).c_str()));
      GuiSensor* gps = CreateGuiSensor(grouping, window, std::make_unique<BakedTracksGpsSensorImpl>(*g.track), color,
                                       first ? QStringLiteral("GPS %1").arg(int32_t(g.size)) : QStringLiteral("GPS"),
                                       g.track->identity(), true, true);
      gps->groupingKey = g.groupingKey;
      // Groupings of the second list start unchecked.
      if (!first) grouping->internalCheck(false);
    }
  };
  addRows(named, true);
  addRows(unnamed, false);

  // Post-increment: the gang takes the current counter value and the next scene gets the one after
  // it.
  const gang_id_t id = appState.nextGangId++;
  AppStateGang& gang = appState.getGang(id);
  // The tile-cache layer is added only when the scene has a tile cache.
  if (mapWidget && s.tileCache())
    gang.layerRefs.push_back(
        make_layer_ref(*mapWidget, std::make_unique<TileCacheLayer>(s.tileCache(), static_cast<IStudies*>(this))));
  // The track, interpolation and density layers, the pick layer and the rectangle handler all need
  // both the map and the time widget. The map keeps only a raw pointer to the handler. The handler
  // itself is owned by rectangleSelectionHandlers_.
  if (mapWidget && timeWidget) {
    IStudies* studies = this;
    gang.layerRefs.push_back(
        make_layer_ref(*mapWidget, std::make_unique<BakedTracksLayer>(s.bakedTracks(), timeWidget, studies)));
    gang.layerRefs.push_back(make_layer_ref(
        *mapWidget, std::make_unique<BakedTracksInterpolationLayer>(s.bakedTracks(), timeWidget, studies)));
    gang.layerRefs.push_back(
        make_layer_ref(*mapWidget, std::make_unique<BakedTracksDensityLayer>(s.bakedTracks(), timeWidget, studies)));
    gang.pickLayerRef =
        make_ref<PickLayer>(*mapWidget, std::make_unique<BakedTracksPickLayer>(s.bakedTracks(), *timeWidget, *this));
    auto handler = std::make_unique<BakedTracksRectangleSelectionHandler>(mapWidget, s.bakedTracks(), timeWidget, *this);
    mapWidget->rectangleSelectionHandler = handler.get();
    rectangleSelectionHandlers_.push_back(std::move(handler));
  }
  // Shown before ownership moves into the gang; the pointed-to object stays the same.
  showStudyReferenceData(referenceData.get());
  gang.referenceData = std::move(referenceData);
  gang.cloudStudy = std::move(scene);
  // The raw pointer is taken before the move, since guiStudy is empty afterwards.
  GuiStudy* row = guiStudy.get();
  gang.guiStudy = std::move(guiStudy);
  guiStudyAdded(row);
  // Annotation controls are switched off for a cloud scene.
  setAnnotationGuiEnabled(false, false, false);
  if (mapWidget) mapWidget->update();
}

namespace {
// One to 128 letters, digits, underscores or hyphens. This keeps an ID usable as a single folder
// name and URL path segment.
const QRegularExpression kSceneId("^[A-Za-z0-9_-]{1,128}$");
}

void MainWindow::on_action_open_pendrova_cloud_scene_by_id_triggered() {
  runRoad(*this, "on_action_open_pendrova_cloud_scene_by_id_triggered", [this] {
    qDebug() << "Open cloud scene by id.";
    if (!ensureAllClosed()) return;
    const std::optional<QString> answer = asker_->getText(this, tr("Cloud scene ID"), tr("ID:"), QString());
    QString id = answer ? answer->trimmed() : QString();
    QString base;
    if (id.startsWith("localhost:")) {
      const QStringList parts = id.split(':');
      bool portOk = false;
      const int port = parts.value(1).toInt(&portOk);
      if (parts.size() < 3 || !portOk || port <= 0 || port > 65535) id.clear();
      else {
        base = QStringLiteral("http://localhost:%1/test-data/cloudscenes/").arg(port);
        id = parts[2];
      }
    } else {
      // Any other ID is looked up on the server named in the settings.
      base = settings().getCloudScenesServerUrl() + "/zaz/";
    }
    // The ID names a folder: nothing else gets that far.
    if (id.isEmpty() || !kSceneId.match(id).hasMatch()) {
      warningPopup(tr("Invalid ID"), tr("This ID does not seem to be valid."));
      return;
    }
    const QString listUrl = base + id + "/list.json";
    qDebug() << "cloudscene: " << listUrl;
    // Downloads go to the app's local data folder, into cloudscenes/<id>/, where the groupings.csv
    // path below points.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!QDir().mkpath(data + "/cloudscenes")) {
      asker_->message(this, QMessageBox::Warning, tr("Cloudscene folder error"),
                      tr("Could not create a cloud scene folder"), QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
    const QString root = data + QDir::separator() + "cloudscenes";
    QString groupings = root + QDir::separator() + id + QDir::separator() + "groupings.csv";
    SplitZipDownload download(id, QDir(root), QUrl::fromUserInput(listUrl));
    download.setAsker(asker_.get());
    download.setListTimeout(cloudSceneListTimeoutMs_);
    download.setPartTimeout(cloudScenePartTimeoutMs_);
    // A scene already fully on disk opens without any network access.
    if (download.isComplete()) {
      qDebug() << "download complete, open scene";
      open_cloud_scene_from_file(groupings);
      return;
    }
    // The report may come while run() still runs (a final folder found at once): it is kept
    // and handled once the wait is over.
    int state = -1;
    // A state of -1 means no report has come yet.
    QEventLoop loop;
    connect(&download, &SplitZipDownload::processingComplete, &loop, [&state, &loop](SplitZipDownload::scene_state s) {
      state = int(s);
      loop.quit();
    });
    try {
      // The report can arrive during run(); the lambda stores it and quit() has no loop to end
      // yet.
      download.run();
    } catch (const SplitZipDownloadException&) {
      // The reason may quote the part list: shown as it stands, never as markup.
      QString text = tr("Failed to download cloud scene for ID '%1'").arg(id);
      if (!download.failureReason().isEmpty()) text += "\n" + download.failureReason();
      warningPopup(tr("Download failed"), text, Qt::PlainText);
      return;
    }
    // The loop is entered only when run() returned without a report; otherwise exec() would wait
    // for a signal that has already fired.
    if (state < 0) loop.exec();
    switch (state) {
      case SplitZipDownload::SC_COMPLETE:
        // The opening goes through its runRoad wrapper, nested inside this road.
        on_action_open_pendrova_cloud_scene_from_file(groupings);
        break;
      case SplitZipDownload::SC_DOWNLOAD_FAILED: {
        QString text = tr("Failed to download cloud scene for ID '%1'").arg(id);
        if (!download.failureReason().isEmpty()) text += "\n" + download.failureReason();
        warningPopup(tr("Download"), text, Qt::PlainText);
        break;
      }
      case SplitZipDownload::SC_UNZIP_FAILED: {
        QString text = tr("Failed to unzip cloud scene for ID '%1'").arg(id);
        if (!download.failureReason().isEmpty()) text += "\n" + download.failureReason();
        warningPopup(tr("Unzip failed"), text, Qt::PlainText);
        break;
      }
      // This failure carries no reason text, so only the ID is shown.
      case SplitZipDownload::SC_FINALIZE_FAILED:
        warningPopup(tr("Download failed"), tr("Failed to finish cloud scene for ID '%1'").arg(id));
        break;
      default:
        qWarning() << "Unexpected scene_state received.";
    }
  });
}
