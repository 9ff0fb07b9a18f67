#pragma once
// A small dispatcher that turns a widget's mouse presses, moves and releases into calls on
// registered handlers, chosen by the pressed button and the modifier keys:
//   - drag handlers: start / dragging / end, for a press followed by at least one move;
//   - click handlers: a press and a release without any move in between;
//   - move handlers: hover moves without a button.
// The widget forwards its three mouse events unchanged:
//   void mousePressEvent(QMouseEvent* e) override { mouse->mousePressEvent(e); }
// Handlers read the positions and modifiers from the manager they are given. Of several
// handlers that match, the one registered last wins (drag and move); every matching click
// handler is called.
#include <memory>
#include <vector>

class QMouseEvent;
class QPointF;
class mouse_manager;

class drag_handler {
 public:
  virtual ~drag_handler();
  virtual int get_buttons() = 0;  // the Qt::MouseButton it serves
  virtual int get_modkeys();      // default: no modifier
  // The modifier combinations it accepts (compared exactly); default {get_modkeys()}.
  virtual std::vector<int> get_modkeys_list();
  virtual void start(mouse_manager* m) = 0;
  virtual void dragging(mouse_manager* m) = 0;
  virtual void end(mouse_manager* m) = 0;
};

class click_handler {
 public:
  virtual ~click_handler();
  virtual int get_buttons() = 0;
  virtual int get_modkeys();
  virtual void click(mouse_manager* m) = 0;
};

class move_handler {
 public:
  virtual ~move_handler();
  virtual int get_modkeys();
  virtual std::vector<int> get_modkeys_list();
  virtual void moving(mouse_manager* m) = 0;
};

class mouse_manager {
 public:
  mouse_manager();
  ~mouse_manager();
  mouse_manager(const mouse_manager&) = delete;
  mouse_manager& operator=(const mouse_manager&) = delete;

  // The widget's events. An exception of a handler is logged here and goes no further; the
  // cycle still ends at the release.
  void mousePressEvent(QMouseEvent* event);
  void mouseMoveEvent(QMouseEvent* event);
  void mouseReleaseEvent(QMouseEvent* event);

  // The same with the event's parts (button and modifiers as Qt's integer values). A press
  // during a cycle ends that cycle (see endCycle) and starts its own.
  void press(const QPointF& pos, int button, int modifiers);
  void move(const QPointF& pos, int modifiers);
  void release(const QPointF& pos);

  // Ends the cycle under way without a click, where the pointer was last seen (an active drag
  // gets its end): its release goes elsewhere, as when a context menu opens on the press.
  void endCycle();

  // Widget positions are rounded to the nearest pixel, halves upwards (-0.5 gives 0).
  static int roundPosition(double v);

  bool active = false;    // a press-to-release cycle is under way
  bool dragging = false;  // the current cycle has moved, so it is a drag
  int press_modifiers = 0;
  int press_button = 0;
  int move_modifiers = 0;  // of the last hover move
  int x = 0;               // current position, widget pixels
  int y = 0;
  int press_x = 0;
  int press_y = 0;

  std::vector<std::unique_ptr<move_handler>> move_handlers;
  std::vector<std::unique_ptr<drag_handler>> drag_handlers;
  std::vector<std::unique_ptr<click_handler>> click_handlers;
  drag_handler* active_drag_handler = nullptr;  // not owned; null between drags

 private:
  void setPosition(const QPointF& pos);
  void startDrag();
  void hover();
  void finishCycle();
};
