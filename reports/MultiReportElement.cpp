#include "reports/MultiReportElement.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QSaveFile>

#include "app/settings.h"

namespace {
bool writePng(const QPixmap& pixmap, const QString& path, QString& error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    error = file.errorString();
    return false;
  }
  if (!pixmap.save(&file, "PNG", 100)) {
    error = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("the picture could not be encoded");
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}
}  // namespace

void MultiReportElement::saveDialog(QString defaultFileName, const QPixmap* pixmap, QWidget* parent) {
  qDebug() << "MultiReportElement::saveDialog";
  const QString proposed = QDir(settings().getLastDialogDirOrHome()).absoluteFilePath(defaultFileName);
  QString name = QFileDialog::getSaveFileName(parent, QStringLiteral("Save pixmap"), proposed,
                                              QStringLiteral("Png (*.png)"), nullptr,
                                              QFileDialog::DontUseNativeDialog);
  if (name.isEmpty()) {
    qDebug() << "saving canceled";
    return;
  }
  if (!name.endsWith(QLatin1String(".png"))) name += QLatin1String(".png");
  qDebug() << "selected filename" << name;
  QString error;
  if (pixmap && !pixmap->isNull() && writePng(*pixmap, name, error)) {
    // The folder that holds the file, so the next dialog starts there.
    settings().updateQFileDialoghistory(QFileInfo(name).absoluteDir());
    qDebug() << "saved to" << name;
    return;
  }
  if (error.isEmpty()) error = QStringLiteral("there is no picture to save");
  qWarning() << "could not save" << name << ":" << error;
  QMessageBox::warning(parent, QStringLiteral("Failed to write file"),
                       QStringLiteral("Could not save to: ") + name + QLatin1Char('\n') + error, QMessageBox::Ok);
}
