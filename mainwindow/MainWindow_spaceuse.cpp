// Space use from the Data menu: the density panel and its runs, the computed overlays.
#include <QDebug>
#include <QMessageBox>
#include <QPixmap>

#include <iomanip>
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
#include "spaceuse/BackgroundJobReach.h"
#include "spaceuse/KDEUtil.h"
#include "spaceuse/KDEWidget.h"
#include "spaceuse/ReachabilityRunner.h"
#include "spaceuse/SpaceUseTrace.h"
#include "timeviews/time_widget.h"

void MainWindow::createKdePanel() {
  kdeWidget_ = std::make_unique<KDEWidget>();
  connect(kdeWidget_.get(), &KDEWidget::recompute_kernel_density_map, this, &MainWindow::recompute_kernel_density_map);
  connect(kdeWidget_.get(), &KDEWidget::clear_overlays, this, &MainWindow::on_action_AnalyzeData_Clear_DBBMM_triggered);
  if (timeWidget)
    connect(timeWidget, &time_widget::region_changed, kdeWidget_.get(), &KDEWidget::receive_region_changed);
}

void MainWindow::on_action_AnalyzeData_Kernel_Density_Map_triggered() {
  if (kdeWidget_ && !kdeWidget_->isVisible()) kdeWidget_->show();
}

std::vector<GpsData> MainWindow::kdeFixes(AppStateGang& gang, const KDESettings& settings) {
  std::vector<GpsData> fixes;
  time_range range;
  if (settings.time_brackets && timeWidget) range = timeWidget->getTimeRange();
  for (GuiGrouping* grouping : gang.guiStudy->groupings) {
    if (!grouping->checked) continue;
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
  }
  return fixes;
}

void MainWindow::runReachJob(AppStateGang& gang, std::vector<GpsData>&& fixes, const KDESettings& settings) {
  BackgroundJobReach job(this, &gang, std::move(fixes), settings);
  BackgroundProgressDialog::start(this, &job, 0, 100);
}

void MainWindow::recompute_kernel_density_map(KDESettings settings) {
  std::cerr << "MainWindow::recompute_kernel_density_map" << std::endl;
  if (!kdeMutex.tryLock()) {
    std::cerr << "kde process running" << std::endl;
    return;
  }
  struct Unlock {
    QMutex& m;
    ~Unlock() { m.unlock(); }
  } unlock{kdeMutex};
  // Ids first: a progress dialog's event loop may let a study close meanwhile.
  std::vector<gang_id_t> ids;
  for (const auto& [id, gang] : appState.gangs) ids.push_back(id);
  for (gang_id_t id : ids) {
    const auto it = appState.gangs.find(id);
    if (it == appState.gangs.end() || !it->second || !it->second->guiStudy) continue;
    AppStateGang& gang = *it->second;
    std::vector<GpsData> fixes = kdeFixes(gang, settings);
    if (fixes.size() < 10) continue;
    if (settings.method == 2 && !settings.live_update) {
      runReachJob(gang, std::move(fixes), settings);
      continue;
    }
    try {
      const KernelRasterResult result = KDEUtil::doRaster(fixes, settings);
      applyKdeResult(gang, result, settings);
    } catch (const ReachTooExpensiveException& e) {
      std::cerr << "REACH: live recompute too expensive, falling back to background job: " << e.what() << std::endl;
      runReachJob(gang, std::move(fixes), settings);
      return;
    } catch (const std::exception& e) {
      // Any failure of one study's estimate ends the run; studies done so far keep theirs.
      qWarning().noquote() << "failed to compute KernelRasterResult for study" << gang.guiStudy->name << ":"
                           << QString::fromUtf8(e.what());
      return;
    }
  }
}

