#pragma once
// The window "Synchronize Video Resources": media files placed on the data time line, and the
// outside mpv player driven so that the footage of a data time is shown and the player's
// position moves the time line.
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "timeviews/TimeClient.h"
#include "video/VideoResourceList.h"

class AbstractMediaControl;
class PlayerProgramCheck;
class QLineEdit;
class QMenu;
class QWheelEvent;
class QModelIndex;
class ResourceTableModel;
class WindowAsker;
namespace Ui {
class VideoSyncWidget;
}

class VideoSyncWidget : public QWidget {
  Q_OBJECT
 public:
  enum ConnectButtonState { CONNECTABLE = 0, NO_PLAYER = 1, CONNECTED = 2 };

  // Makes the player control; tests hand in a recording fake. The default makes the mpv one.
  using MediaControlFactory = std::function<AbstractMediaControl*(QWidget* parent, const QString& program)>;

  // Without an asker the real Qt dialogs are shown.
  explicit VideoSyncWidget(QWidget* parent = nullptr, WindowAsker* asker = nullptr,
                           MediaControlFactory factory = MediaControlFactory());
  ~VideoSyncWidget() override;

  QString asStringTimestamp(qint64 ms) const;
  // The millisecond count of a UTC text in the window's format; 0 when it does not match.
  qint64 asUTCTimestamp(const QString& text) const;

  VideoResourceList& resourceList() { return resources; }
  AbstractMediaControl* control() const { return mediaControl; }
  bool isPlaying() const { return playing; }
  VideoResource* current() const { return currentResource; }
  QString mpvProgram() const { return mpvBinary; }

  void setConnectButtonState(int state);
  // Whether the program in the program field is being asked whether it is a player.
  bool programCheckPending() const;
  void createFromResources();

  void colorFeedback(const QColor& color, QLineEdit* field);
  void colorFeedbackTimestamp(const QColor& color);
  void colorFeedbackMpvBinary(const QColor& color);
  void markInvalid(QLineEdit* field);
  void markValid(QLineEdit* field);

  // The mapping files. A chosen mapping adds its resources but not its player program: a file
  // from someone else must not pick the program that runs here.
  // Where "ffmpeg" is looked for; the program's own folder unless set.
  void setApplicationFolder(const QString& folder) { applicationFolder_ = folder; }
  // The waits for ffmpeg's report and for the player's version, 30000 ms each unless set.
  void setProbeWaits(int ffmpegMs, int versionMs);
  // Length and start of the resource from ffmpeg's report.
  void readMetaData(int64_t id);

  // Mapping files of at least this size are read on a pool thread behind a progress dialog
  // (the default: about 50,000 entries, half a second of reading).
  void setBackgroundReadBytes(qint64 bytes) { backgroundReadBytes_ = bytes; }
  // Lists of at least this many resources are saved on a pool thread (except when the window
  // is destroyed).
  void setBackgroundSaveCount(size_t count) { backgroundSaveCount_ = count; }

  void loadDefaultMapping();
  void saveDefaultMapping();
  bool saveMapping(const QString& path);
  // Adds the resources of a mapping file; the program is taken only from the default file.
  void loadMapping(const QString& path);

  // The row menu of the table position (viewport coordinates); none away from the cells.
  std::unique_ptr<QMenu> rowMenu(const QPoint& pos);
  void removeResource(int64_t id);
  void clearList();

 signals:
  void send_time(TimeClient* timeClient, qint64 timestamp);
  void mediaPlaying();
  void mediaPaused();
  // The verdict on the program in the program field, once it has answered (or was known).
  void programChecked(bool usable);

