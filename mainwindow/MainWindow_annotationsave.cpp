// Saving the opened studies' annotation sets to their CSV files, and deleting one annotation
// category from every opened study.
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <iostream>

#include "annotation/AnnotationCategories.h"
#include "annotation/BurstSpaceAnnotationsSave.h"
#include "annotation/IBurstSpaceAnnotations.h"
#include "app/AppState.h"
#include "app/settings.h"
#include "loading/MbStudyRequest.h"
#include "loading/mbstudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowAsker.h"

namespace {

// The path of the last annotation file in the list; empty when it names none.
QString lastAnnotationFile(const std::vector<LoaderFile>& files) {
  QString path;
  for (const LoaderFile& f : files)
    if (f.type == LoaderFileType::Annotations) path = QString::fromStdString(f.path);
  return path;
}

}  // namespace

QString MainWindow::annotationSaveTarget(const LoadProjectContext& context, bool* cancelled) {
  *cancelled = false;
  QString target = lastAnnotationFile(context.existingFiles);
  if (!target.isEmpty()) return target;
  target = lastAnnotationFile(context.potentialFiles);
  if (!target.isEmpty()) {
    asker_->message(this, QMessageBox::Information, tr("No File"),
                    tr("Annotations will be saved to new file: ") + target, QMessageBox::Ok, QMessageBox::Ok);
    return target;
  }
  settings s;
  QString dir = s.getLastDialogDirOrHome();
  if (!dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QDir::separator())) dir += QDir::separator();
  target = asker_->getSaveFileName(this, tr("Save annotations"), dir + QStringLiteral("pvx-annot.csv"),
                                   QStringLiteral("CSV (*.csv)"));
  if (target.isEmpty()) {
    qDebug() << "save annotations canceled";
    *cancelled = true;
    return target;
  }
  s.updateQFileDialoghistory(QFileInfo(target).absoluteDir());
  return target;
}

void MainWindow::on_action_save_annotations_triggered() {
  std::cerr << "MainWindow::on_action_save_annotations" << std::endl;
  const QString title = tr("Save Annotations");
  bool anySet = false;
  for (auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->study || !gang->loadContext || !gang->loadContext->enableAnnotationsSaving) continue;
    mbstudy& study = *gang->study;
    if (!study.has_burst_space_annotations()) continue;

    // The study's groupings in their order, then the sets of an annotation file that matched
    // no grouping: they were kept to be written back, not dropped from the file.
    std::vector<std::string> names;
    std::vector<IBurstSpaceAnnotations*> sets;
    bool needsSaving = false;
    auto take = [&](const std::string& name, IBurstSpaceAnnotations* set) {
      if (!set || std::find(names.begin(), names.end(), name) != names.end()) return;
      names.push_back(name);
      sets.push_back(set);
      needsSaving = needsSaving || set->getNeedsSaving();
    };
    for (const std::string& name : study.grouping_names) take(name, study.get_burst_space_annotations(name));
    for (const auto& [name, set] : study.burst_space_annotations) take(name, set.get());
    if (sets.empty()) continue;
    anySet = true;

    // One unchanged set is written only where no file holds it yet, and only when there is
    // something in it; otherwise the user is told why nothing was written.
    if (sets.size() == 1 && !needsSaving) {
      QString known = lastAnnotationFile(gang->loadContext->existingFiles);
      if (known.isEmpty()) known = lastAnnotationFile(gang->loadContext->potentialFiles);
      if (!known.isEmpty() && QFileInfo::exists(known)) {
        inform(title, tr("The annotations of %1 have not changed since they were read from or saved to %2: "
                         "nothing was written.")
                          .arg(QString::fromStdString(names.front()), known));
        continue;
      }
      if (sets.front()->getNumAnnotations() == 0) {
        inform(title, tr("The annotation set of %1 holds no annotations: nothing was written.")
                          .arg(QString::fromStdString(names.front())));
        continue;
      }
    }

    bool cancelled = false;
    const QString target = annotationSaveTarget(*gang->loadContext, &cancelled);
    if (cancelled) return;  // this study and every later one stay unsaved

    std::cerr << "name of annotations file: " << target.toStdString() << std::endl;
    std::cerr << "count groupings with annotations: " << sets.size() << std::endl;
    std::cerr << "needs saving: " << needsSaving << std::endl;

    QString error;
    if (!saveAnnotationFileWithBackup(target.toStdString(), names, sets, &error)) {
      qWarning().noquote() << "saving annotations failed:" << target << error;
      asker_->message(this, QMessageBox::Warning, tr("Save failed"),
                      tr("The annotations could not be saved to %1: %2").arg(target, error), QMessageBox::Ok,
                      QMessageBox::Ok);
      continue;
    }
    qInfo().noquote() << "annotations saved to" << target;
  }
  if (!anySet) inform(title, tr("No open study holds annotations: there is nothing to save."));
}

void MainWindow::inform(const QString& title, const QString& text) {
  qInfo().noquote() << title + ": " + text;
  asker_->message(this, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MainWindow::guiActionDeleteAnnotationCategory(const AnnotationCategory& category) {
  std::cerr << "MainWindow::guiActionDeleteAnnotationCategory: [AnnotationCategory, layer=" << category.layer
            << ", category=" << category.category << "]" << std::endl;
  const std::vector<CollectedAnnotation> collected = appState.collectAnnotations();
  std::cerr << "CollectedAnnotation: " << collected.size() << std::endl;
  for (const CollectedAnnotation& c : collected) c.annotations->removeAllByCategory(category);
  // Only the deleted category leaves the registry: the others (an imported scheme's unused
  // ones too) keep their place and colour; a category in use but unknown is added after them.
  std::vector<std::pair<AnnotationCategory, QColor>> kept;
  for (const AnnotationCategory& c : AnnotationCategories::getAllCategories())
    if (!(c.layer == category.layer && c.category == category.category))
      kept.emplace_back(c, AnnotationCategories::getColorByCategoryName(c));
  AnnotationCategories::clear();
  for (const auto& [c, color] : kept) {
    AnnotationCategories::findOrCreateCategoryName(c);
    AnnotationCategories::setColorByCategoryName(c, color);
  }
  for (const CollectedAnnotation& c : collected)
    for (int i = 0; i < c.annotations->getNumAnnotations(); ++i) {
      const BurstAnnotation* a = c.annotations->getAnnotation(i);
      AnnotationCategories::findOrCreateCategoryName(AnnotationCategory(a->layer, a->category));
    }
  burstViewCategoriesChanged();
  repaintStudyMap();
}
