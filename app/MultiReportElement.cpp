#include "app/MultiReportElement.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>

#include <memory>

#include "app/WindowAsker.h"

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

void MultiReportElement::saveDialog(QString defaultFileName, const QPixmap* pixmap, QWidget* parent,
                                    WindowAsker* asker) {
  qDebug() << "MultiReportElement::saveDialog";
  std::unique_ptr<WindowAsker> own;
  if (!asker) {
    own = std::make_unique<QtWindowAsker>();
    asker = own.get();
  }
  const QString proposed = QDir(settings().getLastDialogDirOrHome()).absoluteFilePath(defaultFileName);
  QString name = asker->getSaveFileName(parent, QStringLiteral("Save pixmap"), proposed, QStringLiteral("Png (*.png)"));
  if (name.isEmpty()) {
    qDebug() << "saving canceled";
    return;
  }
  if (!name.endsWith(QLatin1String(".png"))) {
    name += QLatin1String(".png");
    // The file dialog asked about the name as typed, not about this one.
    if (QFileInfo::exists(name) &&
        asker->message(parent, QMessageBox::Question, QStringLiteral("Save pixmap"),
                       QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(name),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
      qDebug() << "saving canceled";
      return;
    }
  }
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
  asker->message(parent, QMessageBox::Warning, QStringLiteral("Failed to write file"),
                 QStringLiteral("Could not save to: ") + name + QLatin1Char('\n') + error, QMessageBox::Ok,
                 QMessageBox::Ok);
}
