#pragma once
// The downloaded sample projects on disk: one folder per project id under "sample-projects"
// in the writable data location, "<id>.tmp" while it is fetched, "<id>" when complete and
// "<id>.bak" for the copy an update replaces. Lives on the GUI thread.
#include <QDir>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class SampleProject;
class SampleProjectUnzip;

class LocalProjectRepository : public QObject {
  Q_OBJECT
 public:
  static const QString TMP_EXTENSION;
  static const QString CSV_EXTENSION;
  static const QString ACC_EXTENSION;
  static const QString ZIP_EXTENSION;
  static const QString UNIFIED_GPS_EXTENSION;
  static const QString UNIFIED_ACC_EXTENSION;
  static const QString UNIFIED_REF_EXTENSION;
  static const QString PROJECT_FILE_NAME;
  static const QString PROJECT_ZIPFILE_NAME;
  static const int REPOSITORY_VERSION = 4;

  // Throws std::runtime_error when the repository folder cannot be created or entered.
  explicit LocalProjectRepository(QString repositoryName);
  ~LocalProjectRepository() override;

  void createRepository(const QString& name);
  // The final folder when it exists, else the temporary one (created). Throws
  // std::runtime_error for an id that cannot name a folder or a folder that cannot be made.
  QDir getProjectFolder(const QString& projectId);
  static bool isFinal(const QDir& folder);
  QString removeTempExtension(QString& name) const;
  bool finalizeFolder(const QString& projectId);
  bool finalizeTemporaryFiles(const QString& projectId);
  void unifyMovebankContent(const QString& projectId);
  QString getVersionTagFile(const QString& projectId);
  // False with the reason logged when the tag could not be written.
  bool addVersionTag(const QString& projectId);
  unsigned getVersion(const QString& projectId);
  std::shared_ptr<SampleProject> addSampleProject(const std::shared_ptr<SampleProject>& project);
  void cancelProcess();
  // Why the last unpacking of a project failed, when it named a cause; empty otherwise.
  QString failureReason(const QString& projectId) const { return failureReasons_.value(projectId); }

  QDir workingFolder() const { return workingFolder_; }
  // Ids name folders: letters, digits, "_" and "-", 1 to 128 characters.
  static bool isValidProjectId(const QString& projectId);

 signals:
  void provideInfoText(const QString& status);
  void projectDataExtracted(const QString& projectId);
  void projectIdFailed(const QString& projectId);
  void provideProgress(double progress);

 public slots:
  void unzipFile(const QString& projectId);
  void handleDataExtracted(const QString& projectId);
  void handleInfoText(const QString& status);
  void handleProgress(double progress);
  void handleCleanupRequest(const QString& projectId, bool cleanTmpOnly);

 private:
  // After a temporary folder was deleted: an update's old copy takes the final name again.
  void restoreBackup(const QString& projectId);

  QPointer<SampleProjectUnzip> runningExtraction_;
  QHash<QString, std::shared_ptr<SampleProject>> registry_;
  QHash<QString, QString> failureReasons_;
  QString repositoryName_;
  QDir workingFolder_;
};
