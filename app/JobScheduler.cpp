/*
 * Moves job records through the state folders. scanIncoming moves a valid record from incoming to
 * processing and starts its body on the global pool, and a RunWatcher reports when the body ends.
 * onJobFinished then uses finishRun to file the record in done, in failed or back in processing,
 * and scans again. activeIds_ and runs_ track the runs in flight; executeJob, finishRun and stop
 * keep them in step.
 */
#include "app/JobScheduler.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "model/SaveFile.h"

namespace {

const QString kIncoming = QStringLiteral("incoming");
const QString kProcessing = QStringLiteral("processing");
const QString kDone = QStringLiteral("done");
const QString kFailed = QStringLiteral("failed");

// Job has no retry setter, so the count goes through a JSON round trip, which also restamps
// created_at. A record at 2 becomes 3, and 3 is returned.
int bumpRetryCount(Job& job) {
  QJsonObject record = job.toJson();
  const int count = record.value(RETRY_KEY).toInt(0) + 1;
  record.insert(RETRY_KEY, count);
  job = Job(record);
  return count;
}

// A default Job draws a random UUID, so the id is cleared here; an empty id is how callers
// recognise an unread record.
Job emptyJob() {
  Job job;
  job.setId(QString());
  return job;
}

void makeStateFolders(const QString& root) {
  for (const QString& folder : {kIncoming, kProcessing, kDone, kFailed}) QDir().mkpath(root + "/" + folder);
}

Job readRecord(const QString& root, const QString& folder, const QString& id) {
  // These checks run before the path is built, so neither argument can carry a separator or ".."
  // out of the root.
  if (!JobScheduler::isStateFolder(folder) || !JobScheduler::isValidJobId(id)) {
    qWarning().noquote() << "Job record not read, not a job id or state folder:" << folder << id;
    return emptyJob();
  }
  QFile file(root + "/" + folder + "/" + id + ".json");
  if (!file.open(QIODevice::ReadOnly)) return emptyJob();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError) {
    qWarning().noquote() << "JSON error in" << file.fileName() << ":" << error.errorString();
    return emptyJob();
  }
  // A record without an id gets a fresh UUID here, so it never equals its file name and callers
  // reject it.
  return Job(doc.object());
}

}  // namespace

JobScheduler::JobScheduler(const QString& rootPath, QObject* parent)
    : QObject(parent), rootPath_(rootPath), watcher_(this), scanTimer_(this) {
  qRegisterMetaType<Job>("Job");
  makeStateFolders(rootPath_);
  // The watcher reacts to changes in incoming from construction on; the 2000 ms timer rescans only
  // between start() and stop().
  watcher_.addPath(path(kIncoming));
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &JobScheduler::scanIncoming);
  scanTimer_.setInterval(2000);
  connect(&scanTimer_, &QTimer::timeout, this, &JobScheduler::scanIncoming);
  // The connection is queued because runJobBody emits from a pool thread; createSubJob then writes
  // the child record on the scheduler's thread.
  connect(this, &JobScheduler::subJobRequested, this, &JobScheduler::createSubJob, Qt::QueuedConnection);
}

JobScheduler::~JobScheduler() { stop(); }

void JobScheduler::setBodyDurations(int renderImageMs, int compressImageMs) {
  renderImageMs_ = renderImageMs;
  compressImageMs_ = compressImageMs;
}

