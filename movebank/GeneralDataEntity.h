#pragma once
// One data set that opens as a study: its files and, for a Movebank download, the identity of
// the study and the entity read from the folder's "metadata.xml". Also the scan of the
// download folder for every downloaded data set.
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

struct DataId {
  std::string studyId;
  std::string studyName;
  std::string entityType;
  std::string entityId;
  std::string entityName;
  std::string entityInfo;

  // The name, or "#" and the id when the name is blank.
  std::string getEntityNameOrId() const;
};

struct GeneralDataEntity {
  GeneralDataEntity() = default;
  virtual ~GeneralDataEntity();
  GeneralDataEntity(const GeneralDataEntity&) = default;
  GeneralDataEntity& operator=(const GeneralDataEntity&) = default;

  void addFile(const QString& path) { fileNames.append(path); }
  QStringList getFileNames() const { return fileNames; }
  void setDirectory(const QString& path) { directory = path; }
  const QString& getDirectory() const { return directory; }
  std::string toInfoString() const;
  // Replaces the identity with the descriptor's; throws std::logic_error "unexpected node
  // type" when it names no known entity kind, and one naming the line and the XML error when it
  // is no XML document (an entity bomb among them). A descriptor that cannot be opened changes
  // nothing.
  void readXmlMetadata(const QFileInfo& descriptor);
  // Why the folder's descriptor could not be read; empty for a usable folder. A damaged folder
  // is listed (its directory set, its identity empty) so the user sees it, but it cannot be opened.
  QString damage;
  bool isDamaged() const { return !damage.isEmpty(); }

  static bool isAProperStudyFolder(const QFileInfo& folder);
  static bool isAProperDataFolder(const QFileInfo& folder);
  static void fillEntityFromDataDirectory(QDir& folder, GeneralDataEntity& entity);
  static void addEntitiesFromDataDirectories(QDir& studyFolder, QList<GeneralDataEntity>& out);
  static void addEntitiesFromStudyDirectories(QDir& downloadFolder, QList<GeneralDataEntity>& out);
  static QList<GeneralDataEntity> getAllDownloadedDataFromDefaultMovebankFolder();
  // The order of the downloaded-data list: a strict weak order (see the source).
  static bool lessThan(const GeneralDataEntity& left, const GeneralDataEntity& right);

  DataId dataId;
  QString directory;
  QStringList fileNames;
};
