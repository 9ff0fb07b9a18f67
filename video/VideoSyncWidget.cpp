#include "video/VideoSyncWidget.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QWheelEvent>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "app/BackgroundProgressDialog.h"
#include "app/WindowAsker.h"
#include "ui_VideoSyncWidget.h"
#include "video/ResourceTableWidget.h"
#include "video/AbstractMediaControl.h"
#include "video/MpvProcess.h"
#include "video/PlayerProgramCheck.h"
#include "video/VideoMapping.h"
#include "video/exif.h"
#include "model/Timestamp.h"
#include "model/SaveFile.h"

namespace {
const char* const kInitialTimestamp = "2024-08-02T08:50:21.000";
const char* const kMpvRequiredText =
    "Video sync uses the free, open source mpv player.<br>"
    "Get it from <a href=\"https://mpv.io/installation/\">https://mpv.io/installation/</a>; for Windows, "
    "a <a href=\"https://sourceforge.net/projects/mpv-player-windows/files/64bit/\">64-bit Windows build</a> or the "
    "<a href=\"https://sourceforge.net/projects/mpv-player-windows/files/\">nightly builds</a>.<br><br>"
    "Unpack/Install the files and select the mpv(.exe) binary in the following dialog.";
}  // namespace

VideoSyncWidget::VideoSyncWidget(QWidget* parent, WindowAsker* asker, MediaControlFactory factory)
    : QWidget(parent), ui(new Ui::VideoSyncWidget), asker_(asker), factory_(std::move(factory)) {
  applicationFolder_ = QCoreApplication::applicationDirPath();
  if (!asker_) {
    ownAsker_ = std::make_unique<QtWindowAsker>();
    asker_ = ownAsker_.get();
  }
  if (!factory_) {
    factory_ = [](QWidget* p, const QString& program) -> AbstractMediaControl* {
      return new MpvCommandHandler(p, program);
    };
  }
  programCheck_ = new PlayerProgramCheck(this);
  connect(programCheck_, &PlayerProgramCheck::checked, this, &VideoSyncWidget::onProgramChecked);
  ui->setupUi(this);
  setWindowTitle(tr("Synchronize Video Resources"));
  ui->lineEdit_tsQuery->setToolTip(tr("this timestamp will update automatically from the current time"));
  ui->toolButton_query->setToolTip(tr("Select videos in the list that contain the timestamp"));
  ui->toolButton_applyToSelection->setToolTip(
      tr("Set the currently selected video in the resources to start at this timestamp"));
  ui->pushButton_quickSave->setToolTip(tr("Trigger auto-save. Closing this window will do the same"));
  ui->toolButton_connectMediaPlayer->setToolTip(tr("connect to mpv player"));
  ui->toolButton_mpvBinary->setToolTip(
      tr("(1) download & install (unzip) mpv player for your platform, (2) select the mpv(.exe) location."));
  ui->comboBox_offset_sign->setToolTip(tr("set UTC plus if the resources are UTC+X and vice versa"));
  ui->toolButton_videoevent->setToolTip(
      tr("save this timestamp as event in resource data, e.g. video data\nno timestamp stored"));
  ui->toolButton_dataevent->setToolTip(tr("save this timestamp as event in main timeline\nno timestamp stored"));
  ui->toolButton_shift->setToolTip(tr("shift selected resources by offset: (main - resource)"));
  ui->label_getMpv->setText("<a href=\"https://mpv.io\" style=\"color: black;\">(get mpv)</a>");
  ui->label_getMpv->setTextFormat(Qt::RichText);
  ui->label_getMpv->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                            Qt::LinksAccessibleByKeyboard);
  // Links go through the asker, which hands them to the system browser.
  ui->label_getMpv->setOpenExternalLinks(false);
  connect(ui->label_getMpv, &QLabel::linkActivated, this, [this](const QString& link) { asker_->openUrl(QUrl(link)); });

  tableModel_ = new ResourceTableModel(
      resources, [this](qint64 ms) { return asStringTimestamp(ms); }, this);
  ui->tableWidget_videoFiles->setModel(tableModel_);
  ui->tableWidget_videoFiles->setSortingEnabled(false);
  ui->toolButton_saveVideoMapping->setEnabled(true);
  ui->toolButton_loadVideoMapping->setEnabled(true);

  connect(ui->toolButton_query, &QToolButton::clicked, this, [this] {
    if (!ui->lineEdit_tsQuery->text().isEmpty()) queryTimestamp(timestampFromShown());
  });
  connect(ui->toolButton_addVideo, &QToolButton::clicked, this, &VideoSyncWidget::addVideoResources);
  connect(ui->toolButton_connectMediaPlayer, &QToolButton::clicked, this, &VideoSyncWidget::connectMediaPlayer);
  connect(ui->toolButton_mpvBinary, &QToolButton::clicked, this, &VideoSyncWidget::setMpvBinary);
  connect(ui->toolButton_videoevent, &QToolButton::clicked, this, &VideoSyncWidget::markVideoEvent);
  connect(ui->toolButton_dataevent, &QToolButton::clicked, this, &VideoSyncWidget::markDataEvent);
  connect(ui->toolButton_shift, &QToolButton::clicked, this, &VideoSyncWidget::shiftByMarks);
  connect(ui->toolButton_applyToSelection, &QToolButton::clicked, this, &VideoSyncWidget::applyTimestampToSelection);
  connect(ui->pushButton_quickSave, &QPushButton::clicked, this, [this] { writeDefaultMapping(true); });
  connect(ui->lineEdit_tsQuery, &QLineEdit::textChanged, this, &VideoSyncWidget::checkTimestamp);
  // The program is asked for its version only once the path is typed out, not per keystroke.
  connect(ui->lineEdit_mpvBinary, &QLineEdit::editingFinished, this, &VideoSyncWidget::programFieldEdited);
  connect(ui->tableWidget_videoFiles, &QTableView::clicked, this,
          [this](const QModelIndex& index) { handleCellClick(index.row(), index.column()); });
  connect(tableModel_, &ResourceTableModel::edited, this, &VideoSyncWidget::handleItemChange);
  connect(ui->tableWidget_videoFiles, &QTableView::doubleClicked, this, &VideoSyncWidget::handleDoubleClick);
  connect(ui->tableWidget_videoFiles, &QWidget::customContextMenuRequested, this, &VideoSyncWidget::tableContextMenu);
  connect(ui->pushButton_clearList, &QPushButton::clicked, this, &VideoSyncWidget::clearList);
  connect(ui->toolButton_saveVideoMapping, &QToolButton::clicked, this, &VideoSyncWidget::saveCustomMapping);
  connect(ui->toolButton_loadVideoMapping, &QToolButton::clicked, this, &VideoSyncWidget::loadCustomMapping);

  loadDefaultMapping();
  ui->lineEdit_mpvBinary->setText(mpvBinary);
  ui->lineEdit_tsQuery->setText(kInitialTimestamp);
  move(lastPosition);
  constructing_ = true;
  connectMediaPlayer();
  constructing_ = false;
}

VideoSyncWidget::~VideoSyncWidget() {
  qDebug() << "VideoSyncWidget::~VideoSyncWidget";
  destroying_ = true;  // no dialog from a window that is going
  saveDefaultMapping();
  onConnectionLost();
  AbstractMediaControl* control = mediaControl;
  mediaControl = nullptr;
  if (control) control->disconnect(this);
  ui->tableWidget_videoFiles->setModel(nullptr);  // the model reads the list, which goes first
  delete ui;
  ui = nullptr;
  delete control;
}

