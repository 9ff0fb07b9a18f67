/*
 * Turns each query the client makes into a QNetworkRequest. Every request_* method lists its
 * key=value pairs. make then logs the operation name, attaches the credentials and passes the
 * pairs to create_request_url, which joins them onto the base address. Attribute lists are
 * percent-encoded name by name and joined by an already-encoded comma, so each list stays inside
 * one parameter value. addLicense works on a finished request and extends its URL. The builder
 * holds only the address and the credentials, and every method is const, so calls need no
 * particular order.
 */
#include "movebank/mb_rest_request_builder.h"

#include <QDateTime>
#include <QDebug>

#include <iostream>

#include "movebank/abstract_element.h"

// The separators are pasted in verbatim. ARGUMENT_LIST_SEPARATOR is the percent-encoded comma, so
// the items of a list never split the value they belong to.
const std::string mb_rest_request_builder::URL_ARGUMENT_SEPARATOR = "?";
const std::string mb_rest_request_builder::ARGUMENT_ARGUMENT_SEPARATOR = "&";
const std::string mb_rest_request_builder::KEY_VALUE_SEPARATOR = "=";
const std::string mb_rest_request_builder::ARGUMENT_LIST_SEPARATOR = "%2C";
const std::string mb_rest_request_builder::ENTITY_TYPE = "entity_type";
const std::string mb_rest_request_builder::SENSOR_TYPE_ID = "sensor_type_id";
const std::string mb_rest_request_builder::ATTRIBUTES = "attributes";
const std::string mb_rest_request_builder::TAG_STUDY_ID = "tag_study_id";
const std::string mb_rest_request_builder::STUDY_ID = "study_id";
const std::string mb_rest_request_builder::TAG_ID = "tag_id";
const std::string mb_rest_request_builder::INDIVIDUAL_ID = "individual_id";
const std::string mb_rest_request_builder::DEPLOYMENT_ID = "deployment_id";
const std::string mb_rest_request_builder::LICENSE_MD5 = "license-md5";
const std::string mb_rest_request_builder::TIMESTAMP_START = "timestamp_start";
const std::string mb_rest_request_builder::TIMESTAMP_END = "timestamp_end";
const std::string mb_rest_request_builder::UPDATE_TS_START = "update_ts_start";
const std::string mb_rest_request_builder::UPDATE_TS_END = "update_ts_end";
const std::string mb_rest_request_builder::ATTRIBUTE_ID = "id";
const std::string mb_rest_request_builder::ATTRIBUTE_LOCAL_IDENTIFIER = "local_identifier";
const std::string mb_rest_request_builder::ATTRIBUTE_DEPLOY_ON_TIMESTAMP = "deploy_on_timestamp";
const std::string mb_rest_request_builder::ATTRIBUTE_DEPLOY_OFF_TIMESTAMP = "deploy_off_timestamp";
const std::string mb_rest_request_builder::ATTRIBUTE_TAG_ID = "tag_id";
const std::string mb_rest_request_builder::ATTRIBUTE_INDIVIDUAL_ID = "individual_id";

mb_rest_request_builder::mb_rest_request_builder(const std::string& base_url, const std::string& user,
                                                 const std::string& password)
    : base_url_(base_url), user_(user), password_(password) {}

// Keys and values are appended as given, with no encoding here, so callers must encode anything
// that can hold reserved characters. Example: base "B" with (entity_type, study) and (sort, name)
// gives "B?entity_type=study&sort=name". With no pairs, the base URL comes back unchanged.
QUrl mb_rest_request_builder::create_request_url(const Parameters& parameters) const {
  std::string url = base_url_;
  for (size_t i = 0; i < parameters.size(); ++i) {
    url += i == 0 ? URL_ARGUMENT_SEPARATOR : ARGUMENT_ARGUMENT_SEPARATOR;
    url += parameters[i].first + KEY_VALUE_SEPARATOR + parameters[i].second;
  }
  std::cout << "Rest request: " << url << std::endl;
  return QUrl(QString::fromUtf8(url.c_str()), QUrl::TolerantMode);
}

