// The event download of the Movebank connector: every sensor type of one entity into its
// folder, whole or in 30-day chunks or as updates; and the saving of downloaded files, which
// never loses a complete file.
#include <QDebug>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>

#include "app/WindowAsker.h"
#include "app/settings.h"
#include "model/FileWrite.h"
#include "model/SaveFile.h"
#include "model/Timestamp.h"
#include "movebank/mb_connector.h"
#include "movebank/mb_rest_request_builder.h"
#include "movebank/mb_rest_response_parser.h"
#include "tabular/CsvReader.h"

namespace {

// One entry per sensor type that download_events_for_all_sensor_types tries. The file is the name
// inside the entity's folder. The caption titles the save step, the prefix marks the debug lines
// of attribute names, and notSaved opens the failure message.
struct SensorType {
  long long id;
  QString file;
  const char* chunkName;  // null: never chunked
  const char* caption;
  const char* logPrefix;
  const char* notSaved;
};

// Built once on the first call, and the order matters. GPS comes before radio-telemetry because
// radio-telemetry is skipped once GPS had attributes, and the saved row counts follow this order.
// Only the first three entries have a chunk name.
const std::vector<SensorType>& sensorTypes() {
  static const std::vector<SensorType> types{
      {mb_rest_response_parser::TAG_TYPE_ID_GPS, abstract_element::GPS_CSV_FILE_NAME, "gps", "Save GPS data",
       "GPS attribute: ", "GPS data not saved."},
      {mb_rest_response_parser::TAG_TYPE_ID_RadioTelemetry, abstract_element::RADIOTEL_CSV_FILE_NAME,
       "radio-telemetry", "Save Radio-Telemetry data", "Radio-telemetry attribute: ",
       "Radio-telemetry data not saved."},
      {mb_rest_response_parser::TAG_TYPE_ID_ACCELERATION, abstract_element::ACC_CSV_FILE_NAME, "acceleration",
       "Save Acceleration data", "Acceleration attribute: ", "Acceleration data not saved."},
      {mb_rest_response_parser::TAG_TYPE_ID_Magnetometer, abstract_element::Magnetometer_CSV_FILE_NAME, nullptr,
       "Save Magnetometer data", "Magnetometer attribute: ", "Magnetometer data not saved."},
      {mb_rest_response_parser::TAG_TYPE_ID_Orientation, abstract_element::Orientation_CSV_FILE_NAME, nullptr,
       "Save Orientation data", "Orientation attribute: ", "Orientation data not saved."},
      {mb_rest_response_parser::TAG_TYPE_ID_Accessory, abstract_element::Accessory_CSV_FILE_NAME, nullptr,
       "Save accessory data", "Accessory attribute: ", "Accessory data not saved."},
  };
  return types;
}

// An empty path or a missing file is passed over. A file that cannot be removed is only logged,
// and the caller goes on as if it were gone.
void removeQuietly(const std::string& path) {
  if (!path.empty() && QFile::exists(QString::fromStdString(path)) && !QFile::remove(QString::fromStdString(path)))
    std::cerr << "cleanup failed: " << path << std::endl;
}

// The chunk windows of a checked window: [s, min(end, s + length)] while s < end; a window
// whose start equals its end is one request over that instant.
std::vector<std::pair<long long, long long>> chunkWindows(const mb_download_parameters& p) {
  // Windows share their boundaries. Start 0, end 100, length 30 gives (0,30), (30,60), (60,90),
  // (90,100). Start 0, end 90 stops at (60,90), because 90-60 <= 30 breaks. The do-while always
  // yields at least one window.
  std::vector<std::pair<long long, long long>> out;
  long long s = p.chunk_window_start;
  do {
    const long long end = p.chunk_window_end - s < p.chunk_length ? p.chunk_window_end : s + p.chunk_length;
    out.emplace_back(s, end);
    if (p.chunk_window_end - s <= p.chunk_length) break;
    s += p.chunk_length;
  } while (s < p.chunk_window_end);
  return out;
}

}  // namespace

