#pragma once
// A small job queue in the file system. Every job is one JSON record named "<id>.json"; the
// folder that holds it ("incoming", "processing", "done", "failed" under the root) is its
// state. Bodies run on the global thread pool, one at a time from "incoming"; records left in
// "processing" by an earlier run of the program are run again at start, up to a retry limit.
//
// Only records whose id has the form this queue issues (a lowercase UUID) and equals their
// file name are ever run; any other record file is moved to "failed" as it is, so a crafted id
// can never make the queue read or write outside its root.
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>

#include "app/JobRecord.h"

class JobScheduler : public QObject {
  Q_OBJECT

 public:
  JobScheduler(const QString& rootPath, QObject* parent = nullptr);
  // Stops first. A subclass that overrides runJobBody must call stop() in its own destructor.
  ~JobScheduler() override;

  // Recovers interrupted records, starts the periodic scan and scans once.
  void start();
  // Stops scanning, cancels the runs and waits for bodies already running; every run is then
  // filed as a cancelled run (retry count raised; "failed" once above the limit).
  void stop();
  bool isRunning() const { return running_; }

  // Files the job into "incoming"; false when the record could not be written.
  bool submitJob(const Job& job);
  // Files a copy of child with parent's id as its parent; emits subJobCreated on success.
  void createSubJob(const Job& parent, const Job& child);
  // Scans "incoming" now.
  void triggerProcessing();

  // Reads root/<folder>/<id>.json, creating the four folders under root when missing.
  static Job loadStatic(const QString& rootPath, const QString& folder, const QString& id);
  // The record, or a job with an empty id when it cannot be read or the id or folder is not
  // one of ours.
  Job loadJob(const QString& folder, const QString& id) const;
  bool saveJob(const Job& job, const QString& folder) const;
  bool moveJobFile(const QString& id, const QString& sourceFolder, const QString& targetFolder) const;
  QString path(const QString& folder) const;
  void executeJob(const Job& job);

  // Whether a text has the form of the ids the queue issues: 36 characters, lowercase hex
  // digits in groups of 8-4-4-4-12.
  static bool isValidJobId(const QString& id);
  static bool isStateFolder(const QString& folder);

  int maxConcurrentJobs() const { return maxConcurrentJobs_; }
  int maxRetries() const { return maxRetries_; }
  // Tests shorten the scan period and the bodies' waits (real values 2000, 3000 and 1000 ms).
  void setScanInterval(int ms) { scanTimer_.setInterval(ms); }
  void setBodyDurations(int renderImageMs, int compressImageMs);

 signals:
  void jobStarted(const QString& jobId);
  // Once per run, after the record reached the folder it stays in.
  void jobFinished(const QString& jobId, bool success);
  void subJobCreated(const QString& parentId, const QString& childId);
  void subJobRequested(const Job& parent, const Job& child);

 protected:
  // The work of one job, on a pool thread: "render_image" waits and asks for a
  // "compress_image" sub-job, "compress_image" waits, any other type does nothing. An
  // exception fails that job only.
  virtual void runJobBody(const Job& job);

 private slots:
  void recoverProcessingJobs();
  void scanIncoming();
  void processNextJob();
  void onJobFinished();

 private:
  using RunWatcher = QFutureWatcher<bool>;
  bool runGuarded(const Job& job);
  // Files a finished or cancelled run and emits jobFinished.
  void finishRun(RunWatcher* watcher, const QString& id);
  // Whether a listed entry may be read as a record: a symbolic link or a file name that is no
  // job id is moved to "failed" as it is (with a warning), anything but a file is skipped.
  bool acceptRecordFile(const QString& folder, const QString& name);
  // Moves a record file that may not be run to "failed" under its own file name.
  void rejectRecordFile(const QString& folder, const QString& fileName, const char* reason);
  // The "*.json" file names of a state folder, unsorted.
  QStringList recordFiles(const QString& folder) const;

  int maxConcurrentJobs_ = 1;
  int maxRetries_ = 3;
  QString rootPath_;
  bool running_ = false;
  QFileSystemWatcher watcher_;
  QTimer scanTimer_;
  QSet<QString> activeIds_;
  QMap<RunWatcher*, QString> runs_;
  std::atomic<int> renderImageMs_{3000};
  std::atomic<int> compressImageMs_{1000};
};
