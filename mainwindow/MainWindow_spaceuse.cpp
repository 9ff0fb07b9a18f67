// Space use from the Data menu: the density panel and its runs, the computed overlays.
#include <QDebug>
#include <QMessageBox>
#include <QPixmap>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

#include "app/AppState.h"
#include "app/BackgroundProgressDialog.h"
#include "geodata/OverlayLayerGeoRefImageImpl.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindow_ui.h"
#include "mainwindow/WindowAsker.h"
#include "map/ILayerRef.h"
#include "map/map_widget.h"
#include "model/EventSpace.h"
#include "model/vocabulary.h"
#include "spaceuse/DBBMM.h"
#include "spaceuse/BackgroundJobDbbmm.h"
#include "spaceuse/BackgroundJobReach.h"
#include "spaceuse/KDEUtil.h"
#include "spaceuse/KDEWidget.h"
#include "spaceuse/ReachabilityRunner.h"
#include "timeviews/EventWidget.h"
#include "timeviews/time_widget.h"

// Builds the density panel and its live worker and wires their signals to this window. Call it
// before `recompute_kernel_density_map`, which dereferences `liveDensity_` without a check. The
// panel's clear button reuses the Clear DBBMM action, so it drops every study's overlay. The time
// widget's region signal is connected only if `timeWidget` already exists at this point.
void MainWindow::createKdePanel() {
  liveDensity_ = std::make_unique<LiveDensity>();
  connect(liveDensity_.get(), &LiveDensity::finished, this, &MainWindow::liveDensityFinished);
  kdeWidget_ = std::make_unique<KDEWidget>();
  connect(kdeWidget_.get(), &KDEWidget::recompute_kernel_density_map, this, &MainWindow::recompute_kernel_density_map);
  connect(kdeWidget_.get(), &KDEWidget::clear_overlays, this, &MainWindow::on_action_AnalyzeData_Clear_DBBMM_triggered);
  if (timeWidget)
    connect(timeWidget, &time_widget::region_changed, kdeWidget_.get(), &KDEWidget::receive_region_changed);
}

void MainWindow::on_action_AnalyzeData_Kernel_Density_Map_triggered() {
  // Does nothing before `createKdePanel` has run, or when the panel is already shown.
  if (kdeWidget_ && !kdeWidget_->isVisible()) kdeWidget_->show();
}

// Collects, in grouping order, the fixes of every GPS sensor under a checked grouping. With time
// brackets on, it keeps only fixes inside the time widget's range, bounds included. `trackStarts`
// gets the offset where each later grouping's fixes begin. `groupings` gets the names of the
// groupings that gave any fix. Example: A gives 5 fixes, B 0 and C 3; the result has 8 fixes,
// trackStarts {5} and groupings {A, C}.
std::vector<GpsData> MainWindow::kdeFixes(AppStateGang& gang, const KDESettings& settings,
                                          std::vector<size_t>* trackStarts, QStringList* groupings) {
  std::vector<GpsData> fixes;
  time_range range;
  // Without brackets the range stays default and is never read.
  if (settings.time_brackets && timeWidget) range = timeWidget->getTimeRange();
  for (GuiGrouping* grouping : gang.guiStudy->groupings) {
    if (!grouping->checked) continue;
    const size_t first = fixes.size();
    for (GuiSensor* sensor : grouping->sensors) {
      auto* gps = dynamic_cast<MbStudyGpsSensorImpl*>(sensor->model.get());
      if (!gps) continue;
      const EventSpace* space = gps->study.get_event_space(gps->groupingName);
      if (!space) continue;
      for (int i = 0; i < space->getNumEvents(); ++i) {
        const GpsData& f = space->getEvent(i);
        if (settings.time_brackets && (f.timestamp < range.min || f.timestamp > range.max)) continue;
        fixes.push_back(f);
      }
    }
    // Each grouping is a track of its own: no reachability step joins two animals.
    if (fixes.size() > first) {
      // The first track starts at offset 0 implicitly, so it gets no entry; a grouping with no
      // fixes adds no start and no name.
      if (trackStarts && first > 0) trackStarts->push_back(first);
      if (groupings) groupings->push_back(QString::fromStdString(grouping->name));
    }
  }
  return fixes;
}

