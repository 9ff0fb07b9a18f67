/*
 * Lets the user pick existing local files in a non-native dialog that starts from the saved folder
 * history. Each picked path becomes its own data set with no identity. A cancelled dialog gives an
 * empty list and does not change the history.
 */
#include "movebank/StandardFileDialogOpener.h"

#include <QFileDialog>

#include "app/WindowAsker.h"
#include "app/settings.h"

StandardFileDialogOpener::StandardFileDialogOpener(const QString& title, QWidget* parent, WindowAsker* asker)
    : title_(title), parent_(parent), asker_(asker) {}

QStringList StandardFileDialogOpener::selectFiles() {
  settings s;
  QFileDialog dialog(parent_, title_);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setHistory(s.getQFileDialoghistory());
  const int result = asker_ ? asker_->exec(dialog) : dialog.exec();
  if (result != QDialog::Accepted) return {};
  s.updateQFileDialoghistory(dialog.directory());
  return dialog.selectedFiles();
}

QList<GeneralDataEntity> StandardFileDialogOpener::selectData() {
  QList<GeneralDataEntity> out;
  for (const QString& path : selectFiles()) {
    GeneralDataEntity e;
    e.addFile(path);
    // Picking three files gives three entities, each holding one file and no directory.
    out << e;
  }
  return out;
}
