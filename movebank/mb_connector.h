#pragma once
// One user action of the Movebank client, from the login to the last answer: every request
// waits in a modal progress dialog, failures become one message box, a study's terms of use
// are accepted on the way, and the lists are offered for picking. The downloaders derive
// from it. Everything runs on the GUI thread.
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "movebank/EventAnswer.h"
#include "movebank/abstract_element.h"
#include "movebank/downloader_progress_bar.h"
#include "movebank/movebank_login.h"

class IStartProgessLoader;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QWidget;
class WindowAsker;
class mb_rest_request_builder;
class mb_rest_response_parser;

class mb_connector : public downloader_progress_bar_parent, public movebank_login_parent {
 public:
  enum SaveStrategy { REPLACE = 0, MERGE = 1 };

  // The base URL is bound, not copied. Dialogs and messages go through the asker; none:
  // the real Qt dialogs.
  mb_connector(IStartProgessLoader& loader, QNetworkAccessManager& network_manager, const std::string& base_url,
               QWidget* parent_widget, WindowAsker* asker = nullptr);
  ~mb_connector() override;
  mb_connector(const mb_connector&) = delete;
  mb_connector& operator=(const mb_connector&) = delete;

  void download_aborted(QNetworkReply* reply) override;
  void login_aborted() override;
  void login_accepted(std::string user, std::string password) override;

  bool make_mb_login();
  void show_message(const QString& text);
  bool http_response_errors(QNetworkReply* reply);
  // The finished reply with its answer unread (the caller deletes it), or null.
  QNetworkReply* sendRequest(QNetworkRequest& request, const std::string& license_md5);
  // The finished reply with its answer in the file (the caller deletes the reply), or null.
  QNetworkReply* sendStreamRequest(QNetworkRequest& request, QFile* file, const std::string& license_md5);

  std::vector<movebank_study> download_studies_from_mbserver(bool multiple);
  std::set<long long> download_study_sensors(const movebank_study& study);
  bool check_gps_sensor(const movebank_study& study);
  bool check_rt_sensor(const movebank_study& study);
  bool check_argos_ds_sensor(const movebank_study& study);
  std::map<long long, std::string> download_study_individual_pair_id_and_local_identifiers(
      const movebank_study& study);
  std::map<long long, std::string> download_study_tag_pair_id_and_local_identifiers(const movebank_study& study);
  std::vector<tag_id> download_study_tag_id_list(const movebank_study& study, bool multiple);
  std::vector<individual_id> download_study_individual_id_list(const movebank_study& study, bool multiple);
  std::vector<deployment_id> download_study_deployment_id_list(const movebank_study& study, bool multiple);
  std::vector<std::string> download_attribute_list(int sensor_type_id, const movebank_study& study);

  // Every sensor type with attributes of one entity into the folder; true when all were saved.
  bool download_events_for_all_sensor_types(movebank_study study, long long tag_id, long long individual_id,
                                            long long deployment_id, const QString& folder,
                                            const mb_download_parameters& parameters);
  // One sensor type (or all, with -1) into a file, whole or in chunks, then saved; the saved
  // file's absolute path, empty when nothing was saved.
  std::string download_mbstudy_data_streamed(long long study_id, long long sensor_type_id, long long tag_id,
                                             long long individual_id, long long deployment_id,
                                             std::vector<std::string> attributes, const std::string& caption,
                                             const std::string& target, const mb_download_parameters& parameters,
                                             SaveStrategy strategy);
  std::string save_data_to_file(std::string caption, const std::string& source, std::string target,
                                SaveStrategy strategy, bool overwrite_without_asking);
  std::string save_data_to_selected_file(std::string caption, const std::string& source, std::string suggested);

  bool isAborted() const { return aborted; }
  // How the last event download ended: a file saved, no events for the entity and period
  // (nothing saved), or a failure (its message was shown).
  enum class Outcome { Saved, NoEvents, Failed };
  Outcome lastOutcome() const { return last_outcome_; }
  // Why the last save of a downloaded file into place failed: the target and the system's
  // reason; empty when it did not fail so.
  const QString& lastSaveFailure() const { return last_save_failure_; }
  // Rows written per file by the last download_events_for_all_sensor_types, in type order.
  const std::vector<std::pair<QString, long long>>& savedRows() const { return saved_rows_; }
  // The time span of all events of a study, from its tags' per-sensor summaries; nothing when
  // the summaries are missing (the download then goes in one request); -1 and -1 when the
  // list is empty or failed.
  std::optional<std::pair<long long, long long>> study_event_window(const movebank_study& study);
  WindowAsker& asker() { return *asker_; }
  QWidget* parentWidget() const { return parent_widget; }

