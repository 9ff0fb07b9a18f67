// The main window's opening roads: local files, sample studies and downloaded files. Every
// road checks its files before it offers to close what is open, so a missing file leaves the
// open study as it was.
#include <QDialog>
#include <QDir>
#include <QFileInfo>

#include <iostream>

#include "app/settings.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/LoaderMbstudyParametersDialog.h"
#include "loading/MbStudyRequest.h"
#include "loading/ProgressLoaderMbstudy.h"
#include "mainwindow/PrepareLoaderFiles.h"
#include "mainwindow/WindowAsker.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/RunRoad.h"

bool MainWindow::PrepareLoaderFiles(const QList<QString>& paths, std::vector<LoaderFile>& out) {
  const std::optional<PrepareLoaderFilesProblem> problem = prepareLoaderFiles(paths, out, std::cerr);
  if (!problem) return true;
  std::cerr << "PrepareLoaderFiles: " << problem->headline().toStdString() << " " << problem->path.toStdString()
            << std::endl;
  qWarning("open failed: %s %s %s", qUtf8Printable(problem->headline()), qUtf8Printable(problem->path),
           qUtf8Printable(problem->reason));
  // The path comes from the file system: plain text, never markup.
  asker_->message(nullptr, QMessageBox::Warning, tr("Open failed"), problem->message(), QMessageBox::Ok,
                  QMessageBox::Ok, Qt::PlainText);
  return false;
}

void MainWindow::setLoaderStarter(LoaderStarter starter) { loaderStarter_ = std::move(starter); }

void MainWindow::startMbStudyLoader(const std::vector<LoaderFile>& files,
                                            const LoaderMbstudyParameters& parameters,
                                            const LoadProjectContext& context) {
  if (loaderStarter_) {
    loaderStarter_(files, parameters, context);
    return;
  }
  // Released by itself once the study is handed over (or at once for no files).
  auto* loader = new ProgressLoaderMbstudy(*this, parameters, context, this, nullptr);
  loader->start_loading(files);
}

void MainWindow::openLocalFiles() {
  settings s;
  const QStringList chosen =
      asker_->getOpenFileNames(this, tr("Open CSV File(s)"), s.getLastDialogDirOrHome(), QString());
  // A cancelled choice changes nothing: the open study stays.
  if (chosen.isEmpty()) return;
  s.updateQFileDialoghistory(QFileInfo(chosen.front()).absoluteDir());

  LoadProjectContext context;
  context.enableAnnotationsModification = true;
  context.enableAnnotationsSaving = true;
  if (!PrepareLoaderFiles(chosen, context.existingFiles)) return;

  // The parameters are asked before the close question: a cancelled choice changes nothing.
  LoaderMbstudyParameters parameters;
  parameters.getDefaultParameters();
  LoaderMbstudyParametersDialog dialog;
  dialog.updateGui(parameters);
  const int result = asker_->exec(dialog);
  dialog.updateParameters(parameters);
  std::cerr << "filter_outliers: " << parameters.filterOutliersByAnnotation_
            << " filter_outliers_by_status_type:" << parameters.filterOutliersByTypeStatus_
            << " filter_outliers_by_speed:" << parameters.filterOutliersBySpeed_
            << " max_velocity_ms:" << parameters.maxVelocityMs_ << " min_burst_length: " << parameters.minBurstSamples_
            << " max_burst_length: " << parameters.maxBurstSamples_
            << " autoSplitBurstsEnabled_: " << parameters.autoSplitBurstsEnabled_
            << " maxNumberOfSamples_: " << parameters.maxNumberOfSamples_
            << " maxLengthInMilliseconds_: " << parameters.maxLengthInMilliseconds_ << std::endl;
  if (result != QDialog::Accepted) return;
  if (!ensureAllClosed()) return;
  startMbStudyLoader(context.existingFiles, parameters, context);
}

void MainWindow::openSampleFiles(const QList<QString>& fileNames) {
  // Samples can be annotated, but their annotations are never saved over the sample files.
  LoadProjectContext context;
  context.enableAnnotationsModification = true;
  context.enableAnnotationsSaving = false;
  if (!PrepareLoaderFiles(fileNames, context.existingFiles)) return;
  if (!ensureAllClosed()) return;
  LoaderMbstudyParameters parameters;
  parameters.getDefaultParameters();
  startMbStudyLoader(context.existingFiles, parameters, context);
}

void MainWindow::startDownloadedDataLoader(const QList<QString>& fileNames, bool askToClose) {
  std::cerr << " gde: " << fileNames.size() << std::endl;
  for (const QString& name : fileNames) std::cerr << "  filename: " << name.toStdString() << std::endl;
  LoadProjectContext context;
  context.enableAnnotationsModification = true;
  context.enableAnnotationsSaving = true;
  if (!PrepareLoaderFiles(fileNames, context.existingFiles)) return;
  if (askToClose && !ensureAllClosed()) return;
  applyPotentialAnnotationFile(context);
  LoaderMbstudyParameters parameters;
  parameters.getDefaultParameters();
  startMbStudyLoader(context.existingFiles, parameters, context);
}

void MainWindow::on_action_open_mbstudy_file_triggered() {
  runRoad(*this, "on_action_open_mbstudy_file_triggered", [this] { openLocalFiles(); });
}

void MainWindow::open_sample_mbstudy_file(const QList<QString>& fileNames) {
  runRoad(*this, "open_sample_mbstudy_file", [this, &fileNames] { openSampleFiles(fileNames); });
}
