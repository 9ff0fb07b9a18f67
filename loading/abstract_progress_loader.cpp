/*
 * Runs a subclass's load request on the global thread pool while a modal progress dialog blocks
 * start_loading in its own event loop. Worker signals arrive queued on the GUI thread. Text
 * updates the label, finished resets the dialog so exec returns, and the result goes to
 * finished_loading, which hands it to the subclass.
 */
#include "loading/abstract_progress_loader.h"

#include <QDebug>
#include <QProgressDialog>
#include <QThreadPool>

#include <exception>
#include <iostream>

abstract_progress_loader::abstract_progress_loader(const QString& title, OpenGUIStudyInterface& openGuiStudyInterface,
                                                   QWidget* parentWidget, QObject* parent)
    : QObject(parent), title_(title), parentWidget_(parentWidget), openGuiStudyInterface_(openGuiStudyInterface) {
  std::cerr << "abstract_progress_loader::abstract_progress_loader()" << std::endl;
}

abstract_progress_loader::~abstract_progress_loader() {
  std::cerr << "abstract_progress_loader::~abstract_progress_loader()" << std::endl;
}

void abstract_progress_loader::start_loading(const std::vector<LoaderFile>& files) {
  // Returns before any request or runnable exists, so the subclass is never asked to load.
  if (files.empty()) {
    std::cerr << "abstract_progress_loader::start_loading - empty file list" << std::endl;
    deleteLater();
    return;
  }
  progress_loader_request* request = start_loading_intern(files);
  auto* runnable = new progress_loader_runnable(request);

  QProgressDialog dialog(parentWidget_);
  dialog.setWindowTitle(QStringLiteral("Loading"));
  dialog.setModal(true);
  // Without this the dialog would reset at once, since the value 0 already equals the maximum of
  // the busy range 0..0.
  dialog.setAutoReset(false);
  dialog.setRange(0, 0);
  dialog.setValue(0);
  dialog.setLabelText(QString());

  connect(runnable, &progress_loader_runnable::finished, &dialog, &QProgressDialog::reset, Qt::QueuedConnection);
  // Cancel sets the shared flag rather than calling into the runnable, which the pool may be
  // deleting on its own thread at that very moment.
  connect(&dialog, &QProgressDialog::canceled, &dialog, [flag = runnable->cancelFlag()] {
    qDebug() << "progress_loader_runnable::cancel ";
    flag->store(true, std::memory_order_relaxed);
  });
  connect(runnable, &progress_loader_runnable::text_changed, &dialog, &QProgressDialog::setLabelText,
          Qt::QueuedConnection);
  // Bound to this, not the dialog: the dialog dies when start_loading returns, which drops its
  // connections, so a result arriving after Cancel still reaches the loader.
  connect(runnable, &progress_loader_runnable::finished_with_result, this, &abstract_progress_loader::finished_loading,
          Qt::QueuedConnection);

  QThreadPool::globalInstance()->start(runnable, 0);
  dialog.exec();
}

void abstract_progress_loader::finished_loading(progress_loader_result* result_ptr, bool was_canceled) {
  // Exceptions are logged and swallowed so none leaves the slot into the event loop and
  // deleteLater below always runs.
  try {
    finished_loading_intern(result_ptr, was_canceled);
  } catch (const std::exception& e) {
    std::cerr << "abstract_progress_loader::finished_loading: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "abstract_progress_loader::finished_loading: unknown exception" << std::endl;
  }
  deleteLater();
}
