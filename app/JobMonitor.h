#pragma once
// A widget over the job table: the records in a tree view, a "Running: n / m" line, a
// "Pause"/"Resume" button that stops and starts the scheduler and "Retry failed", which puts
// failed records back into "processing" for the scheduler's next start.
#include <QWidget>

class JobScheduler;
class JobModel;
class QLabel;
class QPushButton;
class QTreeView;

class JobMonitor : public QWidget {
  Q_OBJECT

 public:
  // The scheduler is not owned and must outlive the monitor.
  JobMonitor(JobScheduler* scheduler, QWidget* parent = nullptr,
             const QString& jobsRoot = QStringLiteral("./jobs"));

  JobModel* model() const { return model_; }

 private slots:
  void updateCounters();
  void retryFailed();
  void togglePause();

 private:
  JobScheduler* scheduler_;
  JobModel* model_;
  QTreeView* view_;
  QLabel* counters_;
  QPushButton* pauseButton_;
  QPushButton* retryButton_;
};
