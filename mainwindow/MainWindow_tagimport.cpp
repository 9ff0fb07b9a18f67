// The tag-maker roads: opening a tag of the e-obs archive, importing e-obs logger files,
// browsing the archive, and converting Vectronic motion data.
#include <QFileInfo>
#include <QProgressDialog>

#include <memory>

#include <iostream>

#include "app/BackgroundProgressDialog.h"
#include "app/WindowAsker.h"
#include "app/settings.h"
#include "loading/LoaderMbstudyParameters.h"
#include "loading/MbStudyRequest.h"
#include "mainwindow/MainWindow.h"
#include "tagimport/EobsArchive.h"
#include "tagimport/EobsArchiveBrowserDialog.h"
#include "tagimport/EobsImportWorkflow.h"
#include "tagimport/FileConverterVectronicDialog.h"
#include "tagimport/EobsTagOpening.h"

namespace {

// Merges the tag's types on a pool thread, so the window keeps painting meanwhile.
class MaterializeTagJob : public BackgroundJob {
 public:
  // The archive is held by reference, so it must outlive the job, and the type list is moved in.
  MaterializeTagJob(EobsArchive& archive, int tagId, QStringList types)
      : archive_(archive), tagId_(tagId), types_(std::move(types)) {}
  // Runs on the pool thread and fills result, which the window reads only after the job has ended.
  // The progress object is passed on so the merge can advance the dialog.
  void run(BackgroundProgress& progress) override { result = materializeEobsTag(archive_, tagId_, types_, &progress); }
  // completed stays false on cancel, and the caller then ignores result.
  void onFinished(bool wasCancelled) override { completed = !wasCancelled; }

  EobsTagMaterialization result;
  bool completed = false;

 private:
  EobsArchive& archive_;
  int tagId_;
  QStringList types_;
};

}  // namespace

