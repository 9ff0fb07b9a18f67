#include "reports/MultiReportElement.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>

#include "app/settings.h"
#include "model/SaveFile.h"

namespace {
// Encoded in memory first, so the file is written through the checked save: a full disk cannot
// leave a cut-off picture over an old one.
bool writePng(const QPixmap& pixmap, const QString& path, QString& error) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The default level compresses; quality 100 would store the pixels uncompressed.
  if (!pixmap.save(&buffer, "PNG") || png.isEmpty()) {
    error = QStringLiteral("the picture could not be encoded");
    return false;
  }
  return SaveFile::writeFile(path, png, &error);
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
