#include "mainwindow/QActionOwnerCustomList.h"

#include <QAction>

QActionOwnerCustomList::~QActionOwnerCustomList() { clearAll(); }

void QActionOwnerCustomList::clearAll() {
  // Emptied first, so an action's destruction cannot reach a list that still names it.
  const QList<QAction*> actions = *this;
  clear();
  for (QAction* a : actions) delete a;
}