// A null archive or a tag without data types returns before anything is closed. Otherwise open
// work is closed, the tag's types are merged in the background, problems and conflicts are
// reported, and the merged files are loaded as a new study.
void MainWindow::openEobsArchiveTag(EobsArchive* archive, int tagId) {
  if (!archive) return;
  const QStringList types = eobsTagTypes(*archive, tagId);
  // A tag with nothing but info files has no data to open.
  if (types.isEmpty()) return;
  // Nothing is merged unless the open work can be closed; a refusal leaves everything as it was.
  if (!ensureAllClosed()) return;

  // The job lives in this frame, and its fields are read right after the next call. So
  // startWithDialog has to return only once the job has run or been cancelled.
  MaterializeTagJob job(*archive, tagId, types);
  auto* dialog = new QProgressDialog(this);
  dialog->setWindowTitle(tr("Opening e-obs Tag %1").arg(tagId));
  dialog->setModal(true);
  // With auto-reset on, QProgressDialog resets itself as soon as the value reaches the maximum,
  // which can be before the job has ended.
  dialog->setAutoReset(false);
  // One step per data type, so a tag with three types shows 0 to 3.
  dialog->setRange(0, types.size());
  dialog->setValue(0);
  BackgroundProgressDialog::startWithDialog(this, &job, dialog);
  // A cancelled merge shows no warnings and opens nothing.
  if (!job.completed) return;

  const EobsTagMaterialization& r = job.result;
  // Texts of the records and paths are shown as they are, never as markup.
  if (!r.problems.isEmpty())
    asker().message(this, QMessageBox::Warning, tr("Open failed"),
                    tr("Some e-obs data of tag %1 could not be merged:\n\n%2").arg(tagId).arg(r.problems.join('\n')),
                    QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
  if (!r.conflictLines.isEmpty())
    asker().message(this, QMessageBox::Warning, tr("e-obs merge conflicts"),
                    tr("%1 merge conflict(s) while materializing tag %2.\nThe data is still opened (first record "
                       "kept per timestamp):\n\n%3")
                        .arg(r.conflictLines.size())
                        .arg(tagId)
                        .arg(r.conflictLines.join('\n')),
                    QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
  // Every type may have failed, and after the warnings there is then nothing to load.
  if (r.files.isEmpty()) return;

  LoadProjectContext context;
  context.enableAnnotationsModification = true;
  context.enableAnnotationsSaving = true;
  // The merged paths become the loader's file list; when that fails the study is not started.
  if (!PrepareLoaderFiles(r.files, context.existingFiles)) return;
  LoaderMbstudyParameters parameters;
  parameters.getDefaultParameters();
  startMbStudyLoader(context.existingFiles, parameters, context);
}

namespace {

// The archive folder of the settings when it exists; otherwise the warning and an empty text.
QString existingArchiveFolder(MainWindow& window) {
  settings s;
  const QString folder = s.getEobsDMArchivePath();
  // Only an existing directory is returned; a path to a file or to nothing gets the warning.
  if (QFileInfo(folder).isDir()) return folder;
  window.asker().message(&window, QMessageBox::Warning, MainWindow::tr("Import e-obs logger.bin files"),
                         MainWindow::tr("The configured directory '%1' does not exist. Please open the 'e-obs Data "
                                        "Management' tab from the Settings Dialog to select an existing directory.")
                             .arg(folder),
                         QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
  // The empty text is the failure signal that both menu actions test for.
  return QString();
}

// Lists the archive's unreadable import folders in one warning; when there are none, no dialog
// appears.
void warnBadImports(MainWindow& window, const EobsArchive& archive) {
  if (archive.badImports.empty()) return;
  window.asker().message(&window, QMessageBox::Warning, MainWindow::tr("e-obs archive"),
                         MainWindow::tr("These folders of the e-obs archive are not readable imports and are left "
                                        "out:\n%1")
                             .arg(archive.badImportsText()),
                         QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
}

}  // namespace

void MainWindow::on_action_import_eobs_logger_bin_files_triggered() {
  std::cerr << "zudodorozevaredivi::on_action_import_eobs_logger_bin_files_triggered" << std::endl;
  // Both the archive folder and the decoder program must exist before the import starts.
  const QString folder = existingArchiveFolder(*this);
  if (folder.isEmpty()) return;
  settings s;
  const QString decoder = s.getEobsDMDecoderPath();
  // The decoder must be an existing file; a directory or a missing path stops here with a warning.
  if (!QFileInfo(decoder).isFile()) {
    asker().message(this, QMessageBox::Warning, tr("Import e-obs logger.bin files"),
                    tr("The configured e-obs decoder '%1' does not exist. Please open the 'e-obs Data Management' "
                       "tab from the Settings Dialog to select an existing e-obs decoder.")
                        .arg(decoder),
                    QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    return;
  }
  EobsImportWorkflow workflow(folder, decoder, asker(), this);
  // The timeout from the settings is set before start, so the decoder runs under it.
  workflow.setDecoderTimeoutMs(s.getEobsDMDecoderTimeoutMs());
  workflow.start();
}

void MainWindow::on_action_show_imported_eobs_data_triggered() {
  std::cerr << "zudodorozevaredivi::on_action_show_imported_eobs_data_triggered" << std::endl;
  const QString folder = existingArchiveFolder(*this);
  if (folder.isEmpty()) return;
  // The archive is shared, and the dialog's destroyed connection below keeps one owner. It
  // therefore lives until the dialog is gone, even after this function returns.
  auto archive = std::make_shared<EobsArchive>(folder);
  warnBadImports(*this, *archive);
  // The browser stays open beside the window; it keeps its archive as long as it lives.
  auto* dialog = new EobsArchiveBrowserDialog(archive.get(), nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The empty lambda only holds a copy of the shared pointer; Qt drops the lambda when the dialog
  // is destroyed, which releases the archive.
  connect(dialog, &QObject::destroyed, [archive] {});
  connect(dialog, &EobsArchiveBrowserDialog::openTagRequested, this,
          [this, raw = archive.get()](int tagId) { openEobsArchiveTag(raw, tagId); });
  // Closing the window closes the parentless browser, and WA_DeleteOnClose then deletes it.
  connect(this, &QObject::destroyed, dialog, &QWidget::close);
  dialog->show();
}

void MainWindow::on_action_bursts_from_motion_mdm_triggered() {
  std::cerr << "zudodorozevaredivi::on_action_action_bursts_from_motion_mdm_triggered" << std::endl;
  // The converter dialog has no parent and is run through the asker.
  FileConverterVectronicDialog dialog(nullptr, &asker());
  asker().exec(dialog);
}