// Runs the reachability estimate as a background job under a progress dialog, 0 to 100. The job is
// a local of this frame, and its refusal is read once `start` returns. A refusal is reported as
// not live, so it is always shown.
void MainWindow::runReachJob(AppStateGang& gang, std::vector<GpsData>&& fixes, const KDESettings& settings,
                             std::vector<size_t> trackStarts, const QStringList& groupings) {
  BackgroundJobReach job(this, &gang, std::move(fixes), settings, std::move(trackStarts));
  BackgroundProgressDialog::start(this, &job, 0, 100);
  if (!job.refusal.empty()) refuseDensity(groupings, QString::fromStdString(job.refusal), false);
}

// Always logs the refusal. Example: groupings {A, B} and reason R give `No density map for
// groupings "A", "B": R`.
void MainWindow::refuseDensity(const QStringList& groupings, const QString& reason, bool live) {
  QStringList quoted;
  for (const QString& g : groupings) quoted << "\"" + g + "\"";
  const QString text = tr("No density map for %1 %2: %3")
                           .arg(groupings.size() == 1 ? tr("grouping") : tr("groupings"), quoted.join(", "), reason);
  qWarning().noquote() << text;
  // A live update repeats on every change: the same refusal is shown once.
  if (live && text == lastDensityRefusal_) return;
  // Only a live refusal is remembered; a plain one clears the memory, so the next identical live
  // refusal is shown again.
  lastDensityRefusal_ = live ? text : QString();
  asker_->message(this, QMessageBox::Warning, tr("Kernel Density Map"), text, QMessageBox::Ok, QMessageBox::Ok);
}

void MainWindow::recompute_kernel_density_map(KDESettings settings) {
  std::cerr << "MainWindow::recompute_kernel_density_map" << std::endl;
  // Only one run at a time: a request that arrives while another holds the lock is dropped, not
  // queued.
  if (!kdeMutex.tryLock()) {
    std::cerr << "kde process running" << std::endl;
    return;
  }
  // Every accepted request gets a new, higher number, whether it is live or plain.
  const uint64_t sequence = ++densityRequests_;
  if (settings.live_update) {
    // A live run does its work in `LiveDensity`, so the lock is released before the request is
    // handed over.
    kdeMutex.unlock();
    requestLiveDensity(settings, sequence);
    return;
  }
  // Releases the lock on every exit from here on, including the return in the catch.
  struct Unlock {
    QMutex& m;
    ~Unlock() { m.unlock(); }
  } unlock{kdeMutex};
  // Queued live requests are discarded; a live run already going is discarded when it finishes, by
  // the sequence check in `liveDensityFinished`.
  liveDensity_->dropPending();
  densityApplied_ = sequence;  // a live run still going is older than this one
  // Ids first: a progress dialog's event loop may let a study close meanwhile.
  std::vector<gang_id_t> ids;
  for (const auto& [id, gang] : appState.gangs) ids.push_back(id);
  for (gang_id_t id : ids) {
    const auto it = appState.gangs.find(id);
    if (it == appState.gangs.end() || !it->second || !it->second->guiStudy) continue;
    AppStateGang& gang = *it->second;
    std::vector<size_t> starts;
    QStringList groupings;
    std::vector<GpsData> fixes = kdeFixes(gang, settings, &starts, &groupings);
    // Studies with fewer than 10 fixes get no estimate and no message; their old overlay stays.
    if (fixes.size() < 10) continue;
    // Method 2 is the reachability estimate, which runs as a background job; every other method is
    // rastered here by `KDEUtil::doRaster`, with no progress dialog.
    if (settings.method == 2) {
      runReachJob(gang, std::move(fixes), settings, std::move(starts), groupings);
      continue;
    }
    try {
      const KernelRasterResult result = KDEUtil::doRaster(fixes, settings, starts);
      applyKdeResult(gang, result, settings);
    } catch (const std::exception& e) {
      // Any failure of one study's estimate ends the run; studies done so far keep theirs.
      qWarning().noquote() << "failed to compute KernelRasterResult for study" << gang.guiStudy->name << ":"
                           << QString::fromUtf8(e.what());
      refuseDensity(groupings, QString::fromUtf8(e.what()), false);
      return;
    }
  }
}

