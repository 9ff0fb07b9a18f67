// The main window's side of the burst view: creating it, connecting it to the time hub, and
// handing it the checked burst rows, the annotation sets, the categories and the active
// grouping.
#include <QDebug>
#include <QDockWidget>
#include <QLayout>

#include "bursts/BurstPaintPanel.h"
#include "bursts/BurstWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/StudyTreeState.h"
#include "model/VirtualBurstSpace.h"

void MainWindow::createBurstView() {
  burstWidget = new BurstWidget(this);
  // Times and selections in both directions; the view ignores the hub's echo of its own.
  if (!connectTimeView(burstWidget, TimeBothWays)) qCritical() << "burst view: time hub connection failed";
}

void MainWindow::connectBurstViewDock() {
  connect(dockAccelerationData, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (!visible) repaintStudyMap();
  });
}

void MainWindow::burstViewSpacesChanged() {
  const VirtualBurstSpace& all = studyTree_->virtualBurstSpace;
  VirtualBurstSpace& shown = *burstWidget->getVirtualBurstSpace();
  shown.removeAll();
  for (size_t i = 0; i < all.burstSpaces_.size(); ++i)
    shown.add(all.burstSpaces_[i], all.eventsByBursts_[i], all.names_[i]);
  shown.annotations_ = all.annotations_;
  shown.annotationGroupingNames_ = all.annotationGroupingNames_;
  shown.dirty_ = true;
  shown.rebuild();
  burstWidget->virtualBurstSpaceChanged();
}

void MainWindow::showBurstViewRows() {
  showAcceleratorWindow(true);
  // A run that never showed the dock stores it at its smallest, with room for the category
  // bar alone, and the next run restores it so: such a dock gets its first-start height.
  constexpr int kLeastCanvasHeight = 100;
  if (!isVisible() || dockAccelerationData->isFloating()) return;
  if (layout()) layout()->activate();
  if (burstWidget->getPaintPanel()->height() < kLeastCanvasHeight)
    resizeDocks({dockAccelerationData}, {ACCELERATION_DOCK_HEIGHT}, Qt::Vertical);
}

void MainWindow::burstViewCategoriesChanged() {
  burstWidget->annotationCategoriesChanged();
  burstWidget->getPaintPanel()->update();
}

void MainWindow::burstViewActiveGroupingChanged() {
  burstWidget->setActiveGrouping(QString::fromStdString(studyTree_->activeGroupingName));
}
