// Annotations to and from outside files: switching annotations on for the single grouping,
// the burst-aligned export, the import of external annotation tables and of BORIS event
// exports, and the note on where annotation evaluation lives.
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <iostream>

#include "annotation/AnnotationCategories.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "annotation/BurstSpaceAnnotationsExport.h"
#include "app/AppState.h"
#include "app/settings.h"
#include "loading/ILoaderProgress.h"
#include "loading/LoaderAnnotations.h"
#include "loading/MbStudyRequest.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowAsker.h"
#include "model/Identity.h"
#include "tabular/LoaderExceptions.h"

// Menu entry for switching annotations on; the work is done by enable_annotations, which the CSV
// import also calls before handing over its rows.
void MainWindow::on_action_enable_annotations_triggered() {
  std::cerr << "MainWindow::on_action_enable_annotations_triggered" << std::endl;
  enable_annotations();
}

void MainWindow::enable_annotations() {
  std::cerr << "MainWindow::enable_annotations" << std::endl;
  // gang and grouping end up holding the last grouping visited, and count tallies the groupings of
  // every gang with a GUI study. For example, two gangs with one grouping each give count 2 and
  // the warning below.
  AppStateGang* gang = nullptr;
  GuiGrouping* grouping = nullptr;
  int count = 0;
  // Null gangs and gangs without a guiStudy are skipped and add nothing to count.
  for (auto& [id, g] : appState.gangs) {
    if (!g || !g->guiStudy) continue;
    for (GuiGrouping* row : g->guiStudy->groupings) {
      ++count;
      gang = g.get();
      grouping = row;
    }
  }
  // Zero or several groupings stop here with a warning, so after this check gang and grouping are
  // both non-null.
  if (count != 1) {
    asker_->message(this, QMessageBox::Warning, tr("Enable Annotations"),
                    tr("Annotations are currently only supported for exactly one grouping."), QMessageBox::Ok,
                    QMessageBox::Ok);
    return;
  }
  // Returns without change when the gang has no study or the grouping already has a burst-space
  // set. A repeated call therefore keeps the existing annotations and adds no second sensor, which
  // lets the import call this every time.
  if (!gang->study || gang->study->get_burst_space_annotations(grouping->name)) return;

  auto set = BurstSpaceAnnotations::createEmpty();
  // The identity is read before the set is handed over to the study, and the new tree sensor is
  // given that same identity.
  const Identity identity = set->getIdentity();
  gang->study->set_grouping_annotations(grouping->name, std::move(set));
  // The sensor reads the annotations through the study by grouping name, and its label starts at
  // n=0 because the set was just created empty.
  CreateGuiSensor(grouping, *this, std::make_unique<MbStudyAnnotationSensorImpl>(*gang->study, grouping->name),
                  grouping->color, QStringLiteral("Annotations n=%1").arg(0), identity, true, true);
  setupAllUninitializedTreeItems();
  updateVirtualSpaces();
  // The burst view takes the new set at once, so the selection can be annotated.
  burstViewSpacesChanged();
  // Without a load context both flags are false, so the annotation GUI is switched on with neither
  // modification nor saving.
  const bool modification = gang->loadContext && gang->loadContext->enableAnnotationsModification;
  const bool saving = gang->loadContext && gang->loadContext->enableAnnotationsSaving;
  setAnnotationGuiEnabled(true, modification, saving);
}

// An empty QString means the dialog was cancelled, and callers stop on it. The remembered dialog
// directory is updated only when a path was chosen.
QString MainWindow::selectExternalAnnotationFile(const QString& filter) {
  settings s;
  const QString path =
      asker_->getOpenFileName(this, tr("Import external annotations"), s.getLastDialogDirOrHome(), filter);
  if (path.isEmpty()) {
    qDebug() << "import external annotations canceled";
    return QString();
  }
  s.updateQFileDialoghistory(QFileInfo(path).absoluteDir());
  return path;
}

