// Saving the opened studies' annotation sets to their CSV files, and deleting one annotation
// category from every opened study.
#include <QDebug>
#include <QDir>
#include <QFileInfo>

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
  for (auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->study || !gang->loadContext || !gang->loadContext->enableAnnotationsSaving) continue;
    mbstudy& study = *gang->study;
    if (!study.has_burst_space_annotations()) continue;

    bool cancelled = false;
    const QString target = annotationSaveTarget(*gang->loadContext, &cancelled);
    if (cancelled) return;  // this study and every later one stay unsaved

    std::vector<std::string> names;
    std::vector<IBurstSpaceAnnotations*> sets;
    bool needsSaving = false;
    for (const std::string& name : study.grouping_names) {
      IBurstSpaceAnnotations* set = study.get_burst_space_annotations(name);
      if (!set) continue;
      names.push_back(name);
      sets.push_back(set);
      needsSaving = needsSaving || set->getNeedsSaving();
    }
    std::cerr << "name of annotations file: " << target.toStdString() << std::endl;
    std::cerr << "count groupings with annotations: " << sets.size() << std::endl;
    std::cerr << "needs saving: " << needsSaving << std::endl;
    // One set is only written when it changed; several are written as one file either way.
    if (sets.empty() || (sets.size() == 1 && !needsSaving)) continue;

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
