// The PendSom segmentation action, the annotation mapping stored in the trained-model file,
// and the category files: gathering the sources, the dialog, the model file, the background
// job and what the finished job asks of the window.
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <iostream>

#include "annotation/AccSegmentationDialog.h"
#include "annotation/AnnotationCategories.h"
#include "annotation/AnnotationMapping.h"
#include "annotation/BackgroundJobCalculateAccSegmentation.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "annotation/JsonFile.h"
#include "app/AppState.h"
#include "app/BackgroundProgressDialog.h"
#include "app/settings.h"
#include "loading/MbStudyRequest.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/WindowAsker.h"
#include "model/BurstSpace.h"
#include "timeviews/time_widget.h"

// What the finished segmentation job asks of the window.
class SegmentationHost : public ISegmentationJobHost {
 public:
  // The job reaches the window only through this host, which keeps a reference. The window must
  // therefore outlive the job.
  explicit SegmentationHost(MainWindow& window) : window_(window) {}
  // Collects the annotation sets from the app state each time it is called. Sets created after the
  // run started are therefore included.
  std::vector<IBurstSpaceAnnotations*> allAnnotationSets() override {
    std::vector<IBurstSpaceAnnotations*> sets;
    for (const CollectedAnnotation& c : window_.appState.collectAnnotations()) sets.push_back(c.annotations);
    return sets;
  }
  void apply_stored_annotation_map() override { window_.apply_stored_annotation_map(); }
  // A new result changes the category lists and what the map draws, so both are refreshed.
  void segmentationResultAdded() override {
    window_.burstViewCategoriesChanged();
    window_.repaintStudyMap();
  }
  // The failure is logged and then shown to the user as a warning box through the window's asker.
  void segmentationFailed(const std::string& message) override {
    const QString text = QString::fromStdString(message);
    qWarning().noquote() << "segmentation failed:" << text;
    window_.asker().message(&window_, QMessageBox::Warning, MainWindow::tr("PendSOM"),
                            MainWindow::tr("The segmentation failed: %1").arg(text), QMessageBox::Ok,
                            QMessageBox::Ok);
  }

 private:
  MainWindow& window_;
};

namespace {

// The comparison is case-sensitive. "model.json" stays as it is, while "model.JSON" becomes
// "model.JSON.json".
QString withJsonEnding(QString name) {
  if (!name.endsWith(QLatin1String(".json"))) name += QLatin1String(".json");
  return name;
}

// True if any row of the grouping holds a PendSOM model sensor. The action uses it so that
// repeated runs do not add a second model row.
bool hasModelRow(GuiGrouping* grouping) {
  for (GuiSensor* s : grouping->sensors)
    if (dynamic_cast<MbStudyPendSOMModelSensorImpl*>(s->model.get())) return true;
  return false;
}

}  // namespace

// Clears the use and save flags, their file names and the offered feature sources. The chosen
// featureSourceType_ is left as it was.
void MainWindow::resetSegmentationState() {
  // The model files belong to the closed studies' runs: no mapping is saved into or replayed
  // from them any more.
  AccSegmentationParameters& p = appState.accSegmentationParameters;
  p.useTrainedModel_ = false;
  p.useTrainedModelFile_.clear();
  p.saveModelAfterTraining_ = false;
  p.saveModelAfterTrainingFile_.clear();
  p.availableFeatureSources_.clear();
}

