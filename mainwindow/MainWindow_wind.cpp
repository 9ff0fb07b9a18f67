// The "Layer" menu's particle layers: "ECMWF Wind" and "Oscar Ocean Current". Each opens its
// block store ("bs_index.bin" and "bs_data.bin" in a folder kept in the settings), defines the
// u and v variables of its data set and puts a particle layer on the map. At most one is shown.
#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <iostream>
#include <stdexcept>

#include "app/settings.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "mainwindow/WindowAsker.h"
#include "map/BlockStore.h"
#include "map/ILayerRef.h"
#include "map/Wind.h"
#include "map/WindRaster.h"
#include "map/map_form.h"
#include "map/map_widget.h"
#include "timeviews/time_widget.h"

namespace {

constexpr int WIND = 0;
constexpr int OSCAR = 1;

long long utcMs(int year, int month, int day) {
  return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
}

// The time axis of the ocean-current store: five-day steps of 2001, 2008 and 2012 (up to
// 16 December); entry n is the time of the store's time index n.
std::vector<long long> oscarTimes() {
  static const int days2001[72][2] = {
      {1, 1},   {1, 6},   {1, 11},  {1, 16},  {1, 21},  {1, 26},  {1, 31},  {2, 5},   {2, 10},  {2, 15},  {2, 20},
      {2, 25},  {3, 2},   {3, 7},   {3, 12},  {3, 18},  {3, 23},  {3, 28},  {4, 2},   {4, 7},   {4, 12},  {4, 17},
      {4, 22},  {4, 27},  {5, 2},   {5, 7},   {5, 12},  {5, 17},  {5, 22},  {5, 28},  {6, 2},   {6, 7},   {6, 12},
      {6, 17},  {6, 22},  {6, 27},  {7, 2},   {7, 7},   {7, 12},  {7, 17},  {7, 22},  {7, 27},  {8, 1},   {8, 6},
      {8, 12},  {8, 17},  {8, 22},  {8, 27},  {9, 1},   {9, 6},   {9, 11},  {9, 16},  {9, 21},  {9, 26},  {10, 1},
      {10, 6},  {10, 11}, {10, 16}, {10, 22}, {10, 27}, {11, 1},  {11, 6},  {11, 11}, {11, 16}, {11, 21}, {11, 26},
      {12, 1},  {12, 6},  {12, 11}, {12, 16}, {12, 21}, {12, 26}};
  static const int days2008[72][2] = {
      {1, 1},   {1, 6},   {1, 11},  {1, 16},  {1, 21},  {1, 26},  {1, 31},  {2, 5},   {2, 10},  {2, 15},  {2, 20},
      {2, 25},  {3, 2},   {3, 7},   {3, 12},  {3, 17},  {3, 22},  {3, 27},  {4, 1},   {4, 6},   {4, 11},  {4, 16},
      {4, 21},  {4, 26},  {5, 2},   {5, 7},   {5, 12},  {5, 17},  {5, 22},  {5, 27},  {6, 1},   {6, 6},   {6, 11},
      {6, 16},  {6, 21},  {6, 26},  {7, 2},   {7, 7},   {7, 12},  {7, 17},  {7, 22},  {7, 27},  {8, 1},   {8, 6},
      {8, 11},  {8, 16},  {8, 21},  {8, 26},  {9, 1},   {9, 6},   {9, 11},  {9, 16},  {9, 21},  {9, 26},  {10, 1},
      {10, 6},  {10, 11}, {10, 16}, {10, 21}, {10, 26}, {11, 1},  {11, 6},  {11, 11}, {11, 16}, {11, 21}, {11, 26},
      {12, 1},  {12, 6},  {12, 11}, {12, 16}, {12, 21}, {12, 26}};
  std::vector<long long> times;
  for (auto const& d : days2001) times.push_back(utcMs(2001, d[0], d[1]));
  for (auto const& d : days2008) times.push_back(utcMs(2008, d[0], d[1]));
  for (int i = 0; i < 70; ++i) times.push_back(utcMs(2012, days2008[i][0], days2008[i][1]));
  return times;
}

struct DataSet {
  QString title;
  QString folderKey;  // in settings::PARTICLE_LAYERS_GROUP
};

DataSet dataSet(int which) {
  return which == WIND ? DataSet{QStringLiteral("ECMWF Wind"), settings::WIND_STORE_FOLDER}
                       : DataSet{QStringLiteral("Oscar Ocean Current"), settings::OSCAR_STORE_FOLDER};
}

QString storedFolder(DataSet const& d) {
  settings s;
  return d.folderKey == settings::WIND_STORE_FOLDER ? s.getWindStoreFolder() : s.getOscarStoreFolder();
}

void storeFolder(DataSet const& d, QString const& folder) {
  settings s;
  if (d.folderKey == settings::WIND_STORE_FOLDER)
    s.setWindStoreFolder(folder);
  else
    s.setOscarStoreFolder(folder);
}

void makeVariables(int which, WindOwner& owner) {
  if (which == WIND) {
    const QDateTime start(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime end(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    owner.uDef = std::make_unique<VarDefXYT>(1, "wind_u", 480, 241, 4, start, end, 21600000, 32, 32);
    owner.vDef = std::make_unique<VarDefXYT>(2, "wind_v", 480, 241, 4, start, end, 21600000, 32, 32);
  } else {
    owner.uDef = std::make_unique<VarDefXYT>(3, "oscar_u", 960, 481, 4, oscarTimes(), 32, 32);
    owner.vDef = std::make_unique<VarDefXYT>(4, "oscar_v", 960, 481, 4, oscarTimes(), 32, 32);
  }
}

}  // namespace

void MainWindow::on_action_wind_layer_triggered() {
  std::cerr << "zudodorozevaredivi::on_action_wind_layer_triggered" << std::endl;
  if (ui->action_wind_layer->isChecked())
    showWindLayer();
  else
    windOwner.reset();
  mapForm->update();
  mapWidget->update();
}

void MainWindow::on_action_oscar_layer_triggered() {
  std::cerr << "zudodorozevaredivi::on_action_oscar_layer_triggered" << std::endl;
  if (ui->action_oscar_layer->isChecked())
    showOscarLayer();
  else
    windOwner.reset();
  mapForm->update();
  mapWidget->update();
}

void MainWindow::showWindLayer() { showParticleLayer(WIND); }
void MainWindow::showOscarLayer() { showParticleLayer(OSCAR); }

void MainWindow::showParticleLayer(int which) {
  QAction* mine = which == WIND ? ui->action_wind_layer : ui->action_oscar_layer;
  QAction* other = which == WIND ? ui->action_oscar_layer : ui->action_wind_layer;
  const DataSet d = dataSet(which);

  // The folder is asked for until one holds an index file; cancelling changes nothing.
  QString folder = storedFolder(d);
  if (folder.isEmpty() || !QFileInfo::exists(QDir(folder).filePath(blockstore::INDEX_FILE))) {
    folder = asker().getExistingDirectory(this, tr("Folder of the %1 block store").arg(d.title), folder);
    if (folder.isEmpty()) {
      mine->setChecked(false);
      return;
    }
  }

  // The layer shown before stops before the new store is opened; only one can be shown.
  windOwner.reset();
  other->setChecked(false);
  const QString indexPath = QDir(folder).filePath(blockstore::INDEX_FILE);
  const QString dataPath = QDir(folder).filePath(blockstore::DATA_FILE);
  auto owner = std::make_unique<WindOwner>();
  try {
    makeVariables(which, *owner);
    owner->reader = std::make_unique<BlockStoreReader>(indexPath.toStdString(), dataPath.toStdString());
    owner->provider =
        std::make_unique<WindRasterProviderBlockStoreImpl>(owner->reader.get(), owner->uDef.get(), owner->vDef.get());
    owner->wind = std::make_unique<Wind>(owner->provider.get());
  } catch (std::exception const& e) {
    mine->setChecked(false);
    // A folder whose store does not open is not kept: the next click asks for another one.
    if (storedFolder(d) == folder) storeFolder(d, QString());
    qWarning().noquote() << "The" << d.title << "block store" << indexPath << "could not be opened:" << e.what();
    asker().message(this, QMessageBox::Warning, d.title,
                    tr("The block store in \"%1\" (\"%2\" and \"%3\") could not be opened:\n%4")
                        .arg(QDir::toNativeSeparators(folder), blockstore::INDEX_FILE, blockstore::DATA_FILE,
                             QString::fromStdString(e.what())),
                    QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  qInfo().noquote() << "opened the" << d.title << "block store" << indexPath << "with" << owner->reader->blockCount()
                    << "blocks";
  storeFolder(d, folder);

  auto layer = std::make_unique<WindLayer>(owner->wind.get(), *mapWidget, *timeWidget);
  // Runs on the GUI thread while the failed layer still exists; the teardown waits for the
  // event loop, outside the layer's own call.
  WindOwner* failing = owner.get();
  layer->setFailureHandler([this, failing, d, mine](std::string const& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, failing, d, mine, reason] {
          if (windOwner.get() != failing) return;
          windOwner.reset();
          mine->setChecked(false);
          mapWidget->update();
          asker().message(this, QMessageBox::Warning, d.title,
                          tr("The %1 layer stopped:\n%2").arg(d.title, QString::fromStdString(reason)),
                          QMessageBox::Ok, QMessageBox::Ok);
        },
        Qt::QueuedConnection);
  });
  owner->layerRef = make_layer_ref(*mapWidget, std::move(layer));
  windOwner = std::move(owner);
}
