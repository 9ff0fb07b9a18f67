/*
 * Logs in, then downloads the events of every sensor type for the given study, tag, individual or
 * deployment into the folder. On success it lists each saved file with its absolute path and the
 * number of events added, as reported by savedRows().
 */
#include "movebank/update_downloader.h"

#include <QDir>
#include <QStringList>

update_downloader::~update_downloader() = default;

void update_downloader::download(long long study_id, long long tag_id, long long deployment_id,
                                 long long individual_id, const QString& folder,
                                 const mb_download_parameters& parameters) {
  if (!make_mb_login()) return download_canceled();
  // Only the study id comes from the caller; the name is empty and the other two fields are zero.
  const movebank_study study("", study_id, 0, 0);
  if (download_events_for_all_sensor_types(study, tag_id, individual_id, deployment_id, folder, parameters)) {
    // The question before appending speaks of overwriting: say what was really done.
    QStringList lines;
    for (const auto& [file, rows] : savedRows())
      lines << QStringLiteral("%1: %2 events").arg(QDir(folder).absoluteFilePath(file)).arg(rows);
    show_message(QStringLiteral("Download Updates added:\n") + lines.join(QLatin1Char('\n')));
    download_finished();
  } else
    download_canceled();
}