// Value -1 means the id was not given. A deployment names both a tag and an individual, so it adds
// all five columns. Tag 7 alone adds only tag_id and tag_local_identifier.
void add_naming_attributes(std::vector<std::string>& attributes, long long tag_id, long long individual_id,
                           long long deployment_id) {
  if (tag_id != -1 || deployment_id != -1) {
    attributes.push_back("tag_id");
    attributes.push_back("tag_local_identifier");
  }
  if (individual_id != -1 || deployment_id != -1) {
    attributes.push_back("individual_id");
    attributes.push_back("individual_local_identifier");
  }
  if (deployment_id != -1) attributes.push_back("deployment_id");
}

// The smallest long long means there is nothing to resume from: no update-ts column, no filled
// cell, or a file the reader threw on. Empty cells are skipped, and each other cell is parsed as a
// timestamp in milliseconds.
long long GetMaxUpdateTs(const std::string& path) {
  long long max = std::numeric_limits<long long>::min();
  try {
    CsvReader reader(path);
    const int column = reader.getHeaderField("update-ts");
    if (column < 0) return max;
    std::string scratch;
    while (reader.nextLine()) {
      const std::string_view text = reader.getCurrentSplitter()->getView(reader.getCurrentLine(), column, scratch);
      if (!text.empty()) max = std::max<long long>(max, Timestamp::parseTimestampToMillisUTCStd(text));
    }
  } catch (const std::exception&) {
    std::cerr << "failed to get updateTs!" << std::endl;
  }
  return max;
}

// A missing file counts as empty, so MergeFiles treats a source that was never written as zero
// rows.
bool IsFileEmpty(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  return !info.exists() || info.size() == 0;
}

namespace {
// The process's file-creation mask, read without changing it where the system allows.
mode_t currentUmask() {
  // Where /proc/self/status exists, its Umask line is read as an octal number.
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (!line.startsWith("Umask:")) continue;
      bool ok = false;
      const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
      if (ok) return mode_t(mask);
    }
  }
  // Elsewhere the mask can only be read by setting it. It is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A saved download gets the mode of any file the user creates, not the private mode of the
// temporary file it was written as.
void giveUserFileMode(const std::string& path) {
  // With a mask of 022 the mode becomes 0644. A failure is only warned about, and the file stays
  // in place.
  if (::chmod(path.c_str(), 0666 & ~currentUmask()) != 0)
    qWarning().noquote() << QStringLiteral("The permissions of %1 could not be set").arg(QString::fromStdString(path));
}
}  // namespace

bool MoveFile(const std::string& source, const std::string& target, QString* why) {
  std::cerr << "try to rename" << std::endl;
  // rename() replaces the target in one step: there is never a moment without a whole file.
  if (std::rename(source.c_str(), target.c_str()) == 0) {
    giveUserFileMode(target);
    std::cerr << "rename success" << std::endl;
    return true;
  }
  // The errno is kept before any output, because the logging that follows may change errno.
  const int renameErrno = errno;
  // Only a cross-device rename falls back to copying. Any other rename error ends here with the
  // system's reason.
  if (renameErrno != EXDEV) {
    std::cerr << "rename failed" << std::endl;
    if (why) *why = FileWrite::systemReason(renameErrno);
    return false;
  }
  // Another file system: a complete copy beside the target, then renamed over it.
  QFile in(QString::fromStdString(source));
  // QSaveFile writes to a file beside the target and renames it on commit. Until then the target
  // is untouched.
  QSaveFile out(QString::fromStdString(target));
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
    std::cerr << "rename failed" << std::endl;
    // Because of the short-circuit, the output is only opened when the input opened. So the side
    // that failed supplies the reason.
    if (why) *why = in.isOpen() ? out.errorString() : in.errorString();
    return false;
  }
  QString reason;
  bool written = true;
  while (written && !in.atEnd()) {
    const QByteArray chunk = in.read(1 << 20);
    // An empty read with an error stops the loop. The check after it turns that error into a
    // failure.
    if (chunk.isEmpty() && in.error() != QFile::NoError) break;
    written = SaveFile::writeAll(out, chunk, &reason);
  }
  if (written && in.error() != QFile::NoError) {
    // After cancelWriting, the commit discards the copy and leaves the target as it was.
    out.cancelWriting();
    out.commit();
    reason = in.errorString();
    written = false;
  }
  if (!written || !SaveFile::commit(out, &reason)) {
    std::cerr << "rename failed: " << reason.toStdString() << std::endl;
    if (why) *why = reason;
    return false;
  }
  // The source is removed only after the copy was committed. If the removal fails, the source
  // stays and the move still counts as done.
  in.close();
  QFile::remove(QString::fromStdString(source));
  giveUserFileMode(target);
  std::cerr << "rename success" << std::endl;
  return true;
}

