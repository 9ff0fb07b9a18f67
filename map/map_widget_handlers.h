#pragma once
// The map's own mouse handlers: panning and following a track in time (left drag), the
// selection rectangle (left drag with Shift, or Shift and Control), the "Location info"
// menu (right click), hover information (move) and the time shuttle (right drag, installed
// by the main window through map_widget::installDragHandler).
#include <QtGlobal>

#include <cstdint>
#include <memory>

#include "map/layer.h"
#include "ozkwidgets/mouse_manager.h"

class map_widget;

// The left-drag delegate chosen when a drag starts.
class IDragHandler {
 public:
  virtual ~IDragHandler();
  virtual void start(mouse_manager* m) = 0;
  virtual void dragging(mouse_manager* m) = 0;
  virtual void end(mouse_manager* m) = 0;
};

// Where the right-drag shuttle speed goes: the time hub's shuttle value.
class ITimeShuttle {
 public:
  virtual ~ITimeShuttle();
  virtual void setShuttleValue(qint64 value) = 0;
};

class map_widget_left_button_drag_handler : public drag_handler {
 public:
  explicit map_widget_left_button_drag_handler(map_widget* map) : map_(map) {}
  ~map_widget_left_button_drag_handler() override;
  int get_buttons() override;
  void start(mouse_manager* m) override;
  void dragging(mouse_manager* m) override;
  void end(mouse_manager* m) override;

 private:
  map_widget* map_;
  std::unique_ptr<IDragHandler> delegate_;
};

class map_widget_left_button_drag_shift_handler : public drag_handler {
 public:
  explicit map_widget_left_button_drag_shift_handler(map_widget* map) : map_(map) {}
  int get_buttons() override;
  int get_modkeys() override;
  std::vector<int> get_modkeys_list() override;
  void start(mouse_manager* m) override;
  void dragging(mouse_manager* m) override;
  void end(mouse_manager* m) override;

 private:
  map_widget* map_;
};

class map_widget_right_click_handler : public click_handler {
 public:
  explicit map_widget_right_click_handler(map_widget* map) : map_(map) {}
  int get_buttons() override;
  void click(mouse_manager* m) override;

 private:
  map_widget* map_;
};

class map_widget_move_handler : public move_handler {
 public:
  explicit map_widget_move_handler(map_widget* map) : map_(map) {}
  void moving(mouse_manager* m) override;

 private:
  map_widget* map_;
};

// Right drag: the horizontal distance d from the press sets the shuttle value to
// sign(d) |d|^1.2 * 100 (truncated); the release sets it back to 0.
class map_widget_right_button_drag_handler : public drag_handler {
 public:
  explicit map_widget_right_button_drag_handler(ITimeShuttle* hub) : hub_(hub) {}
  int get_buttons() override;
  void start(mouse_manager* m) override;
  void dragging(mouse_manager* m) override;
  void end(mouse_manager* m) override;

  static qint64 shuttleValue(int d);

 private:
  ITimeShuttle* hub_;
};

// Panning: the map moves with the mouse.
class DragHandlerMap : public IDragHandler {
 public:
  explicit DragHandlerMap(map_widget* map) : map_(map) {}
  void start(mouse_manager* m) override;
  void dragging(mouse_manager* m) override;
  void end(mouse_manager* m) override;

 private:
  map_widget* map_;
  int64_t startX_ = 0;
  int64_t startY_ = 0;
};

// Following a picked track: the time of the track point nearest to the mouse is sent.
class DragHandlerTrackPointInTime : public IDragHandler {
 public:
  DragHandlerTrackPointInTime(map_widget* map, std::unique_ptr<IPickObject> track)
      : map_(map), track_(std::move(track)) {}
  void start(mouse_manager* m) override;
  void dragging(mouse_manager* m) override;
  void end(mouse_manager* m) override;

 private:
  map_widget* map_;
  std::unique_ptr<IPickObject> track_;
};

// The label of the measuring line: "123m" below 1 km, else "1.2km".
QString distanceLabel(double km);
