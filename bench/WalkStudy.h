#pragma once
// What the main-window benchmarks share: a large walking track and an asker that answers every
// box and dialog as accepted, so no modal window waits for a user.
#include <QDialog>
#include <QMessageBox>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "app/WindowAsker.h"
#include "model/EventSpace.h"

namespace benchsupport {

// Answers every box with its default button and accepts every dialog.
class AcceptingAsker : public QtWindowAsker {
 public:
  QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon, const QString&, const QString&,
                                      QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton,
                                      Qt::TextFormat) override {
    return defaultButton;
  }
  int exec(QDialog&) override { return QDialog::Accepted; }
};

// A reflected random walk of ~10 m steps in a 10 km square, one fix a minute, near 47 N 8 E,
// drawn from `rng`.
inline std::unique_ptr<EventSpace> walkSpace(int n, std::mt19937& rng) {
  std::normal_distribution<double> g(0, 10);
  const double mPerDegLat = 111195.0, mPerDegLon = mPerDegLat * std::cos(47.0 * M_PI / 180), side = 10000;
  std::vector<std::unique_ptr<GpsData>> events;
  events.reserve(size_t(n));
  double x = side / 2, y = side / 2;
  for (int i = 0; i < n; ++i) {
    events.push_back(
        std::make_unique<GpsData>(GpsData{int64_t(i) * 60000, 8.0 + x / mPerDegLon, 47.0 + y / mPerDegLat}));
    x = std::fabs(x + g(rng));
    y = std::fabs(y + g(rng));
    if (x > side) x = 2 * side - x;
    if (y > side) y = 2 * side - y;
  }
  return std::make_unique<EventSpace>(events, "walk", "bench.csv");
}

}  // namespace benchsupport