void MainWindow::on_action_export_annotations_triggered() {
  qDebug() << "MainWindow::on_action_export_annotations_triggered";
  const QString title = tr("Export Annotations");
  try {
    // What can be written is settled before a file is asked for: a refusal names its reason
    // and leaves no empty file behind.
    const std::vector<CollectedAnnotation> collected = appState.collectAnnotations();
    if (collected.empty()) {
      inform(title, tr("No open study holds annotations: there is nothing to export."));
      return;
    }
    // Several sets are refused rather than one being picked. With three annotated groupings, the
    // message reads "... and 3 groupings of the open studies hold annotations".
    if (collected.size() != 1) {
      qDebug() << "expected exactly one annotation object, found" << collected.size();
      inform(title, tr("Export Annotations writes the annotations of one grouping, and %1 groupings of the open "
                       "studies hold annotations. \"Save Annotations\" writes all of them into one file.")
                        .arg(qulonglong(collected.size())));
      return;
    }
    qDebug() << "found exactly one annotation object";
    const CollectedAnnotation& c = collected.front();
    // Without a GUI grouping the name is empty, and the messages below then show an empty name.
    const QString grouping = c.guiGrouping ? QString::fromStdString(c.guiGrouping->name) : QString();
    // The export is aligned to the acceleration burst space, so a set without it has nothing to
    // align to.
    if (!c.accBurstSpace) {
      qDebug() << "annotations without acc busrst space";
      inform(title, tr("The annotations of %1 are exported aligned to its acceleration bursts, and %1 has no "
                       "acceleration bursts (ACC): nothing was exported.")
                        .arg(grouping));
      return;
    }
    if (c.annotations->getNumAnnotations() == 0) {
      inform(title, tr("The annotation set of %1 holds no annotations: nothing was exported.").arg(grouping));
      return;
    }

    settings s;
    const QString path =
        asker_->getSaveFileName(this, tr("Export annotations"), s.getLastDialogDirOrHome(), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) {
      qDebug() << "export annotations canceled";
      return;
    }
    s.updateQFileDialoghistory(QFileInfo(path).absoluteDir());
    QString error;
    // A write failure is reported through the false return and the text in error, and is shown
    // separately from thrown exceptions.
    if (!exportAnnotationsBurstAligned(path.toStdString(), *c.annotations, *c.accBurstSpace, &error)) {
      qWarning().noquote() << "export of annotations failed:" << path << error;
      asker_->message(this, QMessageBox::Warning, tr("Export failed"),
                      tr("The annotations could not be written to %1: %2").arg(path, error), QMessageBox::Ok,
                      QMessageBox::Ok);
      return;
    }
    qInfo().noquote() << "annotations exported to" << path;
  } catch (const std::exception& e) {
    qWarning().noquote() << "export of annotations failed:" << e.what();
    asker_->message(this, QMessageBox::Warning, tr("Export failed"),
                    tr("The annotations could not be exported: %1").arg(QString::fromLocal8Bit(e.what())),
                    QMessageBox::Ok, QMessageBox::Ok);
  }
}

namespace {

// Runs a reader of an annotation file and shows why it failed; null after a failure.
template <class Read>
std::unique_ptr<BurstSpaceAnnotations> readAnnotationFile(MainWindow& window, WindowAsker& asker,
                                                          const QString& path, Read read) {
  try {
    return read();
  } catch (const LoaderWrongHeaderException&) {
    qWarning().noquote() << "header mismatch in external annotation file" << path;
    asker.message(&window, QMessageBox::Warning, MainWindow::tr("Header mismatch"),
                  MainWindow::tr("Failed to open external annotation. Please check the header line."),
                  QMessageBox::Ok, QMessageBox::Ok);
  } catch (const std::exception& e) {
    qWarning().noquote() << "reading external annotation file failed:" << path << e.what();
    asker.message(&window, QMessageBox::Warning, MainWindow::tr("Open failed"),
                  MainWindow::tr("Failed to read %1: %2").arg(path, QString::fromLocal8Bit(e.what())),
                  QMessageBox::Ok, QMessageBox::Ok);
  }
  // Reached only after one of the catches has shown its message.
  return nullptr;
}

}  // namespace

