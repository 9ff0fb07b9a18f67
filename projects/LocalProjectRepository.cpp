/*
 * Manages a per-name folder under the application's data location that holds sample projects. A
 * project is unpacked into "<id>.tmp" and becomes final when that folder is renamed to "<id>".
 * Before an update, the final folder is moved aside to "<id>.bak" and put back if the temporary
 * folder is then discarded. unzipFile runs a SampleProjectUnzip on the global pool and relays its
 * signals, and cancelProcess reaches it through runningExtraction_. The registry keeps one
 * SampleProject per id.
 */
#include "projects/LocalProjectRepository.h"

#include "model/SaveFile.h"
#include "projects/SampleProject.h"
#include "projects/SampleProjectUnzip.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

#include <stdexcept>

const QString LocalProjectRepository::TMP_EXTENSION = ".tmp";
const QString LocalProjectRepository::CSV_EXTENSION = ".csv";
const QString LocalProjectRepository::ACC_EXTENSION = ".acc";
const QString LocalProjectRepository::ZIP_EXTENSION = ".zip";
const QString LocalProjectRepository::UNIFIED_GPS_EXTENSION = "_gps.txt";
const QString LocalProjectRepository::UNIFIED_ACC_EXTENSION = "_acc.txt";
const QString LocalProjectRepository::UNIFIED_REF_EXTENSION = "-reference-data.csv";
const QString LocalProjectRepository::PROJECT_FILE_NAME = "sample_project";
const QString LocalProjectRepository::PROJECT_ZIPFILE_NAME = "sample_project.zip";

LocalProjectRepository::LocalProjectRepository(QString repositoryName)
    : repositoryName_(std::move(repositoryName)) {
  createRepository(repositoryName_);
}

LocalProjectRepository::~LocalProjectRepository() = default;

void LocalProjectRepository::createRepository(const QString& name) {
  // mkpath creates the data location and any missing parents before the repository folder is made
  // inside it.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::DataLocation);
  QDir().mkpath(base);
  workingFolder_ = QDir(base);
  // Failing to create or enter the folder throws, so the constructor throws too and leaves no
  // repository.
  if (!workingFolder_.exists(name) && !workingFolder_.mkdir(name))
    throw std::runtime_error("failed to create project repository " + name.toStdString());
  if (!workingFolder_.cd(name)) throw std::runtime_error("failed to enter repository " + name.toStdString());
  qDebug() << "entering repository: " << name;
}

bool LocalProjectRepository::isValidProjectId(const QString& projectId) {
  // The pattern allows only letters, digits, '_' and '-', with 1 to 128 characters. Since no '.'
  // or '/' is possible, an id cannot climb out of the repository. The expression is built once on
  // first use.
  static const QRegularExpression kId("^[A-Za-z0-9_-]{1,128}$");
  return kId.match(projectId).hasMatch();
}

QDir LocalProjectRepository::getProjectFolder(const QString& projectId) {
  // The id comes from a downloaded list and names a folder: it may not reach elsewhere.
  if (!isValidProjectId(projectId))
    throw std::runtime_error("invalid project id " + projectId.left(200).toStdString());
  const QString finalPath = workingFolder_.absolutePath() + "/" + projectId;
  const QString tmpPath = finalPath + TMP_EXTENSION;
  // A final folder wins over a temporary one. For the id "abc", "<repo>/abc" is returned if it
  // exists; otherwise "<repo>/abc.tmp" is used and created when missing.
  if (QFileInfo(finalPath).isDir()) return QDir(finalPath);
  if (!QFileInfo(tmpPath).isDir()) {
    qDebug() << "project directory does not exists. Creating temp folder: " << tmpPath;
    if (!QDir().mkdir(tmpPath)) {
      qDebug() << "failed to create project directory";
      throw std::runtime_error("failed to create project directory " + tmpPath.toStdString());
    }
  }
  return QDir(tmpPath);
}

// A folder is final unless its path ends with ".tmp".
bool LocalProjectRepository::isFinal(const QDir& folder) { return !folder.absolutePath().endsWith(TMP_EXTENSION); }

QString LocalProjectRepository::removeTempExtension(QString& name) const {
  QString copy = name;
  // QString::remove drops every ".tmp" in the name, not only the suffix. The argument is copied,
  // so the caller's string is not changed.
  return copy.remove(TMP_EXTENSION);
}

