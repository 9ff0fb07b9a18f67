/*
 * Runs one press-to-release cycle at a time: a press records button, modifiers and position; the
 * first move turns the cycle into a drag and picks a drag handler; a release either ends that drag
 * or calls the matching click handlers. Moves outside a cycle go to a hover handler. Every handler
 * call goes through guarded, so an exception is logged and the cycle's state still advances.
 */
#include "ozkwidgets/mouse_manager.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPointF>

#include <cmath>
#include <exception>
#include <iostream>

drag_handler::~drag_handler() = default;
int drag_handler::get_modkeys() { return 0; }
// Handlers that override only get_modkeys still take part in list matching through this
// one-element list.
std::vector<int> drag_handler::get_modkeys_list() { return {get_modkeys()}; }

click_handler::~click_handler() = default;
int click_handler::get_modkeys() { return 0; }

move_handler::~move_handler() = default;
int move_handler::get_modkeys() { return 0; }
std::vector<int> move_handler::get_modkeys_list() { return {get_modkeys()}; }

namespace {
// The whole modifier value must be equal: a handler listing Shift does not match Shift plus
// Control.
bool containsExactly(const std::vector<int>& list, int modifiers) {
  for (int m : list)
    if (m == modifiers)
      return true;
  return false;
}

// Handlers run inside Qt's event handlers, which no exception may leave.
template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    qWarning().noquote() << "mouse handler failed in" << what << ":" << e.what();
  } catch (...) {
    qWarning().noquote() << "mouse handler failed in" << what;
  }
}
}  // namespace

mouse_manager::mouse_manager() = default;

mouse_manager::~mouse_manager() {
  qDebug() << "~mouse_manager";
  click_handlers.clear();
  drag_handlers.clear();
  move_handlers.clear();
}

// Examples: 2.5 gives 3, 2.49 gives 2, and -1.5 gives -1.
int mouse_manager::roundPosition(double v) { return static_cast<int>(std::floor(v + 0.5)); }

void mouse_manager::setPosition(const QPointF& pos) {
  x = roundPosition(pos.x());
  y = roundPosition(pos.y());
}

void mouse_manager::mousePressEvent(QMouseEvent* event) {
  press(event->localPos(), static_cast<int>(event->button()), static_cast<int>(event->modifiers()));
}

void mouse_manager::mouseMoveEvent(QMouseEvent* event) {
  // The pressed button is up although no release came here: someone else took the release.
  if (active && !(static_cast<int>(event->buttons()) & press_button)) endCycle();
  // After the endCycle above, active is false, so this move is handled as a hover.
  move(event->localPos(), static_cast<int>(event->modifiers()));
}

void mouse_manager::mouseReleaseEvent(QMouseEvent* event) { release(event->localPos()); }

void mouse_manager::press(const QPointF& pos, int button, int modifiers) {
  // A press during a cycle means its release was taken elsewhere (a context menu) or another
  // button came: the old cycle must not swallow the new press.
  if (active)
    endCycle();
  active = true;
  dragging = false;
  press_button = button;
  press_modifiers = modifiers;
  setPosition(pos);
  press_x = x;
  press_y = y;
}

void mouse_manager::move(const QPointF& pos, int modifiers) {
  setPosition(pos);
  // The first move of a cycle only starts the drag; dragging is called from the second move on.
  if (active && dragging) {
    if (active_drag_handler)
      guarded("dragging", [this] { active_drag_handler->dragging(this); });
  } else if (active) {
    startDrag();
  } else {
    move_modifiers = modifiers;
    hover();
  }
}

void mouse_manager::startDrag() {
  // Any move during a press makes the cycle a drag, even one without a winning handler.
  dragging = true;
  active_drag_handler = nullptr;
  // There is no break: a later match overwrites an earlier one, so the last registered handler
  // wins.
  for (const auto& h : drag_handlers)
    if (h->get_buttons() == press_button && containsExactly(h->get_modkeys_list(), press_modifiers))
      active_drag_handler = h.get();
  if (active_drag_handler)
    guarded("start", [this] { active_drag_handler->start(this); });
}

void mouse_manager::hover() {
  move_handler* winner = nullptr;
  for (const auto& h : move_handlers)
    if (containsExactly(h->get_modkeys_list(), move_modifiers))
      winner = h.get();
  if (winner)
    guarded("moving", [this, winner] { winner->moving(this); });
}

void mouse_manager::release(const QPointF& pos) {
  if (!active)
    return;
  setPosition(pos);
  if (dragging) {
    // The pointer is cleared before end is called, so neither endCycle nor a later release can
    // call end on this handler again.
    if (drag_handler* h = active_drag_handler) {
      active_drag_handler = nullptr;
      guarded("end", [this, h] { h->end(this); });
    }
  } else {
    // Click handlers are matched on get_modkeys only, not on the list, and every match is called
    // in registration order.
    for (const auto& h : click_handlers)
      if (h->get_buttons() == press_button && h->get_modkeys() == press_modifiers)
        guarded("click", [this, &h] { h->click(this); });
  }
  finishCycle();
}

void mouse_manager::endCycle() {
  if (!active)
    return;
  if (drag_handler* h = active_drag_handler) {
    active_drag_handler = nullptr;
    guarded("end", [this, h] { h->end(this); });
  }
  finishCycle();
}

void mouse_manager::finishCycle() {
  active = false;
  dragging = false;
}