// Builds one request that holds, for each open study with a row and at least 10 fixes, its id, its
// fixes, its track starts and its grouping names. If no study qualifies, nothing is requested and
// the overlays stay as they are.
void MainWindow::requestLiveDensity(const KDESettings& settings, uint64_t sequence) {
  LiveDensityRequest request;
  request.sequence = sequence;
  request.settings = settings;
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    LiveDensityStudy study;
    study.id = id;
    study.fixes = kdeFixes(*gang, settings, &study.trackStarts, &study.groupings);
    if (study.fixes.size() < 10) continue;
    request.studies.push_back(std::move(study));
  }
  if (request.studies.empty()) return;
  liveDensity_->request(std::move(request));
}

// Applies a live outcome. Each study that is done gets its overlay, unless it has closed. At most
// one failed study is handled. If the failure was that the live run was too expensive, the study
// is sent to the background reachability job. Any other failure is reported as a live refusal.
void MainWindow::liveDensityFinished(std::shared_ptr<LiveDensityOutcome> outcome) {
  // A run requested before the last applied one (a plain run meanwhile) is stale.
  if (!outcome || outcome->sequence <= densityApplied_) return;
  densityApplied_ = outcome->sequence;
  for (const LiveDensityOutcome::Done& done : outcome->done) {
    const auto it = appState.gangs.find(done.id);
    if (it == appState.gangs.end() || !it->second || !it->second->guiStudy) continue;  // closed meanwhile
    applyKdeResult(*it->second, *done.result, outcome->settings);
  }
  if (outcome->failedStudy) {
    const LiveDensityStudy& failed = *outcome->failedStudy;
    const auto it = appState.gangs.find(failed.id);
    if (it == appState.gangs.end() || !it->second || !it->second->guiStudy) return;
    AppStateGang& gang = *it->second;
    if (outcome->tooExpensive) {
      std::cerr << "REACH: live recompute too expensive, falling back to background job: " << outcome->failure
                << std::endl;
      // The fallback needs the same lock as a plain run; if a run holds it, the fallback is
      // skipped.
      if (!kdeMutex.tryLock()) {
        std::cerr << "kde process running" << std::endl;
        return;
      }
      struct Unlock {
        QMutex& m;
        ~Unlock() { m.unlock(); }
      } unlock{kdeMutex};
      // A copy is needed because the failed study lives in the shared outcome as const.
      std::vector<GpsData> fixes = failed.fixes;
      runReachJob(gang, std::move(fixes), outcome->settings, failed.trackStarts, failed.groupings);
      return;
    }
    qWarning().noquote() << "failed to compute KernelRasterResult for study" << gang.guiStudy->name << ":"
                         << QString::fromStdString(outcome->failure);
    refuseDensity(failed.groupings, QString::fromStdString(outcome->failure), true);
    return;
  }
  // Reached only with no failure; clearing the memory lets the same refusal show again if it comes
  // back later.
  lastDensityRefusal_.clear();
}

void MainWindow::replaceStudyOverlay(AppStateGang& gang, const QImage* image, const bounding_box& bounds) {
  // A null image gives an empty pixmap, so the study still gets an overlay layer, with nothing
  // drawn.
  auto pixmap = std::make_unique<QPixmap>(image ? QPixmap::fromImage(*image) : QPixmap());
  gang.overlayRefs.clear();  // each registration takes its layer off the map
  // With no map widget, the study is left with no overlay.
  if (!mapWidget) return;
  gang.overlayRefs.push_back(std::make_unique<BaseLayerOverlayLayerRef>(
      *mapWidget, std::make_unique<OverlayLayerGeoRefImageImpl>(pixmap.release(), bounds)));
}

void MainWindow::applyKdeResult(AppStateGang& gang, const KernelRasterResult& result, const KDESettings& settings) {
  std::cerr << "result.xy3857Bounds_: " << result.xy3857Bounds_ << std::endl;
  replaceStudyOverlay(gang, result.image_.get(), result.xy3857Bounds_);
  if (kdeWidget_) {
    // The result's single value goes to the panel as the computed bandwidth, and for method 2 also
    // as the speed statistics.
    kdeWidget_->receive_computed_bandwidth(result.value_);
    if (settings.method == 2) kdeWidget_->receive_speed_stats(result.value_);
  }
  if (mapWidget) mapWidget->repaint();
}

// Removes the computed overlay of every open study and clears the map's info label; the density
// panel's figures are kept.
void MainWindow::clearComputedOverlays() {
  for (const auto& [id, gang] : appState.gangs)
    if (gang) gang->overlayRefs.clear();
  clearMapInfoLabel();
  if (mapWidget) mapWidget->repaint();
}

