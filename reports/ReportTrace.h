#pragma once
// Step traces of the report generators and plot painters. They are written for every plot and
// every bucket, so only at the debug log level (--debug or "Detailed Log"), straight to
// standard error like the other analysis traces.
#include <iostream>

#include "model/log.h"

namespace reports {
inline bool tracing() { return AppLog::logLevel_.load(std::memory_order_relaxed) >= AppLog::LevelDebug; }
}  // namespace reports
