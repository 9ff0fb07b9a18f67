/*
 * Runs one progress_loader_request on a pool thread and acts as its ILoaderProgress. Progress and
 * text calls from the request become signals, and cancellation is a shared atomic flag that the
 * request polls. run() always ends by emitting finished() and then finished_with_result, even when
 * get_result threw.
 */
#include "loading/progress_loader_runnable.h"

#include <QDebug>

#include <exception>
#include <iostream>

progress_loader_result::~progress_loader_result() = default;
progress_loader_request::~progress_loader_request() = default;

progress_loader_runnable::progress_loader_runnable(progress_loader_request* request_)
    : request(request_), cancel_requested(std::make_shared<std::atomic<bool>>(false)) {
  // Registering the pointer type lets finished_with_result be delivered as a queued signal to
  // receivers in another thread.
  qRegisterMetaType<progress_loader_result*>("progress_loader_result*");
  std::cerr << "progress_loader_runnable" << std::endl;
}

progress_loader_runnable::~progress_loader_runnable() { std::cerr << "~progress_loader_runnable" << std::endl; }

void progress_loader_runnable::run() {
  progress_loader_result* result = nullptr;
  // Requests report failures in their result; anything that still escapes must not leave
  // the pool thread, and the GUI must still hear that the job ended.
  try {
    result = request->get_result(*this);
  } catch (const std::exception& e) {
    std::cerr << "progress_loader_runnable::run: uncaught exception: " << e.what() << std::endl;
    // The receiver then gets a null result, together with the cancel flag as usual.
    result = nullptr;
  } catch (...) {
    std::cerr << "progress_loader_runnable::run: uncaught exception" << std::endl;
    result = nullptr;
  }
  emit finished();
  // The flag is read after get_result has returned, so a cancel that arrives after this point is
  // not reported.
  emit finished_with_result(result, cancel_requested->load(std::memory_order_relaxed));
}

void progress_loader_runnable::cancel() {
  qDebug() << "progress_loader_runnable::cancel ";
  // The store only marks the job; the request sees it the next time it calls
  // loaderProgressCancelled.
  cancel_requested->store(true, std::memory_order_relaxed);
}

bool progress_loader_runnable::loaderProgressCancelled() {
  return cancel_requested->load(std::memory_order_relaxed);
}

void progress_loader_runnable::loaderProgressSetProgress(int value) { emit progress(value); }

void progress_loader_runnable::loaderProgressSetText(const std::string& text) {
  emit text_changed(QString::fromStdString(text));
}
