// The bookmark commands: adding a bookmark at the current time, restoring one (tree ticks,
// current time and region), note edits, removal, export and import, and the default bookmark
// file kept between runs.
#include <QDebug>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/AppState.h"
#include "app/settings.h"
#include "mainwindow/GuiStudy.h"
#include "mainwindow/MainWindow.h"
#include "bursts/BurstWidget.h"
#include "mainwindow/WindowAsker.h"
#include "timeviews/Bookmark.h"
#include "timeviews/BookmarkFile.h"
#include "timeviews/BookmarksWidget.h"
#include "timeviews/time_widget.h"

// Starts with an empty set. Besides the widget's own buttons, the time widget's bookmark_added
// signal also leads to bookmarkAdd, so timeWidget must exist before this runs.
void MainWindow::createBookmarks() {
  bookmarkSet = std::make_unique<BookmarkSet>();
  // Its dock takes it when the docks are made.
  bookmarksWidget = new BookmarksWidget();
  connect(bookmarksWidget, &BookmarksWidget::noteChanged, this, &MainWindow::bookmarkChangeNote);
  connect(bookmarksWidget, &BookmarksWidget::bookmarkSaveDefault, this, &MainWindow::bookmarkSaveDefault);
  connect(bookmarksWidget, &BookmarksWidget::bookmarkDeleted, this, &MainWindow::bookmarkDelete);
  connect(bookmarksWidget, &BookmarksWidget::bookmarkNew, this, &MainWindow::bookmarkAdd);
  connect(bookmarksWidget, &BookmarksWidget::bookmarkSelected, this, &MainWindow::bookmarkLoad);
  connect(bookmarksWidget, &BookmarksWidget::bookmarksSave, this, &MainWindow::bookmarkSetSave);
  connect(bookmarksWidget, &BookmarksWidget::bookmarksLoad, this, &MainWindow::bookmarkSetLoad);
  connect(bookmarksWidget, &BookmarksWidget::clearAll, this, &MainWindow::bookmarksClear);
  connect(timeWidget, &time_widget::bookmark_added, this, &MainWindow::bookmarkAdd);
}

// A bookmark holds the current time, the time widget's full range as start and end, the names of
// all ticked groupings and an empty note.
void MainWindow::bookmarkAdd() {
  qDebug() << "MainWindow::bookmarkAdd";
  // The first press only opens the window, so the user sees where bookmarks go.
  if (!dockBookmarks->isVisible()) {
    dockBookmarks->show();
    dockBookmarks->raise();
    return;
  }
  // The names are gathered over all open studies in gang order. The same name from two studies
  // appears twice, and on load it ticks that grouping in both.
  std::vector<std::string> groups;
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    for (const GuiGrouping* g : gang->guiStudy->groupings)
      if (g->checked) groups.push_back(g->name);
  }
  const time_range range = timeWidget->getTimeRange();
  bookmarkSet->addBookmark(
      Bookmark(timeWidget->get_current_time(), range.min, range.max, std::move(groups), std::string()));
  bookmarksWidget->updateBookmarks(*bookmarkSet);
}

