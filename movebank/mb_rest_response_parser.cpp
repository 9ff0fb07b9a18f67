/*
 * Reads the CSV answers of the REST service into lists of studies, sensor types, entities and
 * attribute names. Each response_* method hands parse a lambda. parse copies the reply into a
 * temporary file in chunks of 1 MiB, checks that the body ends with a line end, opens a
 * rest_response_csvreader on that file and runs the lambda. Any failure becomes a plain-text
 * message and a false result, and the caller then clears what the lambda collected, so a list is
 * either complete or empty. last_failed_ and last_cancelled_ are reset by every parse and report
 * afterwards how it ended.
 */
#include "movebank/mb_rest_response_parser.h"

#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QNetworkReply>
#include <QTemporaryFile>

#include <iostream>
#include <stdexcept>

#include "app/WindowAsker.h"
#include "model/FileWrite.h"
#include "model/log.h"
#include "model/Timestamp.h"
#include "movebank/rest_response_csvreader.h"

const std::string mb_rest_response_parser::I_CAN_SEE_DATA = "i_can_see_data";
const std::string mb_rest_response_parser::NAME = "name";
const std::string mb_rest_response_parser::ID = "id";
const std::string mb_rest_response_parser::SENSOR_TYPE_ID = "sensor_type_id";
const std::string mb_rest_response_parser::LOCAL_IDENTIFIER = "local_identifier";
const std::string mb_rest_response_parser::SHORT_NAME = "short_name";
const std::string mb_rest_response_parser::DEPLOY_ON_TIMESTAMP = "deploy_on_timestamp";
const std::string mb_rest_response_parser::DEPLOY_OFF_TIMESTAMP = "deploy_off_timestamp";
const std::string mb_rest_response_parser::FIRST_DEPLOY_TIMESTAMP = "timestamp_first_deployed_location";
const std::string mb_rest_response_parser::LAST_DEPLOY_TIMESTAMP = "timestamp_last_deployed_location";
const std::string mb_rest_response_parser::TAG_ID = "tag_id";
const std::string mb_rest_response_parser::INDIVIDUAL_ID = "individual_id";
const std::string mb_rest_response_parser::LICENSE_ACCEPTANCE_REQUESTED = "accept-license";

const long long mb_rest_response_parser::TAG_TYPE_ID_GPS = 653;
const long long mb_rest_response_parser::TAG_TYPE_ID_RadioTelemetry = 673;
const long long mb_rest_response_parser::TAG_TYPE_ID_ArgosDS = 82798;
const long long mb_rest_response_parser::TAG_TYPE_ID_ACCELERATION = 2365683;
const long long mb_rest_response_parser::TAG_TYPE_ID_Magnetometer = 77740402;
const long long mb_rest_response_parser::TAG_TYPE_ID_Orientation = 819073350;
const long long mb_rest_response_parser::TAG_TYPE_ID_Accessory = 7842954;

mb_rest_response_parser::mb_rest_response_parser(QObject* parent, WindowAsker* asker)
    : QObject(parent), asker_(asker) {}

// Returns true only when the reply has an "accept-license" header whose value is exactly "true".
// Name and value are compared byte for byte, so a different spelling or case does not match. A
// null reply gives false.
bool mb_rest_response_parser::response_license_acceptance_requested(QNetworkReply* reply) const {
  if (!reply) return false;
  const QByteArray name = QByteArray::fromStdString(LICENSE_ACCEPTANCE_REQUESTED);
  for (const QNetworkReply::RawHeaderPair& h : reply->rawHeaderPairs())
    if (h.first == name && h.second == "true") return true;
  return false;
}