// ---------------------------------------------------------------------------------------------
// Time texts

QString VideoSyncWidget::asStringTimestamp(qint64 ms) const {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(timestampFormat);
}

qint64 VideoSyncWidget::asUTCTimestamp(const QString& text) const {
  // Read as UTC directly: a text read as local time could fall into a daylight-saving gap.
  QDateTime t = QDateTime::fromString(text, timestampFormat);
  if (!t.isValid()) {
    const int sep = text.indexOf('T');
    if (sep < 0) return 0;
    const QDate d = QDate::fromString(text.left(sep), "yyyy-MM-dd");
    const QTime tm = QTime::fromString(text.mid(sep + 1), "hh:mm:ss.zzz");
    if (!d.isValid() || !tm.isValid()) return 0;
    return QDateTime(d, tm, Qt::UTC).toMSecsSinceEpoch();
  }
  return QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch();
}

qint64 VideoSyncWidget::timestampFromShown() { return asUTCTimestamp(ui->lineEdit_tsQuery->text()); }

// ---------------------------------------------------------------------------------------------
// Form state and feedback

void VideoSyncWidget::setConnectButtonState(int state) {
  QToolButton* b = ui->toolButton_connectMediaPlayer;
  switch (state) {
    case CONNECTABLE:
      b->setText(tr("Connect Media Player"));
      b->setEnabled(true);
      break;
    case NO_PLAYER:
      b->setText(tr("Connect Media Player"));
      b->setEnabled(false);
      break;
    case CONNECTED:
      b->setText(tr("Connected"));
      b->setEnabled(false);
      break;
    default: break;
  }
}

void VideoSyncWidget::colorFeedback(const QColor& color, QLineEdit* field) {
  if (!field) {
    qWarning() << "attempt to use colorFeedback on null";
    return;
  }
  field->setStyleSheet(QString("QLineEdit { background-color: %1; }").arg(color.name()));
  QTimer::singleShot(500, field, [field] { field->setStyleSheet(QString()); });
}

void VideoSyncWidget::colorFeedbackTimestamp(const QColor& color) { colorFeedback(color, ui->lineEdit_tsQuery); }
void VideoSyncWidget::colorFeedbackMpvBinary(const QColor& color) { colorFeedback(color, ui->lineEdit_mpvBinary); }

void VideoSyncWidget::markInvalid(QLineEdit* field) {
  if (!field) {
    qWarning() << "attempt to use colorFeedback on null";
    return;
  }
  field->setStyleSheet("QLineEdit { background-color: red; }");
}

void VideoSyncWidget::markValid(QLineEdit* field) {
  if (!field) {
    qWarning() << "attempt to use colorFeedback on null";
    return;
  }
  field->setStyleSheet(QString());
}

void VideoSyncWidget::checkTimestamp() {
  const qint64 t = timestampFromShown();
  if (t < 1) colorFeedbackTimestamp(QColor("red"));
  ui->toolButton_query->setEnabled(t > 0);
}

void VideoSyncWidget::handleCellClick(int, int) {}

// ---------------------------------------------------------------------------------------------
// Table

