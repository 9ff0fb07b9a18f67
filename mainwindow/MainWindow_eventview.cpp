// The main window's side of the event view: creating it, connecting it to the time hub and
// handing it the event spaces of the checked GPS rows.
#include <QDebug>

#include "mainwindow/MainWindow.h"
#include "mainwindow/StudyTreeState.h"
#include "model/VirtualEventSpace.h"
#include "timeviews/EventWidget.h"

void MainWindow::createEventView() {
  eventWidget = new EventWidget;
  // Times and selections in both directions; the view ignores the hub's echo of its own.
  if (!connectTimeView(eventWidget, TimeBothWays)) qCritical() << "event view: time hub connection failed";
}

void MainWindow::eventViewSpacesChanged() {
  VirtualEventSpace& shown = *eventWidget->virtualEventSpace;
  shown.eventSpaces_ = studyTree_->virtualEventSpace.eventSpaces_;
  shown.rebuild();
  eventWidget->virtualEventSpaceChanged();
}
