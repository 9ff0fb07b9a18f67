/*
 * Holds one sample project's description and turns the list's type names into SampleProjectType
 * values. The optional acceleration and reference addresses count as present only when they differ
 * from an empty address, so an entry without them simply skips those downloads.
 */
#include "projects/SampleProject.h"

#include <QDebug>

#include <stdexcept>

SampleProject::SampleProject(const QString& projectId, const QUrl& projectUrl, const QUrl& projectUrlAcc,
                             const QUrl& projectUrlRefdata, long long projectSize, long long projectSizeInflated,
                             const SampleProjectType& projectType)
    : projectId_(projectId), projectUrl_(projectUrl), projectUrlAcc_(projectUrlAcc),
      projectUrlRefdata_(projectUrlRefdata), projectSize_(projectSize),
      projectSizeInflated_(projectSizeInflated), projectType_(projectType) {}

bool SampleProject::hasAccelerationData() const { return projectUrlAcc_ != QUrl(QString()); }

bool SampleProject::hasReferenceData() const { return projectUrlRefdata_ != QUrl(QString()); }

SampleProjectType SampleProject::projectTypeFromString(const QString& type) {
  static const struct {
    const char* text;
    SampleProjectType type;
  } kTypes[] = {
      {"cloud_scene_zip", SampleProjectType::CloudSceneZip},
      {"movebank_csv", SampleProjectType::MovebankCsv},
      {"movebank_zip", SampleProjectType::MovebankZip},
      {"eobs_zip", SampleProjectType::EobsZip},
      {"link", SampleProjectType::Link},
  };
  // The five names are compared in turn; a text that matches none is logged and then thrown with
  // the text appended to the message.
  for (const auto& t : kTypes)
    if (type == QLatin1String(t.text)) return t.type;
  qDebug() << "unknown project type";
  throw std::invalid_argument("No such project type: " + type.toStdString());
}
