#pragma once
// Importing e-obs logger files: the user picks them, they are decoded on a worker thread into
// a staging archive in a temporary folder, the user may review them, and the ones the main
// archive lacks are added after a question. The staging folder is gone when start() returns.
#include <QString>

class EobsArchive;
class QWidget;
class WindowAsker;
struct EobsImporterResult;

class EobsImportWorkflow {
 public:
  // The asker must outlive the workflow; boxes are parented to `parent` (may be null).
  EobsImportWorkflow(QString archivePath, QString decoderPath, WindowAsker& asker, QWidget* parent = nullptr);

  // Runs the whole import on the GUI thread; returns when the last box has closed.
  void start();
  // The review and add step over a finished job's staging archive.
  void postImport(EobsImporterResult* result);

  // Where the staging folder is made (the system's temporary folder unless a test says so)
  // and how long the decoder may take to start and to finish.
  void setTempRoot(const QString& folder) { tempRoot_ = folder; }
  void setDecoderTimeoutMs(int ms) { decoderTimeoutMs_ = ms; }

  QString archivePath;
  QString decoderPath;

 private:
  void onResult(EobsImporterResult* result, bool cancelled);

  WindowAsker& asker_;
  QWidget* parent_;
  QString tempRoot_;
  int decoderTimeoutMs_ = 30000;
};
