#pragma once
// The one place where the program waits for the user: message boxes, text, colour and
// file questions, modal dialogs, and handing an address to the system browser. The window
// owns one; the real one shows the Qt dialogs, tests install one that answers at once.
#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

class WindowAsker {
 public:
  virtual ~WindowAsker();

  // A modal message box; the button that closed it (the escape button when closed otherwise).
  virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                              const QString& text, QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton defaultButton,
                                              Qt::TextFormat format = Qt::AutoText) = 0;
  // A modal message box with buttons of the caller's own texts and roles, in the given order;
  // the index of the button that closed it, -1 when it was closed otherwise.
  virtual int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                     const std::vector<std::pair<QString, QMessageBox::ButtonRole>>& buttons) = 0;
  // A line of text; nothing when the user cancelled.
  virtual std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label,
                                         const QString& initial) = 0;
  // A colour; an invalid colour when the user cancelled.
  virtual QColor getColor(const QColor& initial, QWidget* parent, const QString& title) = 0;
  // File and folder choosers; empty results when the user cancelled.
  virtual QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter) = 0;
  virtual QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter) = 0;
  virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                  const QString& filter) = 0;
  virtual QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) = 0;
  // Runs a dialog modally; its result code.
  virtual int exec(QDialog& dialog) = 0;
  // Opens the address in the system browser; false when the system could not.
  virtual bool openUrl(const QUrl& url) = 0;
};

// Shows the real Qt dialogs; the file and folder choosers are Qt's own, not the platform's.
class QtWindowAsker : public WindowAsker {
 public:
  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton, Qt::TextFormat format) override;
  int choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const std::vector<std::pair<QString, QMessageBox::ButtonRole>>& buttons) override;
  std::optional<QString> getText(QWidget* parent, const QString& title, const QString& label,
                                 const QString& initial) override;
  QColor getColor(const QColor& initial, QWidget* parent, const QString& title) override;
  QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override;
  QStringList getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                               const QString& filter) override;
  QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                          const QString& filter) override;
  QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
  int exec(QDialog& dialog) override;
  bool openUrl(const QUrl& url) override;
};