// Example: {"id", "a b"} gives "id%2Ca%20b". An empty vector gives an empty string, and the
// attributes parameter is then sent with an empty value.
std::string mb_rest_request_builder::create_attributes_list_parameter(
    const std::vector<std::string>& attributes) const {
  std::string out;
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (i > 0) out += ARGUMENT_LIST_SEPARATOR;
    // The text is taken as UTF-8, so a non-ASCII character becomes the percent escapes of each of
    // its bytes.
    const QByteArray raw = QByteArray::fromStdString(attributes[i]);
    out += QUrl::toPercentEncoding(QString::fromUtf8(raw)).toStdString();
  }
  return out;
}

// The Basic value is the base64 of "user:password". For example, user "u" with password "p" gives
// "Basic dTpw".
void mb_rest_request_builder::apply_credentials_if_available(QNetworkRequest& request) const {
  if (!has_credentials()) return;
  request.setRawHeader("user", QByteArray::fromStdString(user_));
  request.setRawHeader("password", QByteArray::fromStdString(password_));
  // The service documents HTTP Basic authentication; both forms travel together.
  request.setRawHeader("Authorization",
                       "Basic " + QByteArray::fromStdString(user_ + ":" + password_).toBase64());
}

// This must run after make, because it extends the request's current URL. It always joins with
// "&", which relies on the URL already having a query; every request built here has one, since
// each starts with entity_type. Calling it twice appends the checksum twice.
void mb_rest_request_builder::addLicense(QNetworkRequest& request, const std::string& checksum) const {
  if (checksum.empty()) return;
  // The encoded form: decoding here could turn an escaped name back into a delimiter.
  const std::string url = request.url().toString(QUrl::FullyEncoded).toStdString() + ARGUMENT_ARGUMENT_SEPARATOR +
                          LICENSE_MD5 + KEY_VALUE_SEPARATOR + checksum;
  // The checksum is inserted without encoding, as it was given.
  request.setUrl(QUrl(QString::fromUtf8(url.c_str()), QUrl::TolerantMode));
  std::cout << "Rest request with license: " << url << std::endl;
}

// Example: 0 gives "19700101000000000", where the last three digits are the milliseconds.
std::string mb_rest_request_builder::formatTime(long long millis) {
  return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmsszzz")).toStdString();
}

// A null operation skips the debug line, as request_data_from_mb does. Credentials go into headers
// and the URL is set from the pairs in their given order.
QNetworkRequest mb_rest_request_builder::make(const char* operation, const Parameters& parameters) const {
  if (operation) qDebug().noquote() << QStringLiteral("mb_rest_request_builder::") + QString::fromLatin1(operation);
  QNetworkRequest request;
  apply_credentials_if_available(request);
  request.setUrl(create_request_url(parameters));
  return request;
}

// The fixed attribute names are the columns response_studies reads: i_can_see_data, name and id
// are required there, and the two deployment times are optional.
QNetworkRequest mb_rest_request_builder::request_studies() const {
  return make("request_studies",
              {{ENTITY_TYPE, "study"},
               {"sort", "name"},
               {ATTRIBUTES,
                "id,name,i_can_see_data,sensor_type_ids,timestamp_first_deployed_location,"
                "timestamp_last_deployed_location"}});
}

QNetworkRequest mb_rest_request_builder::request_study_sensors(long long study_id) const {
  // Sensors are filtered by tag_study_id rather than study_id.
  return make("request_study_sensors", {{ENTITY_TYPE, "sensor"}, {TAG_STUDY_ID, std::to_string(study_id)}});
}

QNetworkRequest mb_rest_request_builder::request_study_individual_local_identifiers(
    long long study_id, const std::vector<std::string>& attributes) const {
  return make("request_study_individual_local_identifiers",
              {{ENTITY_TYPE, "individual"},
               {STUDY_ID, std::to_string(study_id)},
               {ATTRIBUTES, create_attributes_list_parameter(attributes)}});
}