// Yields one input per ticked grouping that has at least one ticked primary ACC, gyro or activity
// burst row. A later row of the same type overwrites an earlier one. The event space is filled in
// only when a ticked GPS row exists. Annotations and the trained model are looked up by the
// grouping name, and a missing model becomes nullptr.
std::vector<CalculateAccSegmentationInput2> MainWindow::gatherSegmentationSources() {
  std::vector<CalculateAccSegmentationInput2> sources;
  for (auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy || !gang->study) continue;
    mbstudy& study = *gang->study;
    for (GuiGrouping* grouping : gang->guiStudy->groupings) {
      if (!grouping->checked) continue;
      CalculateAccSegmentationInput2 in;
      in.gang = gang.get();
      in.study = &study;
      in.groupingName = grouping->name;
      in.guiGrouping = grouping;
      for (GuiSensor* sensor : grouping->sensors) {
        if (!sensor->checked || !sensor->model) continue;
        if (auto* b = dynamic_cast<MbStudyBurstMbSensorImpl*>(sensor->model.get())) {
          BurstSpace* space = study.get_burst_space(b->type, b->generation, grouping->name);
          // Burst spaces that cannot be found, or that are not of the primary generation, are
          // skipped.
          if (!space || space->generation_ != BurstSpaceGeneration_PRIMARY) continue;
          if (space->type_ == BurstSpaceType_ACC) in.accBurstSpace = space;
          if (space->type_ == BurstSpaceType_GYRO) in.gyroBurstSpace = space;
          if (space->type_ == BurstSpaceType_ACTIVITY) in.activityBurstSpace = space;
        } else if (dynamic_cast<MbStudyGpsSensorImpl*>(sensor->model.get())) {
          in.eventSpace = study.get_event_space(grouping->name);
        }
      }
      // A grouping with only a GPS track, or with no ticked rows, gives no input.
      if (!in.accBurstSpace && !in.gyroBurstSpace && !in.activityBurstSpace) continue;
      in.annotations = study.get_burst_space_annotations(grouping->name);
      auto model = gang->trainedModels.find(grouping->name);
      in.model = model == gang->trainedModels.end() ? nullptr : model->second.get();
      sources.push_back(in);
    }
  }
  return sources;
}

