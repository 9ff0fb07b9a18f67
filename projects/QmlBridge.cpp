/*
 * Drives the sample-project page. A tile click is checked and either opened in the browser or
 * handed to the loader as a SampleProject, and the loader's signals come back here with status
 * text, progress, failure or a finished project. For a finished project, the folder is searched by
 * project type for the files the main window should open, and these are emitted as cloudSceneReady
 * or movebankSceneReady. The acceptNewDownloads flag is cleared when a request starts and set
 * again on each path here that ends it, so the page allows one request at a time.
 */
#include "projects/QmlBridge.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>

#include <iostream>
#include <memory>
#include <stdexcept>

#include "app/settings.h"
#include "projects/QmlStatusModel.h"
#include "projects/SampleProjectList.h"

// status_ has no parent, so the destructor deletes it. The cancel signal is wired to the loader so
// that a cancel on the page reaches the running download.
QmlBridge::QmlBridge(QObject* parent) : QObject(parent), status_(new QmlStatusModel()) {
  showOnStartup_ = settings().getSampleViewerShowOnStartup();
  projects_ = SampleProjectList::load();
  connect(&loader_, &SampleProjectLoader::provideInfoText, this, &QmlBridge::handleInfoText);
  connect(&loader_, &SampleProjectLoader::provideProgress, this, &QmlBridge::handleProgress);
  connect(&loader_, &SampleProjectLoader::projectIdReady, this, &QmlBridge::loadCompletedSample);
  connect(&loader_, &SampleProjectLoader::projectIdFailed, this, &QmlBridge::handleIdFailed);
  connect(this, &QmlBridge::processCancelled, &loader_, &SampleProjectLoader::handleProcessCanceled);
}

QmlBridge::~QmlBridge() {
  delete status_;
  status_ = nullptr;
}

void QmlBridge::loadSampleProject(QString projectId, QUrl projectURL, QUrl projectURLacc, QUrl projectURLrefdata,
                                  qlonglong projectSize, qlonglong projectSizeInflated, QString projectType) {
  // Downloads are refused from here on. Each early return below allows them again; for a real
  // download, that is left to the completion or failure handlers.
  denyNewDownloads();
  SampleProjectType type;
  try {
    type = SampleProject::projectTypeFromString(projectType);
  } catch (const std::invalid_argument& e) {
    std::cerr << "Failed to load sample project: " << e.what();
    acceptNewDownloads();
    return;
  }
  // Link entries are not downloaded: the address is opened outside the application and the request
  // ends here.
  if (type == SampleProjectType::Link) {
    // Only web pages: a list entry must not start local programs or open local files.
    const QString scheme = projectURL.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
      QDesktopServices::openUrl(projectURL);
    else {
      qWarning() << "Refused to open the link" << projectURL.toString() << "of" << projectId
                 << "- only http and https addresses are opened";
      handleInfoText(QStringLiteral("Link not opened: only http and https addresses are opened (%1)")
                         .arg(projectURL.toString().left(200)));
    }
    acceptNewDownloads();
    return;
  }
  loader_.downloadProjectFiles(std::make_shared<SampleProject>(projectId, projectURL, projectURLacc, projectURLrefdata,
                                                               projectSize, projectSizeInflated, type));
}

void QmlBridge::loadCompletedSample(const QString& projectId, SampleProjectType projectType) {
  qDebug() << "QmlBridge::loadCompletedSample";
  const QDir folder = loader_.getProjectFileLocation(projectId);
  qDebug() << "loading scene..." << folder.absolutePath();
  // Any type other than the cloud-scene and e-obs archives is treated as a Movebank study.
  switch (projectType) {
    case SampleProjectType::CloudSceneZip:
      completeCloudScene(projectId, folder);
      break;
    case SampleProjectType::EobsZip:
      completeEobs(projectId, folder);
      break;
    default:
      completeMovebank(projectId, folder);
      break;
  }
}

