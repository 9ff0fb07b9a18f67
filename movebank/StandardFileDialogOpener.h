#pragma once
// A file dialog for local files that remembers the folders it was used in.
#include <QString>
#include <QStringList>

#include "movebank/abstract_data_selector.h"

class QWidget;
class WindowAsker;

class StandardFileDialogOpener : public abstract_data_selector {
 public:
  // The dialog runs through the asker when one is given.
  StandardFileDialogOpener(const QString& title, QWidget* parent, WindowAsker* asker = nullptr);
  QList<GeneralDataEntity> selectData() override;
  QStringList selectFiles();

 private:
  QString title_;
  QWidget* parent_;
  WindowAsker* asker_;
};