// The target must already exist with a readable header. The source's header must match it in count
// and in each name, in order; otherwise nothing is written.
bool MergeFiles(const std::string& source, const std::string& target, QString* why) {
  std::cerr << "MergeFiles: check files" << std::endl;
  if (IsFileEmpty(source)) {
    // An answer without a header has no rows to add.
    std::cerr << "MergeFiles: appended 0 lines" << std::endl;
    return true;
  }
  try {
    CsvReader src(source);
    CsvReader dst(target);
    if (src.getNumHeaderFields() != dst.getNumHeaderFields()) {
      std::cerr << "MergeFiles: Not the same number of header fields." << std::endl;
      if (why) *why = QStringLiteral("the new rows have other columns than the file");
      return false;
    }
    for (size_t i = 0; i < src.getNumHeaderFields(); ++i) {
      if (src.getHeaderFieldAt(int(i)) != dst.getHeaderFieldAt(int(i))) {
        std::cerr << "MergeFiles: Not the same header field. ('" << src.getHeaderFieldAt(int(i)) << "' vs '"
                  << dst.getHeaderFieldAt(int(i)) << "') " << std::endl;
        if (why) *why = QStringLiteral("the new rows have other columns than the file");
        return false;
      }
    }
  } catch (const std::exception& e) {
    // The reader's exception, for example from a target that cannot be opened, becomes the reason
    // and leaves the target unchanged.
    std::cerr << "MergeFiles: cannot read the headers: " << e.what() << std::endl;
    if (why) *why = QString::fromUtf8(e.what());
    return false;
  }
  std::cerr << "MergeFiles: append src to target" << std::endl;

  QFile in(QString::fromStdString(source));
  QFile out(QString::fromStdString(target));
  // Unbuffered: a failed write leaves nothing in a buffer that a later close or resize would
  // try to write again (and, on a full disk, fail to cut).
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
    std::cerr << "MergeFiles: open target file failed." << std::endl;
    if (why) *why = in.isOpen() ? out.errorString() : in.errorString();
    return false;
  }
  // The size before any write is what a failure cuts back to.
  const qint64 oldSize = out.size();
  // All or nothing: on any failure the target is cut back to what it was, by path.
  QString reason;
  // The reason from the write helper is preferred over the file's own error text. The file is
  // closed before the resize so that nothing is still open on it. The size is then checked again,
  // and a cut that did not take is warned about.
  auto fail = [&out, &target, &reason, oldSize, why](const char* what) {
    const QString because = reason.isEmpty() ? out.errorString() : reason;
    std::cerr << "MergeFiles: " << what << ": " << because.toStdString() << std::endl;
    if (why) *why = because;
    out.close();
    const QString path = QString::fromStdString(target);
    if (!QFile::resize(path, oldSize) || QFileInfo(path).size() != oldSize)
      qWarning().noquote() << QStringLiteral("%1 could not be cut back to its %2 bytes after a failed append")
                                  .arg(path)
                                  .arg(oldSize);
    return false;
  };
  // One kind of line end per file: the one the target's header line ends with.
  const QByteArray lineEnd = [&out] {
    const QByteArray head = out.read(1 << 16);
    return head.contains('\n') || head.contains('\r') ? firstLineEnd(head) : QByteArray("\r\n");
  }();
  // Starting at a line end means an empty target gets no extra line end. A target whose last byte
  // is not CR or LF first gets one, so the first appended row starts its own line.
  char last = '\n';
  if (oldSize > 0 && (!out.seek(oldSize - 1) || !out.getChar(&last))) return fail("read failed");
  if (!out.seek(oldSize)) return fail("seek failed");
  if (last != '\n' && last != '\r' && !FileWrite::writeAll(out, lineEnd.constData(), lineEnd.size(), &reason))
    return fail("write failed");

  // Every line after the header, exactly as it stands, each ended by the target's line end:
  // also lines a CSV reader would refuse.
  qint64 lines = 0;
  // The first source line is the header that was already compared, and it is dropped.
  bool header = true;
  QByteArray pending;
  bool afterCr = false;
  QByteArray outBuf;
  // Each finished line goes to the buffer with the target's line end. The buffer is written out
  // once it reaches 1 MiB, so a large source is appended in a few writes. Empty lines are kept as
  // empty lines.
  auto endLine = [&]() -> bool {
    if (header) {
      header = false;
    } else {
      outBuf += pending;
      outBuf += lineEnd;
      ++lines;
    }
    pending.clear();
    if (outBuf.size() >= (1 << 20)) {
      if (!FileWrite::writeAll(out, outBuf.constData(), outBuf.size(), &reason)) return false;
      outBuf.clear();
    }
    return true;
  };
  // CR, LF and CR LF each end one line. Source "a\r\nb" gives the lines "a" and "b", the last one
  // finished after the loop.
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(1 << 20);
    if (chunk.isEmpty()) {
      if (in.error() != QFile::NoError) return fail("read of the source failed");
      break;
    }
    int start = 0;
    for (int i = 0; i < chunk.size(); ++i) {
      const char c = chunk[i];
      if (c != '\n' && c != '\r') {
        afterCr = false;
        continue;
      }
      // A CR that ended the previous chunk set afterCr. An LF as the first byte of this chunk
      // therefore completes that line end instead of making an empty line.
      if (c == '\n' && afterCr && i == start) {  // the LF of a CR LF that spans chunks
        afterCr = false;
        start = i + 1;
        continue;
      }
      pending += chunk.mid(start, i - start);
      if (!endLine()) return fail("write failed");
      if (c == '\r' && i + 1 < chunk.size() && chunk[i + 1] == '\n') ++i;
      afterCr = c == '\r' && i + 1 == chunk.size();
      start = i + 1;
    }
    // The unfinished tail of the chunk waits in pending for the next chunk.
    pending += chunk.mid(start);
  }
  // A last line without a line end is still written, ended like the others.
  if (!pending.isEmpty() && !endLine()) return fail("write failed");
  if (!outBuf.isEmpty() && !FileWrite::writeAll(out, outBuf.constData(), outBuf.size(), &reason))
    return fail("write failed");
  out.close();
  std::cerr << "MergeFiles: appended " << lines << " lines" << std::endl;
  return true;
}