void MainWindow::replaceStudyOverlay(AppStateGang& gang, const QImage* image, const bounding_box& bounds) {
  auto pixmap = std::make_unique<QPixmap>(image ? QPixmap::fromImage(*image) : QPixmap());
  gang.overlayRefs.clear();  // each registration takes its layer off the map
  if (!mapWidget) return;
  gang.overlayRefs.push_back(std::make_unique<BaseLayerOverlayLayerRef>(
      *mapWidget, std::make_unique<OverlayLayerGeoRefImageImpl>(pixmap.release(), bounds)));
}

void MainWindow::applyKdeResult(AppStateGang& gang, const KernelRasterResult& result, const KDESettings& settings) {
  std::cerr << "result.xy3857Bounds_: " << result.xy3857Bounds_ << std::endl;
  replaceStudyOverlay(gang, result.image_.get(), result.xy3857Bounds_);
  if (kdeWidget_) {
    kdeWidget_->receive_computed_bandwidth(result.value_);
    if (settings.method == 2) kdeWidget_->receive_speed_stats(result.value_);
  }
  if (mapWidget) mapWidget->repaint();
}

void MainWindow::clearComputedOverlays() {
  for (const auto& [id, gang] : appState.gangs)
    if (gang) gang->overlayRefs.clear();
  clearMapInfoLabel();
  if (mapWidget) mapWidget->repaint();
}

void MainWindow::on_action_AnalyzeData_Clear_DBBMM_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_Clear_DBBMM_triggered" << std::endl;
  clearComputedOverlays();
}

void MainWindow::on_action_AnalyzeData_Calculate_DBBMM_triggered() {
  std::cerr << "MainWindow::on_action_AnalyzeData_Calculate_DBBMM_triggered" << std::endl;
  const QString pleaseSelect = tr("Please select a single trajectory for this operation");
  std::vector<gang_id_t> ids;
  for (const auto& [id, gang] : appState.gangs) ids.push_back(id);
  for (gang_id_t id : ids) {
    const auto it = appState.gangs.find(id);
    if (it == appState.gangs.end() || !it->second || !it->second->guiStudy) continue;
    AppStateGang& gang = *it->second;
    std::vector<GuiGrouping*> checked;
    for (GuiGrouping* g : gang.guiStudy->groupings)
      if (g->checked) checked.push_back(g);
    if (checked.size() != 1) {
      asker_->message(this, QMessageBox::Information,
                      checked.empty() ? tr("No data selected") : tr("Too many trajectories"), pleaseSelect,
                      QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
    EventSpace* space = nullptr;
    for (GuiSensor* sensor : checked.front()->sensors)
      if (auto* gps = dynamic_cast<MbStudyGpsSensorImpl*>(sensor->model.get())) {
        space = gps->study.get_event_space(gps->groupingName);
        break;
      }
    if (!space) continue;  // bursts only: nothing to fit
    std::vector<double> variances;
    DBBMMRasterResult raster;
    try {
      variances = DBBMMUtil::calculateAvgWinVarFromEventSpace(space);
      if (spaceuse::tracing()) {
        std::cerr << "var vector:\n" << std::setprecision(15);
        for (double v : variances) std::cerr << v << '\n';
      }
      raster = DBBMMUtil::rasterize(space, variances);
    } catch (const std::exception& e) {
      // Refused before anything changed: the track keeps its column and the study its overlay.
      const QString name = QString::fromStdString(space->getGroupingName());
      qWarning().noquote() << "Calculate DBBMM:" << name << ":" << QString::fromUtf8(e.what());
      asker_->message(this, QMessageBox::Warning, tr("Calculate DBBMM"),
                      tr("No Brownian bridge for grouping \"%1\": %2").arg(name, QString::fromUtf8(e.what())),
                      QMessageBox::Ok, QMessageBox::Ok);
      continue;
    }
    space->addOrReplaceAuxiliaryData(vocabulary::dbbmmAverageWindowVariance, variances);
    replaceStudyOverlay(gang, raster.image.get(), raster.bounds);
    if (mapWidget) mapWidget->repaint();
  }
}
