// The map form's screenshots and ffmpeg videos.
#include <algorithm>

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include "app/settings.h"
#include "map/map_form.h"
#include "map/map_form_asker.h"
#include "map/map_recording.h"
#include "map/map_widget.h"
#include "ui_map_form.h"

namespace {
// How many bytes of ffmpeg's standard error errorTail_ keeps for the failure messages.
constexpr int kErrorTailBytes = 4000;

// The last lines of ffmpeg's standard error (its progress reports end in carriage returns).
QString lastLines(const QByteArray& err, int lines) {
  // Carriage returns become line breaks, so each progress report counts as a line, and empty lines
  // are dropped: "a\rb\n\n" gives the two lines a and b.
  const QStringList all = QString::fromLocal8Bit(err).replace(QLatin1Char('\r'), QLatin1Char('\n'))
                              .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Starts at size minus lines, but not below 0: with 2 lines and 4 wanted, both lines come back.
  return all.mid(std::max(0, int(all.size()) - lines)).join(QLatin1Char('\n')).trimmed();
}
}  // namespace

bool map_form::selectVideoProcessWorkingDirectory() {
  // Chosen once: whether the folder still exists is not checked again.
  if (!videoFolder.isEmpty()) return true;

  settings s;
  QFileDialog dialog(this, tr("Specify a folder for your videos/snapshots"), QString(), QString());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setHistory(s.getQFileDialoghistory());
  // A cancelled dialog leaves videoFolder empty, so the next screenshot or video asks again.
  if (asker_->exec(dialog) != QDialog::Accepted) {
    videoFolder.clear();
    return false;
  }
  // The directory goes back into the settings' dialog history, which seeded the dialog above.
  s.updateQFileDialoghistory(dialog.directory());
  const QStringList selected = dialog.selectedFiles();
  if (!selected.isEmpty()) videoFolder = selected.first();
  if (videoFolder.isEmpty()) {
    qDebug() << "Error, no directory selected";
    return false;
  }
  // A selection that is not a directory gives false, but videoFolder keeps it, so later calls
  // return true at once.
  return QFileInfo(videoFolder).isDir();
}

void map_form::startRecording() {
  qDebug() << "map_form::startRecording";
  // An open process is the recording state that isRecording reports.
  if (videoProcess.isOpen()) {
    // The hub asks only once per recording; a second start keeps the running video.
    qWarning() << "map_form::startRecording: a video is already being recorded";
    return;
  }
  if (!selectVideoProcessWorkingDirectory()) {
    asker_->message(QMessageBox::Warning, tr("Could not start video recording"),
                    tr("Setting the path for saving videos was not successful"));
    emit cancel_record_video();
    return;
  }

  // The local start time as yyyyMMddHHmmss_ followed by the tag; freeCapturePath builds the file
  // path from folder, stem and extension.
  const QString stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss_")) + VIDEO_DEFAULT_TAG;
  const QString path = maprecording::freeCapturePath(videoFolder, stem, QLatin1Char('.') + VIDEO_DEFAULT_FORMAT);
  const QString program = ffmpegProgram();
  const QStringList arguments = maprecording::ffmpegArguments(path);
  qDebug().noquote() << program << arguments.join(QLatin1Char(' '));

  // Separate channels keep ffmpeg's progress on standard error apart from its standard output.
  videoProcess.setProcessChannelMode(QProcess::SeparateChannels);
  videoProcess.start(program, arguments, QIODevice::ReadWrite | QIODevice::Unbuffered);
  if (!videoProcess.waitForStarted(startWaitMs_)) {
    const QString reason = videoProcess.errorString();
    qWarning().noquote() << "Process 'ffmpeg' failed to start, err:" << videoProcess.readAllStandardError()
                         << "out:" << videoProcess.readAllStandardOutput() << "reason:" << reason;
    // The process is closed before the box appears, so isRecording is already false while the user
    // reads it.
    abandonProcess();
    asker_->message(QMessageBox::Warning, tr("Could not start video recording"),
                    tr("The video encoder %1 could not be started: %2").arg(QDir::toNativeSeparators(program), reason));
    emit cancel_record_video();
    return;
  }
  qDebug() << "Process 'ffmpeg' started";
  // The counters and the error tail are reset only after a successful start; a failed start leaves
  // the previous video's values.
  errorTail_.clear();
  framesWritten = 0;
  videoFile = path;
  // The size label is shown so the user sees the frame size the video will get.
  showViewportSize();
  asker_->message(QMessageBox::Information, tr("Start recording"),
                  tr("Press 'Play' to record frames. Press (R)ecord again to save your video."));
}

