#pragma once
// Fetches the new records of an entity downloaded before into its existing folder.
#include <QString>

#include "movebank/mb_connector.h"

class update_downloader : public mb_connector {
 public:
  using mb_connector::mb_connector;
  ~update_downloader() override;
  // Note the order: the deployment id comes before the individual id here.
  void download(long long study_id, long long tag_id, long long deployment_id, long long individual_id,
                const QString& folder, const mb_download_parameters& parameters);
};
