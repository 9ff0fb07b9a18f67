#pragma once
// Turns Movebank's CSV answers into records: each answer is copied to a temporary file and
// read line by line. A parse error is shown once, as plain text, and the function returns an
// empty result; the raw answer is kept (and named) only when the log runs at debug level.
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "movebank/abstract_element.h"

class QNetworkReply;
class QTemporaryFile;
class WindowAsker;
class rest_response_csvreader;

class mb_rest_response_parser : public QObject {
  Q_OBJECT
 public:
  // Messages go through the asker; none: a plain message box.
  explicit mb_rest_response_parser(QObject* parent = nullptr, WindowAsker* asker = nullptr);

  static const std::string I_CAN_SEE_DATA;
  static const std::string NAME;
  static const std::string ID;
  static const std::string SENSOR_TYPE_ID;
  static const std::string LOCAL_IDENTIFIER;
  static const std::string SHORT_NAME;
  static const std::string DEPLOY_ON_TIMESTAMP;
  static const std::string DEPLOY_OFF_TIMESTAMP;
  static const std::string FIRST_DEPLOY_TIMESTAMP;
  static const std::string LAST_DEPLOY_TIMESTAMP;
  static const std::string TAG_ID;
  static const std::string INDIVIDUAL_ID;
  static const std::string LICENSE_ACCEPTANCE_REQUESTED;

  static const long long TAG_TYPE_ID_GPS;
  static const long long TAG_TYPE_ID_RadioTelemetry;
  static const long long TAG_TYPE_ID_ArgosDS;
  static const long long TAG_TYPE_ID_ACCELERATION;
  static const long long TAG_TYPE_ID_Magnetometer;
  static const long long TAG_TYPE_ID_Orientation;
  static const long long TAG_TYPE_ID_Accessory;

  // True when a header named exactly "accept-license" has exactly the value "true".
  bool response_license_acceptance_requested(QNetworkReply* reply) const;
  void show_error_message(const QString& text) const;
  // A new, empty temporary file that stays on disk for the caller; its path in UTF-8.
  std::string getTempFilename() const;

  std::vector<movebank_study> response_studies(QNetworkReply* reply) const;
  std::set<long long> response_study_sensors(QNetworkReply* reply) const;
  std::map<long long, std::string> response_study_pair_id_and_local_identifiers(QNetworkReply* reply) const;
  std::vector<tag_id> response_study_tag_id_list(QNetworkReply* reply) const;
  std::vector<individual_id> response_study_individual_id_list(QNetworkReply* reply) const;
  std::vector<deployment_id> response_study_deployment_id_list(
      QNetworkReply* reply, const std::map<long long, std::string>& individuals,
      const std::map<long long, std::string>& tags) const;
  std::vector<std::string> response_attributes_list(QNetworkReply* reply) const;
  // The last response function met an error (and said so) or was cancelled; its result is empty.
  bool lastParseFailed() const { return last_failed_; }
  // Told how far the reading of an answer got (bytes read of the stored answer, its size); when
  // it returns false the reading stops: the response function returns an empty result, says
  // nothing, and lastParseCancelled() is true. Unset: no progress.
  void setProgress(std::function<bool(qint64, qint64)> progress) { progress_ = std::move(progress); }
  bool lastParseCancelled() const { return last_cancelled_; }

 private:
  // Copies the answer into a temporary file, then runs `read` over a reader of it, turning
  // parse errors into the one message. The file is removed unless an error kept it.
  template <class Read>
  bool parse(QNetworkReply* reply, Read&& read) const;
  template <class Entity>
  std::vector<Entity> entityList(QNetworkReply* reply) const;

  WindowAsker* asker_;
  mutable bool last_failed_ = false;
  mutable bool last_cancelled_ = false;
  std::function<bool(qint64, qint64)> progress_;
};
