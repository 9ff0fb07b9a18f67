// Closing what is open and ending the program: unsaved annotations, the close question of
// the opening roads, taking every open study apart, the Close and Exit commands and the
// shared warning box. The window's close event lives with the window's layout code.
#include <QCoreApplication>
#include <QDebug>
#include <QDockWidget>
#include <QWidget>

#include <iostream>

#include "annotation/IBurstSpaceAnnotations.h"
#include "bursts/BurstWidget.h"
#include "app/AppState.h"
#include "loading/MbStudyRequest.h"
#include "loading/StudyMbStudyImpl.h"
#include "loading/StudyTimeControl.h"
#include "loading/mbstudy.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/StudyTreeState.h"
#include "mainwindow/WindowAsker.h"
#include "mainwindow/MainWindow.h"
#include "map/AreaStatsWidget.h"
#include "model/VirtualBurstSpace.h"
#include "model/VirtualEventSpace.h"
#include "timeviews/EventWidget.h"
#include "timeviews/GroupingsEpisodesForm.h"
#include "timeviews/RefDataTableForm.h"

bool MainWindow::getNeedsSaving() {
  for (const auto& [id, gang] : appState.gangs) {
    // Samples (saving disabled) and cloud scenes never count.
    if (!gang || !gang->study || !gang->loadContext || !gang->loadContext->enableAnnotationsSaving) continue;
    if (!gang->study->has_burst_space_annotations()) continue;
    for (IBurstSpaceAnnotations* set : gang->study->get_all_burst_space_annotations())
      if (set && set->getNeedsSaving()) return true;
  }
  return false;
}

bool MainWindow::askOkCancel(QWidget* parent, const QString& title, const QString& text) {
  return asker_->message(parent, QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                         QMessageBox::Ok) == QMessageBox::Ok;
}

bool MainWindow::ensureAllClosed() {
  if (appState.gangs.empty()) return true;
  const QString text =
      getNeedsSaving() ? tr("Currently open data needs to be closed, but there is unsafed data! Continue with closing?")
                       : tr("Currently open data needs to be closed! Continue with closing?");
  if (!askOkCancel(nullptr, tr("Close"), text)) return false;
  closeAll();
  return true;
}

void MainWindow::registerStudyWindow(QWidget* window) {
  if (window) studyWindows_.push_back(QPointer<QWidget>(window));
}

int MainWindow::openStudyWindowCount() const {
  int n = 0;
  for (const QPointer<QWidget>& w : studyWindows_)
    if (w) ++n;
  return n;
}

void MainWindow::closeAll() {
  std::cerr << "MainWindow::closeAll" << std::endl;
  setAnnotationGuiEnabled(false, false, false);
  showReferenceData(false);
  refDataTableForm->clearRefData();  // before the studies that own the data go

  // Windows that show a study's data (event editors and the like) hold pointers into it:
  // they go before the study does.
  std::vector<QPointer<QWidget>> windows;
  windows.swap(studyWindows_);
  for (QPointer<QWidget>& w : windows)
    if (w) {
      w->close();
      delete w.data();
    }

  // The viewer's pages belong to the closing studies: the floating dock goes with them
  // instead of staying on screen empty or with their last picture.
  deleteReportViewer();
  if (dockReportViewer) dockReportViewer->hide();

  IStudyMapView* map = studyTree_->mapView;
  removeStudyRectangleSelectionHandlers();
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang) continue;
    gang->guiStudy.reset();
    gang->layerRefs.clear();
    gang->pickLayerRef.reset();
    gang->trackDataSource.reset();
  }
  // The hull layers went with the studies: their areas go from the list too.
  if (areaStatsWidget) {
    areaStatsWidget->resetHullData();
    areaStatsWidget->listRefresh();
  }
  // With the rows gone the virtual spaces no longer name anything of the closing studies
  // (burst spaces, event spaces and annotation sets alike), so the studies can go.
  try {
    refreshVirtualSpaces();
  } catch (const std::exception& e) {
    // Closing must finish: nothing is open any more, so the views get nothing.
    qCritical() << "virtual-space refresh failed while closing:" << e.what();
    studyTree_->virtualEventSpace.eventSpaces_.clear();
    studyTree_->virtualEventSpace.rebuild();
    eventViewSpacesChanged();
    studyTree_->virtualBurstSpace.removeAll();
    studyTree_->virtualBurstSpace.rebuild();
    burstViewSpacesChanged();
  }
  // The episodes found in the closed studies' tracks: their tabs and their overlay with its
  // tree branch go with them. Overlays opened from files belong to no study and stay.
  if (episodesForm) episodesForm->removeAllGroupingEpisodes();
  removeEpisodeOverlays();
  clearDensityPanel();
  clearMapInfoLabel();
  if (map) map->scheduleRepaint();
  waitForImuFits();
  appState.cleanupAllGangs();
  resetSegmentationState();

  studyTree_->activeGroupingName.clear();
  burstViewActiveGroupingChanged();
  studyTree_->overallTimeRange = recalculateTimeRange();
  if (IStudyTimeControl* time = studyTree_->timeControl) {
    time->setStartTimeAndEndTime(studyTree_->overallTimeRange);
    time->initSettings();
  }
  emit structure_changed();
  // Last, so that nothing the time hub sent while it was reset stays on show.
  if (eventWidget) eventWidget->clearView();
  // Also a selection that never went through the hub (bursts by GPS coverage): a category
  // click would otherwise annotate the next study with it.
  if (burstWidget) burstWidget->clearView();
  showQuickFactsForm(false);
  if (map) map->center_to(2, 0.0, 0.0);  // the world, whatever zoom the closed study had
}

void MainWindow::on_action_close_triggered() {
  std::cout << "MainWindow::on_action_close_triggered" << std::endl;
  if (getNeedsSaving() && !askOkCancel(nullptr, tr("Close"), tr("There is unsafed data! Continue with closing?")))
    return;
  closeAll();
}

void MainWindow::on_action_exit_triggered() {
  std::cout << "MainWindow::on_action_exit_triggered" << std::endl;
  if (getNeedsSaving() && !askOkCancel(nullptr, tr("Exit"), tr("Some of your work is not yet saved! Exit anyway?")))
    return;
  // The close event does not run on this road: no layout or bookmarks are stored.
  QCoreApplication::quit();
}

void MainWindow::warningPopup(const QString& title, const QString& text, Qt::TextFormat format) {
  qWarning().noquote() << "Warning message: " + text;
  asker_->message(nullptr, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, format);
}