QPixmap map_form::renderMap() {
  // The labels just set or hidden get their geometry now, not at the next event loop pass.
  layout()->activate();
  // The form is a child of the map, so DrawChildren puts its visible labels, the time stamp among
  // them, into the frame.
  QPixmap pixmap(map->size());
  map->render(&pixmap, QPoint(0, 0), QRegion(map->rect()), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return pixmap;
}

void map_form::addVideoFrame(const QString& text) {
  if (!videoProcess.isOpen()) return;
  qDebug() << "map_form::addVideoFrame";
  ui->videoTimestamp->setText(maprecording::trimmedTimeText(text));
  // Zoom controls and the size label are hidden so a frame shows only the map and the time stamp.
  hideZoomControl();
  hideViewportSize();
  update();

  QPixmap pixmap = renderMap();
  if (scaleFramesTo720) {
    const int w = maprecording::widthAt720(pixmap.width(), pixmap.height());
    qDebug() << "input pixmap" << pixmap.size() << "expected video size" << QSize(w, 720);
    pixmap = pixmap.scaled(w, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    qDebug() << "pixmap size" << pixmap.size();
  }
  const QImage frame = pixmap.toImage();
  // The frame that is encoded may be smaller than the rendered one; any difference in width and
  // height is logged.
  const QImage even = maprecording::evenFrame(frame);
  if (even.size() != frame.size())
    qDebug() << "even map: " << frame.width() - even.width() << frame.height() - even.height() << frame.width()
             << frame.height();
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    even.save(&buffer, "PNG", 100);
  }

  // Waiting on standard error gives readProgress the chance to update ffmpegFrame before this
  // frame is written.
  if (adaptiveRead)
    adaptiveWait();
  else
    waitForOutput(20);
  qDebug() << "frames rendered/processed:" << framesWritten << "/" << ffmpegFrame;

  // ffmpeg may have ended while we waited for its output; then the frame is dropped.
  if (videoProcess.isOpen()) {
    // A short write does not count the frame, so framesWritten counts only frames ffmpeg received
    // whole.
    if (videoProcess.write(png) == png.size())
      ++framesWritten;
    else
      qWarning().noquote() << "video frame not written: " + videoProcess.errorString();
  }
  // Only the zoom controls come back; the size label stays hidden and the time stamp stays set
  // between frames.
  showZoomControl();
}

void map_form::waitForOutput(int ms) {
  // ffmpeg reports on standard error; waiting on that channel lets the progress parsing run.
  videoProcess.setReadChannel(QProcess::StandardError);
  videoProcess.waitForReadyRead(ms);
  // Standard output is made the read channel again once the wait is over.
  videoProcess.setReadChannel(QProcess::StandardOutput);
}

void map_form::adaptiveWait() {
  // Only frames 0, 30, 60 and so on wait, one wait per second of video at 30 frames per second;
  // framesWritten does not yet count the frame being added.
  if (framesWritten % 30 != 0) return;
  waitForOutput(readWaitMs);
  // ffmpegFrame stays -1 until ffmpeg has reported a frame, and until then there is no lag to
  // measure.
  if (ffmpegFrame == -1) return;
  // The lag is frames written minus frames ffmpeg reports: 90 written and 60 reported pass a lag
  // of 30.
  readWaitMs = maprecording::nextReadWait(readWaitMs, framesWritten - ffmpegFrame);
}

void map_form::readProgress() {
  const QByteArray chunk = videoProcess.readAllStandardError();
  // The log shows the text only up to the first NUL byte; the whole chunk still goes to the
  // parsing and the tail.
  const int nul = chunk.indexOf('\0');
  qDebug().noquote() << "video err: " + QString::fromLocal8Bit(nul < 0 ? chunk : chunk.left(nul));
  // The previous count goes in with the chunk and the pattern.
  ffmpegFrame = maprecording::lastReportedFrame(chunk, frameProgressPattern, ffmpegFrame);
  // Only the last 4000 bytes are kept: 3900 kept plus a 300-byte chunk leaves the newest 4000.
  errorTail_ = (errorTail_ + chunk).right(kErrorTailBytes);
}

void map_form::finalizeVideo() {
  // The time stamp is cleared even when no recording runs.
  ui->videoTimestamp->clear();
  if (!videoProcess.isOpen()) {
    qWarning() << "video process not open";
    return;
  }
  // Closing standard input tells ffmpeg that the input has ended; its end during the wait reaches
  // videoProcessTerminated, which returns early while finalizing_ is set.
  finalizing_ = true;
  videoProcess.closeWriteChannel();
  qDebug() << "out:" << videoProcess.readAllStandardOutput();
  const QByteArray err = videoProcess.readAllStandardError();
  errorTail_ = (errorTail_ + err).right(kErrorTailBytes);
  qDebug() << "err:" << err;

  // When ffmpeg has already ended there is no wait; otherwise it gets finishWaitMs_ to write the
  // video.
  const bool finished = videoProcess.state() == QProcess::NotRunning || videoProcess.waitForFinished(finishWaitMs_);
  const bool encoded = finished && videoProcess.exitStatus() == QProcess::NormalExit && videoProcess.exitCode() == 0;
  // The exit code is read before abandonProcess closes the process.
  const int exitCode = videoProcess.exitCode();
  // This kills ffmpeg only when it is still running after the wait.
  abandonProcess();
  finalizing_ = false;

  if (encoded) {
    qDebug() << "video process complete";
    asker_->message(QMessageBox::Information, tr("Finished"),
                    tr("%1 frames written to %2").arg(framesWritten).arg(videoFile));
  } else if (finished) {
    // ffmpeg ended but could not write the video: no success is reported.
    qWarning() << "video process failed, exit code" << exitCode;
    // The last four lines of the kept error output are added to the box.
    const QString tail = lastLines(errorTail_, 4);
    asker_->message(QMessageBox::Warning, tr("Failed to save the video"),
                    tr("Could not save the requested video") + QLatin1Char('\n') +
                        tr("ffmpeg ended with exit code %1 while writing %2").arg(exitCode).arg(videoFile) +
                        (tail.isEmpty() ? QString() : QStringLiteral("\n\n") + tail));
  } else {
    qWarning() << "video process did not finish";
    asker_->message(QMessageBox::Warning, tr("Failed to save the video"), tr("Could not save the requested video"));
  }
}

void map_form::videoProcessTerminated(int exitCode, QProcess::ExitStatus exitStatus) {
  // Whatever ffmpeg left on both channels is read here to log it.
  const QByteArray out = videoProcess.readAllStandardOutput();
  const QByteArray err = videoProcess.readAllStandardError();
  if (out.isEmpty())
    qDebug() << "=== MakeVideo stdout [empty] ===";
  else
    qDebug().noquote() << "=== MakeVideo stdout ===" << out;
  if (err.isEmpty())
    qDebug() << "=== MakeVideo stderr [empty] ===";
  else
    qDebug().noquote() << "=== MakeVideo stderr ===" << err;
  qDebug().noquote() << "=== MakeVideo exit code: " << exitCode << ", MakeVideo exit status: "
                     << (exitStatus == QProcess::NormalExit ? "NormalExit" : "CrashExit") << " ===";
  errorTail_ = (errorTail_ + err).right(kErrorTailBytes);
  if (finalizing_) return;  // finalizeVideo reports and closes

  // Closing the process makes isRecording false, so later addVideoFrame calls return at once.
  const bool wasRecording = videoProcess.isOpen();
  videoProcess.close();
  if (!wasRecording) return;
  // ffmpeg ended while frames were still to come: the video is not complete.
  ui->videoTimestamp->clear();
  // ffmpeg's last lines say why.
  const QString tail = lastLines(errorTail_, 4);
  qWarning().noquote() << "ffmpeg ended early, exit code" << exitCode << "video" << videoFile << ":" << tail;
  asker_->message(QMessageBox::Warning, tr("Video recording stopped"),
                  tr("ffmpeg ended before the video was finished (exit code %1); %2 may be incomplete.")
                          .arg(exitCode)
                          .arg(videoFile) +
                      (tail.isEmpty() ? QString() : QStringLiteral("\n\n") + tail));
  // The hub leaves its record state, so no more frames are requested.
  emit cancel_record_video();
}

void map_form::abandonProcess() {
  // A finished process is not killed again, but it is always closed.
  if (videoProcess.state() != QProcess::NotRunning) {
    // No report of this end: the caller knows why the process goes.
    const QSignalBlocker quiet(&videoProcess);
    videoProcess.kill();
    // The wait is capped at 5000 ms; close follows whatever the wait returns.
    videoProcess.waitForFinished(5000);
  }
  videoProcess.close();
}

void map_form::saveScreenshot(const QString& text) {
  qDebug() << "map_form::saveScreenshot";
  // Screenshots share the folder chosen for videos.
  if (!selectVideoProcessWorkingDirectory()) {
    asker_->message(QMessageBox::Warning, tr("Snapshot error"), tr("Setting the target path was not successful"));
    return;
  }
  const QString stem =
      QStringLiteral("pvx_snapshot_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
  const QString path = maprecording::freeCapturePath(videoFolder, stem, QStringLiteral(".png"));
  ui->videoTimestamp->setText(maprecording::trimmedTimeText(text));
  hideViewportSize();
  hideZoomControl();
  update();
  // Pending events run for at most 500 ms, so the new time stamp and the hidden controls are laid
  // out and painted before the render.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 500);

  const QPixmap pixmap = renderMap();
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG", 100);
  }
  // Written whole or not at all.
  QSaveFile file(path);
  // The && chain stops at the first failure, and an empty PNG skips opening the file; only commit
  // replaces the target file.
  const bool saved = !png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size() &&
                     file.flush() && file.commit();
  if (!saved) {
    // The error text is read before cancelWriting.
    const QString reason = file.errorString();
    file.cancelWriting();
    qWarning().noquote() << "Warning: Map Screenshot could not be saved to: " + path << reason;
    asker_->message(QMessageBox::Warning, tr("Snapshot error"),
                    tr("The screenshot could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), reason));
  }
  // The size label comes back until the next timer tick hides it.
  showViewportSize();
  showZoomControl();
  ui->videoTimestamp->clear();
}
