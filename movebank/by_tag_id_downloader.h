#pragma once
// Downloads chosen tags of one study, each into its folder, and offers the first for opening.
#include "movebank/mb_connector.h"

class by_tag_id_downloader : public mb_connector {
 public:
  using mb_connector::mb_connector;
  ~by_tag_id_downloader() override;
  void download_data_by_tag_id();
};
