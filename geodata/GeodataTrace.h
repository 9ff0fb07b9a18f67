#pragma once
// Step traces of the overlay readers. They run per element, so on a large file they are only
// written at the debug log level.
#include <iostream>

#include "model/log.h"

namespace geodata {
inline bool tracing() { return AppLog::logLevel_.load(std::memory_order_relaxed) >= AppLog::LevelDebug; }
inline void trace(const char* step) {
  if (tracing()) std::cerr << step << std::endl;
}
}  // namespace geodata
