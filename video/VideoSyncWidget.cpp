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
#include <QFileInfo>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/WindowAsker.h"
#include "ui_VideoSyncWidget.h"
#include "video/AbstractMediaControl.h"
#include "video/MpvProcess.h"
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
  connect(ui->pushButton_quickSave, &QPushButton::clicked, this, &VideoSyncWidget::saveDefaultMapping);
  connect(ui->lineEdit_tsQuery, &QLineEdit::textChanged, this, &VideoSyncWidget::checkTimestamp);
  // The program is asked for its version only once the path is typed out, not per keystroke.
  connect(ui->lineEdit_mpvBinary, &QLineEdit::editingFinished, this, &VideoSyncWidget::checkBinary);
  connect(ui->tableWidget_videoFiles, &QTableWidget::cellClicked, this, &VideoSyncWidget::handleCellClick);
  connect(ui->tableWidget_videoFiles, &QTableWidget::itemChanged, this, &VideoSyncWidget::handleItemChange);
  connect(ui->tableWidget_videoFiles, &QTableWidget::itemDoubleClicked, this, &VideoSyncWidget::handleDoubleClick);
  connect(ui->tableWidget_videoFiles, &QWidget::customContextMenuRequested, this, &VideoSyncWidget::tableContextMenu);
  connect(ui->pushButton_clearList, &QPushButton::clicked, this, &VideoSyncWidget::clearList);
  connect(ui->toolButton_saveVideoMapping, &QToolButton::clicked, this, &VideoSyncWidget::saveCustomMapping);
  connect(ui->toolButton_loadVideoMapping, &QToolButton::clicked, this, &VideoSyncWidget::loadCustomMapping);

  loadDefaultMapping();
  ui->lineEdit_mpvBinary->setText(mpvBinary);
  ui->lineEdit_tsQuery->setText(kInitialTimestamp);
  move(lastPosition);
  connectMediaPlayer();
}

VideoSyncWidget::~VideoSyncWidget() {
  qDebug() << "VideoSyncWidget::~VideoSyncWidget";
  saveDefaultMapping();
  onConnectionLost();
  AbstractMediaControl* control = mediaControl;
  mediaControl = nullptr;
  if (control) control->disconnect(this);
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
  table->setRowCount(0);
  for (VideoResource* r : resources.all()) {
    const int row = table->rowCount();
    table->insertRow(row);
    auto* start = new QTableWidgetItem(asStringTimestamp(r->startUtcMs));
    auto* notes = new QTableWidgetItem(r->notes);
    auto* length = new QTableWidgetItem(QString::number(double(r->lengthMs) / 1000.0, 'g', 6));
    auto* path = new QTableWidgetItem(ResourceTableWidget::shortPath(r->path));
    path->setToolTip(r->path);
    path->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(r->id));
    path->setFlags(path->flags() & ~Qt::ItemIsEditable);
    table->setItem(row, ResourceTableWidget::START_COLUMN, start);
    table->setItem(row, ResourceTableWidget::NOTES_COLUMN, notes);
    table->setItem(row, ResourceTableWidget::DURATION_COLUMN, length);
    table->setItem(row, ResourceTableWidget::PATH_COLUMN, path);
  }
  qDebug() << "resource rows: " << table->rowCount();
  rebuilding = false;
  table->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Mapping files

VideoSyncWidget::MappingRead VideoSyncWidget::loadMappingFile(const QString& path, bool takeProgram) {
  qDebug() << "reading video mapping " << path;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug() << "cannot read video mapping: " << path;
    return MappingRead::Missing;
  }
  VideoMapping::Content content;
  if (!VideoMapping::fromJson(file.readAll(), content)) {
    qDebug() << "incompatible version";
    createFromResources();
    return MappingRead::Incompatible;
  }
  if (takeProgram) {
    mpvBinary = content.mpvBinary;
  } else if (!content.mpvBinary.isEmpty() && content.mpvBinary != mpvBinary) {
    qInfo() << "ignoring the player program" << content.mpvBinary << "named in" << path;
  }
  for (const VideoMapping::Entry& e : content.entries) {
    const int64_t id = resources.addResource(e.path, e.notes, e.startUtcMs, e.lengthMs);
    qDebug() << "resource id" << id << ":" << e.path;
  }
  qDebug() << resources.size() << " mappings read";
  createFromResources();
  return MappingRead::Loaded;
}