bool LocalProjectRepository::finalizeFolder(const QString& projectId) {
  QDir folder = getProjectFolder(projectId);
  qDebug() << "finalizing:" << folder.absolutePath();
  // This early return covers the case where the final folder already exists, so the rename is only
  // tried when just "<id>.tmp" is there.
  if (isFinal(folder)) return true;
  QDir parent = workingFolder_;
  QString oldName = projectId + TMP_EXTENSION;
  const QString newName = removeTempExtension(oldName);
  qDebug() << "projectDir" << parent.absolutePath();
  qDebug() << oldName << "exists:" << (parent.exists(oldName) ? "true" : "false");
  qDebug() << newName << "exists:" << (parent.exists(newName) ? "true" : "false");
  const bool ok = parent.rename(oldName, newName);
  if (ok)
    qDebug() << "renaming temporary folder:" << oldName << "to" << newName;
  else
    qDebug() << "failed to rename" << oldName << "to" << newName;
  return ok;
}

bool LocalProjectRepository::finalizeTemporaryFiles(const QString& projectId) {
  QDir folder = getProjectFolder(projectId);
  // The name is taken by value because removeTempExtension needs a non-const reference.
  for (QString name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    if (!name.endsWith(TMP_EXTENSION)) continue;
    const QString newName = removeTempExtension(name);
    qDebug() << "renaming temporary file: " << name << " to " << newName;
    // The first failed rename stops the loop, and files renamed before it keep their new names.
    if (!folder.rename(name, newName)) return false;
  }
  return true;
}

void LocalProjectRepository::unifyMovebankContent(const QString& projectId) {
  qDebug() << "unifying movebank content";
  QDir folder = getProjectFolder(projectId);
  const QString gps = PROJECT_FILE_NAME + UNIFIED_GPS_EXTENSION;
  const QString acc = PROJECT_FILE_NAME + UNIFIED_ACC_EXTENSION;
  const QString ref = PROJECT_FILE_NAME + UNIFIED_REF_EXTENSION;
  for (const QString& name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    qDebug() << "project file: " << name;
    // The reference test must come before the plain ".csv" test, because a reference file also
    // ends with ".csv".
    if (name.endsWith(CSV_EXTENSION) && name.endsWith(UNIFIED_REF_EXTENSION)) {
      qDebug() << "ref csv entry found: " << name;
      folder.rename(name, ref);
    } else if (name.endsWith(CSV_EXTENSION)) {
      qDebug() << "movebank csv entry found: " << name;
      folder.rename(name, gps);
    } else if (name.endsWith(ACC_EXTENSION) || name.endsWith(UNIFIED_ACC_EXTENSION)) {
      qDebug() << "movebank acc entry found" << name;
      folder.rename(name, acc);
    } else if (name == PROJECT_FILE_NAME || name.endsWith(UNIFIED_GPS_EXTENSION)) {
      qDebug() << "renaming" << name << "to" << gps;
      folder.rename(name, gps);
    } else {
      qDebug() << "additional project file: " << name;
    }
  }
}

QString LocalProjectRepository::getVersionTagFile(const QString& projectId) {
  return getProjectFolder(projectId).absoluteFilePath("SAMPLE_VERSION");
}

bool LocalProjectRepository::addVersionTag(const QString& projectId) {
  qDebug() << "LocalProjectRepository::addVersionTag" << projectId;
  QString error;
  // The version is stored as decimal text, which getVersion reads back.
  if (!SaveFile::writeFile(getVersionTagFile(projectId), QByteArray::number(REPOSITORY_VERSION), &error)) {
    qWarning() << "failed to write the version tag of" << projectId << ":" << error;
    return false;
  }
  return true;
}

