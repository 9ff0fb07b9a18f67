#pragma once
// The overlay actions ("Add Shape File", "Add GeoTiff") in a real window: an asker that answers
// the file dialog with a chosen file and records its caption and filter, and the study tree's
// top-level rows.
#include <QAction>
#include <QTreeWidget>

#include "RoadsTestSupport.h"
#include "mainwindow/MainWindow_ui.h"

class FileAsker : public AnsweringAsker {
 public:
  using AnsweringAsker::AnsweringAsker;
  QString file;
  QString caption;
  QString filter;
  QString getOpenFileName(QWidget*, const QString& c, const QString&, const QString& f) override {
    caption = c;
    filter = f;
    return file;
  }
};

class OverlayActionTest : public WindowTest {
 protected:
  FileAsker& asker() {
    if (!asker_) {
      auto a = std::make_unique<FileAsker>(&messages, &dialogs, &urls);
      asker_ = a.get();
      window->setAsker(std::move(a));
    }
    return *asker_;
  }
  // Triggers `action` with the file dialog answering `file` (empty: cancelled).
  void trigger(QAction* action, const QString& file) {
    asker().file = file;
    action->trigger();
  }
  QStringList topRows() const {
    QStringList out;
    for (int i = 0; i < window->form()->treeWidget->topLevelItemCount(); ++i)
      out << window->form()->treeWidget->topLevelItem(i)->text(0);
    return out;
  }
  FileAsker* asker_ = nullptr;
};
