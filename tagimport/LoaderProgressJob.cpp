/*
 * Forwards each ILoaderProgress call as a signal, and also to the dialog's channel while run() is
 * active; a stop comes from requestCancel or from the dialog.
 */
#include "tagimport/LoaderProgressJob.h"

bool LoaderProgressJob::loaderProgressCancelled() {
  return cancelled_.load() || (channel_ && channel_->backgroundProgressCancelled());
}

void LoaderProgressJob::loaderProgressSetProgress(int value) {
  if (channel_) channel_->backgroundProgressSetProgress(value);
  emit progress(value);
}

void LoaderProgressJob::loaderProgressSetText(const std::string& text) {
  if (channel_) channel_->backgroundProgressSetText(text);
  emit text_changed(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void LoaderProgressJob::run(BackgroundProgress& progress) {
  channel_ = &progress;
  work();
  channel_ = nullptr;
}
