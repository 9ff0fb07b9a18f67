/*
 * Shows the activity plot of one burst space in a dialog and saves it on request. The constructor
 * renders the image once and puts it in the scroll area. The Export button opens a non-modal save
 * dialog that is found again by object name, so a second click raises it rather than opening
 * another. Accepting it records the directory in the settings and passes the chosen name to
 * exportImage. exportImage encodes the image in memory by the name's suffix and only then writes
 * the file.
 */
#include "bursts/ActivityPlotDialog.h"

#include <QBuffer>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

#include <iostream>

#include "app/settings.h"
#include "bursts/ActivityPlot.h"
#include "model/SaveFile.h"
#include "ui_ActivityPlotDialog.h"

namespace {
// The object name by which exportFileDialog finds the open save dialog among this dialog's
// children.
constexpr const char* kExportDialogName = "activity_plot_export_dialog";
}

activity_plot_dialog::activity_plot_dialog(QWidget* parent, const BurstSpace& space, const QString& name)
    : QDialog(parent), ui_(std::make_unique<Ui::activity_plot_dialog>()) {
  ui_->setupUi(this);
  setWindowTitle(name + QStringLiteral(" - Activity Plot - Pendrova"));
  image_ = test_activity_plot(space, name);
  // Created without a parent; setWidget hands ownership to the scroll area.
  auto* label = new QLabel();
  label->setPixmap(QPixmap::fromImage(*image_));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ui_->scrollArea->setWidget(label);
  exportButton_ = ui_->buttonBox->addButton(tr("Export"), QDialogButtonBox::ActionRole);
  connect(exportButton_, &QPushButton::clicked, this, &activity_plot_dialog::handle_button_export_clicked);
}

activity_plot_dialog::~activity_plot_dialog() = default;

QFileDialog* activity_plot_dialog::exportFileDialog() const {
  return findChild<QFileDialog*>(QString::fromLatin1(kExportDialogName));
}

void activity_plot_dialog::handle_button_export_clicked() {
  std::cout << "export image!" << std::endl;
  if (QFileDialog* open = exportFileDialog()) {
    open->raise();
    return;
  }
  auto* dialog = new QFileDialog(this, tr("Save Activity Plot Image"));
  dialog->setObjectName(QString::fromLatin1(kExportDialogName));
  // Deleted once closed, so after accept or cancel findChild no longer finds it, and the next
  // click builds a fresh one.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  settings s;
  dialog->setHistory(s.getQFileDialoghistory());
  dialog->setDirectory(s.getLastDialogDirOrHome());
  dialog->selectFile(QStringLiteral("activity-plot.png"));
  connect(dialog, &QFileDialog::accepted, this, [this, dialog] { exportChosen(dialog); });
  // open() returns at once; the file name arrives later through the accepted signal, and
  // cancelling saves nothing.
  dialog->open();
}

void activity_plot_dialog::exportChosen(QFileDialog* dialog) {
  settings().updateQFileDialoghistory(dialog->directory());
  const QString fileName = dialog->selectedFiles().value(0);
  qDebug() << "filename: " << fileName;
  if (fileName.isEmpty()) {
    qDebug() << "Warning: no filename provided";
    return;
  }
  exportImage(fileName);
}

bool activity_plot_dialog::exportImage(const QString& fileName) {
  QString error;
  // e.g. "Plot.PNG" gives "png"; a name without a suffix gives an empty format, which fails before
  // any encoding.
  const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoding into memory first means an unwritable format fails without creating or replacing the
  // file.
  bool ok = !format.isEmpty() && image_->save(&buffer, format.constData());
  if (!ok)
    error = format.isEmpty() ? tr("the file name has no suffix that names an image format")
                             : tr("\"%1\" is no image format that can be written").arg(QString::fromLatin1(format));
  else
    ok = SaveFile::writeFile(fileName, bytes, &error);
  if (ok) {
    qInfo().noquote() << "activity plot saved to" << fileName;
    return true;
  }
  qWarning().noquote() << "Warning: Activity Plot image could not be saved:" << fileName << "-" << error;
  auto* box = new QMessageBox(QMessageBox::Warning, tr("Export Activity Plot"),
                              tr("The activity plot could not be saved to \"%1\": %2.").arg(fileName, error),
                              QMessageBox::Ok, this);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return false;
}