 protected:
  // The closing lines of a flow.
  void download_canceled();
  void download_finished();
  // The texts in which the three per-entity flows differ.
  struct EntityFlowTexts {
    const char* successLine;
    QString questionTitle;
    QString questionLastLine;
  };
  // The per-entity flow (see entity_download_flow.h): pick a study and entities, download
  // each into its folder with its descriptor, offer the first for opening.
  template <class Entity, class List>
  void runEntityFlow(List&& pickEntities, const EntityFlowTexts& texts);
  // Writes the entity's descriptor; one message when that fails.
  bool writeEntityMetadata(const movebank_study& study, const entity_id& entity);

  IStartProgessLoader& loader;
  QNetworkAccessManager& network_manager;
  const std::string& base_url;
  QWidget* parent_widget;
  mb_rest_response_parser* response_parser;
  mb_rest_request_builder* request_builder;
  bool aborted = false;

 private:
  // Sends one buffered request and parses its answer; nothing when the request failed.
  template <class Parse>
  auto fetch(QNetworkRequest request, Parse&& parse) -> std::optional<decltype(parse(nullptr))>;
  template <class Record, class Parse>
  // An empty list with an empty text shows the empty dialog; with a text, the text instead.
  std::vector<Record> pickFromList(QNetworkRequest request, const QString& title, bool multiple, Parse&& parse,
                                   const QString& emptyText = {});
  // False, with one message, when the request may not go to its address.
  bool mayContact(const QNetworkRequest& request);
  // The attribute names; nothing when the request failed or was aborted.
  std::optional<std::vector<std::string>> fetch_attribute_list(int sensor_type_id, const movebank_study& study);
  QNetworkReply* get(QNetworkRequest& request, const std::string& license_md5);
  // The terms exchange for an answer that asked for it: the checksum of accepted terms, or
  // empty (after the message that says why) when they cannot or will not be accepted.
  std::string acceptTerms(const QByteArray& body);
  bool cutShort(QNetworkReply* reply, qint64 received);
  // What one event request asks for.
  struct EventQuery {
    long long study_id, sensor_type_id, tag_id, individual_id, deployment_id;
    const std::vector<std::string>& attributes;
    // Where the temporary files go: the target's folder, or the system's with no target.
    QString folder;
  };
  std::string downloadWhole(const EventQuery& query, const std::string& caption, const std::string& target,
                            const mb_download_parameters& parameters, SaveStrategy strategy);
  std::string downloadChunked(const EventQuery& query, const std::string& caption, const std::string& target,
                              const mb_download_parameters& parameters, SaveStrategy strategy);
  // Streams one request into a new temporary file and checks the answer; its path, empty (and
  // no file) on failure, after the message that says why.
  std::string streamToTempFile(const EventQuery& query, const mb_download_parameters& parameters,
                               ChunkEdges* edges, EventAnswer& answer);
  // "tag 7", "deployment 70", "study 42": what an event request was about, for messages.
  static QString entityText(const EventQuery& query);
  // The answer was the service's refusal of a study without download rights: said once, and
  // the action ends as after an abort.
  bool refusedDownload(const QByteArray& head);
  void reportRefusal(const QString& said);

  std::unique_ptr<WindowAsker> own_asker_;
  WindowAsker* asker_;
  bool refused_ = false;
  Outcome last_outcome_ = Outcome::Failed;
  QString last_save_failure_;
  long long last_rows_ = 0;
  std::vector<std::pair<QString, long long>> saved_rows_;
};

// File helpers of the saving step (over the tabular CSV reader).
// Appends the source's rows to the target after the same header, all or nothing; false with
// the reason in *why (when given), the target cut back to what it was.
bool MergeFiles(const std::string& source, const std::string& target, QString* why = nullptr);
// Moves the source over the target in one step (across file systems: a whole copy renamed
// over it); false with the system's reason in *reason (when given), the target as it was.
bool MoveFile(const std::string& source, const std::string& target, QString* reason = nullptr);
bool IsFileEmpty(const std::string& path);
long long GetMaxUpdateTs(const std::string& path);
void add_naming_attributes(std::vector<std::string>& attributes, long long tag_id, long long individual_id,
                           long long deployment_id);
