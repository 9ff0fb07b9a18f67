#pragma once
#include <QObject>
#include <QString>

#include <vector>

#include "loading/progress_loader_runnable.h"
#include "tabular/LoaderFileTypes.h"

class QWidget;
class OpenGUIStudyInterface;

// Runs one load on a pool thread behind a modal, indeterminate "Loading" dialog whose label
// follows the worker's texts, and hands the result back on the GUI thread.
//
// Usage (GUI thread): create the subclass with new and call start_loading(files). It returns
// when the dialog closes: after the worker finished, or at once when the user pressed Cancel
// (the worker then runs on until it notices). The result arrives later, queued, in
// finished_loading_intern, exactly once, with was_canceled telling whether Cancel was
// pressed. The loader deletes itself (deleteLater) after that hand-back, or right away when
// the file list is empty, in which case nothing else happens.
class abstract_progress_loader : public QObject {
  Q_OBJECT
 public:
  abstract_progress_loader(const QString& title, OpenGUIStudyInterface& openGuiStudyInterface, QWidget* parentWidget,
                           QObject* parent);
  ~abstract_progress_loader() override;

  void start_loading(const std::vector<LoaderFile>& files);

 protected:
  // The request for these files; owned by the subclass, alive until the result is back.
  virtual progress_loader_request* start_loading_intern(const std::vector<LoaderFile>& files) = 0;
  // Takes ownership of the result (may be null) and deletes it.
  virtual void finished_loading_intern(progress_loader_result* result, bool was_canceled) = 0;

  QString title_;
  QWidget* parentWidget_;
  OpenGUIStudyInterface& openGuiStudyInterface_;

 public slots:
  void finished_loading(progress_loader_result* result_ptr, bool was_canceled);
};
