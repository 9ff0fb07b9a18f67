#pragma once
// The study tree as the track data source asks it: a colour per sensor identity (black for
// others), every sensor enabled unless listed as off.
#include <QColor>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "loading/StudyInterfaces.h"

namespace maptest {

class FakeStudies : public IStudies {
 public:
  std::map<int64_t, QColor> colours;
  std::vector<Identity> off;

  bool isSensorEnabled(const Identity& id) override { return std::find(off.begin(), off.end(), id) == off.end(); }
  QColor getSensorColor(Identity id) override {
    const auto it = colours.find(id.value());
    return it == colours.end() ? QColor(Qt::black) : it->second;
  }
  std::string getSensorGroupingKey(Identity) override { return {}; }
  std::vector<Identity> getEnabledSensorIdentities() override { return {}; }
  void highlightSensor(Identity) override {}
};

}  // namespace maptest
