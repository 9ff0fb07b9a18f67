/*
 * Shows a modal dialog while one network reply runs, with a busy bar and a count of received
 * bytes, and tells the parent about a cancel at most once. Closing, Escape and the abort button
 * all reach abortOnce. A normal finish clears the parent before closing, so that close is not
 * taken as an abort. The streamed variant also hands each arriving piece to a reader and finalizes
 * it when the reply ends.
 */
#include "movebank/downloader_progress_bar.h"

#include <QCloseEvent>
#include <QDebug>
#include <QNetworkReply>

#include <iostream>

#include "movebank/RequestStreamReader.h"
#include "ui_downloader_progress_bar.h"

downloader_progress_bar_parent::~downloader_progress_bar_parent() = default;

downloader_progress_bar::downloader_progress_bar(downloader_progress_bar_parent* parent, QNetworkReply* reply,
                                                 QWidget* widget)
    : QDialog(widget), parent_(parent), ui(std::make_unique<Ui::downloader_progress_bar>()), reply_(reply) {
  ui->setupUi(this);
  setWindowTitle(QStringLiteral("Download from Movebank server"));
  ui->progress_bar_download->setValue(0);
  // A maximum of 0 with value 0 makes the bar a busy indicator, since the total size may not be
  // known.
  ui->progress_bar_download->setMaximum(0);
  ui->bytes_downloaded->setText(QStringLiteral("Downloading... (0 bytes)"));
  connect(reply_, &QNetworkReply::downloadProgress, this, &downloader_progress_bar::on_progress);
  connect(reply_, &QNetworkReply::finished, this, &downloader_progress_bar::on_download_finished);
}

downloader_progress_bar::~downloader_progress_bar() = default;

QString downloader_progress_bar::progressText(qint64 bytesRead) {
  // Above 10 MiB, whole mebibytes are shown: 15728640 bytes shifted right by 20 gives "15 MB".
  if (bytesRead > 10485760) return QStringLiteral("Downloading... (%1 MB)").arg(bytesRead >> 20);
  return QStringLiteral("Downloading... (%1 Bytes)").arg(bytesRead);
}

void downloader_progress_bar::on_progress(qint64 bytesRead, qint64 totalBytes) {
  qDebug().noquote() << QStringLiteral("Download progress: %1 / %2").arg(bytesRead).arg(totalBytes);
  ui->bytes_downloaded->setText(progressText(bytesRead));
}

void downloader_progress_bar::on_download_finished() {
  // With the parent cleared, the closeEvent that follows reports no abort.
  parent_ = nullptr;
  close();
}

void downloader_progress_bar::on_abort_download_clicked() { close(); }

void downloader_progress_bar::abortOnce() {
  // Cleared first: the abort finishes the reply at once, which closes this dialog again.
  downloader_progress_bar_parent* p = parent_;
  parent_ = nullptr;
  if (p) p->download_aborted(reply_);
}

void downloader_progress_bar::closeEvent(QCloseEvent* event) {
  abortOnce();
  event->accept();
  QDialog::closeEvent(event);
}

// Escape hides a dialog without a close event; it is Cancel all the same.
void downloader_progress_bar::reject() {
  abortOnce();
  QDialog::reject();
}

void downloader_progress_bar::run() {
  // A reply that finished before the loop started has no finished signal left to end it.
  if (!reply_->isFinished()) exec();
}

void downloader_progress_bar::create_and_exec_progress_bar(downloader_progress_bar_parent* parent,
                                                           QNetworkReply* reply, QWidget* widget) {
  // The dialog lives on the stack; run blocks until the reply finishes or the user cancels.
  downloader_progress_bar bar(parent, reply, widget);
  bar.run();
}

void downloader_progress_bar::create_and_exec_bar_streamed(downloader_progress_bar_parent* parent,
                                                           QNetworkReply* reply, IRequestStreamReader* reader,
                                                           QWidget* widget) {
  downloader_progress_bar bar(parent, reply, widget);
  // Both handlers are tied to the dialog: no signal reaches the reader after this returns.
  QObject::connect(reply, &QNetworkReply::readyRead, &bar, [reply, reader] {
    // A failed write aborts the reply, which then finishes and closes the dialog.
    if (!reader->processBuffer(reply)) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, &bar, [reply, reader] {
    // Bytes still buffered at the end are written before the reader is finalized.
    if (reply->bytesAvailable() > 0) reader->processBuffer(reply);
    reader->finalize();
  });
  // The reply already finished, so no signal will come: the rest is handled here and the dialog is
  // never shown.
  if (reply->isFinished()) {
    if (reply->bytesAvailable() > 0) reader->processBuffer(reply);
    reader->finalize();
    return;
  }
  bar.exec();
}
