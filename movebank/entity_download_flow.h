/*
 * Runs one whole download action for one kind of entity: login, a single study, the caller's
 * entity picker, the parameter dialog, then one download per entity into its own folder. Every
 * early exit ends in download_canceled, and only a run with at least one readable download ends in
 * download_finished. Entity must carry kind, id, sensor_event_infos and toString. Of all
 * downloaded folders only the first is opened, optionally after a question whose checkbox is
 * stored in the settings.
 */
#pragma once
// The download flow shared by the downloads by tag, individual and deployment; included by
// their sources only.
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>

#include <iostream>

#include "app/WindowAsker.h"
#include "app/settings.h"
#include "loading/StudyInterfaces.h"
#include "movebank/DownloadFolderTree.h"
#include "movebank/DownloadParameterDialog.h"
#include "movebank/GeneralDataEntity.h"
#include "movebank/mb_connector.h"

template <class Entity, class List>
void mb_connector::runEntityFlow(List&& pickEntities, const EntityFlowTexts& texts) {
  if (!make_mb_login()) return download_canceled();
  const std::vector<movebank_study> studies = download_studies_from_mbserver(false);
  // The study list is asked for without multiple selection, so zero means nothing was picked, and
  // every other count also ends the action.
  if (studies.size() != 1) return download_canceled();
  const movebank_study& study = studies.front();
  std::cout << "Selected: " << study.toString() << std::endl;
  const std::vector<Entity> entities = pickEntities(study);
  if (entities.empty()) return download_canceled();

  DownloadParameterDialog dialog;
  dialog.fromModel(DownloadParameters{});
  if (asker_->exec(dialog) != QDialog::Accepted) return download_canceled();
  const DownloadParameters model = dialog.toModel();
  mb_download_parameters parameters;
  parameters.download_updates = model.downloadUpdates;
  parameters.overwrite_existing = model.overwriteExisting;
  // A negative timestamp means the bound is unset, so a range applies only where its bound is
  // non-negative, e.g. start 0 with end -1 limits only the start.
  parameters.has_timestamp_start = model.downloadRestrictedByDateRange && model.startTimestamp >= 0;
  parameters.timestamp_start = model.startTimestamp;
  parameters.has_timestamp_end = model.downloadRestrictedByDateRange && model.endTimestamp >= 0;
  parameters.timestamp_end = model.endTimestamp;
  // Chunking applies only when the complete data is requested; otherwise chunk_parameters stays
  // empty.
  parameters.chunked_download = model.downloadCompleteData && model.enableChunkDownload;

  QStringList downloaded;
  for (const Entity& entity : entities) {
    const QString folder = getAndCreateDownloadFolderIfNecessary(study, entity);
    if (parameters.chunked_download) {
      // This entity's own windows, from its sensor summaries.
      parameters.chunk_parameters.clear();
      // The list is cleared first because parameters is reused across entities, so one entity's
      // windows never reach the next. Each sensor summary becomes one window, cut into pieces of
      // MB_CHUNK_LENGTH_MS.
      for (const entity_sensor_events_info& info : entity.sensor_event_infos)
        parameters.chunk_parameters.push_back(
            {info.sensor_type_name, info.timestamp_start, info.timestamp_end, MB_CHUNK_LENGTH_MS});
    }
    // The kind decides which of the three id slots gets the id, and the other two get -1. For
    // example, kind "individual" with id 42 gives (-1, 42, -1). A failed entity is skipped, not
    // fatal.
    if (!download_events_for_all_sensor_types(study, entity.kind == "tag" ? entity.id : -1,
                                              entity.kind == "individual" ? entity.id : -1,
                                              entity.kind == "deployment" ? entity.id : -1, folder, parameters))
      continue;
    std::cerr << texts.successLine << entity.toString() << std::endl;
    downloaded << folder;
    // This runs only after a successful download. Its failure shows a message but leaves the
    // folder in the list.
    writeEntityMetadata(study, entity);
  }
  if (downloaded.isEmpty()) {
    std::cerr << "No downloaded path found " << std::endl;
    return download_canceled();
  }

  // Only the first downloaded folder is opened; the others stay on disk.
  GeneralDataEntity first;
  QDir dir(downloaded.front());
  try {
    GeneralDataEntity::fillEntityFromDataDirectory(dir, first);
  } catch (const std::logic_error& e) {
    show_message(QStringLiteral("The downloaded data in %1 cannot be opened: %2")
                     .arg(downloaded.front(), QString::fromUtf8(e.what())));
    return download_canceled();
  }

  bool confirm = settings().getConfirmOpeningDownloads();
  std::cerr << "confirm opening downloads " << (confirm ? 1 : 0) << std::endl;
  bool open = true;
  if (confirm) {
    QMessageBox box(parent_widget);
    box.setWindowTitle(texts.questionTitle);
    box.setText(QStringLiteral("Acceleration and Gps data saved in: ") + downloaded.front() +
                QStringLiteral("\n\n") + texts.questionLastLine);
    box.setTextFormat(Qt::PlainText);
    // The box owns the checkbox. Its state is saved whatever the answer, so unticking it stops
    // later questions.
    auto* check = new QCheckBox(QStringLiteral("Confirm to open downloads"), &box);
    check->setChecked(true);
    box.setCheckBox(check);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    const int answer = asker_->exec(box);
    settings().setConfirmOpeningDownloads(check->isChecked());
    open = answer == QMessageBox::Ok;
  }
  // Declining the question still counts as a finished download.
  if (open) loader.startProgressLoaderMbStudy(first);
  download_finished();
}
