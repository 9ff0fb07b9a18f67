#pragma once
// Step traces of the space-use estimators. Several run per fix, step or pixel, so they go to
// standard error only at the debug log level.
#include <iostream>

#include "model/log.h"

namespace spaceuse {
inline bool tracing() { return AppLog::logLevel_.load(std::memory_order_relaxed) >= AppLog::LevelDebug; }
}  // namespace spaceuse

// Writes one trace line (the streamed expression and a line end) when tracing is on.
#define SU_TRACE(expr)                                  \
  do {                                                  \
    if (spaceuse::tracing()) std::cerr << expr << '\n'; \
  } while (0)
