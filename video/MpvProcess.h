#pragma once
// The mpv player driven over its JSON IPC socket: one command per line, answers matched by
// request id, player events turned into the media signals of AbstractMediaControl.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "video/AbstractMediaControl.h"

class QProcess;
class QTimer;

// One request to a media player.
class MediaCommand {
 public:
  enum CommandType {
    LOAD_MEDIA = 0,
    PLAY = 1,
    PAUSE = 2,
    JUMP_TO = 3,
    SET_GEOMETRY = 4,
    TIME_REMAINING = 5,
    CLOSE = 6,
    OBSERVE = 7,
    SPEED_CORRECTION = 8
  };
  enum ReplyType { NO_REPLY = 0, INT_REPLY = 1, DOUBLE_REPLY = 2, STRING_REPLY = 3, JSON_REPLY = 4 };

  virtual int getCommandId() const = 0;
  virtual int32_t getState() const = 0;
  virtual ReplyType getReplyType() const = 0;
  virtual CommandType getCommandType() const = 0;
  virtual QVariant getReply() const = 0;
  virtual bool isExpired(int timeoutMs) const = 0;

 protected:
  ~MediaCommand() = default;
};

const char* commandTypeName(MediaCommand::CommandType type);

class MpvCommand : public MediaCommand {
 public:
  enum CommandState : int32_t { PENDING = 0, SENT = 1, SUCCEEDED = 2, FAILED = 3 };

  MpvCommand(QJsonArray command, MediaCommand::CommandType type, MediaCommand::ReplyType replyType);

  static std::unique_ptr<MpvCommand> newCommand(QJsonArray command, MediaCommand::CommandType type,
                                                MediaCommand::ReplyType replyType);
  static std::unique_ptr<MpvCommand> pause();
  static std::unique_ptr<MpvCommand> play();
  static std::unique_ptr<MpvCommand> loadfile(const QString& url);
  static std::unique_ptr<MpvCommand> timeRemaining();
  static std::unique_ptr<MpvCommand> quit();
  static std::unique_ptr<MpvCommand> seek(double seconds);
  static std::unique_ptr<MpvCommand> setGeometry(int width, int height, int x, int y);
  static std::unique_ptr<MpvCommand> setSpeedCorrection(double factor);
  // Observer id 1. The player stops an observation by its id alone: it refuses the name.
  static std::unique_ptr<MpvCommand> toggleObserve(QString name, bool observe);

  // The request id of the next command; process-wide, the first is 1.
  static int nextId();

  // One compact JSON object {"command":[...],"request_id":N} and a line feed, UTF-8.
  QByteArray asByteCommand() const;
  // State and reply from the player's answer to this command.
  void readStateAndData(const QJsonObject& answer);

  int getCommandId() const override { return commandId_; }
  int32_t getState() const override { return state_; }
  ReplyType getReplyType() const override { return replyType_; }
  CommandType getCommandType() const override { return commandType_; }
  QVariant getReply() const override { return reply_; }
  bool isExpired(int timeoutMs) const override;

  int attempts() const { return attempts_; }
  void setAttempts(int attempts) { attempts_ = attempts; }
  void setState(CommandState state) { state_ = state; }
  const QJsonArray& command() const { return command_; }

 private:
  static int lastCommandId_;

  int32_t commandId_;
  int64_t createdMs_;
  int32_t attempts_ = 0;
  CommandState state_ = PENDING;
  MediaCommand::CommandType commandType_;
  MediaCommand::ReplyType replyType_;
  QJsonArray command_;
  QVariant reply_;
};

// Owns the player's child process: starts it idle with its IPC server, ends it on destruction.
class MpvProcessRunner {
 public:
  MpvProcessRunner();
  ~MpvProcessRunner();
  MpvProcessRunner(const MpvProcessRunner&) = delete;
  MpvProcessRunner& operator=(const MpvProcessRunner&) = delete;

  // The player's six arguments for this socket.
  static QStringList arguments(const QString& socketPath);
  // Starts the player and returns at once: the player takes a second or more to come up, and
  // the caller learns of its start and first output from the process's signals.
  void startMpvProcess(const QString& socketPath, const QString& program);
  QProcess* process() const { return process_.get(); }

