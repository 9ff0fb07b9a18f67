#pragma once
// The overlay that lies over the whole map widget and carries the map's on-screen controls:
// zoom buttons and slider, the viewport size (shown for a few seconds after a resize), the
// time stamp burnt into screenshots and video frames, and two information labels. It links
// the map to the time hub (a time picked on the map goes to the hub; every time or selection
// from the hub repaints the map) and records screenshots and ffmpeg videos of the map.
//
// The recorder: screenshots and videos go to one folder chosen once for the life of the
// form. A video is made by the ffmpeg found in the application's folder; each frame is
// rendered from the map widget, encoded as PNG in memory and written to ffmpeg's standard
// input. Failures (no folder, ffmpeg missing or not starting, ffmpeg ending before the video
// is finished, a screenshot that cannot be written) are told to the user, and a recording
// that cannot go on asks the hub to leave its record state (cancel_record_video).
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "model/utils.h"
#include "timeviews/TimeClient.h"

class QLabel;
class QNetworkAccessManager;
class Ui_map_form;
class map_form_asker;
class map_widget;

class map_form : public QWidget {
  Q_OBJECT
 public:
  static const QString VIDEO_DEFAULT_TAG;     // "pendrova-capture"
  static const QString VIDEO_DEFAULT_CODEC;   // "h264"
  static const QString VIDEO_DEFAULT_FORMAT;  // "mp4"
  static constexpr int VIDEO_FRAMERATE = 30;

  // `map` is not owned; the main window passes it as the parent too and adds the form to
  // the map's layout.
  map_form(map_widget* map, QNetworkAccessManager& network, QWidget* parent = nullptr);
  // Kills a running ffmpeg (the video is not finalised).
  ~map_form() override;

  QLabel* getInfoLabel() const;
  // The form's identity as the source of time events.
  const TimeClient* getTimeClient() const { return &timeClient; }

  // Who shows the boxes and the folder dialog; the real Qt dialogs until one is set.
  void setAsker(std::unique_ptr<map_form_asker> asker);
  // The folder the program's ffmpeg lies in; by default the application's own folder.
  void setApplicationFolder(const QString& folder);
  // The ffmpeg program started for a video.
  QString ffmpegProgram() const;
  // How long ffmpeg may take to start and to finish the video after the end of its input.
  void setProcessWaits(int startMs, int finishMs);
  // Options that nothing in the program switches on.
  void setScaleFramesTo720(bool on) { scaleFramesTo720 = on; }
  void setAdaptiveRead(bool on) { adaptiveRead = on; }

  QString getVideoFolder() const { return videoFolder; }
  QString getVideoFile() const { return videoFile; }
  int64_t getFramesWritten() const { return framesWritten; }
  int64_t getFfmpegFrame() const { return ffmpegFrame; }
  int getReadWaitMs() const { return readWaitMs; }
  // True from a successful start until the video is finished or ffmpeg ends.
  bool isRecording() const { return videoProcess.isOpen(); }

 signals:
  // A time picked on the map, with the form's TimeClient as the source.
  void send_time(TimeClient* source, qint64 timestamp);
  // The recording could not start or could not go on: the hub leaves its record state.
  void cancel_record_video();

 public slots:
  void receive_time(qint64 timestamp);
  void receive_time(TimeClient* source, qint64 timestamp);
  void receive_time_selection_range(TimeClient* source, vector<time_range> segments);
  void hideZoomControl();
  void showZoomControl();
  void showViewportSize();
  void hideViewportSize();

  // True when a folder for screenshots and videos is available (asked for once).
  bool selectVideoProcessWorkingDirectory();
  void startRecording();
  // One frame labelled with `text` (the hub's time); nothing while no recording runs.
  void addVideoFrame(const QString& text);
  void finalizeVideo();
  void saveScreenshot(const QString& text);
  void videoProcessTerminated(int exitCode, QProcess::ExitStatus exitStatus);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // The map widget with its visible children (the form's labels) in a pixmap of its size.
  QPixmap renderMap();
  void readProgress();
  void adaptiveWait();
  void waitForOutput(int ms);
  // Kills a running ffmpeg and closes the process without any report.
  void abandonProcess();

  Ui_map_form* ui;
  QNetworkAccessManager& network_;
  map_widget* map;
  TimeClient timeClient;
  int maxLevel = 18;

  QProcess videoProcess;
  QString videoFolder;
  QString videoFile;
  bool scaleFramesTo720 = false;
  bool adaptiveRead = false;
  int64_t framesWritten = 0;
  int64_t ffmpegFrame = -1;
  QRegularExpression frameProgressPattern{QStringLiteral("frame=\\s*(\\d+)\\s")};
  int readWaitMs = 50;

  QTimer* viewportSizeTimer;

  std::unique_ptr<map_form_asker> asker_;
  QString applicationFolder_;
  int startWaitMs_ = 30000;
  int finishWaitMs_ = 30000;
  // The end of ffmpeg's standard error, to tell the user why it ended early.
  QByteArray errorTail_;
  // Set while finalizeVideo waits for ffmpeg, so its end is not taken for an early one.
  bool finalizing_ = false;
};
