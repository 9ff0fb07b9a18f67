// The main window's side of the time hub: creating it, connecting it to the window and to
// the views, the time and region keys, and the time label of screenshots and video frames.
#include <QDebug>

#include <iostream>
#include <limits>

#include "mainwindow/MainWindow.h"
#include "timeviews/TimeHubMath.h"
#include "timeviews/time_widget.h"

void MainWindow::createTimeControl() {
  // No data yet: the empty range.
  timeWidget = new time_widget(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min());
  connect(timeWidget, SIGNAL(send_time(TimeClient*, qint64)), this, SLOT(receive_time(TimeClient*, qint64)));
  connect(timeWidget, SIGNAL(playback_started()), this, SLOT(playback_started()));
  connect(timeWidget, SIGNAL(playback_stopped()), this, SLOT(playback_stopped()));
  // The map form, the event and burst views and the tool windows connect themselves with
  // connectTimeView once they exist; the recorder's and bookmarks' signals go to them.
}

bool MainWindow::connectTimeView(QObject* view, int links) {
  if (!view) return false;
  bool ok = true;
  if (links & TimeToView)
    ok &= bool(connect(timeWidget, SIGNAL(send_time(TimeClient*, qint64)), view,
                       SLOT(receive_time(TimeClient*, qint64))));
  if (links & TimeFromView)
    ok &= bool(connect(view, SIGNAL(send_time(TimeClient*, qint64)), timeWidget,
                       SLOT(receive_time(TimeClient*, qint64))));
  if (links & SelectionToView)
    ok &= bool(connect(timeWidget, SIGNAL(send_time_selection_range(TimeClient*, vector<time_range>)), view,
                       SLOT(receive_time_selection_range(TimeClient*, vector<time_range>))));
  if (links & SelectionFromView)
    ok &= bool(connect(view, SIGNAL(send_time_selection_range(TimeClient*, vector<time_range>)), timeWidget,
                       SLOT(receive_time_selection_range(TimeClient*, vector<time_range>))));
  if (links & RegionToView) ok &= bool(connect(timeWidget, SIGNAL(region_changed()), view, SLOT(region_changed())));
  return ok;
}

QString MainWindow::currentTimeLabel() const { return timeLabel(timeWidget->get_current_time()); }

void MainWindow::handleShortcutTimeStepForward() {
  std::cerr << "handleShortcutTimeStepForward" << std::endl;
  timeWidget->set_current_time(nullptr, timemath::saturatingAdd(timeWidget->get_current_time(), 60000));
}

void MainWindow::handleShortcutTimeStepBackward() {
  std::cerr << "handleShortcutTimeStepBackward" << std::endl;
  timeWidget->set_current_time(nullptr, timemath::saturatingSub(timeWidget->get_current_time(), 60000));
}

void MainWindow::handleShortcutCurrentTimestampToRegionStart() {
  std::cerr << "handleShortcutCurrentTimestampToRegionStart" << std::endl;
  timeWidget->set_region_start_time(timeWidget->get_current_time());
}

void MainWindow::handleShortcutCurrentTimestampToRegionEnd() {
  std::cerr << "handleShortcutCurrentTimestampToRegionEnd" << std::endl;
  timeWidget->set_region_end_time(timeWidget->get_current_time());
}

void MainWindow::handleShortcutClearRegion() {
  std::cerr << "handleShortcutClearRegion" << std::endl;
  timeWidget->clear_region();
}