void MainWindow::on_action_import_external_annotations_triggered() {
  qDebug() << "MainWindow::on_action_import_external_annotations_triggered";
  const QString path = selectExternalAnnotationFile(QStringLiteral("CSV (*.csv)"));
  if (path.isEmpty()) return;
  // The overall time range bounds the external loader. The lambda captures range and path by
  // reference, which holds because readAnnotationFile calls it before returning.
  const time_range range = getOverallTimeRange();
  std::unique_ptr<BurstSpaceAnnotations> imported = readAnnotationFile(*this, *asker_, path, [&] {
    // The progress object lives only for the duration of the read.
    LoaderProgressDefaultImpl progress;
    return BurstSpaceExternalAnnotationsLoader(path.toStdString(), progress, range.min, range.max)
        .createBurstSpaceAnnotations();
  });
  if (!imported) return;
  qInfo().noquote() << "read" << imported->getNumAnnotations() << "external annotations from" << path;
  // This creates an empty set for the single grouping when none exists yet, so that
  // takeImportedAnnotations can find a target. With several groupings it warns, and the rows are
  // then dropped by the size check there.
  enable_annotations();
  takeImportedAnnotations(std::move(imported));
}

void MainWindow::on_action_import_external_boris_annotations_triggered() {
  qDebug() << "MainWindow::on_action_import_external_boris_annotations_triggered";
  const QString path = selectExternalAnnotationFile(QStringLiteral("BORIS tabular events (*.csv *.tsv)"));
  if (path.isEmpty()) return;
  std::unique_ptr<BurstSpaceAnnotations> imported = readAnnotationFile(*this, *asker_, path, [&] {
    LoaderProgressDefaultImpl progress;
    return BurstSpaceBORISAnnotationsLoader(path.toStdString(), progress).createBurstSpaceAnnotations();
  });
  if (!imported) return;
  qInfo().noquote() << "read" << imported->getNumAnnotations() << "BORIS annotations from" << path;
  // Unlike the CSV import, enable_annotations is not called first, so the rows land only if an
  // annotation set already exists.
  takeImportedAnnotations(std::move(imported));
}

void MainWindow::takeImportedAnnotations(std::unique_ptr<BurstSpaceAnnotations> imported) {
  const std::vector<CollectedAnnotation> collected = appState.collectAnnotations();
  // Any count other than one drops the imported rows, leaving only a debug line.
  if (collected.size() != 1) {
    qDebug() << "expected exactly one annotation object";
    return;
  }
  qDebug() << "found exactly one annotation object";
  IBurstSpaceAnnotations& target = *collected.front().annotations;
  // An empty target takes the rows without asking.
  if (target.getNumAnnotations() == 0) {
    target.copyFrom(*imported);
  } else {
    // choose returns the index of the button in list order: 0 Merge, 1 Replace, 2 Cancel. Merge
    // and Replace share YesRole, so only the index tells them apart, and any other index counts as
    // Cancel.
    const int answer = asker_->choose(this, QMessageBox::Question, tr("Merge or Replace?"),
                                      tr("Should the imported annotations replace the existing annotations?"),
                                      {{tr("Merge"), QMessageBox::YesRole},
                                       {tr("Replace"), QMessageBox::YesRole},
                                       {tr("Cancel"), QMessageBox::NoRole}});
    if (answer == 0) {
      qDebug() << "Merge";
      // Merge appends the imported rows to the existing ones.
      target.copyFrom(*imported);
    } else if (answer == 1) {
      qDebug() << "Replace";
      // Replace empties the target first, then copies the imported rows.
      target.removeAll();
      target.copyFrom(*imported);
    } else {
      qDebug() << "Cancel";
      return;
    }
  }
  // The category registry is rebuilt from the target's rows alone, so categories of earlier
  // annotations that are gone no longer appear.
  AnnotationCategories::clear();
  for (int i = 0; i < target.getNumAnnotations(); ++i) {
    const BurstAnnotation* a = target.getAnnotation(i);
    AnnotationCategories::findOrCreateCategoryName(AnnotationCategory(a->layer, a->category));
  }
  // Both views are redrawn after the categories are rebuilt, so they show the new names.
  burstViewCategoriesChanged();
  repaintStudyMap();
}

void MainWindow::on_actionEvaluate_Annotations_triggered() {
  qDebug() << "MainWindow::on_actionEvaluate_Annotations_triggered";
  // Only explains the steps. The evaluation itself is started from the annotation viewport's
  // context menu.
  asker_->message(this, QMessageBox::Information, tr("Computing Evaluation Metrics"),
                  tr("To compare predictions to reference/gold standard data:\n"
                     "(1) right click in the annotation viewport to select the source that you wish to evaluate\n"
                     "(2) select: 'Evaluate these Annotations' from the context menu."),
                  QMessageBox::Ok, QMessageBox::Ok);
}
