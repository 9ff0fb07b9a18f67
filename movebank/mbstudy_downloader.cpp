/*
 * Downloads one study the user picks into a single file: login, study choice, sensor checks,
 * attribute gathering, an optional chunked time window, then one streamed save. Every exit ends in
 * download_canceled() or download_finished(). Attribute names from all sensor types are merged in
 * a std::set, so a name used by several types is requested once. The three id columns are appended
 * after that merge.
 */
#include "movebank/mbstudy_downloader.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <optional>
#include <set>

#include "movebank/mb_rest_response_parser.h"

mbstudy_downloader::~mbstudy_downloader() = default;

void mbstudy_downloader::download_mbstudy() {
  // Without a login nothing else is asked of the server.
  if (!make_mb_login()) return download_canceled();
  const std::vector<movebank_study> studies = download_studies_from_mbserver(false);
  // Any result but exactly one study cancels, whether none or several came back.
  if (studies.size() != 1) return download_canceled();
  const movebank_study& study = studies.front();
  qInfo().noquote() << "Selected: " + QString::fromStdString(study.toString());

  const bool gps = check_gps_sensor(study);
  const bool rt = check_rt_sensor(study);
  const bool argos = check_argos_ds_sensor(study);
  // A refusal (no download rights) has been said already.
  if (isAborted()) return download_canceled();
  std::set<std::string> names;
  // Collects the attribute names of one sensor type into the shared set, which also sorts them.
  auto add = [this, &study, &names](long long type) {
    for (const std::string& a : download_attribute_list(int(type), study)) names.insert(a);
  };
  // Any of GPS, radio telemetry or Argos counts as location data; only when all three are missing
  // does the study get refused.
  if (gps) {
    add(mb_rest_response_parser::TAG_TYPE_ID_GPS);
  } else if (!rt && !argos) {
    show_message(QStringLiteral("No location data found. Please select a study with GPS/ArgosDS data available."));
    return download_canceled();
  }
  if (argos) add(mb_rest_response_parser::TAG_TYPE_ID_ArgosDS);
  if (rt) add(mb_rest_response_parser::TAG_TYPE_ID_RadioTelemetry);
  // The four non-location types are always asked for; a type the study lacks simply adds no names.
  for (long long type : {mb_rest_response_parser::TAG_TYPE_ID_ACCELERATION, mb_rest_response_parser::TAG_TYPE_ID_Magnetometer,
                         mb_rest_response_parser::TAG_TYPE_ID_Orientation, mb_rest_response_parser::TAG_TYPE_ID_Accessory})
    add(type);
  if (names.empty()) {
    show_message(QStringLiteral("No attributes found for this sensor type."));
    return download_canceled();
  }
  // The order is the set's string order, so the list is alphabetical.
  std::vector<std::string> attributes(names.begin(), names.end());
  for (size_t i = 0; i < attributes.size(); ++i)
    qDebug().noquote() << QStringLiteral("Attribute%1:").arg(i) + QString::fromStdString(attributes[i]);
  // Appended after the sorted names, so these three columns always come last.
  attributes.insert(attributes.end(), {"individual_id", "tag_id", "sensor_type_id"});

  mb_download_parameters parameters;
  const long long current = now ? now() : QDateTime::currentMSecsSinceEpoch();
  // A negative last location time is treated as unknown, and the current time ends the window
  // instead.
  const long long last = study.last_location_time < 0 ? current : study.last_location_time;
  // The window spans the events of every sensor type, not only the located ones: bursts and
  // fixes without a location before the first or after the last location are part of the
  // study. Without per-sensor summaries the study comes in one request.
  std::optional<std::pair<long long, long long>> window;
  // A window is only tried when a positive first location time exists and does not lie after the
  // end time.
  if (study.first_location_time > 0 && last >= study.first_location_time) {
    window = study_event_window(study);
    if (window) {
      // A negative summary start takes the first location time; otherwise the earlier of the two
      // wins. E.g. summaries from 1000 and first location 1500 give 1000.
      window->first = window->first < 0 ? study.first_location_time : std::min(window->first, study.first_location_time);
      window->second = std::max(window->second, last);
    } else if (!isAborted()) {
      qInfo() << "No per-sensor event summaries: the study is downloaded in one request";
    }
  }
  if (isAborted()) return download_canceled();
  // Only a window with a positive start is chunked; otherwise parameters keep their defaults and
  // one request fetches everything.
  if (window && window->first > 0) {
    parameters.chunked_download = true;
    parameters.chunk_window_start = window->first;
    parameters.chunk_window_end = window->second;
    parameters.chunk_length = MB_CHUNK_LENGTH_MS;
  }
  const std::string path = download_mbstudy_data_streamed(study.id, -1, -1, -1, -1, attributes, "Save Movebank study",
                                                          "", parameters, REPLACE);
  if (!path.empty()) {
    show_message(QStringLiteral("Study saved in: ") + QString::fromStdString(path));
    download_finished();
  } else {
    // An empty study gets its own message before the general "not saved" one.
    if (lastOutcome() == Outcome::NoEvents)
      show_message(QStringLiteral("The server returned no events for study %1.").arg(study.id));
    // A save that failed names its target and the system's reason.
    show_message(lastSaveFailure().isEmpty()
                     ? QStringLiteral("Study not saved.")
                     : QStringLiteral("Study not saved.\nIt could not be written to %1").arg(lastSaveFailure()));
    download_canceled();
  }
}
