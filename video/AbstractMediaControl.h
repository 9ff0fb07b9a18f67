#pragma once
// The player as the video window sees it: operations to drive an outside media player and
// signals of what the player did. The mpv implementation is MpvCommandHandler (MpvProcess.h).
#include <QObject>
#include <QUrl>

class AbstractMediaControl : public QObject {
  Q_OBJECT
 public:
  explicit AbstractMediaControl(QObject* parent = nullptr) : QObject(parent) {}
  ~AbstractMediaControl() override;

  virtual void loadMedia(QUrl url) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  // Absolute position, seconds from the start of the media.
  virtual void jumpToOffsetSec(double sec) = 0;
  virtual void setGeometry(int width, int height, int x, int y) = 0;
  virtual void setSpeedCorrection(double factor) = 0;
  virtual void getTimeRemaining() = 0;
  virtual void close() = 0;
  // Has the player report where it stands now, as a mediaSeek.
  virtual void askPosition() = 0;
  // Whether operations reach the player now.
  virtual bool ready() = 0;

 signals:
  void connectionReady();
  void connectionClosed();
  void mediaPaused();
  void mediaPlaying();
  void mediaEnded();
  void mediaSeek(double offset_s);
  // The media of the last loadMedia is open in the player, or could not be opened (the reason
  // is the player's own words).
  void mediaLoaded();
  void mediaLoadFailed(QString reason);
};
