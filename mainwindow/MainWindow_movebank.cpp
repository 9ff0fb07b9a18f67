// The main window's Movebank roads: the four downloads, opening a finished download, opening
// earlier downloads and fetching their updates. Each download runs one blocking flow whose
// dialogs go through the window's asker.
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <iostream>

#include "app/AppState.h"
#include "app/WindowAsker.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/PrepareLoaderFiles.h"
#include "mainwindow/RunRoad.h"
#include "movebank/DownloadedDataSelector.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/by_deployment_id_downloader.h"
#include "movebank/by_individual_id_downloader.h"
#include "movebank/by_tag_id_downloader.h"
#include "movebank/mbstudy_downloader.h"
#include "movebank/update_downloader.h"

namespace {
// A download road: the open study is offered to close first, then one flow on the stack.
template <class Downloader, class Flow>
void runDownload(MainWindow& window, QNetworkAccessManager& nam, const char* road, Flow flow) {
  // The body captures the window, the network manager and the flow by reference, so it must run
  // before runDownload returns.
  runRoad(window, road, [&] {
    // If the user keeps the open study, ensureAllClosed returns false and the road ends before any
    // downloader is made, so nothing is downloaded.
    if (!window.ensureAllClosed()) return;
    // The downloader lives on the stack for one flow only. It gets the shared network manager, the
    // REST API address from the app state, the window as parent and the window's asker. The member
    // pointer then runs that downloader's own flow.
    Downloader downloader(window, nam, window.get_app_state()->get_movebank_rest_api_url(), &window,
                          &window.asker());
    (downloader.*flow)();
  });
}
}  // namespace

// Each download action names only the downloader type. Flow is deduced from the member pointer,
// here &by_tag_id_downloader::download_data_by_tag_id, and the slot's own name labels the road.
void MainWindow::on_action_download_data_by_tag_id_triggered() {
  runDownload<by_tag_id_downloader>(*this, networkManager, "on_action_download_data_by_tag_id_triggered",
                                    &by_tag_id_downloader::download_data_by_tag_id);
}

void MainWindow::on_action_download_data_by_individual_id_triggered() {
  runDownload<by_individual_id_downloader>(*this, networkManager, "on_action_download_data_by_individual_id_triggered",
                                           &by_individual_id_downloader::download_data_by_individual_id);
}

void MainWindow::on_action_download_data_by_deployment_id_triggered() {
  runDownload<by_deployment_id_downloader>(*this, networkManager, "on_action_download_data_by_deployment_id_triggered",
                                           &by_deployment_id_downloader::download_data_by_deployment_id);
}

void MainWindow::on_action_download_mbstudy_file_triggered() {
  runDownload<mbstudy_downloader>(*this, networkManager, "on_action_download_mbstudy_file_triggered",
                                  &mbstudy_downloader::download_mbstudy);
}

// askToClose is false, so startDownloadedDataLoader goes straight from checking the files to
// loading, with no second close question.
void MainWindow::startProgressLoaderMbStudy(GeneralDataEntity entity) {
  // The download road asked to close the open study before it began.
  runRoad(*this, "startProgressLoaderMbStudy", [&] { startDownloadedDataLoader(entity.getFileNames(), false); });
}

void MainWindow::on_action_open_downloaded_data_triggered() {
  // The files of every chosen entity are joined into one list. A cancelled selector, or entities
  // without files, leaves the list empty and returns before anything is closed.
  runRoad(*this, "on_action_open_downloaded_data_triggered", [this] {
    std::cerr << "zudodorozevaredivi::on_action_open_downloaded_data_triggered" << std::endl;
    DownloadedDataSelector selector(tr("Open Downloaded Movebank Data"), this, this, asker_.get());
    const QList<GeneralDataEntity> chosen = selector.selectData();
    std::cerr << "dataSelected: " << chosen.size() << std::endl;
    QList<QString> files;
    for (const GeneralDataEntity& e : chosen) files << e.getFileNames();
    if (files.isEmpty()) return;
    // The files are found before the open study is offered to close.
    startDownloadedDataLoader(files, true);
  });
}

// The entity's type, id and study id strings are parsed into the four ids the update downloader
// takes. A parse failure shows the parser's own error text and adds nothing.
void MainWindow::onDownloadUpdate(GeneralDataEntity entity) {
  runRoad(*this, "onDownloadUpdate", [&] {
    qDebug().noquote() << "DownloadedDataSelector::doDownloadUpdates" << QString::fromStdString(entity.toInfoString());
    QString error;
    const std::optional<DownloadUpdateIds> ids =
        parseDownloadUpdateIds(QString::fromStdString(entity.dataId.entityType),
                               QString::fromStdString(entity.dataId.entityId),
                               QString::fromStdString(entity.dataId.studyId), &error);
    if (!ids) {
      warningPopup(tr("Download Updates"), error);
      return;
    }
    // Default parameters with download_updates set mark this as an update fetch. The result is
    // written into the entity's existing directory.
    mb_download_parameters parameters;
    parameters.download_updates = true;
    // Unlike runDownload, this road does not call ensureAllClosed, so the open study stays open
    // while updates are fetched.
    update_downloader downloader(*this, networkManager, appState.get_movebank_rest_api_url(), this, asker_.get());
    downloader.download(ids->studyId, ids->tagId, ids->deploymentId, ids->individualId, entity.getDirectory(),
                        parameters);
  });
}
