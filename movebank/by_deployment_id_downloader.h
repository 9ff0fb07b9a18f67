#pragma once
// Downloads chosen deployments of one study, each into its folder, and offers the first for opening.
#include "movebank/mb_connector.h"

class by_deployment_id_downloader : public mb_connector {
 public:
  using mb_connector::mb_connector;
  ~by_deployment_id_downloader() override;
  void download_data_by_deployment_id();
};
