#pragma once
// A list of actions that owns them: the actions of a menu that is rebuilt now and then.
#include <QList>

class QAction;

class QActionOwnerCustomList : public QList<QAction*> {
 public:
  QActionOwnerCustomList() = default;
  ~QActionOwnerCustomList();
  QActionOwnerCustomList(const QActionOwnerCustomList&) = delete;
  QActionOwnerCustomList& operator=(const QActionOwnerCustomList&) = delete;

  // Deletes every action in the list and empties it.
  void clearAll();
};
