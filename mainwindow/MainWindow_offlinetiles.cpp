// "Download Current Map": fetches the base layer's tiles under the visible part of the map,
// from the current level down to a level the user picks, into the tile cache.
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowAsker.h"
#include "map/layer.h"
#include "map/map_widget.h"
#include "map/tile_batch_download_dialog.h"
#include "map/tile_batch_downloader.h"
#include "map/tile_cache.h"

#include <QDebug>
#include <QPointer>
#include <QProgressDialog>

#include <iostream>
#include <stdexcept>

void MainWindow::on_action_download_current_map_triggered() {
  // The handler ends without a message if there is no map, if the base layer is not a tiled layer,
  // or if that layer has no tile source.
  if (!mapWidget) return;
  auto* base = dynamic_cast<TiledLayer*>(mapWidget->getBaseLayer());
  if (!base || !base->isTiled()) return;
  TileSource const* source = nullptr;
  try {
    source = &base->getTileSource();
  } catch (std::exception const& e) {
    qDebug() << "Download Current Map: base layer without tile source:" << e.what();
    return;
  }

  // The visible part of the map in tile columns x1..x2 and rows y1..y2 at the current level, the
  // top of the pyramid the dialog offers.
  const tiled_window window = mapWidget->getTiledWindow();
  const int level = mapWidget->getLevel();
  qDebug() << "level:" << level;
  qDebug() << "tx1:" << window.x1 << "tx2:" << window.x2 << "ty1:" << window.y1 << "ty2:" << window.y2;

  tile_batch_download_dialog dialog(nullptr);
  try {
    // This throws when the current level is deeper than the base layer's maximum, e.g. level 19
    // against 18, because there is then no level to go down to.
    dialog.set_tiled_window(window, level, base->getMaxLevel());
  } catch (std::invalid_argument const& e) {
    qWarning().noquote() << "Download Current Map:" << e.what();
    asker().message(this, QMessageBox::Warning, tr("Download Current Map"),
                    tr("The map is zoomed in deeper (level %1) than the base layer provides (level %2). "
                       "Zoom out to download its tiles.")
                        .arg(level)
                        .arg(base->getMaxLevel()),
                    QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  // The dialog is run through the asker, so a replaced asker decides the result; anything but
  // Accepted downloads nothing.
  const int result = asker().exec(dialog);
  std::cerr << "result: " << result << std::endl;
  if (result != QDialog::Accepted) return;

  // The same rectangle and levels the dialog estimated.
  const tile_pyramid_calculator pyramid = dialog.tile_pyramid();
  // This fills pyramid.tiles, the list batch_download is given below.
  pyramid.lazy_calc_tiles();

  // Releases itself after finished(); the guard below makes sure it has stopped before
  // this handler returns.
  QPointer<tile_batch_downloader> downloader = new tile_batch_downloader(networkManager, *tileCache, source);
  QProgressDialog progress(this);
  progress.setWindowTitle(tr("Downloading Tiles..."));
  progress.setModal(true);
  progress.setAutoReset(false);
  connect(downloader, &tile_batch_downloader::progress_value_changed, &progress, &QProgressDialog::setValue);
  connect(downloader, &tile_batch_downloader::progress_label_changed, &progress, &QProgressDialog::setLabelText);
  connect(downloader, &tile_batch_downloader::progress_maximum_changed, &progress, &QProgressDialog::setMaximum);
  // finished closes the progress dialog, which ends its modal exec and lets the handler go on to
  // the summary.
  connect(downloader, &tile_batch_downloader::finished, &progress, &QProgressDialog::cancel);
  connect(&progress, &QProgressDialog::canceled, downloader, &tile_batch_downloader::cancel);
  int failed = 0;
  size_t stored = 0;
  // The counts are written into this handler's locals. Using &progress as context drops the
  // connection when the dialog goes out of scope.
  connect(downloader, &tile_batch_downloader::finished, &progress, [&] {
    failed = int(downloader->failed().size());
    stored = downloader->downloaded().size();
  });

  downloader->batch_download(pyramid.tiles);
  // The progress dialog is shown only while work remains. A cancel on leaving stops anything still
  // pending, so no tile is fetched after this handler returns.
  if (downloader && downloader->has_work()) asker().exec(progress);
  if (downloader && downloader->has_work()) downloader->cancel();

  qInfo().noquote() << QString("Download Current Map: %1 tiles of %2 stored, %3 failed")
                           .arg(stored)
                           .arg(QString::fromStdString(source->getMapName()))
                           .arg(failed);
  // Only failures raise a box; a complete download is just logged.
  if (failed > 0)
    asker().message(this, QMessageBox::Warning, tr("Download Current Map"),
                    tr("%1 tiles could not be downloaded; %2 tiles were stored.").arg(failed).arg(stored),
                    QMessageBox::Ok, QMessageBox::Ok);
}
