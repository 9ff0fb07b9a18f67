/*
 * Implements the map's mouse handlers. A left drag asks the map for a delegate at each press
 * (panning or following a track) and forwards the drag to it. A Shift drag keeps the map's
 * dragOverlay up to date, and on release it hands a lon/lat box to the map's rectangle selection
 * handler. A right click offers to copy the clicked coordinates, and a right drag drives the time
 * shuttle. Changing the centre or dragOverlay does not repaint, so each handler that changes them
 * calls update() itself.
 */
#include "map/map_widget_handlers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMenu>

#include <cmath>
#include <iostream>

#include "map/map_widget.h"

IDragHandler::~IDragHandler() = default;
ITimeShuttle::~ITimeShuttle() = default;

QString distanceLabel(double km) {
  if (km < 1)
    return QString::number(km * 1000, 'f', 0) + QStringLiteral("m");
  return QString::number(km, 'f', 1) + QStringLiteral("km");
}

// ---------------------------------------------------------------------------------------
// Left drag: panning, or following the track under the press point

map_widget_left_button_drag_handler::~map_widget_left_button_drag_handler() = default;
int map_widget_left_button_drag_handler::get_buttons() { return Qt::LeftButton; }

void map_widget_left_button_drag_handler::start(mouse_manager* m) {
  // A new delegate is chosen for every press; when the map returns none, dragging and end do
  // nothing for this drag.
  std::unique_ptr<IDragHandler> next = map_->left_drag_handler_start(m);
  delegate_ = std::move(next);
  if (delegate_)
    delegate_->start(m);
}

void map_widget_left_button_drag_handler::dragging(mouse_manager* m) {
  if (delegate_)
    delegate_->dragging(m);
}

void map_widget_left_button_drag_handler::end(mouse_manager* m) {
  // Moving the delegate out first leaves delegate_ empty once end returns, so nothing carries over
  // to the next press.
  std::unique_ptr<IDragHandler> finished = std::move(delegate_);
  if (finished)
    finished->end(m);
}

void DragHandlerMap::start(mouse_manager*) {
  // The centre at the press; dragging offsets it by the whole distance from the press, not by
  // per-move steps. Example: centre (1000, 500), press (200, 100) and mouse at (230, 90) give
  // centre (970, 510), so the map follows the mouse.
  startX_ = map_->getCenterX();
  startY_ = map_->getCenterY();
}

void DragHandlerMap::dragging(mouse_manager* m) {
  map_->setCenter(startX_ - (m->x - m->press_x), startY_ - (m->y - m->press_y));
  map_->update();
}

void DragHandlerMap::end(mouse_manager*) {}

void DragHandlerTrackPointInTime::start(mouse_manager*) {}

void DragHandlerTrackPointInTime::dragging(mouse_manager* m) {
  map_->left_drag_handler_dragging_track_point_in_time(m, track_.get());
}

void DragHandlerTrackPointInTime::end(mouse_manager*) {
  map_->dragOverlay.mode = 0;
  map_->update();
}

// ---------------------------------------------------------------------------------------
// Left drag with Shift (replace) or Shift and Control (add): the selection rectangle

int map_widget_left_button_drag_shift_handler::get_buttons() { return Qt::LeftButton; }
int map_widget_left_button_drag_shift_handler::get_modkeys() { return Qt::ShiftModifier; }
std::vector<int> map_widget_left_button_drag_shift_handler::get_modkeys_list() {
  return {int(Qt::ShiftModifier), int(Qt::ShiftModifier | Qt::ControlModifier)};
}

void map_widget_left_button_drag_shift_handler::start(mouse_manager*) {}

void map_widget_left_button_drag_shift_handler::dragging(mouse_manager* m) {
  std::cerr << "left shift dragging!" << std::endl;
  map_widget::DragOverlay& o = map_->dragOverlay;
  o.mode = 1;
  // Both corners are recomputed from the press point and the current point on every move and kept
  // in world pixels of the current level.
  map_->screenToPixel(m->press_x, m->press_y, o.x0, o.y0);
  map_->screenToPixel(m->x, m->y, o.x1, o.y1);
  map_->update();
}

void map_widget_left_button_drag_shift_handler::end(mouse_manager* m) {
  // The drag may run in any direction, so the box takes the minimum and maximum of both corners on
  // each axis.
  double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
  map_->screenToLonLat(m->press_x, m->press_y, lon0, lat0);
  map_->screenToLonLat(m->x, m->y, lon1, lat1);
  bounding_box box;
  box.xmin = std::min(lon0, lon1);
  box.xmax = std::max(lon0, lon1);
  box.ymin = std::min(lat0, lat1);
  box.ymax = std::max(lat0, lat1);
  std::cerr << "rectangle selection: " << box << std::endl;
  // The overlay goes even when the handler fails.
  map_->dragOverlay.mode = 0;
  map_->update();
  if (IRectangleSelectionHandler* h = map_->rectangleSelectionHandler) {
    // Control held at the press makes type 1, otherwise 0; both modifier combinations reach this
    // handler through get_modkeys_list.
    const MapSelectionType type = MapSelectionType((m->press_modifiers & Qt::ControlModifier) ? 1 : 0);
    h->select(box, map_->getMapSelectionPolicy(), type);
  }
}

// ---------------------------------------------------------------------------------------
// Right click: the location menu

int map_widget_right_click_handler::get_buttons() { return Qt::RightButton; }

void map_widget_right_click_handler::click(mouse_manager* m) {
  double lon = 0, lat = 0;
  map_->screenToLonLat(m->x, m->y, lon, lat);
  const QString text = QString::number(lon, 'g', 6) + QStringLiteral(",") + QString::number(lat, 'g', 6);
  QMenu menu(map_);
  menu.setTitle(QStringLiteral("Location info"));
  QAction* copy = menu.addAction(QStringLiteral("Copy [lon,lat] ") + text);
  // The lambda keeps its own copy of the text, and it also fills the selection clipboard where the
  // platform has one.
  QObject::connect(copy, &QAction::triggered, [text] {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    if (clipboard->supportsSelection())
      clipboard->setText(text, QClipboard::Selection);
  });
  // exec runs a nested event loop until the menu closes; the menu and its action are destroyed
  // when click returns.
  menu.exec(QCursor::pos());
}

// ---------------------------------------------------------------------------------------
// Hover

void map_widget_move_handler::moving(mouse_manager* m) { map_->move_handler_moving(m->x, m->y); }

// ---------------------------------------------------------------------------------------
// Right drag: the time shuttle

int map_widget_right_button_drag_handler::get_buttons() { return Qt::RightButton; }

// Example: d = 10 gives 10^1.2 ≈ 15.85, times 100 is 1584.9, truncated to 1584; d = -10 gives
// -1584; d = 0 gives 0.
qint64 map_widget_right_button_drag_handler::shuttleValue(int d) {
  const double sign = d < 0 ? -1.0 : 1.0;
  const double incr = sign * std::pow(std::abs(double(d)), 1.2);
  std::cerr << "delta=" << d << " incr=" << incr << std::endl;
  return static_cast<qint64>(incr * 100);
}

void map_widget_right_button_drag_handler::start(mouse_manager*) {}

void map_widget_right_button_drag_handler::dragging(mouse_manager* m) {
  const qint64 value = shuttleValue(m->x - m->press_x);
  if (hub_)
    hub_->setShuttleValue(value);
}

void map_widget_right_button_drag_handler::end(mouse_manager*) {
  if (hub_)
    hub_->setShuttleValue(0);
}
