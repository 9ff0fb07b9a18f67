/*
 * Runs one study load. start_loading_intern creates the MbStudyRequest, keeps it in request_ and
 * hands the base class a raw pointer to it. finished_loading_intern takes ownership of the result
 * and passes it, with the cancel flag, to finishMbStudyLoad. It then shows either a warning when
 * nothing opened, or a notice listing annotation sets that matched no grouping.
 */
#include "loading/ProgressLoaderMbstudy.h"

#include <QMessageBox>

#include <iostream>

ProgressLoaderMbstudy::ProgressLoaderMbstudy(OpenGUIStudyInterface& window, const LoaderMbstudyParameters& parameters,
                                             const LoadProjectContext& context, QWidget* parentWidget,
                                             QObject* parent)
    : abstract_progress_loader(tr("Open MoveBank CSV File"), window, parentWidget, parent),
      parameters_(parameters),
      context_(context) {
  std::cerr << "ProgressLoaderMbstudy::ProgressLoaderMbstudy: enableAnnotationsModification="
            << (context_.enableAnnotationsModification ? 1 : 0) << std::endl;
}

ProgressLoaderMbstudy::~ProgressLoaderMbstudy() {
  std::cerr << "~ProgressLoaderMbstudy" << std::endl;
  // Drops this loader's share of the request; the request ends when its last owner lets go.
  request_.reset();
}

progress_loader_request* ProgressLoaderMbstudy::start_loading_intern(const std::vector<LoaderFile>& files) {
  request_ = std::make_shared<MbStudyRequest>(parameters_, files);
  return request_.get();
}

void ProgressLoaderMbstudy::finished_loading_intern(progress_loader_result* result, bool was_canceled) {
  std::cerr << "===== ProgressLoaderMbstudy::finished_loading_intern =====" << std::endl;
  // The result is wrapped first so it is deleted on every path, including when it is not an
  // MbStudyResult.
  std::unique_ptr<progress_loader_result> owned(result);
  std::unique_ptr<MbStudyResult> typed(dynamic_cast<MbStudyResult*>(owned.get()));
  // When the cast succeeds, ownership moves to typed and owned lets go; otherwise typed stays null
  // and owned deletes the result on return.
  if (typed) owned.release();
  const OpenStudyOutcome outcome = finishMbStudyLoad(std::move(typed), was_canceled, openGuiStudyInterface_, context_);
  // A failed open shows only the warning; the unmatched-annotation notice is never reached.
  if (!outcome.opened) {
    // File names and reasons come from the files: plain text, never markup.
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(outcome.title),
                    QString::fromStdString(outcome.fullText()), QMessageBox::Ok, parentWidget_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  // Reached only for an opened study; the notice is informational and does not change the outcome.
  if (!outcome.unmatchedAnnotationSets.empty()) {
    // Grouping names come from the file: shown as plain text, never interpreted as markup.
    QMessageBox box(QMessageBox::Information, QString::fromStdString(unmatchedAnnotationsTitle()),
                    QString::fromStdString(unmatchedAnnotationsText(outcome.unmatchedAnnotationSets)),
                    QMessageBox::Ok, parentWidget_);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
}
