#pragma once
// The bookmarks table with its buttons. A passive view: it never changes the set. Every user
// action becomes a signal; the main window changes the set and hands the whole set back
// through updateBookmarks, which rebuilds the table. Only a Ctrl-click removes its table row
// at once, before the window removes the bookmark and rebuilds.
#include <QStringList>
#include <QWidget>

class BookmarkSet;
class QTableWidget;
class Ui_BookmarksWidget;

class BookmarksWidget : public QWidget {
  Q_OBJECT
 public:
  // Column titles in column order: "bookmark #", "notes", "current timestamp",
  // "interval start", "interval end", "entities".
  static const QStringList HEADER;

  explicit BookmarksWidget(QWidget* parent = nullptr);
  ~BookmarksWidget() override;

  QTableWidget* getBookmarksTable();

 signals:
  void noteChanged(int bookmarkNum, QString newContent);
  void bookmarkSelected(int bookmarkNum, bool keepSensorStates);
  void bookmarkDeleted(int bookmarkNum);
  void bookmarkNew();
  void bookmarksSave();
  void bookmarksLoad();
  void bookmarkSaveDefault();
  void clearAll();

 public slots:
  void updateBookmarks(const BookmarkSet& bookmarkSet);

 private:
  void onCellChanged(int row, int column);
  void onCellDoubleClicked(int row, int column);
  void onCellClicked(int row, int column);

  Ui_BookmarksWidget* ui;
};
