/*
 * Plugs deployments into the shared entity download flow, listing the chosen study's deployments
 * and passing a success prefix plus the open-offer title and question.
 */
#include "movebank/by_deployment_id_downloader.h"

#include "movebank/entity_download_flow.h"

by_deployment_id_downloader::~by_deployment_id_downloader() = default;

void by_deployment_id_downloader::download_data_by_deployment_id() {
  runEntityFlow<deployment_id>(
      [this](const movebank_study& s) { return download_study_deployment_id_list(s, true); },
      {"successful: ", QStringLiteral("Download Deployment"),
       QStringLiteral("Do you want to open downloaded Deployment?")});
}