// With no target, the user picks a file in a dialog with "study.gps" suggested.
std::string mb_connector::save_data_to_file(std::string caption, const std::string& source, std::string target,
                                            SaveStrategy strategy, bool overwrite_without_asking) {
  last_save_failure_.clear();
  if (target.empty()) return save_data_to_selected_file(caption, source, "study.gps");
  const QString absolute = QFileInfo(QString::fromStdString(target)).absoluteFilePath();
  const bool exists = QFile::exists(absolute);
  // A No to the overwrite question returns empty with no save failure. The caller then shows only
  // the plain not-saved line.
  if (exists) {
    if (overwrite_without_asking) {
      std::cerr << "silent overwrite: " << absolute.toStdString() << std::endl;
    } else if (asker_->message(parent_widget, QMessageBox::Question, QString::fromStdString(caption),
                               QStringLiteral("A study in ") + absolute +
                                   QStringLiteral(" already exists, do you want to overwrite it?"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton,
                               Qt::PlainText) != QMessageBox::Yes) {
      return {};
    }
  }
  last_save_failure_.clear();
  QString reason;
  // Merging needs an existing target. Without one, even an update simply moves the download into
  // place, which creates the file. After a merge the source is left for the caller to remove.
  const bool ok =
      exists && strategy == MERGE ? MergeFiles(source, target, &reason) : MoveFile(source, target, &reason);
  // Only a failure with a known reason is recorded, as "absolute target: reason".
  if (!ok && !reason.isEmpty()) {
    last_save_failure_ = absolute + QStringLiteral(": ") + reason;
    qWarning().noquote() << "The download could not be saved to" << last_save_failure_;
  }
  return ok ? absolute.toStdString() : std::string();
}

std::string mb_connector::save_data_to_selected_file(std::string caption, const std::string& source,
                                                     std::string suggested) {
  // The dialog goes through the asker, and its folder history is read from and written back to the
  // settings. The history is updated as soon as the dialog is accepted, even if the move then
  // fails.
  settings s;
  QFileDialog dialog(parent_widget, QWidget::tr(caption.c_str()), QString(), QString());
  dialog.selectFile(QString::fromStdString(suggested));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setHistory(s.getQFileDialoghistory());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (asker_->exec(dialog) != QDialog::Accepted) return {};
  s.updateQFileDialoghistory(dialog.directory());
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return {};
  const std::string chosen = files.first().toStdString();
  QString reason;
  if (MoveFile(source, chosen, &reason)) return chosen;
  // The chosen file stays as it was; the user is told why.
  last_save_failure_ = files.first() + QStringLiteral(": ") + reason;
  qWarning().noquote() << "The download could not be saved to" << last_save_failure_;
  return {};
}

// The most specific given id wins: deployment, then individual, then tag. Ids of 0 or less count
// as not given. Tag 7 with deployment 70 reads "deployment 70".
QString mb_connector::entityText(const EventQuery& q) {
  if (q.deployment_id > 0) return QStringLiteral("deployment %1").arg(q.deployment_id);
  if (q.individual_id > 0) return QStringLiteral("individual %1").arg(q.individual_id);
  if (q.tag_id > 0) return QStringLiteral("tag %1").arg(q.tag_id);
  return QStringLiteral("study %1").arg(q.study_id);
}

namespace {
// The column and id every row of an event answer must carry; none for a whole study.
EventEntity entityOf(long long tag_id, long long individual_id, long long deployment_id) {
  // The same order as entityText. Each column returned is one that add_naming_attributes asks for
  // when that id is given, so the answer can be checked against it.
  if (deployment_id > 0) return {"deployment_id", deployment_id};
  if (individual_id > 0) return {"individual_id", individual_id};
  if (tag_id > 0) return {"tag_id", tag_id};
  return {};
}

// A new, empty, kept temporary file in the folder; hidden, so no listing takes it for data.
std::string tempFileIn(const QString& folder) {
  // The Xs become a unique name. With auto-removal off, the file outlives this object. Without a
  // writable folder, the result is empty.
  QTemporaryFile file(folder + QStringLiteral("/.download-XXXXXX.part"));
  file.setAutoRemove(false);
  if (!file.open()) return {};
  file.close();
  return file.fileName().toStdString();
}
}  // namespace

std::string mb_connector::streamToTempFile(const EventQuery& q, const mb_download_parameters& parameters,
                                           ChunkEdges* edges, EventAnswer& answer) {
  // The answer starts out as a failure, so every early return leaves the caller a failed answer.
  answer = EventAnswer{};
  answer.kind = EventAnswer::Unreadable;
  // A temporary file in the target's folder usually shares its file system, so MoveFile can use
  // its one-step rename. Without a folder, the parser's temporary name is used.
  const std::string path = q.folder.isEmpty() ? response_parser->getTempFilename() : tempFileIn(q.folder);
  if (path.empty()) {
    show_message(QStringLiteral("No temporary file could be created for the download in %1.")
                     .arg(q.folder.isEmpty() ? QDir::tempPath() : q.folder));
    return {};
  }
  QFile file(QString::fromStdString(path));
  QNetworkRequest request = request_builder->request_data_from_mb(q.study_id, q.sensor_type_id, q.attributes, q.tag_id,
                                                                  q.individual_id, q.deployment_id, parameters);
  // The body goes straight into the file. The reply is only needed to know that the request
  // finished.
  QNetworkReply* reply = sendStreamRequest(request, &file, "");
  if (!reply) {
    // A failed request leaves no temporary file behind.
    removeQuietly(path);
    return {};
  }
  delete reply;
  const EventEntity entity = entityOf(q.tag_id, q.individual_id, q.deployment_id);
  // The file is checked against the entity the request named. With edges given, rows already seen
  // at the previous window's end are counted as duplicates.
  answer = checkEventAnswer(QString::fromStdString(path), entity, edges);
  if (answer.foreign > 0)
    qWarning().noquote() << QStringLiteral("The server ignored the filter %1=%2: %3 rows of other entities were left "
                                           "out of the download of %4")
                                .arg(QString::fromStdString(entity.column))
                                .arg(entity.id)
                                .arg(answer.foreign)
                                .arg(entityText(q));
  if (answer.duplicates > 0)
    qInfo().noquote() << QStringLiteral("%1 rows at a window boundary came twice and were written once")
                             .arg(answer.duplicates);
  // A usable answer, including one without rows, keeps its file for the caller.
  if (!answer.failed()) return path;
  removeQuietly(path);
  switch (answer.kind) {
    case EventAnswer::NoPermission:
      // A refusal goes through reportRefusal instead of a message of its own, so it is said once
      // for the whole action.
      reportRefusal(answer.detail);
      break;
    case EventAnswer::WebPage:
      show_message(QStringLiteral("The server answered with a web page instead of data:\n\n") + answer.detail);
      break;
    case EventAnswer::CutOff:
      show_message(QStringLiteral("The download of %1 was cut off (%2). Nothing was saved.")
                       .arg(entityText(q), answer.detail));
      break;
    case EventAnswer::Malformed:
      show_message(QStringLiteral("The download of %1 is damaged (%2). Nothing was saved.")
                       .arg(entityText(q), answer.detail));
      break;
    default:
      show_message(QStringLiteral("The download of %1 could not be read: %2").arg(entityText(q), answer.detail));
      break;
  }
  return {};
}

std::string mb_connector::downloadWhole(const EventQuery& query, const std::string& caption, const std::string& target,
                                        const mb_download_parameters& parameters, SaveStrategy strategy) {
  EventAnswer answer;
  const std::string temp = streamToTempFile(query, parameters, nullptr, answer);
  if (temp.empty()) return {};
  // An answer without rows is not saved. With MERGE onto an existing file, the existing file is
  // the result and counts as Saved with 0 rows.
  if (answer.kind == EventAnswer::NoRows) {
    removeQuietly(temp);
    last_outcome_ = Outcome::NoEvents;
    // An update without new rows leaves its file as it is: a success that added nothing.
    if (strategy == MERGE && !target.empty() && QFile::exists(QString::fromStdString(target))) {
      last_outcome_ = Outcome::Saved;
      return QFileInfo(QString::fromStdString(target)).absoluteFilePath().toStdString();
    }
    return {};
  }
  const std::string saved = save_data_to_file(caption, temp, target, strategy, parameters.overwrite_existing);
  // Moved away on success; what is left (merged, or not saved) is no longer needed.
  removeQuietly(temp);
  if (!saved.empty()) {
    last_outcome_ = Outcome::Saved;
    // The row count is recorded only for a save that succeeded, so a failure keeps 0.
    last_rows_ = answer.rows;
  }
  return saved;
}

std::string mb_connector::downloadChunked(const EventQuery& query, const std::string& caption,
                                          const std::string& target, const mb_download_parameters& parameters,
                                          SaveStrategy strategy) {
  // A bad window is thrown, not shown. download_events_for_all_sensor_types turns it into one
  // message for the type.
  if (parameters.chunk_window_start < 0 || parameters.chunk_window_end < 0 ||
      parameters.chunk_window_start > parameters.chunk_window_end || parameters.chunk_length < 1)
    throw std::invalid_argument("invalid parameters for chunk download");
  std::vector<std::string> chunks;  // those with rows
  auto removeAll = [&chunks] {
    for (const std::string& c : chunks) removeQuietly(c);
  };
  long long rows = 0;
  // Each window takes over the rows the previous one saw at its end as its start rows. Boundary
  // rows that both answers hold are then written once.
  ChunkEdges edges;
  for (const auto& [start, end] : chunkWindows(parameters)) {
    mb_download_parameters window = parameters;
    window.has_timestamp_start = true;
    window.timestamp_start = start;
    window.has_timestamp_end = true;
    window.timestamp_end = end;
    // Windows meet at their boundary: rows there that the previous window had are written once.
    ChunkEdges next;
    next.start = start;
    next.end = end;
    next.atStart = std::move(edges.atEnd);
    edges = std::move(next);
    EventAnswer answer;
    const std::string path = streamToTempFile(query, window, &edges, answer);
    std::cerr << "download chunk: startTs=" << start << ", endTs=" << end << ", file=" << path << std::endl;
    // One failed window discards every window already downloaded, so no partial period is ever
    // saved.
    if (path.empty()) {
      removeAll();
      return {};
    }
    // A window without rows adds no file, and the others go on.
    if (answer.kind == EventAnswer::NoRows) {
      removeQuietly(path);
      continue;
    }
    rows += answer.rows;
    chunks.push_back(path);
  }
  // No window had rows. The outcome is decided as in downloadWhole: NoEvents, or Saved onto an
  // existing file when merging.
  if (chunks.empty()) {
    last_outcome_ = Outcome::NoEvents;
    if (strategy == MERGE && !target.empty() && QFile::exists(QString::fromStdString(target))) {
      last_outcome_ = Outcome::Saved;
      return QFileInfo(QString::fromStdString(target)).absoluteFilePath().toStdString();
    }
    return {};
  }
  // Later windows are appended to the first in time order. The header check there rejects windows
  // whose columns differ.
  for (size_t i = 1; i < chunks.size(); ++i) {
    std::cerr << "merge files: append " << chunks[i] << " to " << chunks.front() << std::endl;
    if (!MergeFiles(chunks[i], chunks.front())) {
      removeAll();
      show_message(QStringLiteral("The time windows of %1 could not be joined into one file.").arg(entityText(query)));
      return {};
    }
  }
  const std::string saved = save_data_to_file(caption, chunks.front(), target, strategy, parameters.overwrite_existing);
  // This also removes the first chunk if it was merged rather than moved, or not saved.
  removeAll();
  if (!saved.empty()) {
    last_outcome_ = Outcome::Saved;
    last_rows_ = rows;
  }
  return saved;
}

std::string mb_connector::download_mbstudy_data_streamed(long long study_id, long long sensor_type_id,
                                                         long long tag_id, long long individual_id,
                                                         long long deployment_id, std::vector<std::string> attributes,
                                                         const std::string& caption, const std::string& target,
                                                         const mb_download_parameters& parameters,
                                                         SaveStrategy strategy) {
  // Everything is reset to Failed with 0 rows first. Any path that does not set another outcome
  // reports a failure.
  last_outcome_ = Outcome::Failed;
  last_save_failure_.clear();
  last_rows_ = 0;
  // The temporary files go to the target's own folder.
  const QString folder =
      target.empty() ? QString() : QFileInfo(QString::fromStdString(target)).absolutePath();
  // The query refers to the attributes parameter, which lives until both helpers have returned.
  const EventQuery query{study_id, sensor_type_id, tag_id, individual_id, deployment_id, attributes, folder};
  if (parameters.chunked_download) return downloadChunked(query, caption, target, parameters, strategy);
  return downloadWhole(query, caption, target, parameters, strategy);
}

bool mb_connector::download_events_for_all_sensor_types(movebank_study study, long long tag_id,
                                                        long long individual_id, long long deployment_id,
                                                        const QString& folder,
                                                        const mb_download_parameters& parameters) {
  bool gpsHasAttributes = false;
  saved_rows_.clear();
  bool anyRows = false;
  // Each type is downloaded and saved before the next begins. The first failure ends the entity
  // with false, and files already saved for earlier types stay.
  for (const SensorType& type : sensorTypes()) {
    // Radio-telemetry is tried only when GPS had no attributes for the study.
    if (type.id == mb_rest_response_parser::TAG_TYPE_ID_RadioTelemetry && gpsHasAttributes) continue;
    // A failed or aborted request is no empty list: the entity fails (its message is shown).
    const std::optional<std::vector<std::string>> fetched = fetch_attribute_list(int(type.id), study);
    if (!fetched) return false;
    std::vector<std::string> attributes = *fetched;
    // A type without attributes has no data in the study and is skipped without a file.
    if (attributes.empty()) {
      if (type.id == mb_rest_response_parser::TAG_TYPE_ID_GPS)
        qDebug() << "No GPS, checking for radio-telemetry sensors";
      continue;
    }
    if (type.id == mb_rest_response_parser::TAG_TYPE_ID_GPS) gpsHasAttributes = true;
    for (const std::string& a : attributes) qDebug().noquote() << type.logPrefix + QString::fromStdString(a);
    // The extra columns are added to every request, and the list is then sorted. Whatever order
    // the attributes were fetched in, the request's columns come in a fixed order.
    attributes.push_back("study_id");
    add_naming_attributes(attributes, tag_id, individual_id, deployment_id);
    attributes.push_back("sensor_type_id");
    std::sort(attributes.begin(), attributes.end());

    const QString target = folder + "/" + type.file;
    mb_download_parameters copy = parameters;
    // Each type decides on its own whether it resumes. A start given by the caller is not carried
    // over.
    copy.has_update_ts_start = false;
    if (copy.download_updates && QFile::exists(target)) {
      const long long maxTs = GetMaxUpdateTs(target.toStdString());
      std::cerr << target.toStdString() << ", maxUpdateTs: " << maxTs << std::endl;
      // With a newest update of 5000 ms, the request starts at 5001, so no row already in the file
      // is asked for again. A file with no update-ts gives a negative value and is downloaded
      // whole and replaced.
      if (maxTs >= 0) {
        copy.has_update_ts_start = true;
        copy.update_ts_start = maxTs + 1;
      } else {
        copy.download_updates = false;
      }
    } else {
      copy.download_updates = false;
    }
    if (parameters.chunked_download && type.chunkName) {
      const mb_download_chunk_dl_parameters* window = copy.findChunkParametersBySensorTypeName(type.chunkName);
      // The documented name of type 673.
      if (!window && type.id == mb_rest_response_parser::TAG_TYPE_ID_RadioTelemetry)
        window = copy.findChunkParametersBySensorTypeName("radio-transmitter");
      // Without window settings for this type, or with negative bounds, the type is downloaded in
      // one request.
      if (!window || window->start < 0 || window->end < 0) {
        copy.chunked_download = false;
      } else {
        copy.chunk_window_start = window->start;
        copy.chunk_window_end = window->end;
        copy.chunk_length = window->chunk_length;
      }
    } else {
      copy.chunked_download = false;
    }

    std::string saved;
    // Only the window check of the chunked download is caught here. Other failures end as an empty
    // result with their outcome set.
    try {
      saved = download_mbstudy_data_streamed(study.id, type.id, tag_id, individual_id, deployment_id, attributes,
                                             type.caption, target.toStdString(), copy,
                                             copy.download_updates ? MERGE : REPLACE);
    } catch (const std::invalid_argument& e) {
      // One message for the window and the type.
      show_message(QString::fromLatin1(type.notSaved) + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
                   QStringLiteral(")"));
      return false;
    }
    if (type.id == mb_rest_response_parser::TAG_TYPE_ID_GPS) std::cerr << "3. gps_fileName: " << saved << std::endl;
    if (type.id == mb_rest_response_parser::TAG_TYPE_ID_RadioTelemetry)
      std::cerr << "rtel_fileName: " << saved << std::endl;
    // Finding no events is not a failure of the entity. It is logged, and the next type is tried.
    if (saved.empty() && last_outcome_ == Outcome::NoEvents) {
      // No events of this type for the entity and period: no file, and the other types go on.
      qInfo().noquote() << QStringLiteral("No events of sensor type %1 for %2; no %3 was written")
                               .arg(type.id)
                               .arg(entityText({study.id, type.id, tag_id, individual_id, deployment_id, attributes, {}}))
                               .arg(type.file);
      continue;
    }
    // A failed save adds its target and reason. A declined overwrite, or a download whose own
    // message was already shown, adds no reason, so only the not-saved line appears.
    if (saved.empty()) {
      // A save that failed names its target and the system's reason.
      show_message(last_save_failure_.isEmpty() ? QString::fromLatin1(type.notSaved)
                                                : QString::fromLatin1(type.notSaved) +
                                                      QStringLiteral("\nIt could not be written to %1")
                                                          .arg(last_save_failure_));
      return false;
    }
    // An update that found no new rows counts too, with 0 rows. So does an entity whose files were
    // all already current.
    saved_rows_.emplace_back(type.file, last_rows_);
    anyRows = true;
  }
  // Only when no type saved anything does the whole entity fail, with one message naming it.
  if (!anyRows) {
    const std::vector<std::string> none;
    show_message(QStringLiteral("The server returned no events for %1 in the chosen period. Nothing was saved.")
                     .arg(entityText({study.id, -1, tag_id, individual_id, deployment_id, none, {}})));
    return false;
  }
  return true;
}