void QmlBridge::completeCloudScene(const QString& projectId, QDir folder) {
  qDebug() << "cloud scene";
  // An archive that unpacks into one top-level folder, hidden ones counted, is entered first. For
  // example, a project folder holding only "scene1" is searched as scene1/groupings.csv; files
  // beside that folder do not prevent this.
  const QStringList subfolders = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  if (subfolders.size() == 1) {
    qDebug() << "entering top level directory" << subfolders.first();
    folder.cd(subfolders.first());
  }
  if (QFileInfo(folder.filePath(QStringLiteral("groupings.csv"))).isFile()) {
    emit cloudSceneReady(folder.absolutePath() + QDir::separator() + QStringLiteral("groupings.csv"));
    acceptNewDownloads();
    dismissSampleProjectLoader();
    handleInfoText(QStringLiteral("Completed: ") + projectId);
    return;
  }
  // On failure, downloads are allowed again, but the page stays open so the user can read the
  // message.
  qDebug() << "'groupings.csv' not found";
  acceptNewDownloads();
  handleInfoText(QStringLiteral("Cloud scene not found."));
}

void QmlBridge::completeEobs(const QString& projectId, const QDir& folder) {
  qDebug() << "eobs scene";
  for (const QString& name : folder.entryList(QDir::Files)) {
    // The first listed file ending in _gps.txt is the only one passed on; any others are ignored.
    if (name.endsWith(QLatin1String("_gps.txt"))) {
      emit movebankSceneReady({folder.absolutePath() + QDir::separator() + name});
      acceptNewDownloads();
      dismissSampleProjectLoader();
      handleInfoText(QStringLiteral("Completed: ") + projectId);
      return;
    }
  }
  qDebug() << "Eobs GPS data not found";
  acceptNewDownloads();
  handleInfoText(QStringLiteral("No valid gps data found."));
}

void QmlBridge::completeMovebank(const QString& projectId, const QDir& folder) {
  qDebug() << "movebank";
  QList<QString> files;
  int gpsFiles = 0;
  for (const QFileInfo& fi : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
    const QString name = fi.fileName();
    const bool gps = name.endsWith(QLatin1String("_gps.txt"));
    // GPS, acceleration and reference files are all passed on together; only GPS files are
    // counted, for the warning below.
    if (gps || name.endsWith(QLatin1String("_acc.txt")) || name.endsWith(QLatin1String("-reference-data.csv")))
      files.append(fi.absoluteFilePath());
    if (gps)
      ++gpsFiles;
  }
  if (gpsFiles > 1)
    qDebug() << "Warning: more than one csv found";
  // A project with nothing to open keeps the page, as for e-obs, instead of reporting success.
  if (files.isEmpty()) {
    qWarning() << "Sample project" << projectId << "holds no study files in" << folder.absolutePath();
    acceptNewDownloads();
    handleInfoText(QStringLiteral("No valid gps data found."));
    return;
  }
  emit movebankSceneReady(files);
  dismissSampleProjectLoader();
  handleInfoText(QStringLiteral("Completed: ") + projectId);
  acceptNewDownloads();
}

void QmlBridge::handleInfoText(const QString& status) {
  qDebug() << "new status" << status;
  status_->setInfoText(status);
  emit statusChanged();
}

void QmlBridge::handleProgress(double progress) { status_->setProgress(progress); }

// A failed project ends the request, so another download may start.
void QmlBridge::handleIdFailed(const QString& projectId) {
  handleInfoText(QStringLiteral("Failed to process: ") + projectId);
  acceptNewDownloads();
}

void QmlBridge::dismissSampleProjectLoader() {
  qDebug() << "dismiss sample loader";
  emit hideSampleView();
}

void QmlBridge::acceptNewDownloads() {
  acceptNewDownloads_ = true;
  emit acceptNewDownloadsChanged();
}

void QmlBridge::denyNewDownloads() {
  acceptNewDownloads_ = false;
  emit acceptNewDownloadsChanged();
}

// Only a true value cancels; setting false just resets the flag the page binds to.
void QmlBridge::setCancelRequest(bool state) {
  cancelRequest_ = state;
  if (state)
    emit processCancelled();
  emit cancelRequestChanged();
}

bool QmlBridge::getCancelRequest() { return cancelRequest_; }

bool QmlBridge::getShowOnStartup() const { return showOnStartup_; }

void QmlBridge::setShowOnStartup(bool showOnStartup) {
  showOnStartup_ = showOnStartup;
  // The choice is saved in the settings, where the constructor reads it on the next start.
  settings().setSampleViewerShowOnStartup(showOnStartup);
  emit showOnStartupChanged();
}
