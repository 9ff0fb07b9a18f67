#include "video/MpvProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The observer ids of this client: 1 follows the play position (as the window asks for it),
// 2 the pause state, which tells play and pause done in the player's own window.
constexpr int kSeekObserverId = 1;
constexpr int kPauseObserverId = 2;
const char* const kSeekProperty = "time-pos/full";
}  // namespace

const char* commandTypeName(MediaCommand::CommandType type) {
  switch (type) {
    case MediaCommand::LOAD_MEDIA: return "LOAD_MEDIA";
    case MediaCommand::PLAY: return "PLAY";
    case MediaCommand::PAUSE: return "PAUSE";
    case MediaCommand::JUMP_TO: return "JUMP_TO";
    case MediaCommand::SET_GEOMETRY: return "SET_GEOMETRY";
    case MediaCommand::TIME_REMAINING: return "TIME_REMAINING";
    case MediaCommand::CLOSE: return "CLOSE";
    case MediaCommand::OBSERVE: return "OBSERVE";
    case MediaCommand::SPEED_CORRECTION: return "SPEED_CORRECTION";
  }
  return "UNKNOWN";
}

// ---------------------------------------------------------------------------------------------
// MpvCommand

int MpvCommand::lastCommandId_ = 0;

int MpvCommand::nextId() { return ++lastCommandId_; }

MpvCommand::MpvCommand(QJsonArray command, MediaCommand::CommandType type, MediaCommand::ReplyType replyType)
    : commandId_(nextId()),
      createdMs_(QDateTime::currentMSecsSinceEpoch()),
      commandType_(type),
      replyType_(replyType),
      command_(std::move(command)) {}

std::unique_ptr<MpvCommand> MpvCommand::newCommand(QJsonArray command, MediaCommand::CommandType type,
                                                   MediaCommand::ReplyType replyType) {
  return std::make_unique<MpvCommand>(std::move(command), type, replyType);
}

std::unique_ptr<MpvCommand> MpvCommand::pause() {
  return newCommand({"set_property", "pause", true}, PAUSE, NO_REPLY);
}
std::unique_ptr<MpvCommand> MpvCommand::play() {
  return newCommand({"set_property", "pause", false}, PLAY, NO_REPLY);
}
std::unique_ptr<MpvCommand> MpvCommand::loadfile(const QString& url) {
  return newCommand({"loadfile", url, "replace"}, LOAD_MEDIA, JSON_REPLY);
}
std::unique_ptr<MpvCommand> MpvCommand::timeRemaining() {
  return newCommand({"get_property", "time-remaining"}, TIME_REMAINING, DOUBLE_REPLY);
}
std::unique_ptr<MpvCommand> MpvCommand::quit() { return newCommand({"quit"}, CLOSE, NO_REPLY); }
std::unique_ptr<MpvCommand> MpvCommand::seek(double seconds) {
  return newCommand({"seek", QString::number(seconds, 'f', 4), "absolute"}, JUMP_TO, NO_REPLY);
}
std::unique_ptr<MpvCommand> MpvCommand::setGeometry(int width, int height, int x, int y) {
  return newCommand({"set_property", "geometry", QString("%1x%2+%3+%4").arg(width).arg(height).arg(x).arg(y)},
                    SET_GEOMETRY, NO_REPLY);
}
std::unique_ptr<MpvCommand> MpvCommand::setSpeedCorrection(double factor) {
  return newCommand({"set_property", "speed", QString::number(factor, 'g', 6)}, SPEED_CORRECTION, NO_REPLY);
}
std::unique_ptr<MpvCommand> MpvCommand::toggleObserve(QString name, bool observe) {
  if (observe) return newCommand({"observe_property", kSeekObserverId, name}, OBSERVE, NO_REPLY);
  return newCommand({"unobserve_property", kSeekObserverId}, OBSERVE, NO_REPLY);
}

