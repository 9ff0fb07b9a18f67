#pragma once
// Where the map form waits for the user: its message boxes and the folder dialog of the
// screenshots and videos. The real one shows them; the main window routes them through its
// own asker, and tests answer at once, so a recording runs headless.
#include <QMessageBox>
#include <QString>

class QFileDialog;

class map_form_asker {
 public:
  virtual ~map_form_asker();
  // A modal box without parent and with one OK button.
  virtual void message(QMessageBox::Icon icon, const QString& title, const QString& text) = 0;
  // Runs the prepared folder dialog modally; its result code.
  virtual int exec(QFileDialog& dialog) = 0;
};

// Shows the real Qt dialogs.
class map_form_qt_asker : public map_form_asker {
 public:
  void message(QMessageBox::Icon icon, const QString& title, const QString& text) override;
  int exec(QFileDialog& dialog) override;
};
