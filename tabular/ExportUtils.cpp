/*
 * Helpers the exporters share: name cleanup that turns a grouping name into a single file name, a
 * check that a file name resolves to a direct child of a chosen folder, and modal dialogs for a
 * save path, a result folder and a two-button question. cleanupDataName builds on cleanupFilename,
 * and pathInFolder is the final test of a cleaned name. None of the functions keep state between
 * calls.
 */
#include "tabular/ExportUtils.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include <algorithm>

#include "app/settings.h"

std::string ExportUtils::cleanupFilename(const std::string& name) {
  std::string s = name;
  std::replace(s.begin(), s.end(), ' ', '_');
  // Removing rather than replacing merges folder parts into the name: "a b/c:d" becomes "a_bcd".
  for (char c : {'/', '\\', ':'}) s.erase(std::remove(s.begin(), s.end(), c), s.end());
  return s;
}

std::string ExportUtils::cleanupDataName(const std::string& name) {
  std::string s = cleanupFilename(name);
  // NUL bytes go as well; pathInFolder would reject a name that still held one.
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  const size_t firstNonDot = s.find_first_not_of('.');
  // When the name is all dots, find_first_not_of gives npos and the whole string is erased, so
  // "..." becomes "" and "..hidden name" becomes "hidden_name".
  s.erase(0, firstNonDot == std::string::npos ? s.size() : firstNonDot);
  return s;
}

QString ExportUtils::pathInFolder(const QString& folder, const QString& fileName) {
  if (fileName.isEmpty() || fileName.contains(QChar(0))) return QString();
  // cleanPath works on the text alone and folds "." and ".." without looking at the file system; a
  // relative folder is first made absolute from the working directory.
  const QString base = QDir::cleanPath(QDir(folder).absolutePath());
  const QString path = QDir::cleanPath(QDir(base).absoluteFilePath(fileName));
  // The trailing '/' keeps a sibling from matching: for folder "/data/out", the name "../outx"
  // resolves to "/data/outx", which does not start with "/data/out/" and is rejected.
  const QString prefix = base.endsWith('/') ? base : base + '/';
  if (!path.startsWith(prefix) || path.size() == prefix.size()) return QString();
  // Exactly one level below the folder: the name is a file name, not a path.
  if (path.midRef(prefix.size()).contains('/')) return QString();
  // On Windows the separators come back as backslashes.
  return QDir::toNativeSeparators(path);
}

OptionalString ExportUtils::selectFilename(const std::string& caption, const std::string& suggestedFilename,
                                           QWidget* parent) {
  // An empty directory argument leaves the starting folder to the dialog's default.
  QFileDialog dialog(parent, QString::fromStdString(caption), QString(), QString());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Any files (*)"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.selectFile(QString::fromStdString(suggestedFilename));
  OptionalString result;
  if (dialog.exec() == QDialog::Accepted) {
    const QStringList files = dialog.selectedFiles();
    // present is set only when the dialog was accepted and returned a file; otherwise the result
    // keeps its default-constructed state.
    if (!files.isEmpty()) {
      result.text = files.first().toStdString();
      result.present = true;
    }
  }
  return result;
}

QString ExportUtils::userSelectResultFolder(QWidget* parent, const QString& caption) {
  QFileDialog dialog(parent, caption, QString(), QString());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The history is only read from the settings; nothing chosen here is written back.
  dialog.setHistory(settings().getQFileDialoghistory());
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList files = dialog.selectedFiles();
  // Only the first selected entry is used.
  return files.isEmpty() ? QString() : files.first();
}

QMessageBox::StandardButton ExportUtils::showQuestion(QWidget* parent, const QString& title, const QString& text,
                                                      const QString& affirmativeText, const QString& negativeText,
                                                      QMessageBox::StandardButton defaultButton) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(defaultButton);
  box.button(QMessageBox::Yes)->setText(affirmativeText);
  box.button(QMessageBox::No)->setText(negativeText);
  box.exec();
  // Maps the clicked button back to a standard button, so the caller always gets Yes or No
  // whatever happened in the box.
  return box.clickedButton() == box.button(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::No;
}