// A bad index makes getBookmark throw out_of_range; that is logged and nothing in the tree or time
// views changes.
void MainWindow::bookmarkLoad(int bookmarkNum, bool keepSensorStates) {
  qDebug() << "MainWindow::bookmarkLoad";
  std::vector<std::string> groups;
  int64_t current = 0, start = 0, end = 0;
  try {
    const IBookmark& bookmark = bookmarkSet->getBookmark(static_cast<unsigned>(bookmarkNum));
    groups = bookmark.getSelectedGroups();
    current = bookmark.getCurrentTimestamp();
    start = bookmark.getStartTimestamp();
    end = bookmark.getEndTimestamp();
  } catch (const std::out_of_range& e) {
    qWarning() << "bookmarkLoad:" << bookmarkNum << e.what();
    return;
  }
  qDebug() << groups.size() << "selections";
  const std::unordered_set<std::string> selected(groups.begin(), groups.end());

  // The rows are set silently and each study reports once, so the views are rebuilt once per
  // study instead of once per row.
  for (const auto& [id, gang] : appState.gangs) {
    if (!gang || !gang->guiStudy) continue;
    GuiStudy* study = gang->guiStudy.get();
    for (GuiGrouping* g : study->groupings) {
      // The sensor ticks are recorded before the grouping is switched, so keepSensorStates
      // restores the ticks the rows had before this load.
      std::vector<bool> sensorStates;
      for (const GuiSensor* s : g->sensors) sensorStates.push_back(s->checked);
      const bool on = selected.count(g->name) > 0;
      if (on != g->checked) {
        std::cerr << "switch state: " << g->name << std::endl;
        g->internalCheck(on);
      }
      for (size_t i = 0; i < g->sensors.size(); ++i) {
        // Off groupings untick every sensor. On groupings either keep the recorded ticks
        // (keepSensorStates) or tick every sensor. Example: a grouping is on and keepSensorStates
        // is set, and a row was unticked before: it stays unticked.
        const bool target = on && keepSensorStates ? sensorStates[i] : on;
        if (g->sensors[i]->checked != target) g->sensors[i]->internalCheck(target);
      }
    }
    guiStudyCheckChanged(study);
  }

  // The region is cleared first; each stored timestamp is then applied only if it fits, and an
  // ignored one is just logged.
  time_widget* time = timeWidget;
  time->clear_region();
  const time_range range = time->getTimeRange();
  if (range.min <= current && current <= range.max) {
    burstWidget->setLastBookmark(current);
    time->set_current_time(nullptr, current);
  }
  else
    qInfo() << "ignored bookmark timestamp 'current': out of range";
  // Start is checked against the current time after the step above. Example: range 0..100, current
  // 50, start 60: start is ignored. End must likewise lie between the current time and range.max.
  if (range.min <= start && start <= time->get_current_time())
    time->set_region_start_time(start);
  else
    qInfo() << "ignored bookmark timestamp 'start': out of range";
  if (time->get_current_time() <= end && end <= range.max)
    time->set_region_end_time(end);
  else
    qInfo() << "ignored bookmark timestamp 'end': out of range";
  // The region signal is emitted once, after all three values. The burst view is still zoomed to
  // the stored start and end, even when they were ignored.
  emit time->region_changed();
  burstWidget->scrollAndZoomToRange(start, end);
}

void MainWindow::bookmarkChangeNote(int bookmarkNum, const QString& newValue) {
  try {
    bookmarkSet->getBookmark(static_cast<unsigned>(bookmarkNum)).setNote(newValue.toStdString());
  } catch (const std::out_of_range& e) {
    qWarning() << "bookmarkChangeNote:" << bookmarkNum << e.what();
  }
}

// A negative index removes nothing, but the list is still redrawn.
void MainWindow::bookmarkDelete(int bookmarkNum) {
  if (bookmarkNum >= 0) bookmarkSet->removeBookmark(static_cast<unsigned>(bookmarkNum));
  bookmarksWidget->updateBookmarks(*bookmarkSet);
}

void MainWindow::bookmarksClear() {
  bookmarkSet->clear();
  bookmarksWidget->updateBookmarks(*bookmarkSet);
}