// Clears the panel's figures and forgets the last refusal, so the next one is shown even if it is
// the same.
void MainWindow::clearDensityPanel() {
  if (kdeWidget_) kdeWidget_->clear_computed_figures();
  lastDensityRefusal_.clear();
}

void MainWindow::on_action_AnalyzeData_Clear_DBBMM_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_Clear_DBBMM_triggered" << std::endl;
  clearComputedOverlays();
}

// Fits a Brownian bridge for each open study in turn. Each study must have exactly one checked
// grouping, and the first study that does not ends the whole action with a message; studies done
// before it keep their results. Its result goes into the track as an auxiliary variance column,
// and the raster becomes the study's overlay.
void MainWindow::on_action_AnalyzeData_Calculate_DBBMM_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_Calculate_DBBMM_triggered" << std::endl;
  const QString pleaseSelect = tr("Please select a single trajectory for this operation");
  std::vector<gang_id_t> ids;
  // Ids are copied first, because the progress dialog's event loop may let a study close while the
  // loop runs.
  for (const auto& [id, gang] : appState.gangs) ids.push_back(id);
  for (gang_id_t id : ids) {
    auto it = appState.gangs.find(id);
    if (it == appState.gangs.end() || !it->second || !it->second->guiStudy) continue;
    std::vector<GuiGrouping*> checked;
    for (GuiGrouping* g : it->second->guiStudy->groupings)
      if (g->checked) checked.push_back(g);
    if (checked.size() != 1) {
      asker_->message(this, QMessageBox::Information,
                      checked.empty() ? tr("No data selected") : tr("Too many trajectories"), pleaseSelect,
                      QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
    EventSpace* space = nullptr;
    // Only the first GPS sensor of the grouping is used.
    for (GuiSensor* sensor : checked.front()->sensors)
      if (auto* gps = dynamic_cast<MbStudyGpsSensorImpl*>(sensor->model.get())) {
        space = gps->study.get_event_space(gps->groupingName);
        break;
      }
    if (!space) continue;  // bursts only: nothing to fit
    // The name is copied before the job, for the message if it refuses.
    const std::string grouping = space->getGroupingName();
    // The fit, and the copy of the fixes it works on, run off the GUI thread; the window
    // keeps painting.
    BackgroundJobDbbmm job(*space);
    BackgroundProgressDialog::start(this, &job, 0, 100);
    // Cancelling ends the action for the remaining studies as well.
    if (!job.completed && job.refusal.empty()) return;  // cancelled: nothing changes
    // The study may have closed while the dialog ran.
    it = appState.gangs.find(id);
    if (it == appState.gangs.end() || !it->second || !it->second->guiStudy) continue;
    AppStateGang& gang = *it->second;
    // A variance count that differs from the track's fix count is treated like a refusal; the
    // reason shown may then be empty.
    if (!job.refusal.empty() || size_t(space->getNumEvents()) != job.variances.size()) {
      // Refused before anything changed: the track keeps its column and the study its overlay.
      const QString name = QString::fromStdString(grouping);
      const QString reason = QString::fromStdString(job.refusal);
      qWarning().noquote() << "Calculate DBBMM:" << name << ":" << reason;
      asker_->message(this, QMessageBox::Warning, tr("Calculate DBBMM"),
                      tr("No Brownian bridge for grouping \"%1\": %2").arg(name, reason), QMessageBox::Ok,
                      QMessageBox::Ok);
      continue;
    }
    // A fix left out (no finite position) has no variance: it is flagged invalid.
    std::vector<char> valid(job.variances.size(), char(255));
    for (size_t i = 0; i < valid.size(); ++i)
      if (std::isnan(job.variances[i])) valid[i] = 0, job.variances[i] = 0;
    // The old column is removed first, so a repeated run replaces it rather than adding a second
    // one.
    space->removeAuxiliaryData(vocabulary::dbbmmAverageWindowVariance);
    space->addAuxiliaryData(vocabulary::dbbmmAverageWindowVariance, std::move(valid), std::move(job.variances));
    // The event view shows the new column as a lane at once, as it does for other new columns.
    if (eventWidget) {
      eventViewSpacesChanged();
      eventWidget->update();
    }
    replaceStudyOverlay(gang, job.raster.image.get(), job.raster.bounds);
    if (mapWidget) mapWidget->repaint();
  }
}
