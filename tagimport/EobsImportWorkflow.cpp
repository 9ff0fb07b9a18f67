/*
 * Runs the e-obs import from choosing logger files to adding them to the archive. start asks for
 * files and decodes them in the background into a temporary staging folder; onResult reports
 * failures, then postImport opens the staging folder as an archive, offers to browse it, counts
 * the imports the main archive already has and, after asking, merges the new ones. The staging
 * folder is removed when start returns, so all review and merging happens inside the finished
 * handler.
 */
#include "tagimport/EobsImportWorkflow.h"

#include <QDebug>
#include <QDir>
#include <QProgressDialog>
#include <QTemporaryDir>

#include <memory>

#include "app/BackgroundProgressDialog.h"
#include "app/WindowAsker.h"
#include "tagimport/EobsArchive.h"
#include "tagimport/EobsArchiveBrowserDialog.h"
#include "tagimport/EobsImporterRunnable.h"

namespace {
const char* const ADD_TITLE = "Add to archive";
}

EobsImportWorkflow::EobsImportWorkflow(QString archivePath_, QString decoderPath_, WindowAsker& asker, QWidget* parent)
    : archivePath(std::move(archivePath_)),
      decoderPath(std::move(decoderPath_)),
      asker_(asker),
      parent_(parent),
      tempRoot_(QDir::tempPath()) {}

void EobsImportWorkflow::start() {
  const QStringList files = asker_.getOpenFileNames(parent_, QStringLiteral("Add Logger.bin"), QDir::homePath(),
                                                    QStringLiteral("e-obs logger.bin (*.bin)"));
  if (files.isEmpty()) return;
  qDebug() << "e-obs import of" << files;

  // QTemporaryDir replaces the XXXXXX with unique characters and removes the folder with its
  // contents when it goes out of scope at the end of start.
  QTemporaryDir staging(tempRoot_ + QStringLiteral("/pendrova-eobs-import-XXXXXX"));
  if (!staging.isValid()) {
    asker_.message(parent_, QMessageBox::Critical, QStringLiteral("Import"),
                   QStringLiteral("Could not create a temporary staging directory:\n") + staging.errorString(),
                   QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    return;
  }

  EobsImporterRequest request;
  request.loggerBinFiles = files;
  request.archivePath = staging.path();
  request.decoderPath = decoderPath;
  request.decoderTimeoutMs = decoderTimeoutMs_;
  // The job keeps a pointer to request, so both must stay alive until startWithDialog returns.
  EobsImporterRunnable job(&request);
  // The result is reviewed on the GUI thread while the staging folder still exists:
  // startWithDialog returns only after onFinished, and so after this handler, has run.
  QObject::connect(&job, &EobsImporterRunnable::finished_with_result,
                   [this](EobsImporterResult* result, bool cancelled) { onResult(result, cancelled); });

  auto* dialog = new QProgressDialog(parent_);
  dialog->setWindowTitle(QStringLiteral("Importing e-obs data"));
  dialog->setModal(true);
  dialog->setAutoReset(false);
  dialog->setAutoClose(false);
  // A range of 0 to 0 shows a busy indicator; with auto reset and auto close off, the dialog does
  // not close itself when the value reaches the range.
  dialog->setRange(0, 0);
  dialog->setValue(0);
  BackgroundProgressDialog::startWithDialog(parent_, &job, dialog);
}

void EobsImportWorkflow::onResult(EobsImporterResult* raw, bool cancelled) {
  // Owning the result at once frees it on every return below.
  std::unique_ptr<EobsImporterResult> result(raw);
  qDebug() << "result signal! " << cancelled;
  // A cancelled run or a null result ends quietly, with nothing added.
  if (cancelled || !result) return;
  if (!result->error.isEmpty()) {
    asker_.message(parent_, QMessageBox::Critical, QStringLiteral("Import"),
                   QStringLiteral("The e-obs import failed:\n") + result->error + QStringLiteral("\n\nNothing was added to the archive."),
                   QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
    return;
  }
  // Files that failed to decode are reported, but the decoded ones still go on to review and
  // adding.
  if (!result->failedFiles.isEmpty())
    asker_.message(parent_, QMessageBox::Warning, QStringLiteral("Import"),
                   QStringLiteral("These logger.bin file(s) could not be decoded:\n") +
                       result->failedFiles.join(QLatin1Char('\n')),
                   QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
  postImport(result.get());
}

void EobsImportWorkflow::postImport(EobsImporterResult* result) {
  EobsArchive staging(result->archivePath);
  if (staging.imports.empty()) return;
  if (asker_.message(parent_, QMessageBox::Question, QStringLiteral("Import ready"), QStringLiteral("Review import?"),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) == QMessageBox::Yes) {
    staging.dump();
    // The browser works on the staging archive, which lives until the end of this function.
    EobsArchiveBrowserDialog browser(&staging, nullptr);
    asker_.exec(browser);
  }

  // The main archive is opened, and created when missing, only after the review.
  EobsArchive main(archivePath);
  if (!main.badImports.empty())
    asker_.message(parent_, QMessageBox::Warning, QString::fromLatin1(ADD_TITLE),
                   QStringLiteral("These folders of the archive are not readable imports and are left out:\n") +
                       main.badImportsText(),
                   QMessageBox::Ok, QMessageBox::Ok, Qt::PlainText);
  int known = 0;
  for (const EobsArchive::Import& i : staging.imports)
    if (main.contains(i.loggerBinFile.loggerBinSha256)) ++known;
  // Example: 5 staged imports of which 2 are known give fresh 3; with fresh 0 nothing is asked and
  // nothing merged.
  const int fresh = static_cast<int>(staging.imports.size()) - known;
  if (fresh == 0) {
    asker_.message(parent_, QMessageBox::Information, QString::fromLatin1(ADD_TITLE),
                   QStringLiteral("All %1 logger.bin file(s) are already in the archive.\nNothing to add.").arg(known),
                   QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  if (asker_.message(parent_, QMessageBox::Question, QString::fromLatin1(ADD_TITLE),
                     QStringLiteral("Add %1 new logger.bin file(s) to the archive?\n%2 already known will be skipped.")
                         .arg(fresh)
                         .arg(known),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) != QMessageBox::Yes)
    return;
  // The report uses mergeFrom's own counts rather than the estimate asked about above.
  const EobsArchive::MergeResult merged = main.mergeFrom(staging);
  const QString text =
      QStringLiteral("Added %1 import(s) to the archive.\nSkipped %2 (already present).").arg(merged.added).arg(merged.skipped);
  if (merged.failed.isEmpty())
    asker_.message(parent_, QMessageBox::Information, QString::fromLatin1(ADD_TITLE), text, QMessageBox::Ok,
                   QMessageBox::Ok);
  else
    asker_.message(parent_, QMessageBox::Warning, QString::fromLatin1(ADD_TITLE),
                   text + QStringLiteral("\n\nFailed to add:\n") + merged.failed.join(QLatin1Char('\n')),
                   QMessageBox::Ok, QMessageBox::Ok);
}
