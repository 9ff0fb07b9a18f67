#pragma once
// Downloads a whole study, with the attributes of its sensor types, into one file the user places.
#include "movebank/mb_connector.h"

class mbstudy_downloader : public mb_connector {
 public:
  using mb_connector::mb_connector;
  ~mbstudy_downloader() override;
  void download_mbstudy();
  // The current UTC time in ms; tests fix it.
  std::function<long long()> now;
};
