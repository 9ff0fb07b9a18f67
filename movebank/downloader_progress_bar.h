#pragma once
// The modal dialog in which one Movebank request waits: its nested event loop keeps the
// window alive, it ends when the reply finishes, and Cancel, Escape or closing it before
// then aborts the request.
#include <QDialog>

#include <memory>

class IRequestStreamReader;
class QNetworkReply;
namespace Ui {
class downloader_progress_bar;
}

class downloader_progress_bar_parent {
 public:
  virtual void download_aborted(QNetworkReply* reply) = 0;
  virtual ~downloader_progress_bar_parent();
};

class downloader_progress_bar : public QDialog {
  Q_OBJECT
 public:
  downloader_progress_bar(downloader_progress_bar_parent* parent, QNetworkReply* reply, QWidget* widget);
  ~downloader_progress_bar() override;

  static void create_and_exec_progress_bar(downloader_progress_bar_parent* parent, QNetworkReply* reply,
                                           QWidget* widget);
  // Feeds the answer to the reader while it arrives; the reader is finalized when the reply
  // finishes (also after an abort), before this returns.
  static void create_and_exec_bar_streamed(downloader_progress_bar_parent* parent, QNetworkReply* reply,
                                           IRequestStreamReader* reader, QWidget* widget);
  // The label text for a byte count.
  static QString progressText(qint64 bytesRead);

 public slots:
  void on_abort_download_clicked();
  void on_progress(qint64 bytesRead, qint64 totalBytes);
  void on_download_finished();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void run();
  void abortOnce();

  downloader_progress_bar_parent* parent_;
  std::unique_ptr<Ui::downloader_progress_bar> ui;
  QNetworkReply* reply_;
};