QByteArray MpvCommand::asByteCommand() const {
  QJsonObject object;
  object.insert("command", command_);
  object.insert("request_id", commandId_);
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

void MpvCommand::readStateAndData(const QJsonObject& answer) {
  if (!answer.contains("error")) return;
  const QJsonValue error = answer.value("error");
  if (!error.isString() || error.toString() != "success") {
    state_ = FAILED;
    return;
  }
  state_ = SUCCEEDED;
  if (!answer.contains("data")) return;
  const QJsonValue data = answer.value("data");
  switch (replyType_) {
    case NO_REPLY:
      if (!data.isNull()) qDebug() << "unexpected response: " << data;
      break;
    case INT_REPLY:
      reply_ = data.isDouble() ? data.toInt() : 0;
      qDebug() << "int reply " << reply_;
      break;
    case DOUBLE_REPLY:
      reply_ = data.isDouble() ? data.toDouble() : 0.0;
      qDebug() << "double reply " << reply_;
      break;
    case STRING_REPLY:
      reply_ = data.toString();
      qDebug() << "string reply " << reply_;
      break;
    case JSON_REPLY:
      reply_ = data.toString();
      qDebug() << "json reply " << reply_;
      break;
  }
}

bool MpvCommand::isExpired(int timeoutMs) const {
  if (timeoutMs < 0) return false;
  return QDateTime::currentMSecsSinceEpoch() > createdMs_ + timeoutMs;
}

// ---------------------------------------------------------------------------------------------
// MpvProcessRunner

MpvProcessRunner::MpvProcessRunner() : process_(std::make_unique<QProcess>()) {}

MpvProcessRunner::~MpvProcessRunner() {
  qDebug() << "~MpvProcessRunner";
  if (!process_) return;
  qDebug() << "terminate mpv process";
  if (process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (process_->waitForFinished(terminateWaitMs)) {
      qDebug() << "\tmpv successfully terminated";
    } else {
      qWarning() << "\tfailed to terminate mpv";
      // A player that ignores the request must not outlive us.
      process_->kill();
      process_->waitForFinished(1000);
    }
  }
  process_.reset();
}

QStringList MpvProcessRunner::arguments(const QString& socketPath) {
  return {"--idle", "--terminal=yes", "--ontop", "--msg-level=all=v", "--title=Pendrova Video",
          "--input-ipc-server=" + socketPath};
}

void MpvProcessRunner::startMpvProcess(const QString& socketPath, const QString& program) {
  qDebug() << "MpvCommandHandler::startMpvProcess";
  if (!process_) {
    qWarning() << "mpv process in null";
    return;
  }
  qDebug() << "clear socket: " << socketPath;
  if (QFile::exists(socketPath) && !QFile::remove(socketPath)) qWarning() << "could not clear socket: " << socketPath;
  const QStringList args = arguments(socketPath);
  qDebug() << "starting: " << program << args.join(' ');
  process_->start(program, args, QIODevice::ReadWrite);
}

// ---------------------------------------------------------------------------------------------
// MpvCommandHandler

namespace {
QString socketFolderTemplate() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (base.isEmpty()) base = QDir::tempPath();
  return base + "/pendrova-mpv-XXXXXX";
}
}  // namespace

MpvCommandHandler::MpvCommandHandler(QObject* parent, const QString& program)
    : AbstractMediaControl(parent), program_(program), socketDir_(socketFolderTemplate()) {
  if (socketDir_.isValid()) {
    QFile::setPermissions(socketDir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    socketPath_ = socketDir_.path() + "/mpv.socket";
  } else {
    qWarning() << "cannot create a private folder for the player socket:" << socketDir_.errorString();
  }
  firstOutputTimer_ = new QTimer(this);
  firstOutputTimer_->setSingleShot(true);
  connect(firstOutputTimer_, &QTimer::timeout, this, [this] {
    // A player that runs but says nothing may still serve its socket.
    if (starting_) finishStart(processRunner_.process()->state() == QProcess::Running);
  });
  QProcess* p = processRunner_.process();
  // The player's output is read all the time, so it never fills a channel.
  connect(p, &QProcess::readyReadStandardOutput, this, &MpvCommandHandler::onPlayerOutput);
  connect(p, &QProcess::readyReadStandardError, this, [p] { p->readAllStandardError(); });
  connect(p, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) onPlayerGone();
  });
  connect(p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, [this] { onPlayerGone(); });
}

