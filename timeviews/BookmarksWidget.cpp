/*
 * Shows a bookmark set as a six-column table and turns button and cell gestures into signals. The
 * constructor forwards the five buttons straight to signals and sends the three cell signals to
 * private handlers. updateBookmarks rebuilds every row from the set, one row per bookmark in set
 * order, so a row index is the bookmark's index. Editing a note emits noteChanged, double-clicking
 * the number or a time cell emits bookmarkSelected, and a Ctrl-click on any cell drops the row and
 * emits bookmarkDeleted.
 */
#include "timeviews/BookmarksWidget.h"

#include <QDebug>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QSignalBlocker>
#include <QTableWidget>

#include <string>

#include "timeviews/Bookmark.h"
#include "ui_BookmarksWidget.h"

// The bookmark icon lives in this static library's resource collection, registered by name
// from outside any namespace.
static void initBookmarkResources() { Q_INIT_RESOURCE(timeviews); }

namespace {
// Column indices in the order of HEADER; the handlers compare against these, so reordering one
// needs the same change in the other.
enum Column { ColumnNumber = 0, ColumnNote = 1, ColumnCurrent = 2, ColumnStart = 3, ColumnEnd = 4, ColumnEntities = 5 };

// Every cell is selectable and enabled; only cells built with editable true can be typed into, and
// in updateBookmarks that is the note column alone.
QTableWidgetItem* cell(const QString& text, const QString& toolTip, bool editable) {
  auto* item = new QTableWidgetItem(text);
  item->setToolTip(toolTip);
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  return item;
}

QString timeText(int64_t ms) { return QString::fromStdString(bookmarkTimeText(ms)); }
}  // namespace

const QStringList BookmarksWidget::HEADER = {QStringLiteral("bookmark #"),        QStringLiteral("notes"),
                                             QStringLiteral("current timestamp"), QStringLiteral("interval start"),
                                             QStringLiteral("interval end"),      QStringLiteral("entities")};

// Each button fires on release and is forwarded as the matching signal, with no work in between.
BookmarksWidget::BookmarksWidget(QWidget* parent) : QWidget(parent), ui(new Ui_BookmarksWidget) {
  initBookmarkResources();
  ui->setupUi(this);
  connect(ui->bookmarks_new, &QAbstractButton::released, this, &BookmarksWidget::bookmarkNew);
  connect(ui->bookmarks_clear, &QAbstractButton::released, this, &BookmarksWidget::clearAll);
  connect(ui->bookmarks_defaultsave, &QAbstractButton::released, this, &BookmarksWidget::bookmarkSaveDefault);
  connect(ui->bookmarks_save, &QAbstractButton::released, this, &BookmarksWidget::bookmarksSave);
  connect(ui->bookmarks_load, &QAbstractButton::released, this, &BookmarksWidget::bookmarksLoad);
  QTableWidget* table = ui->bookmarksTable;
  connect(table, &QTableWidget::cellChanged, this, &BookmarksWidget::onCellChanged);
  connect(table, &QTableWidget::cellDoubleClicked, this, &BookmarksWidget::onCellDoubleClicked);
  connect(table, &QTableWidget::cellClicked, this, &BookmarksWidget::onCellClicked);
}

BookmarksWidget::~BookmarksWidget() {
  qDebug() << "delete bookmarks";
  delete ui;
}

QTableWidget* BookmarksWidget::getBookmarksTable() { return ui->bookmarksTable; }

void BookmarksWidget::updateBookmarks(const BookmarkSet& bookmarkSet) {
  qDebug() << "updateBookmarks";
  QTableWidget* table = ui->bookmarksTable;
  // Filling the cells is no edit by the user: no noteChanged for them.
  const QSignalBlocker blocker(table);
  // clear() also drops the header items, so they are rebuilt below on every call.
  table->clear();
  table->setRowCount(static_cast<int>(bookmarkSet.size()));
  table->setColumnCount(HEADER.size());
  for (int c = 0; c < HEADER.size(); ++c) {
    auto* header = new QTableWidgetItem(HEADER[c]);
    header->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setHorizontalHeaderItem(c, header);
  }
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table->verticalHeader()->hide();

  const QIcon icon(QStringLiteral(":/bookmark-16"));
  // Row i is built from bookmark i, and the number column shows i itself, counting from 0.
  for (unsigned i = 0; i < bookmarkSet.size(); ++i) {
    const IBookmark& b = bookmarkSet.getBookmark(i);
    const int row = static_cast<int>(i);
    QTableWidgetItem* number =
        cell(QString::number(i), QStringLiteral("double-click to load bookmark\nCtrl-click to delete"), false);
    number->setIcon(icon);
    table->setItem(row, ColumnNumber, number);
    const QString note = QString::fromStdString(b.getNote());
    table->setItem(row, ColumnNote, cell(note, note, true));
    const QString current = timeText(b.getCurrentTimestamp());
    const QString start = timeText(b.getStartTimestamp());
    const QString end = timeText(b.getEndTimestamp());
    table->setItem(row, ColumnCurrent, cell(current, current, false));
    table->setItem(row, ColumnStart, cell(start, start, false));
    table->setItem(row, ColumnEnd, cell(end, end, false));
    QStringList keys;
    for (const std::string& key : b.getSelectedGroups()) keys << QString::fromStdString(key);
    const QString entities = keys.join(QLatin1Char('\n'));
    table->setItem(row, ColumnEntities, cell(entities, entities, false));
  }
  // Rows tall enough for every grouping key of the entities column.
  table->resizeRowsToContents();
}

void BookmarksWidget::onCellChanged(int row, int column) {
  if (row < 0 || column < 0) return;
  const QTableWidgetItem* item = ui->bookmarksTable->item(row, column);
  // Only the note column is editable, so changes in other columns come from code rather than the
  // user and are ignored.
  if (!item || column != ColumnNote) return;
  emit noteChanged(row, item->text());
}

void BookmarksWidget::onCellDoubleClicked(int row, int column) {
  if (row < 0 || column < 0) return;
  // The notes and entities columns do not load a bookmark.
  if (column != ColumnNumber && column != ColumnCurrent && column != ColumnStart && column != ColumnEnd) return;
  const QTableWidgetItem* item = ui->bookmarksTable->item(row, column);
  qDebug() << "activated row" << (item ? item->text() : QString());
  // The row index is passed as the bookmark number, together with the state of the
  // keep-sensor-states box at the moment of the double-click.
  emit bookmarkSelected(row, ui->keep_sensor_states->isChecked());
}

void BookmarksWidget::onCellClicked(int row, int column) {
  if (row < 0 || column < 0) return;
  // The modifier state is read when the click signal is handled; a plain click does nothing.
  if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) return;
  qDebug() << "remove bookmark" << row;
  // Rows below this one move up by one at once, so their indices match the set after the bookmark
  // at this index is removed.
  ui->bookmarksTable->removeRow(row);
  emit bookmarkDeleted(row);
}
