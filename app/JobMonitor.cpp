/*
 * A panel that mirrors a JobScheduler. The scheduler's start and finish signals feed a JobModel
 * shown in a tree view and refresh the counter line, while the two buttons call back into the
 * scheduler and the job folders. Without a scheduler the view still shows the model, Pause does
 * nothing and Retry only moves files.
 */
#include "app/JobMonitor.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/JobScheduler.h"
#include "app/JobTable.h"

JobMonitor::JobMonitor(JobScheduler* scheduler, QWidget* parent, const QString& jobsRoot)
    : QWidget(parent), scheduler_(scheduler) {
  model_ = new JobModel(this, jobsRoot);
  view_ = new QTreeView(this);
  view_->setObjectName(QStringLiteral("jobView"));
  view_->setModel(model_);
  view_->setRootIsDecorated(false);
  view_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

  counters_ = new QLabel(this);
  counters_->setObjectName(QStringLiteral("counters"));
  pauseButton_ = new QPushButton(tr("Pause"), this);
  pauseButton_->setObjectName(QStringLiteral("pauseButton"));
  retryButton_ = new QPushButton(tr("Retry failed"), this);
  retryButton_->setObjectName(QStringLiteral("retryButton"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(counters_);
  buttons->addStretch();
  buttons->addWidget(pauseButton_);
  buttons->addWidget(retryButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  layout->addLayout(buttons);

  if (scheduler_) {
    // The model connections are made before the counter ones, and Qt calls the slots of one signal
    // in connection order, so the count is read after the model has taken the change.
    connect(scheduler_, &JobScheduler::jobStarted, model_, &JobModel::jobStarted);
    connect(scheduler_, &JobScheduler::jobFinished, model_, &JobModel::jobFinished);
    connect(scheduler_, &JobScheduler::subJobCreated, model_, &JobModel::subJobCreated);
    connect(scheduler_, &JobScheduler::jobStarted, this, &JobMonitor::updateCounters);
    connect(scheduler_, &JobScheduler::jobFinished, this, &JobMonitor::updateCounters);
  }
  connect(pauseButton_, &QPushButton::clicked, this, &JobMonitor::togglePause);
  connect(retryButton_, &QPushButton::clicked, this, &JobMonitor::retryFailed);
  updateCounters();
}

void JobMonitor::updateCounters() {
  counters_->setText(tr("Running: %1 / %2").arg(model_->runningCount()).arg(model_->rowCount()));
}

void JobMonitor::togglePause() {
  if (!scheduler_) return;
  // The button text names the action that the next click will take.
  if (!scheduler_->isRunning()) {
    scheduler_->start();
    pauseButton_->setText(tr("Pause"));
  } else {
    scheduler_->stop();
    pauseButton_->setText(tr("Resume"));
  }
}

void JobMonitor::retryFailed() {
  const QString root = model_->jobsRoot();
  const QStringList files =
      QDir(root + "/failed").entryList({QStringLiteral("*.json")}, QDir::Files, QDir::NoSort);
  // Names from the folder's own listing: each stays inside the job root.
  for (const QString& name : files) QFile::rename(root + "/failed/" + name, root + "/processing/" + name);
  model_->refresh();
  // The moved records are run by the scheduler's next start(), which recovers processing. A record
  // whose retry count has already reached the limit goes straight back to failed there.
  if (scheduler_) scheduler_->triggerProcessing();
}