MpvCommandHandler::~MpvCommandHandler() {
  qDebug() << "~MpvCommandHandler";
  if (socket_) {
    // The socket goes with us; its closing must not reach our slots any more.
    socket_->disconnect(this);
  }
  // Nor does the end of the player, which the runner waits for after this body.
  if (QProcess* p = processRunner_.process()) p->disconnect(this);
}

bool MpvCommandHandler::isOwnSocket(const QString& path) {
  struct stat st;
  const QByteArray p = QFile::encodeName(path);
  if (::lstat(p.constData(), &st) != 0) return false;
  return S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

void MpvCommandHandler::connectMpv() {
  qDebug() << "MpvCommandHandler::connectMpv()";
  if (socketPath_.isEmpty()) {
    emit connectionClosed();
    return;
  }
  QProcess* process = processRunner_.process();
  if (starting_) {
    qDebug() << "waiting for mpv to start";
    return;  // the start under way connects
  }
  if (process && process->state() == QProcess::NotRunning) {
    // The player takes a second or more to come up: the GUI thread does not wait for it.
    starting_ = true;
    startClock_.start();
    firstOutputTimer_->start(processRunner_.firstOutputWaitMs);
    processRunner_.startMpvProcess(socketPath_, program_);
    qDebug() << "waiting for mpv to start";
    return;
  }
  connectSocket();
}

void MpvCommandHandler::onPlayerOutput() {
  QProcess* p = processRunner_.process();
  const QByteArray out = p->readAllStandardOutput();
  if (!starting_) return;
  qDebug() << "mpv started:";
  qDebug().noquote() << QString::fromUtf8(out);
  finishStart(true);
}

void MpvCommandHandler::onPlayerGone() {
  if (starting_) finishStart(false);
}

void MpvCommandHandler::finishStart(bool started) {
  starting_ = false;
  firstOutputTimer_->stop();
  if (!started) {
    qDebug() << "starting " << program_ << " failed";
    emit connectionClosed();
    return;
  }
  connectSocket();
}

void MpvCommandHandler::connectSocket() {
  qDebug() << "MpvCommandHandler::connectSocket";
  connectSocket(0);
}

void MpvCommandHandler::connectSocket(int attempt) {
  if (!socket_) {
    socket_ = new QLocalSocket(this);
    qDebug() << "mpv socket: attaching signals";
    connect(socket_, &QLocalSocket::readyRead, this, &MpvCommandHandler::readSocketData);
    connect(socket_, &QLocalSocket::errorOccurred, this, &MpvCommandHandler::handleSocketError);
    connect(socket_, &QLocalSocket::connected, this, &MpvCommandHandler::onSocketConnected);
    connect(socket_, &QLocalSocket::stateChanged, this, &MpvCommandHandler::onSocketStateChanged);
  }
  qDebug() << "connection attempt" << maxConnectAttempts_ - attempt + 1;
  if (socket_->state() == QLocalSocket::ConnectedState) return;
  if (isOwnSocket(socketPath_)) {
    socket_->connectToServer(socketPath_, QIODevice::ReadWrite);
    if (socket_->state() == QLocalSocket::ConnectedState || socket_->waitForConnected(30000)) {
      qDebug() << "\tconnected";
      return;
    }
  } else if (QFileInfo::exists(socketPath_) || QFileInfo(socketPath_).isSymLink()) {
    qWarning() << "not connecting to" << socketPath_ << ": not a socket of this user";
  }
  // A player of ours that runs but has not made its socket yet is still coming up (a busy
  // machine may take seconds): waiting for it uses up no try, within the time it has to start.
  QProcess* process = processRunner_.process();
  const bool stillComingUp = process && process->state() == QProcess::Running && !QFileInfo::exists(socketPath_) &&
                             startClock_.isValid() && startClock_.elapsed() < processRunner_.firstOutputWaitMs;
  if (attempt < maxConnectAttempts_ || stillComingUp) {
    const int next = stillComingUp ? attempt : attempt + 1;
    QTimer::singleShot(connectRetryIntervalMs_, this, [this, next] { connectSocket(next); });
    return;
  }
  qDebug() << "connection failed after " << maxConnectAttempts_ << " attempts";
}

void MpvCommandHandler::onSocketConnected() {
  qDebug() << "socket " << socketPath_ << " connection ready";
  ready_ = true;
  connectionOpen_ = true;
  // Observations belong to one connection: a new one starts without any.
  observingSeek_ = false;
  pauseState_ = -1;
  partialLine_.clear();
  // The player sends no pause and unpause events of its own; its "pause" property tells both.
  queueCommand(MpvCommand::newCommand({"observe_property", kPauseObserverId, "pause"}, MediaCommand::OBSERVE,
                                      MediaCommand::NO_REPLY));
  emit connectionReady();
}

void MpvCommandHandler::onSocketStateChanged(QLocalSocket::LocalSocketState state) {
  switch (state) {
    case QLocalSocket::UnconnectedState:
      qDebug() << "socket " << socketPath_ << " disconnected:\n\t" << (socket_ ? socket_->errorString() : QString());
      // A player that goes while we write to it may take the socket straight here, without
      // the closing state: the connection is closed all the same.
      if (connectionOpen_) disconnectSocket();
      break;
    case QLocalSocket::ConnectingState: qDebug() << "socket " << socketPath_ << " connecting"; break;
    case QLocalSocket::ConnectedState: qDebug() << "socket " << socketPath_ << " connected"; break;
    case QLocalSocket::ClosingState:
      qDebug() << "socket " << socketPath_ << " closing";
      disconnectSocket();
      break;
  }
}

void MpvCommandHandler::handleSocketError(QLocalSocket::LocalSocketError error) {
  qDebug() << "MpvCommandHandler::handleSocketError" << error;
  if (error == QLocalSocket::PeerClosedError) {
    qDebug() << "device closed by server";
    ready_ = false;
  }
}

void MpvCommandHandler::disconnectSocket() {
  qDebug() << "MpvCommandHandler::disconnectSocket";
  connectionOpen_ = false;
  if (socket_) {
    socket_->disconnectFromServer();
    if (socket_->state() == QLocalSocket::UnconnectedState || socket_->waitForDisconnected(30000))
      qDebug() << "server disconnected";
  }
  // Commands on their way were meant for the player that is gone; the next one must not wait
  // behind them.
  if (currentCommand_ < int(commands_.size())) {
    qDebug() << "giving up" << int(commands_.size()) - currentCommand_ << "commands of the closed connection";
    for (size_t i = size_t(currentCommand_); i < commands_.size(); ++i) commands_[i]->setState(MpvCommand::FAILED);
    currentCommand_ = int(commands_.size());
  }
  ready_ = false;
  emit connectionClosed();
}

// ---------------------------------------------------------------------------------------------
// Queue

void MpvCommandHandler::loadMedia(QUrl url) {
  // A local file goes by its path: the player then needs no URL decoding, and no character
  // of a file name ("#", "%") can be read as part of a URL.
  fileLoaded_ = false;
  pendingSeek_.reset();
  loading_ = true;
  loadingEntry_ = -1;
  loadingText_ = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
  auto command = MpvCommand::loadfile(loadingText_);
  lastLoadId_ = command->getCommandId();
  // The queue runs the event loop: the owner may delete us meanwhile.
  QPointer<MpvCommandHandler> self(this);
  queueCommand(std::move(command));
  if (self) loadedMedia_ = url;
}
void MpvCommandHandler::play() {
  QPointer<MpvCommandHandler> self(this);
  queueCommand(MpvCommand::play());
  if (self) setObserveSeek(false);
}
void MpvCommandHandler::pause() {
  QPointer<MpvCommandHandler> self(this);
  queueCommand(MpvCommand::pause());
  // Observing twice would report every position twice.
  if (self && !observingSeek_) setObserveSeek(true);
}
void MpvCommandHandler::jumpToOffsetSec(double sec) {
  const bool loading = !fileLoaded_ && !loadedMedia_.isEmpty();
  auto command = MpvCommand::seek(sec);
  MpvCommand* c = command.get();
  QPointer<MpvCommandHandler> self(this);
  queueCommand(std::move(command));
  if (!self) return;
  if (loading && c->getState() != MpvCommand::SUCCEEDED) pendingSeek_ = sec;
}
void MpvCommandHandler::close() { queueCommand(MpvCommand::quit()); }
void MpvCommandHandler::askPosition() {
  auto command = MpvCommand::newCommand({"get_property", kSeekProperty}, MediaCommand::TIME_REMAINING,
                                        MediaCommand::DOUBLE_REPLY);
  MpvCommand* c = command.get();
  QPointer<MpvCommandHandler> self(this);
  queueCommand(std::move(command));
  if (self && c->getState() == MpvCommand::SUCCEEDED && c->getReply().isValid()) emit mediaSeek(c->getReply().toDouble());
}
void MpvCommandHandler::getTimeRemaining() { queueCommand(MpvCommand::timeRemaining()); }
void MpvCommandHandler::setGeometry(int width, int height, int x, int y) {
  queueCommand(MpvCommand::setGeometry(width, height, x, y));
}
void MpvCommandHandler::setSpeedCorrection(double factor) { queueCommand(MpvCommand::setSpeedCorrection(factor)); }

void MpvCommandHandler::setObserveSeek(bool observe) { queueCommand(MpvCommand::toggleObserve(kSeekProperty, observe)); }

void MpvCommandHandler::queueCommand(std::unique_ptr<MpvCommand> command) {
  qDebug() << "queueing: " << command->command() << " as ID " << command->getCommandId();
  commands_.push_back(std::move(command));
  QPointer<MpvCommandHandler> self(this);
  processCommands();
  if (self) readSocketData();
}

bool MpvCommandHandler::hasUnreadData() const {
  return (socket_ && socket_->bytesAvailable() > 0) || partialLine_.contains('\n');
}

void MpvCommandHandler::waitForActivity(int maxMs) {
  if (hasUnreadData()) return;  // already here: nothing to wait for
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(socket_, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
  connect(socket_, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  timer.start(std::max(1, maxMs));
  loop.exec();
}

void MpvCommandHandler::processCommands() {
  qDebug() << "MpvCommandHandler::processCommands";
  if (!ready_) {
    qWarning() << "command handler not ready";
    return;
  }
  QPointer<MpvCommandHandler> self(this);
  while (currentCommand_ < static_cast<int>(commands_.size())) {
    const int index = currentCommand_;
    if (index != lastLoggedIndex_) {
      qDebug() << "processing command " << index + 1 << " of " << commands_.size();
      lastLoggedIndex_ = index;
    }
    QProcess* process = processRunner_.process();
    if (process && process->state() == QProcess::NotRunning) {
      qDebug() << "mpv process is not running";
      return;
    }
    if (!socket_) {
      qDebug() << "no mpv socket connection";
      return;
    }
    MpvCommand& c = *commands_[index];
    if (c.isExpired(commandTimeoutMs_)) {
      qDebug() << "command timeout: " << c.command();
      c.setState(MpvCommand::FAILED);
    }
    bool waitForAnswer = false;
    switch (c.getState()) {
      case MpvCommand::PENDING: {
        const QByteArray bytes = c.asByteCommand();
        qDebug() << "invoke[" << socket_->serverName() << "]:" << bytes;
        if (!socket_->isWritable()) {
          qDebug() << "socket not writable";
          return;
        }
        socket_->write(bytes);
        socket_->flush();
        c.setState(MpvCommand::SENT);
        waitForAnswer = true;
        break;
      }
      case MpvCommand::SENT:
        socket_->flush();
        waitForAnswer = true;
        break;
      case MpvCommand::SUCCEEDED:
        ++currentCommand_;
        qDebug() << "command " << c.getState() << " succeeded";
        break;
      case MpvCommand::FAILED:
        if (c.attempts() > 2) {
          ++currentCommand_;
          qDebug() << "giving up id: " << c.getCommandId() << ", attempts: " << c.attempts();
        } else {
          c.setAttempts(c.attempts() + 1);
          c.setState(MpvCommand::PENDING);
          qDebug() << "retry " << c.attempts() << ", id: " << c.getCommandId();
        }
        break;
    }
    if (waitForAnswer) {
      // Sleep in the event loop until the answer comes or the command expires, rather than
      // spinning; other slots and timers run meanwhile as they would between passes.
      waitForActivity(std::min(25, commandTimeoutMs_ + 1));
    } else {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (!self) return;
    // The socket does not announce data while one of its readyRead signals is being handled
    // further up this stack (an event's slot may have queued this command), and lines read up
    // there may wait behind the one being handled: both are read here, answers and events alike.
    if (hasUnreadData()) readSocketData();
    if (!self) return;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

void MpvCommandHandler::readSocketData() {
  qDebug() << "MpvCommandHandler::readSocketData";
  if (!socket_) return;
  if (!socket_->isReadable()) {
    qDebug() << socket_ << " not readable";
    return;
  }
  QPointer<MpvCommandHandler> self(this);
  // Data that arrive while the lines are handled are not announced again (the socket's
  // readyRead does not recurse), so the socket is read until it holds nothing more.
  do {
    partialLine_ += socket_->readAll();
    int end;
    while ((end = partialLine_.indexOf('\n')) >= 0) {
      QByteArray line = partialLine_.left(end);
      partialLine_.remove(0, end + 1);
      if (line.isEmpty()) continue;
      qDebug() << "socket: " << line;
      const int nul = line.indexOf('\0');
      if (nul >= 0) line.truncate(nul);
      handleCommandResponse(QString::fromUtf8(line));
      if (!self || !socket_) return;
    }
  } while (socket_->bytesAvailable() > 0);
}

void MpvCommandHandler::handleEvent(const QJsonObject& object) {
  const QString event = object.value("event").toString();
  if (event == "file-loaded") {
    fileLoaded_ = true;
    if (pendingSeek_) {
      const double sec = *pendingSeek_;
      pendingSeek_.reset();
      qDebug() << "seeking again now that the media is loaded:" << sec;
      QTimer::singleShot(0, this, [this, sec] { queueCommand(MpvCommand::seek(sec)); });
    }
    if (loading_) {
      loading_ = false;
      emit mediaLoaded();
    }
  } else if (event == "end-file") {
    handleEndFile(object);
  } else if (event == "unpause") {
    pauseState_ = 0;
    emit mediaPlaying();
  } else if (event == "pause") {
    pauseState_ = 1;
    emit mediaPaused();
  } else if (event == "seek") {
    // A seek reads as a pause, unless the player is known to play on: a seek during playback
    // must not stop the time line while the footage runs.
    if (pauseState_ != 0) emit mediaPaused();
  } else if (event == "property-change" && object.contains("name") && object.contains("data")) {
    const QString name = object.value("name").toString();
    if (name == kSeekProperty) {
      emit mediaSeek(object.value("data").toDouble(0));
    } else if (name == "pause" && object.value("data").isBool()) {
      const int paused = object.value("data").toBool() ? 1 : 0;
      const int before = pauseState_;
      pauseState_ = paused;
      // The first value only tells the state the player was in when we connected.
      if (before < 0 || before == paused) return;
      if (paused) emit mediaPaused();
      else emit mediaPlaying();
    }
  }
}

void MpvCommandHandler::handleEndFile(const QJsonObject& object) {
  // A file replaced by the next "loadfile" ends with "stop" (or "redirect"): that is no end
  // of the media the window shows.
  const QString reason = object.value("reason").toString();
  if (reason == "stop" || reason == "redirect") return;
  const QJsonValue entry = object.value("playlist_entry_id");
  const bool ofTheLoad = loadingEntry_ < 0 || !entry.isDouble() || qint64(entry.toDouble()) == loadingEntry_;
  if (reason == "error" && loading_ && ofTheLoad) {
    // The file never opened (not a media file, cut off): the player is idle again.
    loading_ = false;
    loadedMedia_ = QUrl();
    QString why = object.value("file_error").toString();
    if (why.isEmpty()) why = QStringLiteral("error");
    qWarning() << "the player could not open" << loadingText_ << ":" << why;
    emit mediaLoadFailed(why);
    return;
  }
  emit mediaEnded();
}

void MpvCommandHandler::handleCommandResponse(const QString& line) {
  const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
  if (doc.isNull() || !doc.isObject()) return;
  const QJsonObject object = doc.object();
  QPointer<MpvCommandHandler> self(this);
  if (object.contains("event")) {
    handleEvent(object);
    if (!self) return;
  }
  if (!object.contains("request_id")) return;
  const int id = object.value("request_id").toInt();
  auto it = std::find_if(commands_.begin(), commands_.end(),
                         [id](const std::unique_ptr<MpvCommand>& c) { return c->getCommandId() == id; });
  if (it == commands_.end()) {
    qDebug() << "unmatched request id: " << id;
    return;
  }
  MpvCommand& c = **it;
  qDebug() << "response received for request " << id << ":" << commandTypeName(c.getCommandType());
  c.readStateAndData(object);
  if (c.getState() != MpvCommand::SUCCEEDED) {
    if (c.getCommandType() == MediaCommand::LOAD_MEDIA) loadedMedia_ = QUrl();
    qWarning() << "command failed";
  } else if (c.getCommandType() == MediaCommand::LOAD_MEDIA) {
    // Newer players name the playlist entry of the load; its end tells whether it failed.
    const QJsonValue entry = object.value("data").toObject().value("playlist_entry_id");
    if (loading_ && entry.isDouble() && c.getCommandId() == lastLoadId_) loadingEntry_ = qint64(entry.toDouble());
  } else if (c.getCommandType() == MediaCommand::PLAY || c.getCommandType() == MediaCommand::PAUSE) {
    // The player reports a change of an observed property only if the value differs from the
    // one it last reported when it gets round to it: a busy player may never report our own
    // unpause, and the next pause (from its window or another client) would then look like no
    // change. What we set ourselves is known from the answer.
    const int paused = c.getCommandType() == MediaCommand::PAUSE ? 1 : 0;
    const int before = pauseState_;
    pauseState_ = paused;
    if (before != paused) {
      if (paused) emit mediaPaused();
      else emit mediaPlaying();
    }
  } else if (c.getCommandType() == MediaCommand::OBSERVE && c.command().at(1).toInt() == kSeekObserverId) {
    observingSeek_ = c.command().at(0).toString() == "observe_property";
  }
  if (c.getCommandType() == MediaCommand::TIME_REMAINING && loadedMedia_.isEmpty())
    qWarning() << "loaded media was empty for command: time remaining";
}