void VideoSyncWidget::loadMapping(const QString& path) { loadMappingFile(path, false); }

void VideoSyncWidget::loadDefaultMapping() {
  resources.clear();
  const QString path = VideoMapping::defaultFile();
  if (loadMappingFile(path, true) != MappingRead::Incompatible) return;
  // Put the damaged file aside, so that the next save does not write over it.
  const QString backup = path + ".bak";
  QFile::remove(backup);
  if (QFile::rename(path, backup)) {
    qWarning() << "unreadable video mapping kept as" << backup;
    asker_->message(this, QMessageBox::Warning, tr("Video mapping unreadable"),
                    tr("The video mapping %1 could not be read. It was kept as %2; the list starts empty.")
                        .arg(path, backup),
                    QMessageBox::Ok, QMessageBox::Ok);
  } else {
    keepDefaultFile_ = true;
    qWarning() << "unreadable video mapping" << path << "could not be put aside; it will not be written";
    asker_->message(this, QMessageBox::Warning, tr("Video mapping unreadable"),
                    tr("The video mapping %1 could not be read and is left as it is; the list will not be saved.")
                        .arg(path),
                    QMessageBox::Ok, QMessageBox::Ok);
  }
}

bool VideoSyncWidget::saveMapping(const QString& path) {
  QString error;
  if (!SaveFile::writeFile(path, VideoMapping::toJson(mpvBinary, resources), &error)) {
    qWarning() << "saving video mapping to" << path << "failed:" << error;
    asker_->message(this, QMessageBox::Warning, tr("Failed to save video mapping"),
                    tr("Target location was: ") + path + "\n" + error, QMessageBox::Ok, QMessageBox::Ok);
    return false;
  }
  qDebug() << "saved video mapping to " << path;
  return true;
}

void VideoSyncWidget::saveDefaultMapping() {
  if (keepDefaultFile_) return;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (!QDir(folder).exists()) {
    qDebug() << "trying to create writable location at: " << folder;
    QDir().mkpath(folder);
  }
  saveMapping(VideoMapping::defaultFile());
}

void VideoSyncWidget::loadCustomMapping() {
  const QStringList files =
      asker_->getOpenFileNames(this, tr("Please choose a previously saved mapping"), QString(), "json (*.json)");
  if (files.isEmpty()) {
    qDebug() << "loadCustomMapping canceled";
    return;
  }
  for (const QString& f : files) loadMappingFile(f, false);
}

void VideoSyncWidget::saveCustomMapping() {
  QString file =
      asker_->getSaveFileName(this, tr("Please select where to save the current mapping"), QString(), "json (*.json)");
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
  const QString file = asker_->getOpenFileName(this, tr("Please select the mpv binary/executable"), QString(), QString());
  if (file.isEmpty()) {
    qDebug() << "set mpv binary canceled";
    return false;
  }
  ui->lineEdit_mpvBinary->setText(file);
  checkBinary();
  return true;
}

bool VideoSyncWidget::checkBinary() {
  const QString path = ui->lineEdit_mpvBinary->text();
  qDebug() << "VideoSyncWidget::checkBinary";
  qDebug() << "binary set to: " << path;
  const QFileInfo info(path);
  // Only an executable regular file is asked for its version.
  const bool usable = !path.isEmpty() && info.isFile() && info.isExecutable() && mplayVersion(path);
  if (!usable) {
    markInvalid(ui->lineEdit_mpvBinary);
    setConnectButtonState(NO_PLAYER);
    return false;
  }
  if (path != mpvBinary) {
    mpvBinary = path;
    if (mediaControl) {
      // The player starts anew with the new program.
      AbstractMediaControl* old = mediaControl;
      mediaControl = nullptr;
      currentResource = nullptr;
      old->disconnect(this);
      delete old;
      connectMediaPlayer();
    }
  }
  setConnectButtonState(CONNECTABLE);
  markValid(ui->lineEdit_mpvBinary);
  return true;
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
  if (!checkBinary()) {
    showMpvRequired();
    setMpvBinary();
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
  }
  if (mediaControl->ready()) {
    qDebug() << "player already connected";
  } else if (auto* mpv = qobject_cast<MpvCommandHandler*>(mediaControl)) {
    mpv->connectMpv();
  }
}