// With an asker, the message goes through it; otherwise a modal box is shown directly. Either way
// the text is plain, not markup.
void mb_rest_response_parser::show_error_message(const QString& text) const {
  // Ids and exception texts in the message come from the server: never markup.
  if (asker_) {
    asker_->message(nullptr, QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    return;
  }
  QMessageBox box;
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.exec();
}

// Auto-removal is turned off, so the file survives this scope and its name can be handed on.
// Whoever receives the name must delete the file. An empty string means the file could not be
// created.
std::string mb_rest_response_parser::getTempFilename() const {
  QTemporaryFile file;
  file.setAutoRemove(false);
  if (!file.open()) return {};
  file.close();
  return file.fileName().toStdString();
}

namespace {
// An id or count as std::stoll reads it; a failure names the field and its text (the user saw
// only "stoll" before).
long long wholeNumber(const std::string& text, const std::string& field) {
  // stoll skips leading whitespace and stops at the first non-digit, so "12abc" gives 12. It
  // throws only when there is no leading number or the value is out of range. Both rethrown types
  // derive from std::logic_error, so parse shows their text to the user.
  try {
    return std::stoll(text);
  } catch (const std::out_of_range&) {
    throw std::out_of_range("the value '" + text + "' of the field '" + field + "' is too large for a whole number");
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("the value '" + text + "' of the field '" + field + "' is not a whole number");
  }
}
}  // namespace

template <class Read>
bool mb_rest_response_parser::parse(QNetworkReply* reply, Read&& read) const {
  // Both flags are set first so that every early return leaves last_failed_ true; only a complete
  // read clears it at the end.
  last_failed_ = true;
  last_cancelled_ = false;
  QTemporaryFile file;
  QString writeError;
  // last starts as a line end, so an empty body passes the cut-off check and reaches the reader as
  // an empty file.
  char last = '\n';
  if (!file.open()) {
    writeError = file.errorString();
  } else {
    // Only data the reply has already buffered is copied; the loop does not wait for more to
    // arrive.
    while (reply && reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(1 << 20);
      if (chunk.isEmpty()) break;
      if (!FileWrite::writeAll(file, chunk.constData(), chunk.size(), &writeError)) break;
      last = chunk.back();
      // A large answer takes a while to store: the window keeps its turns, Cancel stops here.
      if (progress_ && !progress_(0, 1)) {
        last_cancelled_ = true;
        return false;
      }
    }
    if (writeError.isEmpty()) FileWrite::flushAll(file, &writeError);
    file.close();
    // Closing can reveal a write error that did not show while writing, so the file state is
    // checked again after close.
    if (writeError.isEmpty() && file.error() != QFileDevice::NoError) writeError = file.errorString();
  }
  const QString path = file.fileName();
  if (!writeError.isEmpty()) {
    // A full temporary folder is no parse error: the system's reason is what the user needs.
    show_error_message(QStringLiteral("The answer could not be stored for reading in %1: %2")
                           .arg(QFileInfo(path).absolutePath(), writeError));
    return false;
  }
  // The raw answer stays only for debugging, and the log says where.
  auto keep = [&file, &path]() -> QString {
    if (AppLog::logLevel_.load() < AppLog::LevelDebug) return {};
    file.setAutoRemove(false);
    qDebug().noquote() << "The answer that could not be parsed was kept in " + path;
    return QStringLiteral("\nData was saved in ") + path;
  };
  try {
    // Every record of the service ends with a line end; without one the body was cut off.
    if (last != '\n' && last != '\r') throw std::logic_error("the answer ends in the middle of a line (cut off)");
    rest_response_csvreader reader(path.toStdString());
    if (progress_) reader.setProgress(progress_);
    read(reader);
  } catch (const ReadingCancelled&) {
    last_cancelled_ = true;
    return false;
  } catch (const std::logic_error& e) {
    show_error_message(QStringLiteral("An error occurred parsing the data: ") + QString::fromUtf8(e.what()) + keep());
    return false;
  } catch (const std::exception&) {
    show_error_message(QStringLiteral("An error occurred parsing the data.") + keep());
    return false;
  }
  last_failed_ = false;
  return true;
}

namespace {
// The column of a name the answer must have (an empty answer has no records to read).
int needColumn(const rest_response_csvreader& r, const std::string& name) {
  // When the answer has no header at all, -1 is returned instead of an error, so an empty answer
  // yields an empty list rather than a failure.
  const int column = r.getHeaderField(name);
  if (column < 0 && !r.getHeaderFields().empty()) throw std::logic_error("the answer has no column '" + name + "'");
  return column;
}
}  // namespace

// A row is kept only if its i_can_see_data reads "true", in any case. Rows that are not visible
// are counted in records but dropped. The two deployment-time columns are optional.
std::vector<movebank_study> mb_rest_response_parser::response_studies(QNetworkReply* reply) const {
  std::vector<movebank_study> out;
  if (!parse(reply, [&out](rest_response_csvreader& r) {
    const int see = needColumn(r, I_CAN_SEE_DATA), name = needColumn(r, NAME), id = needColumn(r, ID);
    const int first = r.getHeaderField(FIRST_DEPLOY_TIMESTAMP), last = r.getHeaderField(LAST_DEPLOY_TIMESTAMP);
    // The reader is rewound to the first record before the loop reads the rows.
    r.setFileOfsToFirstLine();
    long long records = 0;
    while (r.nextLine()) {
      ++records;
      const QString visible = QString::fromStdString(r.get(see));
      if (visible.isEmpty() || visible.compare(QLatin1String("true"), Qt::CaseInsensitive) != 0) continue;
      const long long firstTime = Timestamp::parseTimestampToMillisUTCStd(r.get(first));
      const long long lastTime = Timestamp::parseTimestampToMillisUTCStd(r.get(last));
      // An id that is not a whole number throws, and the whole list is discarded, not just that
      // row.
      out.emplace_back(r.get(name), wholeNumber(r.get(id), ID), firstTime, lastTime);
    }
    std::cout << "Number of studies: " << records << std::endl;
    std::cout << "Number of visible studies: " << out.size() << std::endl;
  }))
    out.clear();  // after an error no partial list is offered
  return out;
}

// The set collapses duplicate sensor types and returns them in ascending order.
std::set<long long> mb_rest_response_parser::response_study_sensors(QNetworkReply* reply) const {
  std::set<long long> out;
  if (!parse(reply, [&out](rest_response_csvreader& r) {
        const int col = needColumn(r, SENSOR_TYPE_ID);
        while (r.nextLine()) out.insert(wholeNumber(r.get(col), SENSOR_TYPE_ID));
      }))
    out.clear();
  return out;
}

// emplace keeps the first local identifier for an id, so later rows with the same id are ignored.
std::map<long long, std::string> mb_rest_response_parser::response_study_pair_id_and_local_identifiers(
    QNetworkReply* reply) const {
  std::map<long long, std::string> out;
  if (!parse(reply, [&out](rest_response_csvreader& r) {
        const int id = needColumn(r, ID), local = needColumn(r, LOCAL_IDENTIFIER);
        while (r.nextLine()) out.emplace(wholeNumber(r.get(id), ID), r.get(local));
      }))
    out.clear();
  return out;
}

namespace {
using Summaries = std::map<std::string, std::vector<entity_sensor_events_info>>;

// First pass over an entity list: the per-sensor summaries of each id text, in record order.
// An answer without the per-sensor columns has none: its entities are downloaded unchunked.
Summaries readSummaries(rest_response_csvreader& r) {
  // The map is keyed by the id as text, so "7" and "07" count as different entities. A missing
  // event-count column gives -1 for every summary.
  Summaries out;
  const int id = needColumn(r, mb_rest_response_parser::ID);
  const int sensor = r.getHeaderField("sensor_type_name");
  const int start = r.getHeaderField("timestamp_start"), end = r.getHeaderField("timestamp_end");
  const int count = r.getHeaderField("number_of_events");
  if (sensor < 0 || start < 0 || end < 0) return out;
  while (r.nextLine()) {
    const std::string idText = r.get(id);
    entity_sensor_events_info info;
    info.sensor_type_name = r.get(sensor);
    const std::string startText = r.get(start), endText = r.get(end);
    info.number_of_events = count < 0 ? -1 : wholeNumber(r.get(count), "number_of_events");
    info.timestamp_end = Timestamp::parseTimestampToMillisUTCStd(endText);
    info.timestamp_start = Timestamp::parseTimestampToMillisUTCStd(startText);
    out[idText].push_back(info);
  }
  // The reader is rewound so the caller's second pass reads the same records again. This is why
  // readSummaries must run before the caller's own loop.
  r.setFileOfsToFirstLine();
  return out;
}
}  // namespace

// Rows are deduplicated by id text; the first row's local identifier wins. Each entity receives
// every summary gathered for its id. Example: rows (5, a, GPS) and (5, a, acceleration) become one
// entity 5 with two summaries.
template <class Entity>
std::vector<Entity> mb_rest_response_parser::entityList(QNetworkReply* reply) const {
  std::vector<Entity> out;
  if (!parse(reply, [&out](rest_response_csvreader& r) {
        const Summaries summaries = readSummaries(r);
        const int id = needColumn(r, ID), local = r.getHeaderField(LOCAL_IDENTIFIER);
        std::set<std::string> seen;
        while (r.nextLine()) {
          const std::string idText = r.get(id);
          const std::string name = local < 0 ? std::string() : r.get(local);
          if (!seen.insert(idText).second) continue;
          const auto found = summaries.find(idText);
          out.emplace_back(wholeNumber(idText, ID), name,
                           found == summaries.end() ? std::vector<entity_sensor_events_info>{} : found->second);
        }
      }))
    out.clear();
  return out;
}

std::vector<tag_id> mb_rest_response_parser::response_study_tag_id_list(QNetworkReply* reply) const {
  return entityList<tag_id>(reply);
}

std::vector<individual_id> mb_rest_response_parser::response_study_individual_id_list(QNetworkReply* reply) const {
  return entityList<individual_id>(reply);
}

// The individual and tag lookups run before the duplicate check, so even a repeated row must name
// an individual and a tag present in the maps, or the whole list fails. Without a tag or
// individual column, the id is -1 and the name is empty. The deploy-on and deploy-off times are
// kept as raw text.
std::vector<deployment_id> mb_rest_response_parser::response_study_deployment_id_list(
    QNetworkReply* reply, const std::map<long long, std::string>& individuals,
    const std::map<long long, std::string>& tags) const {
  std::vector<deployment_id> out;
  if (!parse(reply, [&](rest_response_csvreader& r) {
        const Summaries summaries = readSummaries(r);
        const int id = needColumn(r, ID), local = r.getHeaderField(LOCAL_IDENTIFIER);
        const int on = r.getHeaderField(DEPLOY_ON_TIMESTAMP), off = r.getHeaderField(DEPLOY_OFF_TIMESTAMP);
        // The documented deployment list names neither its tag nor its individual.
        const int tag = r.getHeaderField(TAG_ID), individual = r.getHeaderField(INDIVIDUAL_ID);
        auto text = [&r](int column) { return column < 0 ? std::string() : r.get(column); };
        std::set<std::string> seen;
        while (r.nextLine()) {
          const std::string idText = r.get(id), name = text(local), onText = text(on), offText = text(off);
          const long long tagId = tag < 0 ? -1 : wholeNumber(r.get(tag), TAG_ID);
          const long long individualId = individual < 0 ? -1 : wholeNumber(r.get(individual), INDIVIDUAL_ID);
          std::string individualName, tagName;
          if (individual >= 0) {
            const auto ind = individuals.find(individualId);
            if (ind == individuals.end())
              throw std::logic_error("Individual-Deployment pair not found - Deployment Id:" + idText +
                                     ", Individual Id" + std::to_string(individualId));
            individualName = ind->second;
          }
          if (tag >= 0) {
            const auto tg = tags.find(tagId);
            if (tg == tags.end())
              throw std::logic_error("Tag-Deployment pair not found - Deployment Id:" + idText + ", Tag Id" +
                                     std::to_string(tagId));
            tagName = tg->second;
          }
          if (!seen.insert(idText).second) continue;
          const auto found = summaries.find(idText);
          out.emplace_back(wholeNumber(idText, ID), name, tagId, individualId, onText, offText, individualName, tagName,
                           found == summaries.end() ? std::vector<entity_sensor_events_info>{} : found->second);
        }
      }))
    out.clear();
  return out;
}

// Each row adds its short_name in record order, and duplicates are kept.
std::vector<std::string> mb_rest_response_parser::response_attributes_list(QNetworkReply* reply) const {
  std::vector<std::string> out;
  if (!parse(reply, [&out](rest_response_csvreader& r) {
        const int col = needColumn(r, SHORT_NAME);
        while (r.nextLine()) out.push_back(r.get(col));
      }))
    out.clear();
  return out;
}
