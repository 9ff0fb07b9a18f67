#pragma once
// What the start page talks to: it turns a tile click into a sample-project request for the
// loader, finds what to open in a finished project's folder and hands it to the main window,
// and holds the flags and the status the page binds to. GUI thread only.
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include "projects/QmlStatusModel.h"  // complete, so the page can read the status property
#include "projects/SampleProjectLoader.h"

class QmlBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(QmlStatusModel* status READ getStatus NOTIFY statusChanged)
  Q_PROPERTY(bool acceptNewDownloads MEMBER acceptNewDownloads_ NOTIFY acceptNewDownloadsChanged)
  Q_PROPERTY(bool cancelRequest READ getCancelRequest WRITE setCancelRequest NOTIFY cancelRequestChanged)
  Q_PROPERTY(bool showOnStartup READ getShowOnStartup WRITE setShowOnStartup NOTIFY showOnStartupChanged)
  // The tiles of the page (SampleProjectList).
  Q_PROPERTY(QVariantList projects READ getProjects CONSTANT)
 public:
  // Throws std::runtime_error when the sample-project folder cannot be created or entered.
  explicit QmlBridge(QObject* parent = nullptr);
  ~QmlBridge() override;

  QmlStatusModel* getStatus() const { return status_; }
  QVariantList getProjects() const { return projects_; }
  SampleProjectLoader& loader() { return loader_; }

  Q_INVOKABLE void loadSampleProject(QString projectId, QUrl projectURL, QUrl projectURLacc, QUrl projectURLrefdata,
                                     qlonglong projectSize, qlonglong projectSizeInflated, QString projectType);
  Q_INVOKABLE void dismissSampleProjectLoader();

 signals:
  void hideSampleView();
  void statusChanged();
  void processCancelled();
  void acceptNewDownloadsChanged();
  void cancelRequestChanged();
  void cloudSceneReady(const QString& filename);
  void movebankSceneReady(QList<QString> filenames);
  void showOnStartupChanged();

 public slots:
  void handleInfoText(const QString& status);
  void handleProgress(double progress);
  void handleIdFailed(const QString& projectId);
  void loadCompletedSample(const QString& projectId, SampleProjectType projectType);
  void acceptNewDownloads();
  void denyNewDownloads();
  void setCancelRequest(bool state);
  bool getCancelRequest();
  bool getShowOnStartup() const;
  void setShowOnStartup(bool showOnStartup);

 private:
  void completeCloudScene(const QString& projectId, QDir folder);
  void completeEobs(const QString& projectId, const QDir& folder);
  void completeMovebank(const QString& projectId, const QDir& folder);

  SampleProjectLoader loader_;
  QmlStatusModel* status_ = nullptr;
  bool acceptNewDownloads_ = true;
  bool cancelRequest_ = false;
  bool showOnStartup_ = true;
  QVariantList projects_;
};
