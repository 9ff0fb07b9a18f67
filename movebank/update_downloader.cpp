#include "movebank/update_downloader.h"

update_downloader::~update_downloader() = default;

void update_downloader::download(long long study_id, long long tag_id, long long deployment_id,
                                 long long individual_id, const QString& folder,
                                 const mb_download_parameters& parameters) {
  if (!make_mb_login()) return download_canceled();
  const movebank_study study("", study_id, 0, 0);
  if (download_events_for_all_sensor_types(study, tag_id, individual_id, deployment_id, folder, parameters))
    download_finished();
  else
    download_canceled();
}