bool JobScheduler::isValidJobId(const QString& id) {
  static const QRegularExpression form(
      QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"));
  // \A and \z anchor the whole text, so uppercase digits, braces or a trailing newline fail the
  // match. A matching id holds only hex digits and hyphens, which makes it a plain file name.
  return form.match(id).hasMatch();
}

bool JobScheduler::isStateFolder(const QString& folder) {
  return folder == kIncoming || folder == kProcessing || folder == kDone || folder == kFailed;
}

QString JobScheduler::path(const QString& folder) const { return rootPath_ + "/" + folder; }

void JobScheduler::start() {
  running_ = true;
  // Recovery runs before the first scan, so interrupted records start before new ones. When
  // recovery started a run, the limit of one makes that scan start nothing.
  recoverProcessingJobs();
  scanTimer_.start();
  scanIncoming();
}

void JobScheduler::stop() {
  running_ = false;
  scanTimer_.stop();
  // The table is copied and cleared first and each watcher is disconnected, so no finished signal
  // reaches onJobFinished and each run is filed exactly once, below.
  const QMap<RunWatcher*, QString> runs = runs_;
  runs_.clear();
  for (auto it = runs.begin(); it != runs.end(); ++it) {
    RunWatcher* watcher = it.key();
    disconnect(watcher, nullptr, this, nullptr);
    if (watcher->isRunning()) {
      watcher->future().cancel();
      // Waiting here keeps a body from outliving the scheduler that its lambda points to.
      watcher->waitForFinished();
    }
  }
  // Filed here rather than left to onJobFinished, so their ids leave the active set and a
  // later start() recovers them.
  for (auto it = runs.begin(); it != runs.end(); ++it) finishRun(it.key(), it.value());
}

bool JobScheduler::submitJob(const Job& job) { return saveJob(job, kIncoming); }

void JobScheduler::createSubJob(const Job& parent, const Job& child) {
  Job copy = child;
  copy.setParentId(parent.id());
  if (submitJob(copy)) emit subJobCreated(parent.id(), copy.id());
}

void JobScheduler::triggerProcessing() {
  scanIncoming();
  processNextJob();
}

Job JobScheduler::loadStatic(const QString& rootPath, const QString& folder, const QString& id) {
  // The same as reading through a scheduler built on that root, without its watcher.
  makeStateFolders(rootPath);
  return readRecord(rootPath, folder, id);
}

Job JobScheduler::loadJob(const QString& folder, const QString& id) const {
  return readRecord(rootPath_, folder, id);
}

bool JobScheduler::saveJob(const Job& job, const QString& folder) const {
  if (!isStateFolder(folder) || !isValidJobId(job.id())) {
    qWarning().noquote() << "Job record not written, not a job id or state folder:" << folder << job.id();
    return false;
  }
  // Written aside and renamed, so a scan never reads a half-written record and a failed write
  // keeps the record that was there.
  QString error;
  const QString file = path(folder) + "/" + job.id() + ".json";
  if (SaveFile::writeFile(file, QJsonDocument(job.toJson()).toJson(QJsonDocument::Indented), &error)) return true;
  qWarning().noquote() << "Job record" << file << "not written:" << error;
  return false;
}

bool JobScheduler::moveJobFile(const QString& id, const QString& sourceFolder,
                               const QString& targetFolder) const {
  if (!isValidJobId(id) || !isStateFolder(sourceFolder) || !isStateFolder(targetFolder)) return false;
  const QString source = path(sourceFolder) + "/" + id + ".json";
  const QString target = path(targetFolder) + "/" + id + ".json";
  // One rename replaces a record already in the target folder: deleting it first would lose
  // it whenever the rename then fails.
  if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) return true;
  qWarning().noquote() << "Job record" << source << "not moved to" << targetFolder << ":" << qt_error_string(errno);
  return false;
}

QStringList JobScheduler::recordFiles(const QString& folder) const {
  // System entries too, so links whose target is gone are listed (and turned away).
  return QDir(path(folder)).entryList({QStringLiteral("*.json")}, QDir::Files | QDir::System, QDir::NoSort);
}

bool JobScheduler::acceptRecordFile(const QString& folder, const QString& name) {
  const QFileInfo info(path(folder) + "/" + name);
  // A link would let the queue read, and file under a job's name, whatever it points to.
  if (info.isSymLink()) {
    rejectRecordFile(folder, name, "it is a symbolic link");
    return false;
  }
  if (!info.isFile()) return false;
  // chopped(5) drops ".json"; a file named "report.json" yields "report", which is not a job id.
  if (!isValidJobId(name.chopped(5))) {
    rejectRecordFile(folder, name, "its file name is not a job id");
    return false;
  }
  return true;
}

void JobScheduler::rejectRecordFile(const QString& folder, const QString& fileName, const char* reason) {
  // fileName is an entry of the folder's own listing, so it names an entry inside the root.
  // The entry itself is moved (a link stays a link, its target untouched), never over another.
  const QString source = path(folder) + "/" + fileName;
  const QString target = path(kFailed) + "/" + fileName;
  const QFileInfo existing(target);
  // If the target exists, or is a dangling link, the record is left alone. It stays in its folder
  // and is warned about again each time the folder is listed.
  if (existing.exists() || existing.isSymLink() ||
      std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
    qWarning().noquote() << "Job record" << source << "is not run:" << reason;
    return;
  }
  qWarning().noquote() << "Job record" << source << "moved to" << target << ":" << reason;
}

void JobScheduler::scanIncoming() {
  const QStringList files = recordFiles(kIncoming);
  // At the limit nothing is taken; the waiting records are picked up by the scan that
  // onJobFinished starts when a run ends.
  if (runs_.size() >= maxConcurrentJobs_) return;
  for (const QString& name : files) {
    const QString fileId = name.chopped(5);
    // A record whose id is still running, such as a resubmitted one, stays in incoming until that
    // run is filed.
    if (activeIds_.contains(fileId)) continue;
    if (!acceptRecordFile(kIncoming, name)) continue;
    const Job job = loadJob(kIncoming, fileId);
    if (job.id().isEmpty()) continue;  // unreadable: stays for a later scan
    if (job.id() != fileId) {
      rejectRecordFile(kIncoming, name, "its id differs from its file name");
      continue;
    }
    // The record moves before its body starts; if the move fails, it stays in incoming and nothing
    // runs.
    if (!moveJobFile(fileId, kIncoming, kProcessing)) continue;
    activeIds_.insert(fileId);
    emit jobStarted(fileId);
    executeJob(job);
    if (runs_.size() >= maxConcurrentJobs_) break;
  }
}

void JobScheduler::processNextJob() { scanIncoming(); }

