#pragma once
// A WindowAsker that records every box and answers from a queue (a box's default button when
// the queue is empty), returns the files a test sets, and records the dialogs it is asked to run.
#include <QDialog>
#include <QMessageBox>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

#include "app/WindowAsker.h"

struct AskedBox {
  QMessageBox::Icon icon;
  QString title;
  QString text;
  Qt::TextFormat format;
  QMessageBox::StandardButtons buttons;
};

class ScriptedAsker : public WindowAsker {
 public:
  std::vector<AskedBox> boxes;
  std::deque<QMessageBox::StandardButton> answers;
  // Answers of choose(), as button indexes; -1 (closed) when the queue is empty.
  std::deque<int> choices;
  QStringList files;
  QString saveFile;
  QString directory;
  std::vector<QString> dialogs;
  // Runs inside exec() with the dialog, before it returns execResult.
  std::function<void(QDialog&)> onExec;
  int execResult = QDialog::Rejected;

  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                                      Qt::TextFormat format) override {
    boxes.push_back({icon, title, text, format, buttons});
    if (answers.empty()) return defaultButton == QMessageBox::NoButton ? QMessageBox::No : defaultButton;
    const QMessageBox::StandardButton a = answers.front();
    answers.pop_front();
    return a;
  }
  int choose(QWidget*, QMessageBox::Icon icon, const QString& title, const QString& text,
             const std::vector<std::pair<QString, QMessageBox::ButtonRole>>&) override {
    boxes.push_back({icon, title, text, Qt::AutoText, QMessageBox::NoButton});
    if (choices.empty()) return -1;
    const int c = choices.front();
    choices.pop_front();
    return c;
  }
  std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
  QColor getColor(const QColor&, QWidget*, const QString&) override { return QColor(); }
  QString getOpenFileName(QWidget*, const QString&, const QString&, const QString&) override {
    return files.value(0);
  }
  QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return files; }
  QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return saveFile; }
  QString getExistingDirectory(QWidget*, const QString&, const QString&) override { return directory; }
  int exec(QDialog& dialog) override {
    dialogs.push_back(QString::fromLatin1(dialog.metaObject()->className()));
    if (onExec) onExec(dialog);
    return execResult;
  }
  bool openUrl(const QUrl&) override { return true; }

  QStringList titles() const {
    QStringList t;
    for (const AskedBox& b : boxes) t << b.title;
    return t;
  }
};