// Any failure gives 0: an unreadable or non-numeric tag, or an invalid id whose exception is
// caught below. Through getProjectFolder, asking for the version may create "<id>.tmp" when
// neither folder exists.
unsigned LocalProjectRepository::getVersion(const QString& projectId) {
  try {
    QFile f(getVersionTagFile(projectId));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    bool ok = false;
    const unsigned v = QString::fromUtf8(f.readAll()).toUInt(&ok);
    return ok ? v : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::shared_ptr<SampleProject> LocalProjectRepository::addSampleProject(const std::shared_ptr<SampleProject>& project) {
  // The first project registered for an id is kept, so the returned pointer may differ from the
  // argument.
  auto it = registry_.find(project->getProjectId());
  if (it == registry_.end()) it = registry_.insert(project->getProjectId(), project);
  return it.value();
}

void LocalProjectRepository::unzipFile(const QString& projectId) {
  // An earlier reason for this id is cleared so that a stale one is not reported for this run.
  failureReasons_.remove(projectId);
  const QDir folder = getProjectFolder(projectId);
  const QString archive = folder.absoluteFilePath(PROJECT_FILE_NAME + ZIP_EXTENSION);
  if (!QFileInfo(archive).isFile()) {
    qDebug() << "zip file not found:" << archive;
    // Nothing would ever answer the loader otherwise.
    emit projectIdFailed(projectId);
    return;
  }
  auto* unzip = new SampleProjectUnzip(folder, archive, projectId, SampleProjectUnzip::kChunkSize);
  // The archive may unpack to about what the project's list entry declares.
  if (const auto project = registry_.value(projectId)) unzip->setDeclaredSize(project->getProjectSizeInflated());
  connect(unzip, &SampleProjectUnzip::failureReason, this,
          [this](const QString& id, const QString& reason) { failureReasons_.insert(id, reason); });
  // The extraction is remembered so that cancelProcess can reach it, and the guarded pointer
  // clears once it is deleted.
  runningExtraction_ = unzip;
  connect(unzip, &SampleProjectUnzip::provideInfoText, this, &LocalProjectRepository::handleInfoText);
  connect(unzip, &SampleProjectUnzip::provideProgress, this, &LocalProjectRepository::handleProgress);
  connect(unzip, &SampleProjectUnzip::unzipComplete, this, &LocalProjectRepository::handleDataExtracted);
  connect(unzip, &SampleProjectUnzip::requestCleanup, this, &LocalProjectRepository::handleCleanupRequest);
  connect(unzip, &SampleProjectUnzip::unzipFailed, this,
          [this](const QString& id) { emit projectIdFailed(id); });
  // The extraction object lives on this thread and is deleted here once its run is over, so
  // the guarded pointer is only ever touched on this thread.
  unzip->setAutoDelete(false);
  QThreadPool::globalInstance()->start(
      [unzip] {
        unzip->run();
        // deleteLater posts the deletion to the object's own thread, so it happens back on this
        // thread after run returns on the pool thread.
        unzip->deleteLater();
      },
      0);
}

void LocalProjectRepository::handleDataExtracted(const QString& projectId) {
  qDebug() << "removing downloaded project file";
  // PROJECT_ZIPFILE_NAME is the same name that unzipFile built from PROJECT_FILE_NAME and
  // ZIP_EXTENSION.
  QFile::remove(getProjectFolder(projectId).absoluteFilePath(PROJECT_ZIPFILE_NAME));
  emit projectDataExtracted(projectId);
}

void LocalProjectRepository::handleInfoText(const QString& status) { emit provideInfoText("repository:" + status); }

void LocalProjectRepository::handleProgress(double progress) { emit provideProgress(progress); }

void LocalProjectRepository::handleCleanupRequest(const QString& projectId, bool cleanTmpOnly) {
  qDebug() << "got zip cleanup request for id" << projectId;
  QDir folder = getProjectFolder(projectId);
  if (!isFinal(folder)) {
    // A temporary folder goes with everything in it, an unsafe archive included, whatever
    // the flag: what an update replaced is then put back below.
    qDebug() << "removing temp directory:" << folder.absolutePath();
    folder.removeRecursively();
    restoreBackup(projectId);
    return;
  }
  // A final folder is left alone when only temporary files were to go.
  if (cleanTmpOnly) return;
  QDir parent = workingFolder_;
  const QString backup = projectId + ".bak";
  // An older backup is removed so that the rename can take the ".bak" name. The current copy is
  // then kept aside until the update either finishes or is rolled back by restoreBackup.
  if (parent.exists(backup)) QDir(parent.absoluteFilePath(backup)).removeRecursively();
  parent.rename(projectId, backup);
  qDebug() << "moving project directory" << projectId << "to" << backup;
}

void LocalProjectRepository::restoreBackup(const QString& projectId) {
  QDir parent = workingFolder_;
  const QString backup = projectId + ".bak";
  // The backup is restored only when no "<id>" exists and "<id>.bak" is a folder, so a restore
  // never overwrites a project.
  if (parent.exists(projectId) || !QFileInfo(parent.absoluteFilePath(backup)).isDir()) return;
  if (parent.rename(backup, projectId))
    qInfo() << "restored the previous copy of sample project" << projectId;
  else
    qWarning() << "failed to restore the previous copy of sample project" << projectId;
}

void LocalProjectRepository::cancelProcess() {
  // The pointer is null when no extraction is running or after it has been deleted, and the call
  // is then skipped.
  if (runningExtraction_) runningExtraction_->cancelUnzip();
  qDebug() << "received cancel request";
}
