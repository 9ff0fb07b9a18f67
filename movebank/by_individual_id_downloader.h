#pragma once
// Downloads chosen individuals of one study, each into its folder, and offers the first for opening.
#include "movebank/mb_connector.h"

class by_individual_id_downloader : public mb_connector {
 public:
  using mb_connector::mb_connector;
  ~by_individual_id_downloader() override;
  void download_data_by_individual_id();
};
