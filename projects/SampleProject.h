#pragma once
// One downloadable sample project as the start page lists it: id, file addresses, sizes
// and kind. Immutable; shared through std::shared_ptr.
#include <QMetaType>
#include <QString>
#include <QUrl>

enum class SampleProjectType : int {
  CloudSceneZip = 0,  // "cloud_scene_zip"
  MovebankCsv = 1,    // "movebank_csv"
  MovebankZip = 2,    // "movebank_zip"
  EobsZip = 3,        // "eobs_zip"
  Link = 4,           // "link"
};

class SampleProject {
 public:
  SampleProject(const QString& projectId, const QUrl& projectUrl, const QUrl& projectUrlAcc,
                const QUrl& projectUrlRefdata, long long projectSize, long long projectSizeInflated,
                const SampleProjectType& projectType);

  const QString& getProjectId() const { return projectId_; }
  const QUrl& getProjectUrl() const { return projectUrl_; }
  const QUrl& getProjectUrlAcc() const { return projectUrlAcc_; }
  const QUrl& getProjectUrlRefdata() const { return projectUrlRefdata_; }
  long long getProjectSize() const { return projectSize_; }
  long long getProjectSizeInflated() const { return projectSizeInflated_; }
  SampleProjectType getProjectType() const { return projectType_; }

  bool hasAccelerationData() const;
  bool hasReferenceData() const;

  // Exact, case-sensitive; throws std::invalid_argument "No such project type: <text>".
  static SampleProjectType projectTypeFromString(const QString& type);

 private:
  QString projectId_;
  QUrl projectUrl_;
  QUrl projectUrlAcc_;
  QUrl projectUrlRefdata_;
  long long projectSize_;
  long long projectSizeInflated_;
  SampleProjectType projectType_;
};

Q_DECLARE_METATYPE(SampleProjectType)