void VideoSyncWidget::onConnectionReady() {
  if (!mediaControl) return;
  mediaControl->setGeometry(700, 500, 50, 400);
  setConnectButtonState(CONNECTED);
}

void VideoSyncWidget::onConnectionLost() {
  qDebug() << "connection to player lost";
  currentResource = nullptr;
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
  for (VideoResource* r : found) {
    const int row = table->rowById(r->id);
    if (row < 0) continue;
    table->selectionModel()->select(table->model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  playWithOffset(found.front(), offsets.front());
}

void VideoSyncWidget::playWithOffset(VideoResource* resource, qint64 offset_ms) {
  if (!resource) return;
  if (!controllerConnected()) {
    connectMediaPlayer();
    if (!controllerConnected()) return;
  }
  mediaControl->pause();
  if (!mediaControl) return;  // the player went while paused
  const double position = double(offset_ms) / 1000.0;
  if (currentResource && currentResource->path == resource->path) {
    mediaControl->jumpToOffsetSec(position);
    if (playing && mediaControl) mediaControl->play();
  } else {
    // The path goes as a local file: a "#" or "%" in a file name is part of the name.
    mediaControl->loadMedia(QUrl::fromLocalFile(resource->path));
    QTimer::singleShot(100, this, [this, position] {
      if (mediaControl) mediaControl->jumpToOffsetSec(position);
    });
    if (playing) {
      QTimer::singleShot(150, this, [this] {
        if (mediaControl) mediaControl->play();
      });
    }
  }
  currentResource = resource;
  emit send_time(&timeClient, resource->startUtcMs + offset_ms);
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
  const qint64 t = static_cast<qint64>(ms) + currentResource->startUtcMs;
  ui->lineEdit_tsQuery->setText(asStringTimestamp(t));
  emit send_time(&timeClient, t);
}

void VideoSyncWidget::receive_time(TimeClient*, qint64 ts) { ui->lineEdit_tsQuery->setText(asStringTimestamp(ts)); }

void VideoSyncWidget::unpause() {
  if (playing) return;
  playing = true;
  if (!controllerConnected()) connectMediaPlayer();
  if (mediaControl) mediaControl->play();
}

void VideoSyncWidget::pause() {
  if (!playing) return;
  playing = false;
  if (!controllerConnected()) connectMediaPlayer();
  if (mediaControl) mediaControl->pause();
}

void VideoSyncWidget::onMediaPlaying() {
  qDebug() << "player event: media playing";
  if (playing) return;
  playing = true;
  emit mediaPlaying();
}

void VideoSyncWidget::onMediaPaused() {
  if (!playing) return;
  playing = false;
  emit mediaPaused();
}

void VideoSyncWidget::onMediaEnded() {
  qDebug() << "player event: media ended";
  playing = false;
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
  const VideoResource* r = resources.byId(id);
  const int row = ui->tableWidget_videoFiles->rowById(id);
  if (!r || row < 0) return;
  if (QTableWidgetItem* cell = ui->tableWidget_videoFiles->item(row, ResourceTableWidget::START_COLUMN))
    cell->setText(asStringTimestamp(r->startUtcMs));
}

void VideoSyncWidget::replayCurrent() {
  if (currentResource) playWithOffset(currentResource, timestampFromShown() - currentResource->startUtcMs);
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
  const VideoResource* r = resources.byId(id);
  const int row = table->rowById(id);
  QTableWidgetItem* cell = row >= 0 ? table->item(row, column) : nullptr;
  if (!r || !cell) return;
  const QSignalBlocker block(table);
  table->selectionModel()->select(table->model()->index(row, column), QItemSelectionModel::Deselect);
  if (column == ResourceTableWidget::DURATION_COLUMN)
    cell->setText(QString::number(double(r->lengthMs) / 1000.0, 'g', 6));
  else if (column == ResourceTableWidget::START_COLUMN)
    cell->setText(asStringTimestamp(r->startUtcMs));
  cell->setBackground(QBrush());
}

void VideoSyncWidget::flashInvalidCell(int64_t id, int column) {
  QTimer::singleShot(200, this, [this, id, column] {
    ResourceTableWidget* table = ui->tableWidget_videoFiles;
    const int row = table->rowById(id);
    QTableWidgetItem* cell = row >= 0 ? table->item(row, column) : nullptr;
    if (!cell) return;
    const QSignalBlocker block(table);  // a colour is no edit
    table->selectionModel()->select(table->model()->index(row, column), QItemSelectionModel::Deselect);
    cell->setBackground(QColor("red"));
  });
  QTimer::singleShot(1000, this, [this, id, column] { restoreCell(id, column); });
}

void VideoSyncWidget::handleItemChange(QTableWidgetItem* item) {
  if (rebuilding || !item) return;
  qDebug() << "handleItemChange: " << item->row() << item->column() << item->text();
  ResourceTableWidget* table = ui->tableWidget_videoFiles;
  const int64_t id = table->idForRow(item->row());
  VideoResource* r = id >= 0 ? resources.byId(id) : nullptr;
  if (!r) {
    qWarning() << "no matching resource found";
    return;
  }
  switch (item->column()) {
    case ResourceTableWidget::NOTES_COLUMN:
      qDebug() << "updating notes for " << r->path << ":" << item->text();
      resources.setNotes(id, item->text());
      break;
    case ResourceTableWidget::DURATION_COLUMN: {
      qDebug() << "updating duration for " << r->path << ":" << item->text();
      bool ok = false;
      const double seconds = item->text().trimmed().toDouble(&ok);
      if (ok && std::isfinite(seconds) && seconds >= 0 && seconds < 1e12) {
        resources.setLength(id, static_cast<int64_t>(seconds * 1000.0));
        const QSignalBlocker block(table);
        item->setBackground(QBrush());
      } else {
        flashInvalidCell(id, item->column());
      }
      break;
    }
    case ResourceTableWidget::START_COLUMN: {
      const qint64 t = asUTCTimestamp(item->text());
      if (t < 1) {
        qDebug() << "user timestamp not valid for item: " << item->text();
        flashInvalidCell(id, item->column());
      } else if (t != r->startUtcMs) {
        resources.shiftResource(id, t);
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
  QTableWidgetItem* cell = table->itemAt(at);
  if (!cell || !table->item(cell->row(), ResourceTableWidget::PATH_COLUMN)) return;
  const int64_t id = table->idForRow(cell->row());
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
  QTableWidgetItem* cell = table->itemAt(pos);
  if (!cell) return nullptr;
  const int64_t id = table->idForRow(cell->row());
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

void VideoSyncWidget::handleDoubleClick(QTableWidgetItem* item) {
  if (!controllerConnected()) {
    connectMediaPlayer();
    if (!controllerConnected()) return;
  }
  if (!item || item->column() != ResourceTableWidget::PATH_COLUMN) return;
  qDebug() << "loading video resource at " << item->row();
  if (VideoResource* r = resources.byId(ui->tableWidget_videoFiles->idForRow(item->row()))) playWithOffset(r, 0);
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

bool VideoSyncWidget::mplayVersion(const QString& path) {
  qDebug() << "VideoSyncWidget::mplayVersion: " << path;
  QProcess p;
  p.start(path, {"--version"});
  if (!p.waitForFinished(versionWaitMs_)) {
    p.kill();
    p.waitForFinished(1000);
    return false;
  }
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  qDebug() << "binary responded: " << text;
  const QStringList words = text.split(' ', Qt::SkipEmptyParts);
  if (words.size() > 1) {
    const QStringList parts = words[1].split('.');
    if (parts.size() >= 3)
      qDebug() << QString("detected mplay %1.%2.%3").arg(parts[0].toInt()).arg(parts[1].toInt()).arg(parts[2].toInt());
    else
      qDebug() << "detected mplay " << words[1];
  }
  return text.startsWith("mpv");
}

void VideoSyncWidget::readMetaData(int64_t id) {
  VideoResource* r = resources.byId(id);
  if (!r) return;
  const QString program = applicationFolder_ + "/ffmpeg";
  const QStringList args{"-i", r->path};
  qDebug() << program << args;
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(ffmpegWaitMs_)) {
    qDebug() << "ffmpeg call failed";
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(1000);
    }
    return;
  }
  const QString report = QString::fromUtf8(p.readAllStandardError());
  const QRegularExpressionMatch d = durationPattern().match(report);
  if (d.hasMatch()) {
    resources.setLength(id, d.captured(1).toLongLong() * 3600000 + d.captured(2).toLongLong() * 60000 +
                                d.captured(3).toLongLong() * 1000 + d.captured(4).toLongLong() * 10);
  } else {
    qWarning() << "duration not found for " << r->path;
  }
  const QRegularExpressionMatch c = createTimePattern().match(report);
  if (c.hasMatch()) {
    const QString created = c.captured(1);
    qDebug() << "created: " << created;
    const int64_t t = Timestamp::parseTimestampToMillisUTCStd(created.toStdString());
    qDebug() << "create time:" << t;
    resources.shiftResource(id, t);
  } else {
    qWarning() << "timestamp not found for " << r->path;
  }
}

bool VideoSyncWidget::readExifStart(const QString& path, int64_t id) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug() << "could not open " << path;
    return false;
  }
  if (file.size() > kMaxExifFileBytes || file.peek(2) != QByteArray("\xFF\xD8", 2)) {
    qDebug() << "no JPEG, no EXIF to read: " << path;
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (bytes.size() < file.size()) {
    qWarning() << "Failed to read exif file";
    return false;
  }
  easyexif::EXIFInfo info;
  info.clear();
  const int code = info.parseFrom(reinterpret_cast<const unsigned char*>(bytes.constData()), unsigned(bytes.size()));
  if (code != easyexif::EXIF_PARSE_OK) {
    qDebug() << "failed to extract exif from " << path << ", reason: " << code;
    return false;
  }
  const int64_t t = Timestamp::parseTimestampToMillisUTCStd(info.DateTimeOriginal);
  qDebug() << "exif read: " << t << " from " << QString::fromStdString(info.DateTimeOriginal);
  if (t > 0) {
    resources.shiftResource(id, t);
    resources.setLength(id, 5000);  // a picture stands on the time line for 5 seconds
  }
  return true;
}

void VideoSyncWidget::addVideoResources() {
  const QStringList files = asker_->getOpenFileNames(
      this, tr("Select video resource"), QString(),
      "video (*.mp4 *.mpg *.mpeg *avi *.mov);;audio (*.mp3 *.aac *.wav);;images (*.png *.jpg *.jpeg);;others (*.*)");
  if (files.isEmpty()) {
    qDebug() << "addVideoResources canceled";
    return;
  }
  const qint64 offset = qint64(ui->spinBox_offset_h->value()) * 3600000 + qint64(ui->spinBox_offset_m->value()) * 60000 +
                        qint64(ui->spinBox_offset_s->value()) * 1000 + ui->spinBox_offset_ms->value();
  const bool utcPlus = ui->comboBox_offset_sign->currentText() == "UTC plus";
  int undetermined = 0;
  for (const QString& path : files) {
    const int64_t id = resources.addResource(path, QString(), 0, 0);
    readMetaData(id);
    if (resources.byId(id)->startUtcMs < 1 && !readExifStart(path, id)) {
      qWarning() << "failed to determine UTC start from file: " << path;
      ++undetermined;
    }
    const int64_t start = resources.byId(id)->startUtcMs;
    resources.shiftResource(id, utcPlus ? start - offset : start + offset);
  }
  if (undetermined > 0) {
    asker_->message(this, QMessageBox::Information, tr("Import Summary"),
                    QString::number(undetermined) + tr(" timestamp(s) could not be determined, please set manually.\n\n"),
                    QMessageBox::Ok, QMessageBox::Ok);
  }
  createFromResources();
}
