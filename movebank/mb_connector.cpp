// The request cycle of the Movebank connector and its list downloads.
#include "movebank/mb_connector.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressDialog>

#include <algorithm>
#include <iostream>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/WindowAsker.h"
#include <QFileInfo>

#include "movebank/DownloadFolderTree.h"
#include "movebank/RequestStreamReader.h"
#include "movebank/license_acceptance_dialog.h"
#include "movebank/mb_rest_request_builder.h"
#include "movebank/mb_rest_response_parser.h"
#include "movebank/show_result_list.h"

// Without an asker, the connector owns a QtWindowAsker, and asker_ always points at the one in
// use. The parser gets the same asker. The first builder has no credentials until a login is
// accepted.
mb_connector::mb_connector(IStartProgessLoader& l, QNetworkAccessManager& nam, const std::string& url,
                           QWidget* parent, WindowAsker* asker)
    : loader(l), network_manager(nam), base_url(url), parent_widget(parent) {
  if (!asker) own_asker_ = std::make_unique<QtWindowAsker>();
  asker_ = asker ? asker : own_asker_.get();
  response_parser = new mb_rest_response_parser(nullptr, asker_);
  request_builder = new mb_rest_request_builder(base_url, "", "");
}

// Both helpers are raw pointers owned here.
mb_connector::~mb_connector() {
  delete request_builder;
  delete response_parser;
}

bool mb_connector::make_mb_login() {
  return movebank_login::create_and_exec_movebank_login(this, parent_widget, *asker_) == 1;
}

// The new builder is in place before the old one is deleted, so request_builder never points at
// freed memory.
void mb_connector::login_accepted(std::string user, std::string password) {
  mb_rest_request_builder* old = request_builder;
  request_builder = new mb_rest_request_builder(base_url, user, password);
  delete old;
}

void mb_connector::login_aborted() { std::cerr << "Login aborted!" << std::endl; }

// The aborted flag makes get refuse, http_response_errors return true and reportRefusal stay
// silent for the rest of the action.
void mb_connector::download_aborted(QNetworkReply* reply) {
  std::cerr << "Download aborted!" << std::endl;
  aborted = true;
  if (reply) reply->abort();
}

void mb_connector::show_message(const QString& text) {
  qDebug().noquote() << "mb_connector - show_message: " + text;
  // Error strings come from the server and the network layer: never markup.
  asker_->message(parent_widget, QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, QMessageBox::Ok,
                  Qt::PlainText);
}

// True means the caller must stop. After an abort it is true without a message, since the user
// already chose to stop.
bool mb_connector::http_response_errors(QNetworkReply* reply) {
  if (aborted) return true;
  if (!reply) {
    qDebug() << "HTTP request failed: httpReply object is gone";
    show_message(QStringLiteral("Download failed!"));
    return true;
  }
  if (reply->error() == QNetworkReply::NoError) return false;
  QString text;
  // A service that knows only Basic authentication answers wrong credentials with 401.
  if (reply->error() == QNetworkReply::ContentAccessDenied ||
      reply->error() == QNetworkReply::AuthenticationRequiredError)
    text += QStringLiteral("Access denied, please check your credentials.\n");
  // valueToKey gives null for a code outside the enum, which becomes an empty name. An example
  // message is "Download failed with error: 'ContentNotFoundError', HTTP error code: 404".
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
  text += QStringLiteral("Download failed with error: '") + QString::fromLatin1(name ? name : "") +
          QStringLiteral("', HTTP error code: ") +
          QString::number(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()) +
          QStringLiteral("\n\n") + reply->errorString();
  qDebug().noquote() << text;
  show_message(text);
  return true;
}

bool mb_connector::mayContact(const QNetworkRequest& request) {
  const QUrl url = request.url();
  const QString host = url.host();
  const bool loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
                        QHostAddress(host).isLoopback();
  // Https is always allowed; plain http only for a loopback host. Any other scheme or host is
  // refused before a request is made.
  if (url.scheme() == QLatin1String("https") || (url.scheme() == QLatin1String("http") && loopback)) return true;
  // One message per action: the refusal ends it like an abort.
  if (!refused_)
    show_message(QStringLiteral("The Movebank service address '%1' is not an https address, so your credentials "
                                "would travel unprotected. Nothing was sent.")
                     .arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment)));
  // refused_ keeps the message to one per connector, and aborted stops the requests that would
  // follow.
  refused_ = true;
  aborted = true;
  return false;
}

