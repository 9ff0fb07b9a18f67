#pragma once
// What the cloud-scene benchmarks share: studies that show every track, and random walks to
// write as baked tracks.
#include <QColor>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "loading/StudyInterfaces.h"
#include "tests/projects/SceneWriter.h"

namespace scenebench {

constexpr int64_t kT0 = 1500000000000LL;
constexpr int64_t kMinute = 60000;

class AllShown : public IStudies {
 public:
  bool isSensorEnabled(const Identity&) override { return true; }
  QColor getSensorColor(Identity) override { return QColor(200, 30, 30); }
  std::string getSensorGroupingKey(Identity) override { return {}; }
  std::vector<Identity> getEnabledSensorIdentities() override { return {}; }
  void highlightSensor(Identity) override {}
};

// A random walk of n fixes a minute apart from (lon0, lat0), steps of about 50 m, each step
// pulled back towards the start by the share `pull`, so the walk stays in the view.
inline std::vector<scenetest::Fix> walk(int n, uint32_t seed, double lon0, double lat0, double pull) {
  std::vector<scenetest::Fix> out;
  out.reserve(size_t(n));
  double lon = lon0, lat = lat0;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double angle = (seed >> 8) * (6.283185307179586 / 16777216.0);
    lon += 0.0006 * std::cos(angle);
    lat += 0.0004 * std::sin(angle);
    lon += (lon0 - lon) * pull;
    lat += (lat0 - lat) * pull;
    out.push_back({kT0 + int64_t(i) * kMinute, lon, lat});
  }
  return out;
}

}  // namespace scenebench