QNetworkRequest mb_rest_request_builder::request_study_tag_local_identifiers(
    long long study_id, const std::vector<std::string>& attributes) const {
  return make("request_study_tag_local_identifiers",
              {{ENTITY_TYPE, "tag"},
               {STUDY_ID, std::to_string(study_id)},
               {ATTRIBUTES, create_attributes_list_parameter(attributes)}});
}

// split_by_sensor_type asks for per-sensor rows; the parser's readSummaries reads the
// sensor_type_name, timestamp and event-count columns such an answer can carry.
QNetworkRequest mb_rest_request_builder::request_study_tag_id_list(long long study_id) const {
  return make("request_study_tag_id_list",
              {{ENTITY_TYPE, "tag"}, {STUDY_ID, std::to_string(study_id)}, {"split_by_sensor_type", "true"}});
}

QNetworkRequest mb_rest_request_builder::request_study_individual_id_list(long long study_id) const {
  return make("request_study_individual_id_list",
              {{ENTITY_TYPE, "individual"}, {STUDY_ID, std::to_string(study_id)}, {"split_by_sensor_type", "true"}});
}

QNetworkRequest mb_rest_request_builder::request_study_deployment_id_list(
    long long study_id, const std::vector<std::string>& attributes) const {
  return make("request_study_deployment_id_list",
              {{ENTITY_TYPE, "deployment"},
               {STUDY_ID, std::to_string(study_id)},
               {"split_by_sensor_type", "true"},
               {ATTRIBUTES, create_attributes_list_parameter(attributes)}});
}

QNetworkRequest mb_rest_request_builder::request_attributes_list(long long sensor_type_id, long long study_id) const {
  Parameters p{{ENTITY_TYPE, "study_attribute"}};
  // A sensor type of zero or below leaves the sensor filter out entirely.
  if (sensor_type_id > 0) p.emplace_back(SENSOR_TYPE_ID, std::to_string(sensor_type_id));
  p.emplace_back(STUDY_ID, std::to_string(study_id));
  return make("request_attributes_list", p);
}

QNetworkRequest mb_rest_request_builder::request_data_from_mb(long long study_id, long long sensor_type_id,
                                                              const std::vector<std::string>& attributes,
                                                              long long tag_id, long long individual_id,
                                                              long long deployment_id,
                                                              const mb_download_parameters& parameters) const {
  // Parameters follow a fixed order: entity type, optional sensor type, study, the four optional
  // times, the three optional ids, and finally the attributes.
  Parameters p{{ENTITY_TYPE, "event"}};
  if (sensor_type_id > 0) p.emplace_back(SENSOR_TYPE_ID, std::to_string(sensor_type_id));
  p.emplace_back(STUDY_ID, std::to_string(study_id));
  // A time is sent only when its flag is set and it is not negative. For example, a set flag with
  // 0 sends 19700101000000000, while a set flag with -1 sends nothing.
  auto addTime = [&p](const std::string& key, bool flag, long long t) {
    if (flag && t >= 0) p.emplace_back(key, formatTime(t));
  };
  addTime(TIMESTAMP_START, parameters.has_timestamp_start, parameters.timestamp_start);
  addTime(TIMESTAMP_END, parameters.has_timestamp_end, parameters.timestamp_end);
  addTime(UPDATE_TS_START, parameters.has_update_ts_start, parameters.update_ts_start);
  addTime(UPDATE_TS_END, parameters.has_update_ts_end, parameters.update_ts_end);
  // An id of zero or less means no filter on that entity.
  if (tag_id > 0) p.emplace_back(TAG_ID, std::to_string(tag_id));
  if (individual_id > 0) p.emplace_back(INDIVIDUAL_ID, std::to_string(individual_id));
  if (deployment_id > 0) p.emplace_back(DEPLOYMENT_ID, std::to_string(deployment_id));
  // The attributes always come last, even when the list is empty.
  p.emplace_back(ATTRIBUTES, create_attributes_list_parameter(attributes));
  return make(nullptr, p);
}