// Returns null when the action was aborted or the address is refused. Otherwise the builder adds
// the license hash, if any, to the request.
QNetworkReply* mb_connector::get(QNetworkRequest& request, const std::string& license_md5) {
  if (aborted || !mayContact(request)) return nullptr;
  request_builder->addLicense(request, license_md5);
  // Credentials go only where the request was addressed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The reply is not finished here; callers wait for it in a progress dialog.
  return network_manager.get(request);
}

// Returns the hex MD5 of the exact terms bytes, which the retry sends back as license_md5. It is
// empty when the body is not terms or the user declines.
std::string mb_connector::acceptTerms(const QByteArray& body) {
  if (!license_acceptance_dialog::is_a_proper_license_text(body)) {
    show_message(QStringLiteral("No proper license or no appropriate data found"));
    return {};
  }
  if (license_acceptance_dialog::create_and_exec_license_acceptance_dialog(body, parent_widget, *asker_) != 1) {
    qDebug() << "Study License not accepted!";
    return {};
  }
  return QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex().toStdString();
}

bool mb_connector::cutShort(QNetworkReply* reply, qint64 received) {
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  // Without a Content-Length header there is nothing to compare. With 1000 announced and 800
  // received, the message reads "800 of 1000 bytes".
  if (!length.isValid() || length.toLongLong() == received) return false;
  show_message(QStringLiteral("The download was cut short: %1 of %2 bytes arrived.")
                   .arg(received)
                   .arg(length.toLongLong()));
  return true;
}

bool mb_connector::refusedDownload(const QByteArray& head) {
  // After an abort the head is not inspected, so no second message appears.
  if (aborted || !isNoDataAvailable(head)) return false;
  reportRefusal(webPageText(head));
  return true;
}

void mb_connector::reportRefusal(const QString& said) {
  if (!aborted)
    show_message(QStringLiteral("The study's owner has not granted you permission to download its data. Nothing "
                                "was saved.\n\nThe service answered: ") +
                 said);
  // Every later request of this action is about the same study.
  aborted = true;
}

// Waits modally for the whole reply, then checks it in order: refusal page, HTTP error, short
// body. Only then does it handle a terms answer or a web page. A reply that comes back is owned by
// the caller. On failure it is released here and null is returned.
QNetworkReply* mb_connector::sendRequest(QNetworkRequest& request, const std::string& license_md5) {
  QNetworkReply* reply = get(request, license_md5);
  if (!reply) return nullptr;
  downloader_progress_bar::create_and_exec_progress_bar(this, reply, parent_widget);
  // peek leaves the body unread for the parser. bytesAvailable counts all of it because the reply
  // has finished.
  if (refusedDownload(reply->peek(4096)) || http_response_errors(reply) ||
      cutShort(reply, reply->bytesAvailable())) {
    reply->deleteLater();
    return nullptr;
  }
  // Terms are looked for only on the first try. Once a license hash was sent, the answer is taken
  // as data.
  if (!license_md5.empty() || !response_parser->response_license_acceptance_requested(reply)) {
    // A web page where a list was asked for is no list: say what came back.
    const QByteArray head = reply->peek(4096);
    if (reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String("text/html")) &&
        looksLikeWebPage(head)) {
      show_message(QStringLiteral("The server answered with a web page instead of data:\n\n") + webPageText(head));
      reply->deleteLater();
      return nullptr;
    }
    return reply;
  }
  // readAll consumes the terms. The retry carries a non-empty hash and skips the terms branch, so
  // there is at most one retry.
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  const std::string md5 = acceptTerms(body);
  return md5.empty() ? nullptr : sendRequest(request, md5);
}

