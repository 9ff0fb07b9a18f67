#pragma once
// Wraps a handler connected to a Qt signal so that no exception leaves it: the failure is
// logged with what was being done, and the handler ends.
#include <QDebug>

#include <exception>
#include <utility>

template <typename F>
auto guarded(const char* what, F f) {
  // The signal's arguments (a menu entry's checked flag, a button's) are not needed.
  return [what, f = std::move(f)](auto&&...) {
    try {
      f();
    } catch (const std::exception& e) {
      qWarning().noquote() << what << "failed:" << e.what();
    }
  };
}