void MainWindow::on_action_Analyze_Calculate_ACC_Segmentation_triggered() {
  std::cerr << "MainWindow::on_action_Analyze_Calculate_ACC_Segmentation" << std::endl;
  int groupings = 0;
  for (auto& [id, gang] : appState.gangs)
    if (gang && gang->guiStudy) groupings += int(gang->guiStudy->groupings.size());
  // Counts every grouping of every study, ticked or not. Two studies with one grouping each give
  // 2, which is refused.
  if (groupings != 1) {
    asker_->message(this, QMessageBox::Warning, tr("PendSOM"),
                    tr("PendSOM is currently only supported for exactly one grouping."), QMessageBox::Ok,
                    QMessageBox::Ok);
    return;
  }
  std::vector<CalculateAccSegmentationInput2> sources = gatherSegmentationSources();
  if (sources.empty()) {
    setupAllUninitializedTreeItems();
    asker_->message(this, QMessageBox::Information, tr("No Sources"), tr("Please select at least one track"),
                    QMessageBox::Ok, QMessageBox::Ok);
    return;
  }

  bool missingSets = false;
  // Set if any source lacks an annotation set. Those sources get an empty one below.
  for (const auto& s : sources) missingSets |= s.annotations == nullptr;
  if (missingSets) {
    asker_->message(this, QMessageBox::Information, tr("Enable Annotations"),
                    tr("No annotations are active for your data yet. These will now be activated automatically."),
                    QMessageBox::Ok, QMessageBox::Ok);
    for (auto& s : sources) {
      if (s.annotations) continue;
      // The new set is moved into the study, so its identity is read before the move. The set's
      // pointer is then fetched back from the study.
      auto set = BurstSpaceAnnotations::createEmpty();
      const Identity identity = set->getIdentity();
      s.study->set_grouping_annotations(s.groupingName, std::move(set));
      s.annotations = s.study->get_burst_space_annotations(s.groupingName);
      // The row for the new set shows n=0 because the set starts empty.
      CreateGuiSensor(s.guiGrouping, *this, std::make_unique<MbStudyAnnotationSensorImpl>(*s.study, s.groupingName),
                      s.guiGrouping->color, QStringLiteral("Annotations n=%1").arg(0), identity, false, true);
      // A gang without a load context gets both modification and saving switched off.
      const bool modification = s.gang->loadContext && s.gang->loadContext->enableAnnotationsModification;
      const bool saving = s.gang->loadContext && s.gang->loadContext->enableAnnotationsSaving;
      setAnnotationGuiEnabled(true, modification, saving);
    }
    // Runs once, after all the missing sets have been added.
    updateVirtualSpaces();
  }
  // A model row is added only where none exists, so a rerun does not duplicate it.
  for (auto& s : sources)
    if (!hasModelRow(s.guiGrouping))
      CreateGuiSensor(s.guiGrouping, *this, std::make_unique<MbStudyPendSOMModelSensorImpl>(*s.gang, s.groupingName),
                      s.guiGrouping->color, tr("PendSOM Model"), U_CreateIdentity(), false, false);
  setupAllUninitializedTreeItems();

  // Starts every run from a clean choice: neither a trained model is used nor a save file kept,
  // and the feature sources are worked out afresh.
  AccSegmentationParameters& p = appState.accSegmentationParameters;
  p.useTrainedModel_ = false;
  p.saveModelAfterTraining_ = false;
  p.useTrainedModelFile_.clear();
  p.saveModelAfterTrainingFile_.clear();
  p.availableFeatureSources_.clear();
  // A feature source type is offered only if every source has that space. For example, one source
  // with ACC and gyro but no activity offers GYRO and ACC.
  bool allAcc = true, allGyro = true, allActivity = true, allEvents = true;
  for (const auto& s : sources) {
    allAcc &= s.accBurstSpace != nullptr;
    allGyro &= s.gyroBurstSpace != nullptr;
    allActivity &= s.activityBurstSpace != nullptr;
    allEvents &= s.eventSpace != nullptr;
  }
  std::cerr << "hasAccBurstSpace: " << allAcc << std::endl
            << "hasGyroBurstSpace: " << allGyro << std::endl
            << "hasActivityBurstSpace: " << allActivity << std::endl
            << "hasEventSpace: " << allEvents << std::endl;
  // Each available type overwrites the default in the order activity, gyro, ACC. ACC therefore
  // wins whenever it is there; with only activity and gyro, gyro is the default.
  for (auto [all, type] : {std::pair{allActivity, BurstSpaceType_ACTIVITY}, std::pair{allGyro, BurstSpaceType_GYRO},
                           std::pair{allAcc, BurstSpaceType_ACC}})
    if (all) {
      p.availableFeatureSources_.insert(type);
      p.featureSourceType_ = type;
    }

  AccSegmentationDialog dialog;
  // File choosing and warnings inside the dialog go through the window's asker, like the window's
  // own dialogs.
  dialog.setFileChooser([this](QWidget* parent, const QString& caption, const QString& path, const QString& filter) {
    return asker_->getOpenFileName(parent, caption, path, filter);
  });
  dialog.setWarner([this](QWidget* parent, const QString& title, const QString& text) {
    asker_->message(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
  });
  dialog.updateGui(p);
  // On reject, the parameters keep the reset flags and the newly offered feature sources.
  if (asker_->exec(dialog) != QDialog::Accepted) return;
  dialog.updateParameters(p);
  std::cerr << "after dialog: " << p;

  settings s;
  // An explicit save choice that the user then cancels falls through to the default file below.
  if (p.saveModelAfterTraining_) {
    QString name = asker_->getSaveFileName(this, tr("Save Model Training State"),
                                           QDir(s.getLastDialogDirOrHome()).filePath("som-training-state.json"),
                                           tr("Json (*.json)"));
    if (name.isEmpty()) {
      qDebug() << "saving model training state canceled";
      p.saveModelAfterTraining_ = false;
    } else {
      name = withJsonEnding(name);
      p.saveModelAfterTrainingFile_ = name.toStdString();
      s.updateQFileDialoghistory(QFileInfo(name).absoluteDir());
    }
    qDebug() << "selected filename " << name;
  }
  if (!p.saveModelAfterTraining_) {
    // Every accepted run keeps its model, so its categories can be mapped later.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QDir::separator() +
                           QStringLiteral("pendsom-models");
    // A failed mkpath is only logged. The path is set anyway, and the file name has the form
    // <yyyyMMdd-hhmmss>_pendsom-last-model.json.
    if (!QDir().mkpath(folder)) qWarning().noquote() << "failed to create default pendsom model folder: " + folder;
    p.saveModelAfterTraining_ = true;
    p.saveModelAfterTrainingFile_ =
        (folder + QDir::separator() + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss") +
         QStringLiteral("_pendsom-last-model.json"))
            .toStdString();
  }
  std::cerr << p;

  SegmentationHost host(*this);
  // The job reads the selection on its pool thread: it gets a copy made here.
  std::vector<time_range> selection = timeWidget ? timeWidget->selection : std::vector<time_range>();
  // Only the first source is handed to the job. The one-grouping check above leaves at most one.
  // The job's progress is shown on a scale from 0 to 100.
  BackgroundJobCalculateAccSegmentation job(&host, p, sources.front(), std::move(selection));
  BackgroundProgressDialog::start(this, &job, 0, 100);
}

// Replays the mapping stored in the trained-model file, but only when a trained model is in use.
// For each initial category name, every collected set moves the category (initial layer, initial
// category) to its current layer and category. The global category list is then refilled, and the
// views are redrawn. A load that returns false or throws leaves everything unchanged.
void MainWindow::apply_stored_annotation_map() {
  const AccSegmentationParameters& p = appState.accSegmentationParameters;
  if (!p.useTrainedModel_) {
    qDebug() << "skipping auto-load of annotation map";
    return;
  }
  AnnotationMapping mapping;
  try {
    if (!mapping.load_json(p.useTrainedModelFile_)) {
      qWarning() << "Warning: failed to load mapping file";
      return;
    }
  } catch (const std::exception& e) {
    qWarning() << "Warning: failed to load mapping file" << e.what();
    return;
  }
  const std::vector<CollectedAnnotation> collected = appState.collectAnnotations();
  for (const std::string& name : mapping.initial_categories()) {
    std::cerr << "restore category: " << name << std::endl;
    const AnnotationEdit& edit = mapping.get_edits(name);
    for (const CollectedAnnotation& c : collected)
      c.annotations->changeAnnotationCategoryLayer(AnnotationCategory(edit.initial_layer, edit.initial_category),
                                                   edit.current_layer, edit.current_category);
  }
  std::vector<const IBurstSpaceAnnotations*> sets;
  for (const CollectedAnnotation& c : collected) sets.push_back(c.annotations);
  AnnotationCategories::refillFrom(sets);
  burstViewCategoriesChanged();
  repaintStudyMap();
}

// Writes the current annotation mapping into the model file named by saveModelAfterTrainingFile_.
// For each annotation set of each study, the file is read afresh, earlier mapping versions are
// cleared and this set's mapping is written. A confirmation box is shown per set.
void MainWindow::on_action_save_annotation_mapping_triggered() {
  const AccSegmentationParameters& p = appState.accSegmentationParameters;
  // The flag is set by every accepted segmentation run. It is false before the first run and after
  // resetSegmentationState.
  if (!p.saveModelAfterTraining_) {
    asker_->message(this, QMessageBox::Information, tr("No associated PendSOM model"),
                    tr("There is no model associated to this annotation.Train a new PendSOM model or load an "
                       "existing one using 'Data > ACC: PendSOM Segmentation'."),
                    QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  const QString path = QString::fromStdString(p.saveModelAfterTrainingFile_);
  for (auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->study) continue;
    for (IBurstSpaceAnnotations* set : gang->study->get_all_burst_space_annotations()) {
      AnnotationMapping mapping;
      try {
        // An inconsistent mapping throws here. That stops the whole action before the file is
        // touched.
        mapping.load_from(set);
      } catch (const std::exception& e) {
        asker_->message(this, QMessageBox::Warning, tr("Failed to write model"),
                        tr("The annotation mapping is inconsistent: %1").arg(QString::fromUtf8(e.what())),
                        QMessageBox::Ok, QMessageBox::Ok);
        return;
      }
      QJsonObject model;
      QString error;
      // A model file that is no JSON object is not replaced by the mapping alone.
      if (!JsonFile::readStrictObject(path, model, &error)) {
        qWarning().noquote() << "reading the model file failed:" << path << error;
        asker_->message(this, QMessageBox::Information, tr("Failed to read model"),
                        tr("The PendSOM model could not be accessed"), QMessageBox::Ok, QMessageBox::Ok);
        return;
      }
      // Earlier versions are cleared first, so only the mapping written next remains in the file.
      AnnotationMapping::clear_previous_versions(model);
      mapping.to_json(model);
      if (!JsonFile::writeObject(path, model, &error)) {
        qWarning().noquote() << "writing the model file failed:" << path << error;
        asker_->message(this, QMessageBox::Warning, tr("Failed to write model"),
                        tr("The PendSOM model could not be accessed"), QMessageBox::Ok, QMessageBox::Ok);
        return;
      }
      asker_->message(this, QMessageBox::Information, tr("Model updated"),
                      tr("Annotation edits are now part of the last model:") + "\n" + path, QMessageBox::Ok,
                      QMessageBox::Ok);
    }
  }
}

// Asks for a target file, appends ".json" if needed and saves the global categories. The dialog
// history is updated only when the save succeeds.
void MainWindow::on_action_export_annotation_categories_triggered() {
  qDebug() << "MainWindow::on_action_export_annotation_categories_triggered";
  settings s;
  QString name = asker_->getSaveFileName(this, tr("Export annotation categories"),
                                         QDir(s.getLastDialogDirOrHome()).filePath("annotation-categories.json"),
                                         tr("Json (*.json)"));
  if (name.isEmpty()) {
    qDebug() << "saving annotation categories canceled";
    return;
  }
  name = withJsonEnding(name);
  qDebug() << "selected filename" << name;
  QString error;
  if (!AnnotationCategories::saveToFile(name, &error)) {
    qWarning().noquote() << "writing annotation categories failed:" << name << error;
    asker_->message(this, QMessageBox::Warning, tr("Failed to write file"), tr("Could not save to: ") + name,
                    QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  s.updateQFileDialoghistory(QFileInfo(name).absoluteDir());
  qInfo().noquote() << "saved annotation structure to" << name;
}

// Loads the global categories from a chosen file. A cancelled choice returns at once. The refresh
// after the message runs whether or not the load succeeded.
void MainWindow::on_action_import_annotation_categories_triggered() {
  qDebug() << "MainWindow::on_action_import_annotation_categories_triggered";
  settings s;
  const QString path = asker_->getOpenFileName(this, tr("Import annotation categories"), s.getLastDialogDirOrHome(),
                                               tr("Json (*.json)"));
  if (path.isEmpty()) {
    qDebug() << "import annotation categories canceled";
    return;
  }
  qInfo().noquote() << "loading annotation categories from" << path;
  QString error;
  if (!AnnotationCategories::loadFromFile(path, &error)) {
    qWarning().noquote() << "reading annotation categories failed:" << path << error;
    asker_->message(this, QMessageBox::Warning, tr("Failed to open file"),
                    tr("Could not open annotation categories: ") + path, QMessageBox::Ok, QMessageBox::Ok);
  }
  repaintStudyMap();
  // Enables annotations and updates the category views so that they reflect whatever categories
  // are now loaded.
  enable_annotations();
  burstViewCategoriesChanged();
}