// Works like sendRequest, but the body is written to file while it arrives, and all checks read
// the file back. The caller gets the reply for its headers only.
QNetworkReply* mb_connector::sendStreamRequest(QNetworkRequest& request, QFile* file,
                                               const std::string& license_md5) {
  QNetworkReply* reply = get(request, license_md5);
  if (!reply) return nullptr;
  // 8388608 bytes, 8 MiB, bounds how much of the answer waits in memory before the reader writes
  // it out.
  reply->setReadBufferSize(8388608);
  bool failed = false;
  {
    // The reader lives only for this block, and it is finalized before
    // create_and_exec_bar_streamed returns.
    RequestStreamReaderImpl reader(file);
    downloader_progress_bar::create_and_exec_bar_streamed(this, reply, &reader, parent_widget);
    // A write failure after the user aborted is not reported.
    if (reader.failed() && !aborted) {
      show_message(QStringLiteral("The download could not be written to %1: %2")
                       .arg(file->fileName(), reader.failure()));
      failed = true;
    } else {
      QByteArray head;
      // The first 4096 bytes of the written file serve as the head for spotting a refusal page.
      if (file->open(QIODevice::ReadOnly)) {
        head = file->read(4096);
        file->close();
      }
      // Data left in the reply means the reader did not take everything, so it also counts as a
      // failure. The checks stop at the first true.
      failed = refusedDownload(head) || reply->bytesAvailable() > 0 || http_response_errors(reply) ||
               cutShort(reply, reader.bytesWritten());
    }
  }
  if (failed) {
    reply->deleteLater();
    return nullptr;
  }
  if (!license_md5.empty() || !response_parser->response_license_acceptance_requested(reply)) return reply;
  reply->deleteLater();
  // The terms arrived in the file: take them out, then fetch the data into the emptied file.
  QByteArray body;
  // The terms were written into the file, so they are read back from it.
  if (file->open(QIODevice::ReadOnly)) {
    body = file->readAll();
    file->close();
  }
  const std::string md5 = acceptTerms(body);
  // The file is truncated even when the terms were declined, so no terms text is left as data. The
  // write error is shown only when a retry was due.
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    if (!md5.empty()) show_message(QStringLiteral("The download could not be written to %1: %2")
                                       .arg(file->fileName(), file->errorString()));
    return nullptr;
  }
  if (md5.empty()) {
    file->close();
    return nullptr;
  }
  // The retry carries the hash, so it takes the data branch and streams into the emptied file.
  return sendStreamRequest(request, file, md5);
}

template <class Parse>
auto mb_connector::fetch(QNetworkRequest request, Parse&& parse) -> std::optional<decltype(parse(nullptr))> {
  QNetworkReply* reply = sendRequest(request, "");
  if (!reply) return std::nullopt;
  auto out = parse(reply);
  delete reply;
  return out;
}

namespace {
// A list of some hundred thousand entries takes a while to read and to fill: progress with
// Cancel, shown only when it lasts. The reading goes to 60 %, the list lines to 80 %, the
// filling of the list to the end.
class ListReadingProgress {
 public:
  // The bar runs from 0 to 1000 and appears only after 400 ms. With auto reset and close off, it
  // stays up at 1000 until this object goes. The parser's callback maps its reading onto 0 to 600.
  ListReadingProgress(mb_rest_response_parser& parser, QWidget* parent, const QString& title)
      : parser_(parser), dialog_(QStringLiteral("Reading the list \"%1\"...").arg(title), QStringLiteral("Cancel"),
                                 0, 1000, parent) {
    dialog_.setObjectName(QStringLiteral("list_reading_progress"));
    dialog_.setWindowTitle(QStringLiteral("Download from Movebank server"));
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(400);
    dialog_.setAutoReset(false);
    dialog_.setAutoClose(false);
    dialog_.setValue(0);
    parser_.setProgress([this](qint64 done, qint64 total) { return step(0, 600, done, total); });
  }
  // The callback captures this, so it is cleared before the object dies.
  ~ListReadingProgress() { parser_.setProgress({}); }
  // Moves the bar within [from, to] by done of total; false when Cancel was pressed.
  bool step(int from, int to, qint64 done, qint64 total) {
    // For example, from 600 to 800 with 16384 of 100000 done gives 600 + 16384*200/100000 = 632.
    // done is clamped to total, and a zero total leaves the bar at from.
    dialog_.setValue(from + (total > 0 ? static_cast<int>(std::min<qint64>(done, total) * (to - from) / total) : 0));
    // Keeps the window painted and Cancel pressable.
    QCoreApplication::processEvents();
    return !dialog_.wasCanceled();
  }
  bool canceled() const { return dialog_.wasCanceled(); }
  void filling(const QString& title) { dialog_.setLabelText(QStringLiteral("Filling the list \"%1\"...").arg(title)); }

