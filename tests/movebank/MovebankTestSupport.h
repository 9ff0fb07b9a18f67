/*
 * writeFile creates any missing parent folders and truncates existing content; readFile returns an
 * empty array when the file cannot be opened. ScriptedAsker records every message and every dialog
 * class it is asked to run. The text, color, file and URL requests return empty, cancelled or
 * false values. choose returns -1.
 */
#pragma once
// Small helpers of the Movebank tests: files in a temporary folder and an asker whose
// answers the test scripts: message boxes take queued buttons, modal dialogs a handler.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/WindowAsker.h"

inline QString writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
  f.close();
  return path;
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

struct ShownMessage {
  QString title;
  QString text;
  // The format exactly as passed to message, so tests can check rich and plain text.
  Qt::TextFormat format;
};

class ScriptedAsker : public WindowAsker {
 public:
  std::vector<ShownMessage> messages;
  // One answer is taken from the front per message call; once the queue is empty, message returns
  // the default button passed to it.
  std::deque<QMessageBox::StandardButton> answers;
  // By class name; the dialog's result. A dialog without a handler is rejected.
  std::map<QString, std::function<int(QDialog&)>> handlers;
  // Class names of every dialog passed to exec, in call order, whether or not a handler exists.
  std::vector<QString> dialogs;

  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton,
                                      Qt::TextFormat format) override {
    messages.push_back({title, text, format});
    if (answers.empty()) return defaultButton;
    const QMessageBox::StandardButton a = answers.front();
    answers.pop_front();
    return a;
  }
  int choose(QWidget*, QMessageBox::Icon, const QString&, const QString&,
             const std::vector<std::pair<QString, QMessageBox::ButtonRole>>&) override {
    return -1;
  }
  std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  QColor getColor(const QColor&, QWidget*, const QString&) override { return {}; }
  QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
  int exec(QDialog& dialog) override {
    // className gives the most-derived Qt class name, which is the key looked up in handlers.
    const QString name = QString::fromLatin1(dialog.metaObject()->className());
    dialogs.push_back(name);
    const auto it = handlers.find(name);
    if (it == handlers.end()) return QDialog::Rejected;
    return it->second(dialog);
  }
  bool openUrl(const QUrl&) override { return false; }

  // Message texts in the order they were shown, for compact assertions.
  std::vector<QString> texts() const {
    std::vector<QString> t;
    for (const ShownMessage& m : messages) t.push_back(m.text);
    return t;
  }
};
