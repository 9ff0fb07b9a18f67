#pragma once
// Builds the GET request of every question the Movebank client puts to the REST
// "direct-read" service: the base address, then key=value parameters; the credentials
// travel in the two headers "user" and "password" and as HTTP Basic authentication when both
// are given.
#include <QNetworkRequest>
#include <QUrl>

#include <string>
#include <utility>
#include <vector>

struct mb_download_parameters;

class mb_rest_request_builder {
 public:
  // The base URL is bound, not copied: it must outlive the builder.
  mb_rest_request_builder(const std::string& base_url, const std::string& user, const std::string& password);

  QUrl create_request_url(const std::vector<std::pair<std::string, std::string>>& parameters) const;
  // The names joined by "%2C", each percent-encoded so that a name from the server can
  // never add or change a parameter (letters, digits, "_", "-", "." and "~" stay as they are).
  std::string create_attributes_list_parameter(const std::vector<std::string>& attributes) const;
  void apply_credentials_if_available(QNetworkRequest& request) const;
  bool has_credentials() const { return !user_.empty() && !password_.empty(); }
  // Appends "&license-md5=" and the checksum; an empty checksum changes nothing.
  void addLicense(QNetworkRequest& request, const std::string& checksum) const;

  QNetworkRequest request_studies() const;
  QNetworkRequest request_study_sensors(long long study_id) const;
  QNetworkRequest request_study_individual_local_identifiers(long long study_id,
                                                             const std::vector<std::string>& attributes) const;
  QNetworkRequest request_study_tag_local_identifiers(long long study_id,
                                                      const std::vector<std::string>& attributes) const;
  QNetworkRequest request_study_tag_id_list(long long study_id) const;
  QNetworkRequest request_study_individual_id_list(long long study_id) const;
  QNetworkRequest request_study_deployment_id_list(long long study_id,
                                                   const std::vector<std::string>& attributes) const;
  QNetworkRequest request_attributes_list(long long sensor_type_id, long long study_id) const;
  QNetworkRequest request_data_from_mb(long long study_id, long long sensor_type_id,
                                       const std::vector<std::string>& attributes, long long tag_id,
                                       long long individual_id, long long deployment_id,
                                       const mb_download_parameters& parameters) const;

  // A time in ms since 1970 UTC as "yyyyMMddHHmmsszzz" in UTC.
  static std::string formatTime(long long millis);

  static const std::string URL_ARGUMENT_SEPARATOR;
  static const std::string ARGUMENT_ARGUMENT_SEPARATOR;
  static const std::string KEY_VALUE_SEPARATOR;
  static const std::string ARGUMENT_LIST_SEPARATOR;
  static const std::string ENTITY_TYPE;
  static const std::string SENSOR_TYPE_ID;
  static const std::string ATTRIBUTES;
  static const std::string TAG_STUDY_ID;
  static const std::string STUDY_ID;
  static const std::string TAG_ID;
  static const std::string INDIVIDUAL_ID;
  static const std::string DEPLOYMENT_ID;
  static const std::string LICENSE_MD5;
  static const std::string TIMESTAMP_START;
  static const std::string TIMESTAMP_END;
  static const std::string UPDATE_TS_START;
  static const std::string UPDATE_TS_END;
  static const std::string ATTRIBUTE_ID;
  static const std::string ATTRIBUTE_LOCAL_IDENTIFIER;
  static const std::string ATTRIBUTE_DEPLOY_ON_TIMESTAMP;
  static const std::string ATTRIBUTE_DEPLOY_OFF_TIMESTAMP;
  static const std::string ATTRIBUTE_TAG_ID;
  static const std::string ATTRIBUTE_INDIVIDUAL_ID;

 private:
  using Parameters = std::vector<std::pair<std::string, std::string>>;
  QNetworkRequest make(const char* operation, const Parameters& parameters) const;

  const std::string& base_url_;
  std::string user_;
  std::string password_;
};