 private:
  mb_rest_response_parser& parser_;
  QProgressDialog dialog_;
};

// The freed memory of a large list goes back to the system, not only to the allocator.
void giveMemoryBack() {
#ifdef __GLIBC__
  // malloc_trim exists only with glibc; elsewhere this does nothing.
  malloc_trim(0);
#endif
}
}  // namespace

// Downloads and parses a list, turns each record into a line, shows the lines and returns the
// chosen records. Cancel at any stage ends the action like an abort. The record memory is released
// before returning, on every path.
template <class Record, class Parse>
std::vector<Record> mb_connector::pickFromList(QNetworkRequest request, const QString& title, bool multiple,
                                               Parse&& parse, const QString& emptyText) {
  std::vector<Record> chosen;
  {
    // Made when the answer is there: the download has its own dialog.
    std::unique_ptr<ListReadingProgress> progress;
    // The progress is made inside parse, so it exists only when a reply arrived. When fetch fails,
    // it stays null.
    std::optional<std::vector<Record>> fetched = fetch(request, [&](QNetworkReply* reply) {
      progress = std::make_unique<ListReadingProgress>(*response_parser, parent_widget, title);
      return parse(reply);
    });
    // Stopped by the user: the action ends as after an abort, without a message.
    auto cancelled = [this, &progress]() {
      progress.reset();
      aborted = true;
    };
    // Cancel can come from the parser's own callback or from the progress dialog.
    if (response_parser->lastParseCancelled() || (progress && progress->canceled())) {
      cancelled();
      fetched.reset();
    }
    if (!fetched) {
      progress.reset();
      giveMemoryBack();
      return {};
    }
    const std::vector<Record>& records = *fetched;
    // With no emptyText, an empty list is still shown, as an empty dialog.
    if (records.empty() && !emptyText.isEmpty()) {
      progress.reset();
      // A parse error has said why already.
      if (!response_parser->lastParseFailed()) show_message(emptyText);
      return {};
    }
    show_result_list dialog(parent_widget);
    dialog.setTitle(title);
    {
      // progress is non-null here, because fetched holds a value only when parse ran.
      progress->filling(title);
      std::vector<std::string> lines;
      lines.reserve(records.size());
      for (const Record& r : records) {
        lines.push_back(r.toPrettyString());
        // The mask is true every 8192 lines, e.g. at 8192 and 16384, so the bar moves and Cancel
        // is checked that often.
        if ((lines.size() & 8191u) == 0 && !progress->step(600, 800, lines.size(), records.size())) break;
      }
      // A loop stopped early, or a false result from setPrintableList after Cancel in its
      // callback, both end the action.
      if (lines.size() < records.size() ||
          !dialog.setPrintableList(lines, [&progress](size_t done, size_t total) {
            return progress->step(800, 1000, static_cast<qint64>(done), static_cast<qint64>(total));
          })) {
        cancelled();
      }
    }
    // Cancelled: the dialog and the records go at the end of this scope, then the memory.
    if (!aborted) {
      progress.reset();
      if (multiple) dialog.setMultipleSelectionActive();
      // Only when the dialog returns 1 are selected rows kept, and rows outside the record range
      // are dropped.
      if (asker_->exec(dialog) == 1)
        for (int row : dialog.recover_selected_items())
          if (row >= 0 && static_cast<size_t>(row) < records.size())
            chosen.push_back(records[static_cast<size_t>(row)]);
    }
  }
  giveMemoryBack();
  return chosen;
}

