#pragma once
// The records of what Movebank lists (a study, its tags, individuals and deployments with
// their per-sensor summaries) and of how one data download is to be done. Plain values:
// copied member-wise, each copy owning its strings and vectors.
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QXmlStreamWriter;

class abstract_element {
 public:
  virtual ~abstract_element();
  virtual std::string toString() const = 0;
  virtual std::string toPrettyString() const = 0;
  virtual std::string get_name() const = 0;
  virtual long long get_id() const = 0;
  // Writes this record's attributes into the start tag the writer has just opened.
  virtual void addAttributesToElement(QXmlStreamWriter& writer) const = 0;

  // Names of the download folder tree.
  static const QString STUDY_PREFIX;
  static const QString TAG_PREFIX;
  static const QString INDIVIDUAL_PREFIX;
  static const QString DEPLOYMENT_PREFIX;
  static const QString GPS_CSV_FILE_NAME;
  static const QString ACC_CSV_FILE_NAME;
  static const QString Magnetometer_CSV_FILE_NAME;
  static const QString Orientation_CSV_FILE_NAME;
  static const QString Accessory_CSV_FILE_NAME;
  static const QString RADIOTEL_CSV_FILE_NAME;
  static const QString ANNOTATION2_CSV_FILE_NAME;
  static const QString METADATA_XML_FILE_NAME;
  // Names of the descriptor "metadata.xml".
  static const std::string METADATA_XML_ELEMENT;
  static const std::string MBSTUDY_XML_ELEMENT;
  static const std::string TAG_XML_ELEMENT;
  static const std::string INDIVIDUAL_XML_ELEMENT;
  static const std::string DEPLOYMENT_XML_ELEMENT;
  static const std::string ID_XML_ELEMENT;
  static const std::string NAME_XML_ELEMENT;
  static const std::string INFO_XML_ELEMENT;

  // Paths of the tree under the home folder; they only compute, never create.
  static QString getMovebankDefaultFolderPath();
  static QString getStudyDefaultFolderPath(long long studyId);
  static QString getTagDefaultFolderPath(long long studyId, long long tagId);
  static QString getIndividualDefaultFolderPath(long long studyId, long long individualId);
  static QString getDeploymentDefaultFolderPath(long long studyId, long long deploymentId);
};

class movebank_study : public abstract_element {
 public:
  movebank_study() = default;
  movebank_study(std::string name, long long id, long long first_location_time, long long last_location_time);

  std::string toString() const override;
  std::string toPrettyString() const override;
  std::string get_name() const override { return name; }
  long long get_id() const override { return id; }
  void addAttributesToElement(QXmlStreamWriter& writer) const override;

  std::string name;
  long long id = -1;
  long long first_location_time = -1;
  long long last_location_time = -1;
};

struct entity_sensor_events_info {
  std::string sensor_type_name;
  long long timestamp_start = -1;
  long long timestamp_end = -1;
  long long number_of_events = 0;
};

class entity_id : public abstract_element {
 public:
  entity_id(std::string kind, long long id, std::string name, std::vector<entity_sensor_events_info> infos);

  std::string toString() const override;
  std::string get_name() const override { return name; }
  long long get_id() const override { return id; }
  std::string toPrettySensorEventInfosString() const;

  std::string kind;
  std::string name;
  long long id;
  std::vector<entity_sensor_events_info> sensor_event_infos;
};

class tag_id : public entity_id {
 public:
  tag_id(long long id, std::string name, std::vector<entity_sensor_events_info> infos = {});
  std::string toPrettyString() const override;
  void addAttributesToElement(QXmlStreamWriter& writer) const override;
};

class individual_id : public entity_id {
 public:
  individual_id(long long id, std::string name, std::vector<entity_sensor_events_info> infos = {});
  std::string toPrettyString() const override;
  void addAttributesToElement(QXmlStreamWriter& writer) const override;
};

class deployment_id : public entity_id {
 public:
  deployment_id(long long id, std::string name, long long tagId, long long individualId, std::string deployOn,
                std::string deployOff, std::string individualLocalIdentifier, std::string tagLocalIdentifier,
                const std::vector<entity_sensor_events_info>& infos);
  std::string toPrettyString() const override;
  void addAttributesToElement(QXmlStreamWriter& writer) const override;

  long long deployed_tag_id;
  long long deployed_individual_id;
  std::string deploy_on;
  std::string deploy_off;
  std::string display_name;
  std::string animal_label;
  std::string tag_label;
};

struct mb_download_chunk_dl_parameters {
  std::string sensor_type_name;
  long long start = -1;
  long long end = -1;
  long long chunk_length = -1;
};

// Every producer starts from this default: all flags false, all times -1, no windows.
struct mb_download_parameters {
  bool download_updates = false;
  bool overwrite_existing = false;
  bool has_timestamp_start = false;
  long long timestamp_start = -1;
  bool has_timestamp_end = false;
  long long timestamp_end = -1;
  bool has_update_ts_start = false;
  long long update_ts_start = -1;
  bool has_update_ts_end = false;
  long long update_ts_end = -1;
  bool chunked_download = false;
  long long chunk_window_start = -1;
  long long chunk_window_end = -1;
  long long chunk_length = -1;
  std::vector<mb_download_chunk_dl_parameters> chunk_parameters;

  // The first window of that exact name, or null; valid while chunk_parameters is unchanged.
  const mb_download_chunk_dl_parameters* findChunkParametersBySensorTypeName(const std::string& name) const;
};

// The chunk length the download flows use: 30 days.
constexpr long long MB_CHUNK_LENGTH_MS = 2592000000LL;
