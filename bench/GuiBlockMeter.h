#pragma once
// The longest gap between two turns of the GUI thread's event loop while the meter runs: how
// long a window would have been frozen.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class GuiBlockMeter {
 public:
  GuiBlockMeter() {
    clock_.start();
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  // The longest gap in milliseconds.
  double stop() {
    tick();
    timer_.stop();
    return double(longest_) / 1e6;
  }

 private:
  void tick() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  }
  QElapsedTimer clock_;
  QTimer timer_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};