std::vector<movebank_study> mb_connector::download_studies_from_mbserver(bool multiple) {
  qDebug() << "mb_connector::download_studies_from_mbserver";
  // A service that ignores wrong credentials answers with no studies rather than an error.
  return pickFromList<movebank_study>(
      request_builder->request_studies(), QStringLiteral("Your studies"), multiple,
      [this](QNetworkReply* r) { return response_parser->response_studies(r); },
      request_builder->has_credentials()
          ? QStringLiteral("No studies came back: the login was not accepted, or this account has no studies "
                           "whose data it may see.")
          : QStringLiteral("No studies came back: without a login only public studies are listed, and there are "
                           "none."));
}

// Gives the earliest start and latest end over every sensor summary of every tag, e.g. tags
// [100,500] and [50,300] give (50,500). It gives nullopt when any tag has no summary or a negative
// timestamp, and (-1,-1) when nothing is known.
std::optional<std::pair<long long, long long>> mb_connector::study_event_window(const movebank_study& study) {
  qDebug() << "mb_connector::study_event_window";
  const std::optional<std::vector<tag_id>> tags =
      fetch(request_builder->request_study_tag_id_list(study.id),
            [this](QNetworkReply* r) { return response_parser->response_study_tag_id_list(r); });
  // Nothing known (no list, or no tags): no objection to the location window.
  if (!tags || tags->empty()) return std::make_pair(-1LL, -1LL);
  long long first = -1, last = -1;
  for (const tag_id& tag : *tags) {
    if (tag.sensor_event_infos.empty()) return std::nullopt;
    for (const entity_sensor_events_info& info : tag.sensor_event_infos) {
      if (info.timestamp_start < 0 || info.timestamp_end < 0) return std::nullopt;
      // -1 marks first as not yet set.
      if (first < 0 || info.timestamp_start < first) first = info.timestamp_start;
      last = std::max(last, info.timestamp_end);
    }
  }
  return std::make_pair(first, last);
}

std::set<long long> mb_connector::download_study_sensors(const movebank_study& study) {
  qDebug() << "mb_connector::download_study_sensors";
  // A failed request gives an empty set, so each check_ function then returns false.
  return fetch(request_builder->request_study_sensors(study.id),
               [this](QNetworkReply* r) { return response_parser->response_study_sensors(r); })
      .value_or(std::set<long long>{});
}

bool mb_connector::check_gps_sensor(const movebank_study& study) {
  return download_study_sensors(study).count(mb_rest_response_parser::TAG_TYPE_ID_GPS) > 0;
}
bool mb_connector::check_rt_sensor(const movebank_study& study) {
  return download_study_sensors(study).count(mb_rest_response_parser::TAG_TYPE_ID_RadioTelemetry) > 0;
}
bool mb_connector::check_argos_ds_sensor(const movebank_study& study) {
  return download_study_sensors(study).count(mb_rest_response_parser::TAG_TYPE_ID_ArgosDS) > 0;
}

namespace {
// A function, not a namespace constant: the names are statics of another source file.
std::vector<std::string> pairAttributes() {
  // Asks only for the id and local identifier, which the parser turns into an id-to-identifier
  // map.
  return {mb_rest_request_builder::ATTRIBUTE_ID, mb_rest_request_builder::ATTRIBUTE_LOCAL_IDENTIFIER};
}
}  // namespace

std::map<long long, std::string> mb_connector::download_study_individual_pair_id_and_local_identifiers(
    const movebank_study& study) {
  qDebug() << "mb_connector::download_study_individual_pair_id_and_local_identifiers";
  // A failed request gives an empty map.
  return fetch(request_builder->request_study_individual_local_identifiers(study.id, pairAttributes()),
               [this](QNetworkReply* r) { return response_parser->response_study_pair_id_and_local_identifiers(r); })
      .value_or(std::map<long long, std::string>{});
}

std::map<long long, std::string> mb_connector::download_study_tag_pair_id_and_local_identifiers(
    const movebank_study& study) {
  qDebug() << "mb_connector::download_study_tag_pair_id_and_local_identifiers";
  return fetch(request_builder->request_study_tag_local_identifiers(study.id, pairAttributes()),
               [this](QNetworkReply* r) { return response_parser->response_study_pair_id_and_local_identifiers(r); })
      .value_or(std::map<long long, std::string>{});
}