 public slots:
  bool setMpvBinary();
  void addVideoResources();
  void handleCellClick(int i, int j);
  void connectMediaPlayer();
  bool controllerConnected();
  void playWithOffset(VideoResource* resource, qint64 offset_ms);
  void receive_time(TimeClient* tc, qint64 ts);
  void onConnectionReady();
  void onConnectionLost();
  void onMediaEnded();
  void onMediaPlaying();
  void onMediaPaused();
  void onMediaSeek(double offset_s);
  bool checkBinary();
  void checkTimestamp();
  void queryTimestamp(qint64 ts);
  qint64 timestampFromShown();
  void unpause();
  void pause();
  void applyTimestampToSelection();
  void applyShiftToSelection(qint64 shift);
  void handleDoubleClick(const QModelIndex& index);
  // A user's edit of a cell, before it is taken into the list.
  void handleItemChange(const QModelIndex& index, const QString& text);
  void tableContextMenu(const QPoint& pos);
  void saveCustomMapping();
  void loadCustomMapping();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void markVideoEvent();
  void markDataEvent();
  void shiftByMarks();
  double markedOffsetSeconds() const;
  void updateShiftCaption();
  void showMpvRequired();
  // The box and the program dialog, once per run and only while the window is open.
  void offerProgramChoice(bool windowOpen);
  // The program field's path is (not) a player: remembered and shown.
  void applyProgramVerdict(const QString& path, bool usable);
  void onProgramChecked(const QString& path, bool usable);
  // The program field was left: checked again only when its path changed.
  void programFieldEdited();
  void onMediaLoaded();
  void onMediaLoadFailed(const QString& reason);
  // Ids of the resources with a selected cell, each once, in selection order.
  std::vector<int64_t> selectedResourceIds() const;
  void showStart(int64_t id);
  // Plays the current resource again at the shown time under its (new) start.
  void replayCurrent();
  // Plays the first resource covering t, leaving the selection as the user made it.
  void playFirstCovering(qint64 t);
  // A file dialog of Qt's own (not the platform's), run through the asker; the chosen files.
  QStringList askFiles(const QString& caption, const QString& filter, QFileDialog::FileMode mode,
                       QFileDialog::AcceptMode accept);
  enum class MappingRead { Missing, Incompatible, Refused, Cancelled, Loaded };
  MappingRead loadMappingFile(const QString& path, bool takeProgram);
  // Quick Save (which says so when it has nothing to write) and closing.
  void writeDefaultMapping(bool quickSave);
  // Writes the list as the default file, the unread one being kept beside it under a new name.
  void saveBesideUnreadDefault(const QString& path, bool quickSave);
  // The typed text stays, red at 200 ms, the stored value back at 1000 ms.
  void flashInvalidCell(int64_t id, int column, const QString& typed);
  void restoreCell(int64_t id, int column);

  Ui::VideoSyncWidget* ui;
  ResourceTableModel* tableModel_ = nullptr;
  qint64 backgroundReadBytes_ = 5 * 1024 * 1024;
  size_t backgroundSaveCount_ = 200000;
  bool destroying_ = false;
  QString mpvBinary;
  VideoResourceList resources;
  QString timestampFormat = QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz");
  bool rebuilding = false;
  AbstractMediaControl* mediaControl = nullptr;
  QPoint lastPosition{0, 0};
  TimeClient timeClient;
  bool playing = false;
  int32_t wheelAccumulator = 0;
  VideoResource* currentResource = nullptr;
  qint64 videoEventTime = 0;
  qint64 dataEventTime = 0;

  std::unique_ptr<WindowAsker> ownAsker_;
  WindowAsker* asker_;
  MediaControlFactory factory_;
  QString applicationFolder_;
  int ffmpegWaitMs_ = 30000;
  PlayerProgramCheck* programCheck_ = nullptr;
  QString lastCheckedProgram_;
  // A connection asked for while the program was being asked: made once it has answered (and
  // whether the window was open then, for the box).
  bool connectAfterCheck_ = false;
  bool windowOpenAtConnect_ = false;
  // A resource and an offset (ms) in it.
  struct Play {
    int64_t id;
    qint64 offsetMs;
  };
  // Asked for while the player was not connected: played once it is, so that one query starts
  // the player and shows the frame.
  std::optional<Play> pendingPlay_;
  // Loading in the player: the time line moves once the player has opened it.
  std::optional<Play> pendingLoad_;
  // Set from our own pause before a seek until the play that follows it while playing, and
  // while our play is on its way: the player's reports of pausing meanwhile are our own pause
  // and seek coming back, which the play overrides.
  bool ownPauseUntilPlay_ = false;
  void playPlayer();
  // Set when the default file could not be put aside: it is then never written over.
  bool keepDefaultFile_ = false;
  // Set when reading the default file was cancelled: it holds a list this run has not read, so
  // the first save keeps it under another name before writing.
  bool unreadDefault_ = false;
  QString lastRefusal_;  // why the last mapping file was refused
  // The "Mpv player required" box was shown in this run; set while the constructor connects.
  bool mpvAsked_ = false;
  bool constructing_ = false;
  // The position (ms into the current resource) the player was last asked for, until it reports
  // a position near it; limited in time, so a refused seek does not silence the player.
  std::optional<qint64> pendingPosition_;
  QElapsedTimer pendingClock_;
  static constexpr double kPositionToleranceMs = 250;
  static constexpr qint64 kPendingLimitMs = 5000;
};
