/*
 * Implements the asker with real Qt dialogs. Each method builds or calls one dialog, runs it
 * modally and turns the user's action into a plain return value: a button, an index, an optional
 * text, a colour, paths or a result code. The methods share no state, so they may be called in any
 * order, and each call blocks until its dialog closes.
 */
#include "app/WindowAsker.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>
#include <QLineEdit>

// Because the destructor is virtual, deleting any asker through a WindowAsker pointer also runs
// the derived destructor.
WindowAsker::~WindowAsker() = default;

QMessageBox::StandardButton QtWindowAsker::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                   const QString& text, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton,
                                                   Qt::TextFormat format) {
  QMessageBox box(icon, title, text, buttons, parent);
  box.setTextFormat(format);
  // NoButton means the caller has no preference, so Qt's own choice of default button is left in
  // place.
  if (defaultButton != QMessageBox::NoButton)
    box.setDefaultButton(defaultButton);
  box.exec();
  // The clicked button is mapped back to its standard value; for example, with Yes|No offered and
  // No clicked, the result is QMessageBox::No.
  return box.standardButton(box.clickedButton());
}

int QtWindowAsker::choose(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                          const std::vector<std::pair<QString, QMessageBox::ButtonRole>>& buttons) {
  // NoButton keeps the box free of standard buttons, so only the caller's buttons appear.
  QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
  std::vector<QAbstractButton*> added;
  // The added pointers are kept in the same order as the requested buttons, so a position in added
  // is the caller's index. For example, with Save then Discard, clicking Discard yields 1.
  for (const auto& [label, role] : buttons) added.push_back(box.addButton(label, role));
  box.exec();
  for (size_t i = 0; i < added.size(); ++i)
    if (box.clickedButton() == added[i]) return static_cast<int>(i);
  // Reached when the clicked button matches none of the added ones.
  return -1;
}

std::optional<QString> QtWindowAsker::getText(QWidget* parent, const QString& title, const QString& label,
                                              const QString& initial) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
  // The ok flag, not the text, tells cancel apart, so an empty line confirmed with OK still
  // returns an empty string rather than nothing.
  if (!ok)
    return std::nullopt;
  return text;
}

QColor QtWindowAsker::getColor(const QColor& initial, QWidget* parent, const QString& title) {
  return QColorDialog::getColor(initial, parent, title);
}

QString QtWindowAsker::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QStringList QtWindowAsker::getOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                            const QString& filter) {
  return QFileDialog::getOpenFileNames(parent, caption, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QString QtWindowAsker::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
}

QString QtWindowAsker::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) {
  // ShowDirsOnly hides files, so the user can pick only a folder.
  return QFileDialog::getExistingDirectory(parent, caption, dir,
                                         QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

// Routing dialogs through the asker lets a replacement asker return a result code without showing
// the dialog.
int QtWindowAsker::exec(QDialog& dialog) { return dialog.exec(); }

bool QtWindowAsker::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