std::vector<tag_id> mb_connector::download_study_tag_id_list(const movebank_study& study, bool multiple) {
  qDebug() << "mb_connector::download_study_tag_id_list";
  // No emptyText is passed, so an empty tag list is shown as an empty dialog rather than a
  // message.
  return pickFromList<tag_id>(request_builder->request_study_tag_id_list(study.id), QStringLiteral("Your tags"),
                              multiple,
                              [this](QNetworkReply* r) { return response_parser->response_study_tag_id_list(r); });
}

std::vector<individual_id> mb_connector::download_study_individual_id_list(const movebank_study& study,
                                                                          bool multiple) {
  qDebug() << "mb_connector::download_study_individual_id_list";
  // As with tags, an empty answer is shown as an empty dialog.
  return pickFromList<individual_id>(
      request_builder->request_study_individual_id_list(study.id), QStringLiteral("Your individuals"), multiple,
      [this](QNetworkReply* r) { return response_parser->response_study_individual_id_list(r); });
}

std::vector<deployment_id> mb_connector::download_study_deployment_id_list(const movebank_study& study,
                                                                          bool multiple) {
  qDebug() << "mb_connector::download_study_deployment_id_list";
  const std::vector<std::string> attributes{mb_rest_request_builder::ATTRIBUTE_ID,
                                            mb_rest_request_builder::ATTRIBUTE_LOCAL_IDENTIFIER,
                                            mb_rest_request_builder::ATTRIBUTE_DEPLOY_ON_TIMESTAMP,
                                            mb_rest_request_builder::ATTRIBUTE_DEPLOY_OFF_TIMESTAMP,
                                            mb_rest_request_builder::ATTRIBUTE_TAG_ID,
                                            mb_rest_request_builder::ATTRIBUTE_INDIVIDUAL_ID,
                                            "timestamp_start",
                                            "timestamp_end",
                                            "sensor_type_name",
                                            "number_of_events"};
  return pickFromList<deployment_id>(
      request_builder->request_study_deployment_id_list(study.id, attributes), QStringLiteral("Your deployments"),
      multiple, [this, &study](QNetworkReply* r) {
        // The deployment answer waits unread while the two id maps are fetched.
        const auto individuals = download_study_individual_pair_id_and_local_identifiers(study);
        const auto tags = download_study_tag_pair_id_and_local_identifiers(study);
        return response_parser->response_study_deployment_id_list(r, individuals, tags);
      });
}

std::optional<std::vector<std::string>> mb_connector::fetch_attribute_list(int sensor_type_id,
                                                                           const movebank_study& study) {
  qDebug() << "mb_connector::download_attribute_list";
  // Unlike download_attribute_list, this tells a failed request (nullopt) apart from an empty
  // list.
  return fetch(request_builder->request_attributes_list(sensor_type_id, study.id),
               [this](QNetworkReply* r) { return response_parser->response_attributes_list(r); });
}

std::vector<std::string> mb_connector::download_attribute_list(int sensor_type_id, const movebank_study& study) {
  // Failure and an empty list both come out empty here.
  return fetch_attribute_list(sensor_type_id, study).value_or(std::vector<std::string>{});
}

void mb_connector::download_canceled() { std::cerr << "Download canceled!" << std::endl; }

void mb_connector::download_finished() { std::cerr << "Download finished!" << std::endl; }

bool mb_connector::writeEntityMetadata(const movebank_study& study, const entity_id& entity) {
  QString error;
  // On success nothing is shown. On failure, the folder path is worked out again only for the
  // message.
  if (writeMetadataFile(study, entity, &error)) return true;
  const QString path = QFileInfo(getAndCreateDownloadFolderIfNecessary(study, entity) + "/" +
                                 abstract_element::METADATA_XML_FILE_NAME)
                           .absoluteFilePath();
  qWarning().noquote() << "metadata.xml not written: " + path + ": " + error;
  show_message(QStringLiteral("Error writing metadata file in ") + path);
  return false;
}