// Proposes the default bookmark file name in the last dialog folder. The file is written as CSV
// when the adjusted name is a CSV name, otherwise as JSON. The folder is remembered only after a
// successful write.
void MainWindow::bookmarkSetSave() {
  qDebug() << "MainWindow::bookmarkSetSave";
  const QString proposed =
      QDir(settings().getLastDialogDirOrHome()).absoluteFilePath(QString::fromLatin1(BookmarkSet::DEFAULT_BOOKMARKS));
  const QString chosen = asker_->getSaveFileName(this, tr("Export bookmarks"), proposed,
                                                 QStringLiteral("Json (*.json)\nCsv (*.csv)"));
  if (chosen.isEmpty()) return;
  const QString fileName = BookmarkFile::exportFileName(chosen);
  qDebug() << "selected filename" << fileName;
  const QByteArray bytes = BookmarkFile::isCsvName(fileName) ? QByteArray::fromStdString(bookmarkSet->toCsv())
                                                             : BookmarkFile::jsonBytes(*bookmarkSet);
  QString error;
  if (!BookmarkFile::write(fileName, bytes, &error)) {
    qWarning().noquote() << "could not save bookmarks to" << fileName << ":" << error;
    asker_->message(this, QMessageBox::Warning, tr("Failed to write file"),
                    tr("Could not save to: ") + fileName + QLatin1Char('\n') + error, QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  settings().updateQFileDialoghistory(QFileInfo(fileName).absoluteDir());
  qDebug() << "saved bookmarks to" << fileName;
}

// Only JSON can be imported. The widget is redrawn whether or not the read succeeded, so it shows
// whatever the set holds afterwards.
void MainWindow::bookmarkSetLoad() {
  qDebug() << "MainWindow::bookmarkSetLoad";
  const QString fileName = asker_->getOpenFileName(this, tr("Import bookmarks"), settings().getLastDialogDirOrHome(),
                                                   QStringLiteral("Json (*.json)"));
  if (fileName.isEmpty()) {
    qDebug() << "import bookmarks canceled";
    return;
  }
  qDebug() << "loading bookmarks from" << fileName;
  const BookmarkFile::ReadResult result = BookmarkFile::read(fileName, *bookmarkSet);
  if (result.status != BookmarkFile::ReadStatus::Read) {
    qWarning().noquote() << "could not import bookmarks from" << fileName << ":" << result.reason;
    asker_->message(this, QMessageBox::Warning, tr("Failed to open file"),
                    tr("Could not open bookmarks: ") + fileName + QLatin1Char('\n') + result.reason, QMessageBox::Ok,
                    QMessageBox::Ok);
  }
  bookmarksWidget->updateBookmarks(*bookmarkSet);
}

void MainWindow::bookmarkSaveDefault() { saveDefaultBookmarks(false); }

// The guard below only applies when the load at start-up could not read the file and that file
// still exists.
void MainWindow::saveDefaultBookmarks(bool atExit) {
  qDebug() << "MainWindow::bookmarkSaveDefault";
  const QString path = BookmarkFile::defaultPath();
  if (defaultBookmarksUnreadable_ && QFile::exists(path)) {
    // A file this program could not read (damaged, or from a newer version) is never lost:
    // at exit nothing was added that could be worth replacing it, and any other write keeps it.
    if (atExit && bookmarkSet->size() == 0) {
      qInfo().noquote() << "default bookmarks not saved: keeping" << path << "which could not be read";
      return;
    }
    // QFile::copy does not overwrite an existing file, so an older .bak is removed first. If the
    // copy still fails, nothing is written and the unreadable file stays in place.
    const QString kept = path + QStringLiteral(".bak");
    QFile::remove(kept);
    if (!QFile::copy(path, kept)) {
      qWarning().noquote() << "could not keep" << path << "as" << kept;
      asker_->message(this, QMessageBox::Warning, tr("Failed to write file"),
                      tr("Could not save to: ") + path + QLatin1Char('\n') +
                          tr("The file could not be read and no copy of it could be kept as ") + kept,
                      QMessageBox::Ok, QMessageBox::Ok);
      return;
    }
    qInfo().noquote() << "kept the unreadable default bookmarks as" << kept;
  }
  // Creates the folder on a first run, when it does not exist yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QString error;
  if (!BookmarkFile::write(path, BookmarkFile::jsonBytes(*bookmarkSet), &error)) {
    qWarning().noquote() << "could not save bookmarks to" << path << ":" << error;
    asker_->message(this, QMessageBox::Warning, tr("Failed to write file"),
                    tr("Could not save to: ") + path + QLatin1Char('\n') + error, QMessageBox::Ok, QMessageBox::Ok);
    return;
  }
  // From now on the file on disk is one this program wrote, so later saves overwrite it without
  // keeping a copy.
  defaultBookmarksUnreadable_ = false;
  qDebug() << "saved bookmarks to" << path;
}

// Reads into a separate set, so a file that cannot be opened leaves the current bookmarks
// untouched.
void MainWindow::bookmarkLoadDefault() {
  qDebug() << "MainWindow::bookmarkLoadDefault";
  defaultBookmarksUnreadable_ = false;
  const QString path = BookmarkFile::defaultPath();
  if (!QFile::exists(path)) {
    qDebug() << "no default bookmarks";
    return;
  }
  qDebug() << "loading bookmarks from" << path;
  BookmarkSet loaded;
  const BookmarkFile::ReadResult result = BookmarkFile::read(path, loaded);
  // Any status except OpenFailed replaces the set with what was read, even when the read was
  // incomplete.
  if (result.status != BookmarkFile::ReadStatus::OpenFailed) {
    *bookmarkSet = std::move(loaded);
    bookmarksWidget->updateBookmarks(*bookmarkSet);
  }
  // Anything short of a full read sets the unreadable flag, so saveDefaultBookmarks keeps a .bak
  // of the file before overwriting it.
  if (result.status != BookmarkFile::ReadStatus::Read) {
    defaultBookmarksUnreadable_ = true;
    qWarning().noquote() << "could not read the default bookmarks" << path << ":" << result.reason;
    asker_->message(this, QMessageBox::Warning, tr("Failed to open file"),
                    tr("Could not open bookmarks: ") + path + QLatin1Char('\n') + result.reason, QMessageBox::Ok,
                    QMessageBox::Ok);
    return;
  }
  qDebug() << "default bookmarks restored";
}