  // Waits, shortened by tests.
  int firstOutputWaitMs = 30000;
  int terminateWaitMs = 30000;

 private:
  std::unique_ptr<QProcess> process_;
};

// Drives one mpv player over a local socket in a private folder of the user's runtime
// location, so that two instances of the program never share a player.
class MpvCommandHandler : public AbstractMediaControl {
  Q_OBJECT
 public:
  MpvCommandHandler(QObject* parent, const QString& program);
  ~MpvCommandHandler() override;

  bool ready() override { return ready_; }
  // Starts the player when it is not running and connects the socket once the player has
  // spoken; returns at once. connectionReady or connectionClosed tells the outcome.
  void connectMpv();
  void connectSocket();
  void connectSocket(int attempt);
  void queueCommand(std::unique_ptr<MpvCommand> command);
  void setObserveSeek(bool observe);
  void handleCommandResponse(const QString& line);

  // Empty when no private folder could be made.
  QString socketPath() const { return socketPath_; }
  QString socketFolder() const { return socketDir_.path(); }
  MpvProcessRunner& processRunner() { return processRunner_; }
  const std::vector<std::unique_ptr<MpvCommand>>& commands() const { return commands_; }
  int currentCommand() const { return currentCommand_; }
  void setCommandTimeoutMs(int ms) { commandTimeoutMs_ = ms; }
  void setConnectRetryIntervalMs(int ms) { connectRetryIntervalMs_ = ms; }

  // Whether a socket file may be connected to: a socket (not a link) owned by this user.
  static bool isOwnSocket(const QString& path);

 public slots:
  void loadMedia(QUrl url) override;
  void play() override;
  void pause() override;
  void jumpToOffsetSec(double sec) override;
  void close() override;
  void getTimeRemaining() override;
  void setGeometry(int width, int height, int x, int y) override;
  void setSpeedCorrection(double factor) override;
  void askPosition() override;

  void readSocketData();
  void processCommands();
  void disconnectSocket();
  void handleSocketError(QLocalSocket::LocalSocketError error);

 private:
  void onSocketConnected();
  void onSocketStateChanged(QLocalSocket::LocalSocketState state);
  void handleEvent(const QJsonObject& object);
  void handleEndFile(const QJsonObject& object);
  // The player's output while it starts: its first words mean it is up.
  void onPlayerOutput();
  void onPlayerGone();
  void finishStart(bool started);
  // Lets the event loop run until data arrive, the socket goes, or at most maxMs pass.
  void waitForActivity(int maxMs);
  // Bytes in the socket, or whole lines read but not yet handled.
  bool hasUnreadData() const;

  QString program_;
  QTemporaryDir socketDir_;
  QString socketPath_;
  MpvProcessRunner processRunner_;
  QLocalSocket* socket_ = nullptr;
  std::vector<std::unique_ptr<MpvCommand>> commands_;
  int currentCommand_ = 0;
  int commandTimeoutMs_ = 200;
  QUrl loadedMedia_;
  bool ready_ = false;
  // Connected and not yet reported closed.
  bool connectionOpen_ = false;
  int maxConnectAttempts_ = 10;
  int connectRetryIntervalMs_ = 500;

  int lastLoggedIndex_ = -1;
  QByteArray partialLine_;   // the start of a line whose line feed has not come yet
  bool observingSeek_ = false;
  int pauseState_ = -1;      // the player's "pause" property: -1 not yet known, 0 or 1
  // A seek asked for while the media was still loading: the player refuses it then, so it is
  // made again once the player reports the file loaded.
  bool fileLoaded_ = false;
  std::optional<double> pendingSeek_;
  // A load asked for and not yet reported loaded or failed; the player's playlist entry of it
  // once the player has told it (-1 before), so that the end of another entry is not taken
  // for it.
  bool loading_ = false;
  qint64 loadingEntry_ = -1;
  QString loadingText_;
  int lastLoadId_ = 0;
  // The player was started and has not spoken yet.
  bool starting_ = false;
  QElapsedTimer startClock_;  // since the player was last started
  QTimer* firstOutputTimer_ = nullptr;
};