void JobScheduler::recoverProcessingJobs() {
  for (const QString& name : recordFiles(kProcessing)) {
    const QString fileId = name.chopped(5);
    if (activeIds_.contains(fileId)) continue;
    if (!acceptRecordFile(kProcessing, name)) continue;
    Job job = loadJob(kProcessing, fileId);
    if (job.id().isEmpty()) continue;
    if (job.id() != fileId) {
      rejectRecordFile(kProcessing, name, "its id differs from its file name");
      continue;
    }
    // The count is raised and saved before the body starts, so a run that is cut off again still
    // counts. With the limit of 3, records at 0, 1 or 2 run as 1, 2 or 3, and one at 3 goes to
    // failed.
    if (job.retryCount() < maxRetries_) {
      bumpRetryCount(job);
      saveJob(job, kProcessing);
      activeIds_.insert(fileId);
      emit jobStarted(fileId);
      executeJob(job);
    } else {
      moveJobFile(fileId, kProcessing, kFailed);
      emit jobFinished(fileId, false);
    }
  }
}

void JobScheduler::executeJob(const Job& job) {
  auto* watcher = new RunWatcher(this);
  runs_.insert(watcher, job.id());
  connect(watcher, &RunWatcher::finished, this, &JobScheduler::onJobFinished);
  // The run is entered in runs_ and connected before the future is set, so even a run that
  // finishes at once finds its entry. The job is captured by value for the pool thread.
  watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [this, job] { return runGuarded(job); }));
}

bool JobScheduler::runGuarded(const Job& job) {
  // Nothing may leave a pool thread: a throwing body fails its own job only.
  try {
    runJobBody(job);
    return true;
  } catch (const std::exception& e) {
    qWarning().noquote() << "Job" << job.id() << "of type" << job.type() << "failed:" << e.what();
  } catch (...) {
    qWarning().noquote() << "Job" << job.id() << "of type" << job.type() << "failed";
  }
  return false;
}

void JobScheduler::runJobBody(const Job& job) {
  if (job.type() == QLatin1String("render_image")) {
    qDebug() << "start";
    // The durations are atomics because setBodyDurations writes them on the caller's thread while
    // bodies read them on pool threads.
    QThread::msleep(static_cast<unsigned long>(renderImageMs_.load()));
    qDebug() << "end";
    const QString output = job.data().value(QStringLiteral("output")).toString();
    QJsonObject data;
    data.insert(QStringLiteral("input"), output);
    data.insert(QStringLiteral("output"), QStringLiteral("compressed_") + output);
    QJsonObject record;
    record.insert(QStringLiteral("type"), QStringLiteral("compress_image"));
    record.insert(QStringLiteral("data"), data);
    // The child record has no id, so it receives a fresh UUID. For example, an output of "a.png"
    // gives the child input "a.png" and output "compressed_a.png".
    Job child(record);
    child.setParentId(job.id());
    emit subJobRequested(job, child);
  } else if (job.type() == QLatin1String("compress_image")) {
    QThread::msleep(static_cast<unsigned long>(compressImageMs_.load()));
  }
}

void JobScheduler::onJobFinished() {
  // The reporting watcher; a direct call takes the first finished run in table order.
  const QObject* reporter = sender();
  RunWatcher* watcher = nullptr;
  for (auto it = runs_.begin(); it != runs_.end(); ++it) {
    if (reporter ? it.key() == reporter : it.key()->isFinished()) {
      watcher = it.key();
      break;
    }
  }
  // There is nothing to file when no matching or finished run remains in the table, as happens
  // after stop().
  if (!watcher) return;
  const QString id = runs_.take(watcher);
  finishRun(watcher, id);
  processNextJob();
}

void JobScheduler::finishRun(RunWatcher* watcher, const QString& id) {
  const bool cancelled = watcher->isCanceled();
  // result() is read only when the future holds a result; a cancelled run never counts as a
  // successful body.
  const bool bodyOk = !cancelled && watcher->future().resultCount() > 0 && watcher->future().result();
  // The id leaves the active set before filing, so the next scan can take a resubmitted record
  // with this id.
  activeIds_.remove(id);
  bool success = false;
  if (!cancelled) {
    if (bodyOk) {
      // success is true only when the record reached done. A body that returned true but whose
      // record stayed in processing reports false.
      success = moveJobFile(id, kProcessing, kDone);
      if (!success) qWarning().noquote() << "Job" << id << "finished but its record could not be moved to done";
    } else {
      moveJobFile(id, kProcessing, kFailed);
    }
  } else {
    Job job = loadJob(kProcessing, id);
    if (job.id() != id) {  // unreadable, or no longer the record that was run
      moveJobFile(id, kProcessing, kFailed);
    } else {
      // With the limit of 3, a record at 2 becomes 3 and stays in processing for the next start;
      // one at 3 becomes 4 and goes to failed.
      const int count = bumpRetryCount(job);
      saveJob(job, kProcessing);
      if (count > maxRetries_) moveJobFile(id, kProcessing, kFailed);
    }
  }
  emit jobFinished(id, success);
  // deleteLater is used because this may run inside the watcher's own finished signal.
  watcher->deleteLater();
}
