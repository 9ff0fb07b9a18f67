// The video synchronisation action: one window for the life of the main window, tied to the
// time line in both directions.
#include <QDebug>

#include <iostream>

#include "mainwindow/MainWindow.h"
#include "timeviews/time_widget.h"
#include "video/VideoSyncWidget.h"

void MainWindow::on_action_sync_video_data_triggered() {
  std::cerr << "MainWindow::on_action_action_sync_video_data_triggered" << std::endl;
  if (!videoSyncWidget_) {
    qDebug() << "create and connect video sync widget";
    videoSyncWidget_ = std::make_unique<VideoSyncWidget>(nullptr, asker_.get());
    VideoSyncWidget* w = videoSyncWidget_.get();
    connect(timeWidget, &time_widget::send_time, w, &VideoSyncWidget::receive_time);
    connect(timeWidget, &time_widget::playback_started, w, &VideoSyncWidget::unpause);
    connect(timeWidget, &time_widget::playback_stopped, w, &VideoSyncWidget::pause);
    connect(w, &VideoSyncWidget::mediaPlaying, timeWidget, &time_widget::receive_play);
    connect(w, &VideoSyncWidget::mediaPaused, timeWidget, &time_widget::receive_stop);
    connect(w, &VideoSyncWidget::send_time, timeWidget, &time_widget::receive_time);
  }
  // The window shows the time line's current time from the start, not only after it moves.
  if (const qint64 now = timeWidget->get_current_time(); now > 0) videoSyncWidget_->receive_time(nullptr, now);
  videoSyncWidget_->show();
}
