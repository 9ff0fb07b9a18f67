#pragma once
// Small in-memory burst lines for the burst view tests: acceleration (and other) burst spaces
// whose samples follow a rule, GPS fixes per burst, annotation sets, and mouse events with
// explicit buttons and modifiers.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "annotation/AnnotationCategories.h"
#include "annotation/BurstSpaceAnnotations.h"
#include "bursts/BurstPaintPanel.h"
#include "model/BurstData.h"
#include "model/BurstIndexEntry.h"
#include "model/BurstSpace.h"
#include "model/GpsData.h"
#include "model/IEventsByBursts.h"
#include "model/InCoreProvider.h"
#include "model/VirtualBurstSpace.h"

namespace bursttest {

constexpr int64_t T0 = 1577836800000;  // 2020-01-01 00:00:00 UTC

struct Burst {
  int64_t start;
  int n;
  double frequency = 10.0;
};

using SampleRule = std::function<float(int burst, int sample, int component)>;

inline float defaultRule(int b, int i, int c) { return float(b * 10 + c * 100 + i % 7); }

// A burst space of `components` components (3 or 4) over the bursts, values by `rule`.
inline std::unique_ptr<BurstSpace> makeSpace(const std::vector<Burst>& bursts, BurstSpaceType type = BurstSpaceType_ACC,
                                             const SampleRule& rule = defaultRule, int components = 3,
                                             const std::string& file = "/data/bird-acc.csv",
                                             BurstSpaceValueRange range = {0, 4096}) {
  std::vector<BurstData> data;
  std::vector<BurstIndexEntry> entries;
  int no = 0;
  for (const Burst& b : bursts) {
    std::vector<float> x, y, z, w;
    for (int i = 0; i < b.n; ++i) {
      x.push_back(rule(no, i, 0));
      y.push_back(rule(no, i, 1));
      z.push_back(rule(no, i, 2));
      w.push_back(rule(no, i, 3));
    }
    BurstData d(b.start, b.frequency, b.n, x, y, z);
    if (components == 4) {
      d.w_ = w;
      d.components_ = 4;
      d.axisPos_[3] = 3;
    }
    entries.emplace_back(no, std::streampos(0), b.start, b.frequency, b.n, d);
    data.push_back(d);
    ++no;
  }
  return std::make_unique<BurstSpace>(entries, std::make_unique<InCoreProvider>(data), type,
                                      BurstSpaceGeneration_PRIMARY, range, "bird", file);
}

// Bursts of n samples at `frequency`, one every `every` ms from T0.
inline std::vector<Burst> regular(int count, int n, int64_t every, double frequency = 10.0, int64_t start = T0) {
  std::vector<Burst> out;
  for (int i = 0; i < count; ++i) out.push_back(Burst{start + i * every, n, frequency});
  return out;
}

// Fixes per burst number.
class FixesByBurst : public IEventsByBursts {
 public:
  int getNumGpsEventsByBurstNo(int b) const override { return static_cast<int>(getAllGpsDataByBurstNo(b).size()); }
  std::vector<const GpsData*> getAllGpsDataByBurstNo(int b) const override {
    std::vector<const GpsData*> out;
    auto range = fixes.equal_range(b);
    for (auto it = range.first; it != range.second; ++it) out.push_back(&it->second);
    return out;
  }
  bool hasOverflowGpsEventsByBurstNo(int b) const override { return overflow.count(b) > 0; }
  void add(int burst, int64_t timestamp) {
    GpsData g{};
    g.timestamp = timestamp;
    fixes.emplace(burst, g);
  }
  std::multimap<int, GpsData> fixes;
  std::set<int> overflow;
};

// Mouse events with the buttons and modifiers given, as a real device sends them.
inline void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(pos), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}

inline void drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
  // The first move only starts the drag; the second one drags.
  mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
  mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
  mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
}

// A canvas over a line the test fills; sized by show().
struct Canvas {
  Canvas() : label(new QLabel), panel(new BurstPaintPanel(&line, label.get(), nullptr)) {}
  ~Canvas() {
    panel.reset();
    label.reset();
  }
  void add(BurstSpace* space, IEventsByBursts* index = nullptr, const std::string& name = "bird") {
    if (!index) {
      empties.push_back(std::make_unique<EventsByBurstsEmptyImpl>());
      index = empties.back().get();
    }
    line.add(space, index, name);
  }
  void annotate(IBurstSpaceAnnotations* set, const std::string& grouping = "bird") {
    line.annotations_.push_back(set);
    line.annotationGroupingNames_.push_back(grouping);
  }
  // Rebuilds the line, tells the canvas and lays it out at w x h.
  void show(int w, int h) {
    line.rebuild();
    panel->virtualBurstSpaceChanged();
    panel->resize(w, h);
    panel->show();
    QApplication::processEvents();
  }
  QImage grab() { return panel->grab().toImage(); }

  VirtualBurstSpace line;
  std::unique_ptr<QLabel> label;
  std::unique_ptr<BurstPaintPanel> panel;
  std::vector<std::unique_ptr<IEventsByBursts>> empties;
};

}  // namespace bursttest
