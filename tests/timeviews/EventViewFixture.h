#pragma once
// Real event spaces and a virtual event space for the event view's tests, and mouse events
// sent straight to a widget (with the buttons and modifiers the dispatcher reads).
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/Attribute.h"
#include "model/EventSpace.h"
#include "model/GpsData.h"
#include "model/VirtualEventSpace.h"
#include "model/vocabulary.h"

namespace eventtest {

// One attribute column: values, and validity flags (all valid when empty).
struct Column {
  const DoubleAttribute* attribute;
  std::vector<double> values;
  std::vector<char> valid = {};
};

inline std::unique_ptr<EventSpace> makeSpace(const std::string& grouping, const std::vector<int64_t>& times,
                                             const std::vector<Column>& columns) {
  std::vector<std::unique_ptr<GpsData>> fixes;
  for (int64_t t : times) fixes.push_back(std::make_unique<GpsData>(GpsData{t, 8.0, 47.0}));
  auto space = std::make_unique<EventSpace>(fixes, grouping, "test.csv");
  for (const Column& c : columns) {
    std::vector<char> valid = c.valid.empty() ? std::vector<char>(c.values.size(), 1) : c.valid;
    space->addAuxiliaryData(*c.attribute, valid, c.values);
  }
  return space;
}

// Spaces owned together with the virtual space that lists them.
struct Spaces {
  std::vector<std::unique_ptr<EventSpace>> owned;
  VirtualEventSpace ves;

  EventSpace* add(std::unique_ptr<EventSpace> space) {
    owned.push_back(std::move(space));
    ves.eventSpaces_.push_back(owned.back().get());
    ves.rebuild();
    return owned.back().get();
  }
};

inline void sendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent e(type, pos, w->mapToGlobal(pos.toPoint()), button, buttons, modifiers);
  QApplication::sendEvent(w, &e);
}

// A left drag through the given points: press at the first, one move per further point,
// release at the last.
inline void leftDrag(QWidget* w, const std::vector<QPointF>& points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  sendMouse(w, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, Qt::LeftButton, modifiers);
  for (size_t i = 1; i < points.size(); ++i)
    sendMouse(w, QEvent::MouseMove, points[i], Qt::NoButton, Qt::LeftButton, modifiers);
  sendMouse(w, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, Qt::NoButton, modifiers);
}

// One wheel notch: forward (away from the user) with +120, backward with -120.
inline void wheel(QWidget* w, QPointF pos, int angleDeltaY) {
  QWheelEvent e(pos, QPointF(w->mapToGlobal(pos.toPoint())), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

}  // namespace eventtest
