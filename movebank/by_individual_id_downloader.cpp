/*
 * Plugs individuals into the shared entity download flow, listing the chosen study's individuals
 * and passing a success prefix plus the open-offer title and question.
 */
#include "movebank/by_individual_id_downloader.h"

#include "movebank/entity_download_flow.h"

by_individual_id_downloader::~by_individual_id_downloader() = default;

void by_individual_id_downloader::download_data_by_individual_id() {
  runEntityFlow<individual_id>(
      [this](const movebank_study& s) { return download_study_individual_id_list(s, true); },
      {"download success: ", QStringLiteral("Download Individual"),
       QStringLiteral("Do you want to open downloaded Individual?")});
}