void VideoSyncWidget::createFromResources() {
  qDebug() << "createFromResources";
  rebuilding = true;
  ResourceTableWidget* table = ui->tableWidget_videoFiles;
  tableModel_->reset();
  qDebug() << "resource rows: " << table->rowCount();
  rebuilding = false;
  table->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Mapping files

namespace {

// Reads a mapping file on a pool thread, with the share of its bytes read as progress, and makes
// its resources ready to join the window's list there as well; the list is only read meanwhile
// (the window waits in the modal dialog), so the GUI thread goes on painting it.
class MappingReadJob : public BackgroundJob {
 public:
  MappingReadJob(QString path, const VideoResourceList& list) : path_(std::move(path)), list_(list) {}
  void run(BackgroundProgress& progress) override {
    progress.backgroundProgressSetText(
        QString("Reading video mapping %1").arg(QFileInfo(path_).fileName()).toStdString());
    result = VideoMapping::readFile(path_, content, &reason, [&progress](int percent) {
      progress.backgroundProgressSetProgress(percent);
      return !progress.backgroundProgressCancelled();
    });
    if (result == VideoMapping::ReadResult::Loaded && !progress.backgroundProgressCancelled()) {
      addition = list_.prepareAddition(std::move(content.entries));
      qDebug() << "video mapping" << path_ << ":" << addition.size() << "resources made ready to join a list of"
               << list_.size();
    }
    content.entries.clear();
  }
  void onFinished(bool wasCanceled) override {
    if (wasCanceled && result == VideoMapping::ReadResult::Loaded) result = VideoMapping::ReadResult::Cancelled;
    if (result != VideoMapping::ReadResult::Loaded) {
      content = VideoMapping::Content();
      addition = VideoResourceList::Addition();
    }
  }

  VideoMapping::ReadResult result = VideoMapping::ReadResult::Cancelled;  // also when run() failed
  VideoMapping::Content content;  // the player program; the resources are in `addition`
  VideoResourceList::Addition addition;
  QString reason;

 private:
  QString path_;
  const VideoResourceList& list_;
};

// Writes a mapping file on a pool thread while the window waits in the progress dialog, which
// keeps the list as it is.
class MappingSaveJob : public BackgroundJob {
 public:
  MappingSaveJob(QString path, const QString& program, const VideoResourceList& list)
      : path_(std::move(path)), program_(program), list_(list) {}
  void run(BackgroundProgress& progress) override {
    progress.backgroundProgressSetText(
        QString("Saving video mapping %1").arg(QFileInfo(path_).fileName()).toStdString());
    saved = VideoMapping::writeFile(path_, program_, list_, &error, [&progress](int percent) {
      progress.backgroundProgressSetProgress(percent);
      return !progress.backgroundProgressCancelled();
    });
  }
  void onFinished(bool wasCanceled) override {
    if (wasCanceled && saved) error = QStringLiteral("the save was cancelled after it was written");
  }

  bool saved = false;
  QString error = QStringLiteral("the save did not run");

 private:
  QString path_;
  QString program_;
  const VideoResourceList& list_;
};

}  // namespace

VideoSyncWidget::MappingRead VideoSyncWidget::loadMappingFile(const QString& path, bool takeProgram) {
  qDebug() << "reading video mapping " << path;
  VideoMapping::Content content;
  QString reason;
  VideoMapping::ReadResult result;
  size_t added = 0;
  const QFileInfo info(path);
  if (info.isFile() && info.size() >= backgroundReadBytes_) {
    // A large mapping (a camera-trap study holds hundreds of thousands of photos) is read and
    // made ready off the GUI thread, whether the list is empty or not; Cancel leaves the list
    // as it was.
    MappingReadJob job(path, resources);
    BackgroundProgressDialog::start(this, &job, 0, 100);
    result = job.result;
    content = std::move(job.content);
    reason = job.reason;
    if (result == VideoMapping::ReadResult::Loaded) added = resources.takeAddition(std::move(job.addition));
  } else {
    result = VideoMapping::readFile(path, content, &reason);
  }
  switch (result) {
    case VideoMapping::ReadResult::Missing:
      qDebug() << "cannot read video mapping: " << path;
      return MappingRead::Missing;
    case VideoMapping::ReadResult::Incompatible:
      qDebug() << "incompatible version";
      createFromResources();
      return MappingRead::Incompatible;
    case VideoMapping::ReadResult::Refused:
      qWarning() << "video mapping" << path << "refused:" << reason;
      lastRefusal_ = reason;
      createFromResources();
      return MappingRead::Refused;
    case VideoMapping::ReadResult::Cancelled:
      qInfo() << "reading video mapping" << path << "cancelled; the list is as it was";
      return MappingRead::Cancelled;
    case VideoMapping::ReadResult::Loaded: break;
  }
  if (takeProgram) {
    mpvBinary = content.mpvBinary;
  } else if (!content.mpvBinary.isEmpty() && content.mpvBinary != mpvBinary) {
    qInfo() << "ignoring the player program" << content.mpvBinary << "named in" << path;
  }
  added += resources.addResources(std::move(content.entries));
  qInfo() << "video mapping" << path << "read:" << added << "resources";
  qDebug() << resources.size() << " mappings read";
  createFromResources();
  return MappingRead::Loaded;
}

void VideoSyncWidget::loadMapping(const QString& path) {
  if (loadMappingFile(path, false) == MappingRead::Refused) {
    asker_->message(this, QMessageBox::Warning, tr("Video mapping refused"),
                    tr("The video mapping %1 was not read: %2.").arg(path, lastRefusal_), QMessageBox::Ok,
                    QMessageBox::Ok);
  }
}

void VideoSyncWidget::loadDefaultMapping() {
  resources.clear();
  const QString path = VideoMapping::defaultFile();
  const MappingRead read = loadMappingFile(path, true);
  if (read == MappingRead::Missing || read == MappingRead::Loaded) return;
  if (read == MappingRead::Cancelled) {
    // The list holds nothing of the file: it must not be written over by what this run saves.
    unreadDefault_ = true;
    qWarning() << "video mapping" << path << "not read (cancelled); it is left unread and unchanged";
    asker_->message(this, QMessageBox::Information, tr("Video mapping not read"),
                    tr("Reading the video mapping %1 was cancelled: it is left unread and unchanged, and the list "
                       "starts empty. When this list is saved (Quick Save, closing the window), the unread file is "
                       "kept beside it as a backup.")
                        .arg(path),
                    QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  const QString why = read == MappingRead::Refused ? lastRefusal_ : tr("it is no video mapping of version 1");
  // Put the damaged file aside, so that the next save does not write over it.
  const QString backup = path + ".bak";
  QFile::remove(backup);
  if (QFile::rename(path, backup)) {
    qWarning() << "unreadable video mapping kept as" << backup;
    asker_->message(this, QMessageBox::Warning, tr("Video mapping unreadable"),
                    tr("The video mapping %1 could not be read (%2). It was kept as %3; the list starts empty.")
                        .arg(path, why, backup),
                    QMessageBox::Ok, QMessageBox::Ok);
  } else {
    keepDefaultFile_ = true;
    qWarning() << "unreadable video mapping" << path << "could not be put aside; it will not be written";
    asker_->message(this, QMessageBox::Warning, tr("Video mapping unreadable"),
                    tr("The video mapping %1 could not be read (%2) and is left as it is; the list will not be saved.")
                        .arg(path, why),
                    QMessageBox::Ok, QMessageBox::Ok);
  }
}

bool VideoSyncWidget::saveMapping(const QString& path) {
  QString error;
  bool saved = false;
  if (resources.size() >= backgroundSaveCount_ && !destroying_) {
    // A million resources take about a second to write.
    MappingSaveJob job(path, mpvBinary, resources);
    BackgroundProgressDialog::start(this, &job, 0, 100);
    saved = job.saved;
    error = job.error;
  } else {
    saved = VideoMapping::writeFile(path, mpvBinary, resources, &error);
  }
  if (!saved) {
    qWarning() << "saving video mapping to" << path << "failed:" << error;
    asker_->message(this, QMessageBox::Warning, tr("Failed to save video mapping"),
                    tr("Target location was: ") + path + "\n" + error, QMessageBox::Ok, QMessageBox::Ok);
    return false;
  }
  qDebug() << "saved video mapping to " << path;
  return true;
}

void VideoSyncWidget::saveDefaultMapping() { writeDefaultMapping(false); }

void VideoSyncWidget::writeDefaultMapping(bool quickSave) {
  if (keepDefaultFile_) return;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (!QDir(folder).exists()) {
    qDebug() << "trying to create writable location at: " << folder;
    QDir().mkpath(folder);
  }
  const QString path = VideoMapping::defaultFile();
  if (unreadDefault_ && QFile::exists(path)) {
    saveBesideUnreadDefault(path, quickSave);
    return;
  }
  unreadDefault_ = false;
  saveMapping(path);
}

namespace {

// "videomap.unread.json" beside the default file, or the first of "videomap.unread-2.json", ...
// that does not exist: a name "Load Video Mapping" offers, never one of an earlier backup.
QString unreadBackupName(const QString& path) {
  const QFileInfo info(path);
  const QString stem = info.dir().filePath(info.completeBaseName() + ".unread");
  QString name = stem + ".json";
  for (int n = 2; QFileInfo::exists(name); ++n) name = stem + QString("-%1.json").arg(n);
  return name;
}

}  // namespace

void VideoSyncWidget::saveBesideUnreadDefault(const QString& path, bool quickSave) {
  if (resources.empty() && mpvBinary.isEmpty()) {
    // Nothing of this run to keep: the unread file stays where it is.
    qInfo() << "nothing to save; the unread video mapping" << path << "is left unchanged";
    if (quickSave)
      asker_->message(this, QMessageBox::Information, tr("Video mapping not saved"),
                      tr("Nothing was saved: the list is empty and no player program is chosen. The video mapping "
                         "%1, whose reading was cancelled, is left unread and unchanged.")
                          .arg(path),
                      QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  // The unread file is renamed, not copied: at every moment it exists under one of the names.
  const QString backup = unreadBackupName(path);
  QFile unread(path);
  if (!unread.rename(backup)) {
    const QString why = unread.errorString();
    qWarning() << "unread video mapping" << path << "could not be kept as" << backup << ":" << why
               << "; the list was not saved";
    asker_->message(this, QMessageBox::Warning, tr("Video mapping not saved"),
                    tr("The video mapping %1 was not read in this session and could not be kept aside as %2 (%3), so "
                       "the list was not saved. Use \"Save Video Mapping\" to save it to another file.")
                        .arg(path, backup, why),
                    QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  qInfo() << "unread video mapping" << path << "kept as" << backup;
  if (!saveMapping(path)) {
    // saveMapping told why; the unread file goes back to its name.
    if (QFile::rename(backup, path)) return;
    unreadDefault_ = false;
    qWarning() << "unread video mapping stays at" << backup;
    asker_->message(this, QMessageBox::Warning, tr("Unread video mapping kept"),
                    tr("The video mapping %1, which was not read in this session, is kept as %2.").arg(path, backup),
                    QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  unreadDefault_ = false;
  asker_->message(this, QMessageBox::Information, tr("Unread video mapping kept"),
                  tr("The list (%1 resources) and the player program were saved as %2. The earlier video mapping, "
                     "whose reading was cancelled, is kept unchanged as %3; \"Load Video Mapping\" adds its "
                     "resources to the list.")
                      .arg(resources.size())
                      .arg(path, backup),
                  QMessageBox::Ok, QMessageBox::Ok);
}

void VideoSyncWidget::loadCustomMapping() {
  const QStringList files = askFiles(tr("Please choose a previously saved mapping"), "json (*.json)",
                                    QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
  if (files.isEmpty()) {
    qDebug() << "loadCustomMapping canceled";
    return;
  }
  for (const QString& f : files) loadMapping(f);
}

void VideoSyncWidget::saveCustomMapping() {
  const QStringList chosen = askFiles(tr("Please select where to save the current mapping"), "json (*.json)",
                                     QFileDialog::AnyFile, QFileDialog::AcceptSave);
  QString file = chosen.isEmpty() ? QString() : chosen.first();
  if (file.isEmpty()) {
    qDebug() << "saveCustomMapping canceled";
    return;
  }
  if (!file.endsWith(".json")) file += ".json";
  saveMapping(file);
}

// ---------------------------------------------------------------------------------------------
// The player program

bool VideoSyncWidget::setMpvBinary() {
  const QStringList chosen =
      askFiles(tr("Please select the mpv binary/executable"), QString(), QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
  const QString file = chosen.isEmpty() ? QString() : chosen.first();
  if (file.isEmpty()) {
    qDebug() << "set mpv binary canceled";
    return false;
  }
  ui->lineEdit_mpvBinary->setText(file);
  checkBinary();
  return true;
}

void VideoSyncWidget::setProbeWaits(int ffmpegMs, int versionMs) {
  ffmpegWaitMs_ = ffmpegMs;
  programCheck_->setWaitMs(versionMs);
}

bool VideoSyncWidget::checkBinary() {
  const QString path = ui->lineEdit_mpvBinary->text();
  qDebug() << "VideoSyncWidget::checkBinary";
  qDebug() << "binary set to: " << path;
  lastCheckedProgram_ = path;
  const std::optional<bool> usable = programCheck_->known(path);
  if (!usable) {
    // The program answers off the GUI thread; onProgramChecked takes its verdict.
    programCheck_->ask(path);
    return false;
  }
  applyProgramVerdict(path, *usable);
  return *usable;
}

bool VideoSyncWidget::programCheckPending() const { return programCheck_->asking(ui->lineEdit_mpvBinary->text()); }

void VideoSyncWidget::programFieldEdited() {
  if (ui->lineEdit_mpvBinary->text() == lastCheckedProgram_) return;
  checkBinary();
}

void VideoSyncWidget::onProgramChecked(const QString& path, bool usable) {
  // A verdict on a path the field no longer shows is kept by the check but not applied.
  if (path != ui->lineEdit_mpvBinary->text()) return;
  applyProgramVerdict(path, usable);
  if (!connectAfterCheck_) return;
  connectAfterCheck_ = false;
  const bool windowOpen = windowOpenAtConnect_;
  windowOpenAtConnect_ = false;
  if (usable) connectMediaPlayer();
  else offerProgramChoice(windowOpen);
}

void VideoSyncWidget::applyProgramVerdict(const QString& path, bool usable) {
  if (!usable) {
    markInvalid(ui->lineEdit_mpvBinary);
    setConnectButtonState(NO_PLAYER);
    pendingPlay_.reset();
    emit programChecked(false);
    return;
  }
  if (path != mpvBinary) {
    mpvBinary = path;
    if (mediaControl) {
      // The player starts anew with the new program.
      AbstractMediaControl* old = mediaControl;
      mediaControl = nullptr;
      currentResource = nullptr;
      pendingLoad_.reset();
      old->disconnect(this);
      delete old;
      connectMediaPlayer();
    }
  }
  // A player that stays connected keeps its state.
  setConnectButtonState(controllerConnected() ? CONNECTED : CONNECTABLE);
  markValid(ui->lineEdit_mpvBinary);
  emit programChecked(true);
}

void VideoSyncWidget::offerProgramChoice(bool windowOpen) {
  // Asked once per run, and only while the window is open (or opening): the time line's Play
  // and Stop reach here too, also when the window is closed.
  if (mpvAsked_ || !windowOpen) return;
  mpvAsked_ = true;
  showMpvRequired();
  setMpvBinary();
}

void VideoSyncWidget::showMpvRequired() {
  qWarning() << "Mpv player binary required";
  asker_->message(this, QMessageBox::Information, tr("Mpv player required"), tr(kMpvRequiredText), QMessageBox::Ok,
                  QMessageBox::Ok, Qt::RichText);
}

// ---------------------------------------------------------------------------------------------
// The player

bool VideoSyncWidget::controllerConnected() { return mediaControl && mediaControl->ready(); }

void VideoSyncWidget::connectMediaPlayer() {
  const bool windowOpen = isVisible() || constructing_;
  const std::optional<bool> known = programCheck_->known(ui->lineEdit_mpvBinary->text());
  if (!known) {
    // Connecting goes on when the program has answered.
    connectAfterCheck_ = true;
    windowOpenAtConnect_ = windowOpenAtConnect_ || windowOpen;
    checkBinary();
    return;
  }
  if (!checkBinary()) {
    offerProgramChoice(windowOpen);
    return;
  }
  if (!mediaControl) {
    mediaControl = factory_(this, mpvBinary);
    connect(mediaControl, &AbstractMediaControl::connectionReady, this, &VideoSyncWidget::onConnectionReady);
    connect(mediaControl, &AbstractMediaControl::connectionClosed, this, &VideoSyncWidget::onConnectionLost);
    connect(mediaControl, &AbstractMediaControl::mediaEnded, this, &VideoSyncWidget::onMediaEnded);
    connect(mediaControl, &AbstractMediaControl::mediaPaused, this, &VideoSyncWidget::onMediaPaused);
    connect(mediaControl, &AbstractMediaControl::mediaPlaying, this, &VideoSyncWidget::onMediaPlaying);
    connect(mediaControl, &AbstractMediaControl::mediaSeek, this, &VideoSyncWidget::onMediaSeek);
    connect(mediaControl, &AbstractMediaControl::mediaLoaded, this, &VideoSyncWidget::onMediaLoaded);
    connect(mediaControl, &AbstractMediaControl::mediaLoadFailed, this, &VideoSyncWidget::onMediaLoadFailed);
  }
  if (mediaControl->ready()) {
    qDebug() << "player already connected";
  } else if (auto* mpv = qobject_cast<MpvCommandHandler*>(mediaControl)) {
    mpv->connectMpv();
  }
}

void VideoSyncWidget::onConnectionReady() {
  if (!mediaControl) return;
  QPointer<AbstractMediaControl> control(mediaControl);
  mediaControl->setGeometry(700, 500, 50, 400);
  if (!control || control != mediaControl) return;
  setConnectButtonState(CONNECTED);
  if (pendingPlay_) {
    const Play p = *pendingPlay_;
    pendingPlay_.reset();
    if (VideoResource* r = resources.byId(p.id)) playWithOffset(r, p.offsetMs);
  }
}

void VideoSyncWidget::onConnectionLost() {
  qDebug() << "connection to player lost";
  currentResource = nullptr;
  ownPauseUntilPlay_ = false;
  pendingPlay_.reset();
  pendingLoad_.reset();
  if (ui) setConnectButtonState(CONNECTABLE);
}

void VideoSyncWidget::queryTimestamp(qint64 ts) {
  if (ts < 1) {
    colorFeedbackTimestamp(QColor("red"));
    return;
  }
  std::vector<VideoResource*> found;
  std::vector<int64_t> offsets;
  resources.findResourcesOverlapping(ts, found, offsets);
  if (found.empty()) return;
  ResourceTableWidget* table = ui->tableWidget_videoFiles;
  // Each found row is added to the selection; a row already selected stays selected.
  QItemSelection rows;
  for (VideoResource* r : found) {
    const int row = table->rowById(r->id);
    if (row >= 0) rows.select(table->model()->index(row, 0), table->model()->index(row, 3));
  }
  table->selectionModel()->select(rows, QItemSelectionModel::Select);
  playWithOffset(found.front(), offsets.front());
}

void VideoSyncWidget::playFirstCovering(qint64 t) {
  std::vector<VideoResource*> found;
  std::vector<int64_t> offsets;
  resources.findResourcesOverlapping(t, found, offsets);
  if (!found.empty()) playWithOffset(found.front(), offsets.front());
}

void VideoSyncWidget::playWithOffset(VideoResource* resource, qint64 offset_ms) {
  if (!resource) return;
  // A file that is gone would leave the player empty while the time line moves; say so instead.
  // Addresses (a scheme before "://") are the player's to open.
  if (!resource->path.contains("://") && !QFileInfo(resource->path).isFile()) {
    qWarning() << "video resource missing:" << resource->path;
    asker_->message(this, QMessageBox::Warning, tr("Video resource missing"),
                    tr("The file %1 does not exist (any more).").arg(resource->path), QMessageBox::Ok,
                    QMessageBox::Ok);
    return;
  }
  if (!controllerConnected()) {
    // The player comes up (or back) in the background; the play is made once it is connected.
    pendingPlay_ = Play{resource->id, offset_ms};
    connectMediaPlayer();
    if (!controllerConnected()) return;
    pendingPlay_.reset();
  }
  pendingPosition_ = offset_ms;
  pendingClock_.start();
  // While playing, the pause only holds the player for the seek: the play follows.
  ownPauseUntilPlay_ = playing;
  mediaControl->pause();
  if (!mediaControl) return;  // the player went while paused
  const double position = double(offset_ms) / 1000.0;
  if (currentResource && currentResource->path == resource->path) {
    mediaControl->jumpToOffsetSec(position);
    if (playing && mediaControl) playPlayer();
    ownPauseUntilPlay_ = false;
    currentResource = resource;
    emit send_time(&timeClient, resource->startUtcMs + offset_ms);
    return;
  }
  // The time line moves once the player has opened the file (onMediaLoaded): a file it cannot
  // play leaves the time line where it was.
  const int64_t id = resource->id;
  currentResource = resource;
  pendingLoad_ = Play{id, offset_ms};
  // The path goes as a local file: a "#" or "%" in a file name is part of the name.
  mediaControl->loadMedia(QUrl::fromLocalFile(resource->path));
  // A load that failed meanwhile is not sought in or played.
  QTimer::singleShot(100, this, [this, id, position] {
    if (mediaControl && currentResource && currentResource->id == id) mediaControl->jumpToOffsetSec(position);
  });
  if (playing) {
    // A stop of the time line meanwhile is the user's latest wish: the player stays paused.
    QTimer::singleShot(150, this, [this, id] {
      if (playing && mediaControl && currentResource && currentResource->id == id) playPlayer();
    });
  }
}

void VideoSyncWidget::onMediaLoaded() {
  if (!pendingLoad_) return;
  const Play p = *pendingLoad_;
  pendingLoad_.reset();
  VideoResource* r = resources.byId(p.id);
  if (!r || r != currentResource) return;
  emit send_time(&timeClient, r->startUtcMs + p.offsetMs);
}

void VideoSyncWidget::onMediaLoadFailed(const QString& reason) {
  const VideoResource* r = pendingLoad_ ? resources.byId(pendingLoad_->id) : currentResource;
  const QString path = r ? r->path : QString();
  qWarning() << "the player cannot play" << path << ":" << reason;
  // The player is idle: the next query loads the file again.
  pendingLoad_.reset();
  pendingPosition_.reset();
  currentResource = nullptr;
  ownPauseUntilPlay_ = false;
  // Told from the event loop, not from inside the player's socket handling.
  QTimer::singleShot(0, this, [this, path, reason] {
    asker_->message(this, QMessageBox::Warning, tr("Video resource unplayable"),
                    tr("The player cannot play %1: %2.").arg(path, reason), QMessageBox::Ok, QMessageBox::Ok);
  });
}

void VideoSyncWidget::onMediaSeek(double offset_s) {
  qDebug() << "player event: media seek";
  if (!currentResource) {
    qWarning() << "seek on unknown media";
    return;
  }
  if (playing) return;  // during playback the time line leads
  const double ms = offset_s * 1000.0;
  if (!std::isfinite(ms) || std::fabs(ms) > 1e15) return;
  if (pendingPosition_) {
    // Until the player stands where it was asked to, its positions are those of the old
    // place or of a file just loaded; they would move the time line away and back.
    if (std::fabs(ms - double(*pendingPosition_)) > kPositionToleranceMs && pendingClock_.elapsed() < kPendingLimitMs) {
      qDebug() << "position before the asked one ignored:" << offset_s;
      return;
    }
    pendingPosition_.reset();
  }
  const qint64 t = static_cast<qint64>(ms) + currentResource->startUtcMs;
  ui->lineEdit_tsQuery->setText(asStringTimestamp(t));
  emit send_time(&timeClient, t);
}

void VideoSyncWidget::receive_time(TimeClient* tc, qint64 ts) {
  ui->lineEdit_tsQuery->setText(asStringTimestamp(ts));
  // A play still waiting for the player to come up is overtaken by a newer time the user sets
  // on the time line: once connected, the player shows that time, and the time line is not
  // sent back to the older one. Our own times coming back change nothing, nor do the times of
  // the time line's playback, which would overtake a query made while it plays.
  if (!pendingPlay_ || tc == &timeClient || playing) return;
  std::vector<VideoResource*> found;
  std::vector<int64_t> offsets;
  resources.findResourcesOverlapping(ts, found, offsets);
  if (found.empty()) {
    pendingPlay_.reset();
  } else {
    pendingPlay_ = Play{found.front()->id, offsets.front()};
  }
}

void VideoSyncWidget::unpause() {
  if (playing) return;
  playing = true;
  ownPauseUntilPlay_ = false;  // a play of the last query that never came is no more awaited
  if (!controllerConnected()) connectMediaPlayer();
  if (mediaControl) playPlayer();
}

void VideoSyncWidget::playPlayer() {
  ownPauseUntilPlay_ = true;
  QPointer<VideoSyncWidget> self(this);
  mediaControl->play();  // runs the event loop until answered
  if (self) ownPauseUntilPlay_ = false;
}

void VideoSyncWidget::pause() {
  if (!playing) return;
  playing = false;
  if (!controllerConnected()) connectMediaPlayer();
  if (mediaControl) mediaControl->pause();
}

void VideoSyncWidget::onMediaPlaying() {
  qDebug() << "player event: media playing";
  pendingPosition_.reset();  // playback moves on from wherever the player was asked to go
  if (playing) return;
  playing = true;
  emit mediaPlaying();
}

void VideoSyncWidget::onMediaPaused() {
  if (!playing) return;
  if (ownPauseUntilPlay_) {
    qDebug() << "player event: media paused, our own pause or seek coming back";
    return;
  }
  playing = false;
  emit mediaPaused();
  // The time line stopped on its own clock; the footage stopped elsewhere. The player's position
  // then moves the time line, as it does after a stop from the time line.
  QTimer::singleShot(0, this, [this] {
    if (mediaControl && !playing && currentResource) mediaControl->askPosition();
  });
}

void VideoSyncWidget::onMediaEnded() {
  qDebug() << "player event: media ended";
  // The idle player has unloaded the file: the next query must load it again, not seek in it.
  currentResource = nullptr;
  pendingPosition_.reset();
  playing = false;
  ownPauseUntilPlay_ = false;
  emit mediaPaused();
}

// ---------------------------------------------------------------------------------------------
// Offset marking

double VideoSyncWidget::markedOffsetSeconds() const {
  if (videoEventTime < 1 || dataEventTime < 1) return 0.0;
  return double(dataEventTime - videoEventTime) / 1000.0;
}

void VideoSyncWidget::updateShiftCaption() {
  ui->toolButton_shift->setText(tr("Shift Selection by: %1s").arg(markedOffsetSeconds(), 0, 'f', 2));
}

void VideoSyncWidget::markVideoEvent() {
  videoEventTime = timestampFromShown();
  const QString offset = QString::number(markedOffsetSeconds(), 'g', 6);
  ui->toolButton_videoevent->setToolTip(tr("save the current timestamp as resource event.\nSaved: ") +
                                        asStringTimestamp(videoEventTime));
  ui->toolButton_shift->setToolTip(tr("shift selected resources by offset: (main - resource) = ") + offset +
                                   tr(" seconds"));
  updateShiftCaption();
}

void VideoSyncWidget::markDataEvent() {
  dataEventTime = timestampFromShown();
  const QString offset = QString::number(markedOffsetSeconds(), 'g', 6);
  ui->toolButton_dataevent->setToolTip(tr("save the current timestamp as main timeline event.\nSaved: ") +
                                       asStringTimestamp(dataEventTime));
  ui->toolButton_shift->setToolTip(tr("shift selected resources by offset:\n(data event - resource event) = ") +
                                   offset + tr(" seconds"));
  updateShiftCaption();
}

void VideoSyncWidget::shiftByMarks() {
  const qint64 shift = (videoEventTime >= 1 && dataEventTime >= 1) ? dataEventTime - videoEventTime : 0;
  qDebug() << "apply shift to selection: " << shift;
  applyShiftToSelection(shift);
}

std::vector<int64_t> VideoSyncWidget::selectedResourceIds() const {
  std::vector<int64_t> ids;
  const ResourceTableWidget* table = ui->tableWidget_videoFiles;
  for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) {
    const int64_t id = table->idForRow(index.row());
    if (id >= 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

void VideoSyncWidget::showStart(int64_t id) {
  tableModel_->clearCell(id, ResourceTableWidget::START_COLUMN);
}

void VideoSyncWidget::replayCurrent() {
  if (!currentResource) return;
  const qint64 shown = timestampFromShown();
  if (shown < 1) return;
  // Only a time inside the clip is a position in it: the player reads a negative position as
  // counted from the end, and one past the end does not exist.
  const VideoResource& r = *currentResource;
  if (shown >= r.startUtcMs && uint64_t(shown) - uint64_t(r.startUtcMs) < uint64_t(std::max<int64_t>(0, r.lengthMs))) {
    playWithOffset(currentResource, shown - r.startUtcMs);
  } else {
    // An edit asks on the user's behalf: what it finds plays, but the user's selection, which
    // the next shift or removal acts on, stays as the user made it.
    playFirstCovering(shown);
  }
}

void VideoSyncWidget::applyShiftToSelection(qint64 shift) {
  const int cells = ui->tableWidget_videoFiles->selectionModel()->selectedIndexes().size();
  if (cells == 0) {
    asker_->message(this, QMessageBox::Information, tr("Selection required"),
                    tr("To apply the shift, please select at least one resource."), QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  if (cells > 1 && asker_->message(this, QMessageBox::Question, tr("Apply to all selected?"),
                                   tr("Should the shift be applied to all selected items?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
    return;
  for (int64_t id : selectedResourceIds()) {
    const VideoResource* r = resources.byId(id);
    if (!r) continue;
    resources.shiftResource(id, r->startUtcMs + shift);
    showStart(id);
  }
  replayCurrent();
}

void VideoSyncWidget::applyTimestampToSelection() {
  const std::vector<int64_t> ids = selectedResourceIds();
  if (ids.empty()) return;
  const qint64 t = timestampFromShown();
  // An unreadable field would move the selection to 1970.
  if (t < 1) {
    colorFeedbackTimestamp(QColor("red"));
    return;
  }
  for (int64_t id : ids) {
    resources.shiftResource(id, t);
    showStart(id);
  }
  replayCurrent();
}

// ---------------------------------------------------------------------------------------------

void VideoSyncWidget::closeEvent(QCloseEvent* event) {
  saveDefaultMapping();
  playing = false;
  lastPosition = pos();
  hide();
  event->accept();
}

// ---------------------------------------------------------------------------------------------
// Table editing

void VideoSyncWidget::restoreCell(int64_t id, int column) {
  ResourceTableWidget* table = ui->tableWidget_videoFiles;
  const int row = table->rowById(id);
  if (!resources.byId(id) || row < 0) return;
  table->selectionModel()->select(table->model()->index(row, column), QItemSelectionModel::Deselect);
  tableModel_->clearCell(id, column);  // the stored value, without colour
}

void VideoSyncWidget::flashInvalidCell(int64_t id, int column, const QString& typed) {
  tableModel_->setOverride(id, column, typed);
  QTimer::singleShot(200, this, [this, id, column] {
    ResourceTableWidget* table = ui->tableWidget_videoFiles;
    const int row = table->rowById(id);
    if (row < 0) return;
    table->selectionModel()->select(table->model()->index(row, column), QItemSelectionModel::Deselect);
    tableModel_->setBackground(id, column, QColor("red"));
  });
  QTimer::singleShot(1000, this, [this, id, column] { restoreCell(id, column); });
}

void VideoSyncWidget::handleItemChange(const QModelIndex& index, const QString& text) {
  if (rebuilding || !index.isValid()) return;
  qDebug() << "handleItemChange: " << index.row() << index.column() << text;
  ResourceTableWidget* table = ui->tableWidget_videoFiles;
  const int64_t id = table->idForRow(index.row());
  VideoResource* r = id >= 0 ? resources.byId(id) : nullptr;
  if (!r) {
    qWarning() << "no matching resource found";
    return;
  }
  switch (index.column()) {
    case ResourceTableWidget::NOTES_COLUMN:
      qDebug() << "updating notes for " << r->path << ":" << text;
      resources.setNotes(id, text);
      tableModel_->clearCell(id, index.column());
      break;
    case ResourceTableWidget::DURATION_COLUMN: {
      qDebug() << "updating duration for " << r->path << ":" << text;
      bool ok = false;
      const double seconds = text.trimmed().toDouble(&ok);
      if (ok && std::isfinite(seconds) && seconds >= 0 && seconds < 1e12) {
        resources.setLength(id, static_cast<int64_t>(seconds * 1000.0));
        tableModel_->clearCell(id, index.column());
      } else {
        flashInvalidCell(id, index.column(), text);
      }
      break;
    }
    case ResourceTableWidget::START_COLUMN: {
      const qint64 t = asUTCTimestamp(text);
      if (t < 1) {
        qDebug() << "user timestamp not valid for item: " << text;
        flashInvalidCell(id, index.column(), text);
      } else {
        if (t != r->startUtcMs) resources.shiftResource(id, t);
        tableModel_->clearCell(id, index.column());
      }
      break;
    }
    default: break;
  }
}

void VideoSyncWidget::wheelEvent(QWheelEvent* event) {
  if (rebuilding) {
    qDebug() << "ignored wheel event while resources are rebuild";
    return;
  }
  const Qt::KeyboardModifiers m = event->modifiers();
  const bool shift = m & Qt::ShiftModifier;
  const bool control = m & Qt::ControlModifier;
  qint64 step = 0;
  if (shift && control) step = 10000;
  else if (shift) step = 200;
  else if (control) step = 1000;
  else return;
  event->accept();
  // Some platforms turn a wheel held with Shift into a horizontal one.
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  wheelAccumulator += delta;
  if (wheelAccumulator <= 120 && wheelAccumulator >= -120) return;
  ResourceTableWidget* table = ui->tableWidget_videoFiles;
  const QPoint at = table->viewport()->mapFromGlobal(event->globalPosition().toPoint());
  const QModelIndex cell = table->indexAt(at);
  if (!cell.isValid()) return;
  const int64_t id = table->idForRow(cell.row());
  VideoResource* r = resources.byId(id);
  if (!r) {
    qWarning() << "no resource found while shifting timestamp";
    return;
  }
  resources.shiftResource(id, wheelAccumulator > 0 ? r->startUtcMs + step : r->startUtcMs - step);
  wheelAccumulator = 0;
  showStart(id);
}

std::unique_ptr<QMenu> VideoSyncWidget::rowMenu(const QPoint& pos) {
  ResourceTableWidget* table = ui->tableWidget_videoFiles;
  const QModelIndex cell = table->indexAt(pos);
  if (!cell.isValid()) return nullptr;
  const int64_t id = table->idForRow(cell.row());
  VideoResource* r = resources.byId(id);
  if (!r) return nullptr;
  qDebug() << "tableContextMenu at" << pos << ", id:" << id << ", location:" << r->path;
  auto menu = std::make_unique<QMenu>(this);
  connect(menu->addAction(tr("Play from start")), &QAction::triggered, this, [this, id] {
    if (VideoResource* res = resources.byId(id)) playWithOffset(res, 0);
  });
  connect(menu->addAction(tr("Play from timestamp")), &QAction::triggered, this, [this, id] {
    VideoResource* res = resources.byId(id);
    if (!res) return;
    const qint64 offset = timestampFromShown() - res->startUtcMs;
    if (offset < 0 || offset >= res->lengthMs) {
      asker_->message(this, QMessageBox::Information, tr("Not overlapping"),
                      tr("This resource does not overlap the timestamp"), QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
    playWithOffset(res, offset);
  });
  menu->addSeparator();
  connect(menu->addAction(tr("Duplicate")), &QAction::triggered, this, [this, id] {
    if (!resources.byId(id)) return;
    resources.duplicateResource(id);
    createFromResources();
  });
  connect(menu->addAction(tr("Remove")), &QAction::triggered, this, [this, id] {
    VideoResource* res = resources.byId(id);
    if (!res) return;
    if (asker_->message(this, QMessageBox::Question, tr("Remove Resource"), tr("Remove resource?\n%1").arg(res->path),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
      removeResource(id);
  });
  connect(menu->addAction(tr("Remove all selected")), &QAction::triggered, this, [this] {
    const std::vector<int64_t> ids = selectedResourceIds();
    if (asker_->message(this, QMessageBox::Question, tr("Remove Selected Resources"),
                        tr("Remove all (%1) selected resources?").arg(ids.size()), QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::No) != QMessageBox::Yes)
      return;
    for (int64_t i : ids) removeResource(i);
  });
  return menu;
}

void VideoSyncWidget::tableContextMenu(const QPoint& pos) {
  std::unique_ptr<QMenu> menu = rowMenu(pos);
  if (menu) menu->exec(QCursor::pos());
}

void VideoSyncWidget::removeResource(int64_t id) {
  VideoResource* r = resources.byId(id);
  if (!r) return;
  if (currentResource == r) currentResource = nullptr;
  resources.remove(id);
  createFromResources();
}

void VideoSyncWidget::clearList() {
  if (asker_->message(this, QMessageBox::Question, tr("Clear all entries?"),
                      tr("This will remove all entries from the list. Continue?"), QMessageBox::Yes | QMessageBox::No,
                      QMessageBox::No) != QMessageBox::Yes)
    return;
  resources.clear();
  currentResource = nullptr;
  createFromResources();
}

void VideoSyncWidget::handleDoubleClick(const QModelIndex& index) {
  if (!controllerConnected()) {
    connectMediaPlayer();
    if (!controllerConnected()) return;
  }
  if (!index.isValid() || index.column() != ResourceTableWidget::PATH_COLUMN) return;
  qDebug() << "loading video resource at " << index.row();
  if (VideoResource* r = resources.byId(ui->tableWidget_videoFiles->idForRow(index.row()))) playWithOffset(r, 0);
}

// ---------------------------------------------------------------------------------------------
// Probing media files and the player program

namespace {
const QRegularExpression& durationPattern() {
  static const QRegularExpression p(R"(Duration: (\d{2}):(\d{2}):(\d{2})\.(\d{2}))");
  return p;
}
const QRegularExpression& createTimePattern() {
  static const QRegularExpression p(R"(creation_time.*: (\d{4}-\d{2}-\d{2}.*?\d{2}:\d{2}:\d{2}))");
  return p;
}
// EXIF is read only from JPEG files of a sensible size: a video is never read whole.
constexpr qint64 kMaxExifFileBytes = 64ll * 1024 * 1024;
}  // namespace

namespace {

// What ffmpeg reported about a file; nothing when it did not run to its end.
struct FfmpegReport {
  bool ran = false;
  std::optional<int64_t> lengthMs;
  std::optional<int64_t> startMs;
};

// Runs "<program> -i <path>" and reads duration and creation time from its report. The wait
// ends early when `cancelled` is set (the process is then killed).
FfmpegReport runFfmpeg(const QString& program, const QString& path, int waitMs,
                       const std::function<bool()>& cancelled = {}) {
  FfmpegReport out;
  const QStringList args{"-i", path};
  qDebug() << program << args;
  QProcess p;
  p.start(program, args);
  QElapsedTimer clock;
  clock.start();
  bool finished = false;
  if (p.waitForStarted(std::max(1, waitMs))) {
    while (!finished && clock.elapsed() < waitMs && !(cancelled && cancelled())) {
      finished = p.waitForFinished(int(std::min<qint64>(100, std::max<qint64>(1, waitMs - clock.elapsed()))));
      if (p.state() == QProcess::NotRunning) finished = true;
    }
  }
  if (!finished) {
    qDebug() << "ffmpeg call failed";
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(1000);
    }
    return out;
  }
  out.ran = true;
  const QString report = QString::fromUtf8(p.readAllStandardError());
  const QRegularExpressionMatch d = durationPattern().match(report);
  if (d.hasMatch()) {
    out.lengthMs = d.captured(1).toLongLong() * 3600000 + d.captured(2).toLongLong() * 60000 +
                   d.captured(3).toLongLong() * 1000 + d.captured(4).toLongLong() * 10;
  } else {
    qWarning() << "duration not found for " << path;
  }
  const QRegularExpressionMatch c = createTimePattern().match(report);
  if (c.hasMatch()) {
    const QString created = c.captured(1);
    qDebug() << "created: " << created;
    out.startMs = Timestamp::parseTimestampToMillisUTCStd(created.toStdString());
    qDebug() << "create time:" << *out.startMs;
  } else {
    qWarning() << "timestamp not found for " << path;
  }
  return out;
}

// Whether the file starts as a JPEG does and is of a size worth reading whole.
bool looksLikeJpeg(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.size() <= kMaxExifFileBytes && file.peek(2) == QByteArray("\xFF\xD8", 2);
}

// The capture time of a JPEG's EXIF data; nothing (with the reason logged) when the file has
// none that is a time.
std::optional<int64_t> readExifTime(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug() << "could not open " << path;
    return std::nullopt;
  }
  if (file.size() > kMaxExifFileBytes || file.peek(2) != QByteArray("\xFF\xD8", 2)) {
    qDebug() << "no JPEG, no EXIF to read: " << path;
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  if (bytes.size() < file.size()) {
    qWarning() << "Failed to read exif file";
    return std::nullopt;
  }
  easyexif::EXIFInfo info;
  info.clear();
  const int code = info.parseFrom(reinterpret_cast<const unsigned char*>(bytes.constData()), unsigned(bytes.size()));
  if (code != easyexif::EXIF_PARSE_OK) {
    qDebug() << "failed to extract exif from " << path << ", reason: " << code;
    return std::nullopt;
  }
  const int64_t t = Timestamp::parseTimestampToMillisUTCStd(info.DateTimeOriginal);
  qDebug() << "exif read: " << t << " from " << QString::fromStdString(info.DateTimeOriginal);
  // EXIF without a capture time tells no start: the file is as undetermined as one without EXIF.
  if (t <= 0) return std::nullopt;
  return t;
}

// Start and length of one added file, before the clock offset.
struct Probed {
  QString path;
  int64_t startMs = 0;
  int64_t lengthMs = 0;
  bool determined = false;
};

Probed probeFile(const QString& ffmpeg, const QString& path, int waitMs, const std::function<bool()>& cancelled) {
  Probed out;
  out.path = path;
  // A photo's time is in its EXIF data; ffmpeg would take half a second to tell nothing more.
  if (looksLikeJpeg(path)) {
    // A picture stands on the time line for 5 seconds, also one whose start is typed in.
    out.lengthMs = 5000;
    if (const std::optional<int64_t> t = readExifTime(path)) {
      out.startMs = *t;
      out.determined = true;
    }
    return out;
  }
  const FfmpegReport report = runFfmpeg(ffmpeg, path, waitMs, cancelled);
  if (report.lengthMs) out.lengthMs = *report.lengthMs;
  if (report.startMs) out.startMs = *report.startMs;
  out.determined = out.startMs >= 1;
  return out;
}

// Probes the chosen files on a pool thread, file by file, with progress and Cancel.
class ProbeJob : public BackgroundJob {
 public:
  ProbeJob(QString ffmpeg, QStringList files, int waitMs)
      : ffmpeg_(std::move(ffmpeg)), files_(std::move(files)), waitMs_(waitMs) {}

  void run(BackgroundProgress& progress) override {
    const std::function<bool()> cancelled = [&progress] { return progress.backgroundProgressCancelled(); };
    for (int i = 0; i < files_.size(); ++i) {
      if (cancelled()) return;
      progress.backgroundProgressSetText(
          QString("Reading %1 (%2 of %3)").arg(QFileInfo(files_[i]).fileName()).arg(i + 1).arg(files_.size()).toStdString());
      probed.push_back(probeFile(ffmpeg_, files_[i], waitMs_, cancelled));
      progress.backgroundProgressSetProgress(int((i + 1) * 100ll / files_.size()));
    }
    complete = !cancelled();
  }
  void onFinished(bool wasCanceled) override { complete = complete && !wasCanceled; }

  std::vector<Probed> probed;
  bool complete = false;

 private:
  QString ffmpeg_;
  QStringList files_;
  int waitMs_;
};

}  // namespace

void VideoSyncWidget::readMetaData(int64_t id) {
  VideoResource* r = resources.byId(id);
  if (!r) return;
  const FfmpegReport report = runFfmpeg(applicationFolder_ + "/ffmpeg", r->path, ffmpegWaitMs_);
  if (report.lengthMs) resources.setLength(id, *report.lengthMs);
  if (report.startMs) resources.shiftResource(id, *report.startMs);
}

void VideoSyncWidget::addVideoResources() {
  const QStringList files = askFiles(
      tr("Select video resource"),
      "video (*.mp4 *.mpg *.mpeg *avi *.mov);;audio (*.mp3 *.aac *.wav);;images (*.png *.jpg *.jpeg);;others (*.*)",
      QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
  if (files.isEmpty()) {
    qDebug() << "addVideoResources canceled";
    return;
  }
  // ffmpeg takes about half a second a file: the files are probed off the GUI thread.
  ProbeJob job(applicationFolder_ + "/ffmpeg", files, ffmpegWaitMs_);
  BackgroundProgressDialog::start(this, &job, 0, 100);
  if (!job.complete) {
    qDebug() << "adding video resources cancelled; nothing added";
    return;
  }
  const qint64 offset = qint64(ui->spinBox_offset_h->value()) * 3600000 + qint64(ui->spinBox_offset_m->value()) * 60000 +
                        qint64(ui->spinBox_offset_s->value()) * 1000 + ui->spinBox_offset_ms->value();
  const bool utcPlus = ui->comboBox_offset_sign->currentText() == "UTC plus";
  int undetermined = 0;
  for (const Probed& p : job.probed) {
    if (!p.determined) {
      qWarning() << "failed to determine UTC start from file: " << p.path;
      ++undetermined;
    }
    resources.addResource(p.path, QString(), utcPlus ? p.startMs - offset : p.startMs + offset, p.lengthMs);
  }
  if (undetermined > 0) {
    asker_->message(this, QMessageBox::Information, tr("Import Summary"),
                    QString::number(undetermined) + tr(" timestamp(s) could not be determined, please set manually.\n\n"),
                    QMessageBox::Ok, QMessageBox::Ok);
  }
  createFromResources();
}

QStringList VideoSyncWidget::askFiles(const QString& caption, const QString& filter, QFileDialog::FileMode mode,
                                      QFileDialog::AcceptMode accept) {
  QFileDialog dialog(this, caption, QString(), filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(accept);
  if (asker_->exec(dialog) != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}
