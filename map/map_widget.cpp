/*
 * Shows a Mercator map whose view is a zoom level plus a centre in world pixels at that level.
 * Each view change goes through publishScreen, which copies the visible rectangle into screen_
 * under a mutex for get_screen. paintMap draws a white background, the base layer, its overlays
 * and then the layers whose category is enabled, followed by the scale bar, the drag overlay and
 * the logos. Mouse presses, moves and releases go to a mouse_manager that holds the drag, move and
 * click handlers built in the constructor with this widget. Wheel and double-click events are
 * handled here directly.
 */
#include "map/map_widget.h"

#include <QDebug>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iomanip>
#include <iostream>

#include "ozkwidgets/MouseWheel.h"
#include "app/settings.h"
#include "map/map_widget_handlers.h"
#include "ozkwidgets/mouse_manager.h"
#include "map/tile_manager.h"
#include "model/utils.h"
#include "resources/PendrovaResources.h"

map_widget::map_widget(tile_manager& tiles, QWidget* parent)
    : QWidget(parent), mouse_(std::make_unique<mouse_manager>()), tiles_(tiles) {
  initPendrovaResources();
  env_.min_level = 0;
  env_.max_level = 20;
  env_.tile_size = 256;
  env_.level = 0;
  setMouseTracking(true);
  // Each finished tile repaints the whole widget through tile_is_ready.
  connect(&tiles_, &tile_manager::tile_is_ready, this, &map_widget::tile_is_ready);

  // The handlers are appended in this order and are given this widget; installDragHandler later
  // adds further drag handlers after them.
  mouse_->drag_handlers.push_back(std::make_unique<map_widget_left_button_drag_handler>(this));
  mouse_->drag_handlers.push_back(std::make_unique<map_widget_left_button_drag_shift_handler>(this));
  mouse_->move_handlers.push_back(std::make_unique<map_widget_move_handler>(this));
  mouse_->click_handlers.push_back(std::make_unique<map_widget_right_click_handler>(this));

  // Level 1, centred on the middle of the world.
  stepDeeper();
  // Layers of these two categories show from the start; any other category stays hidden until
  // toggleLayerCategory enables it.
  enabledCategories_.insert("tilecache");
  enabledCategories_.insert("heatmap");

  // Child widgets (the map form) lie over the map at its right edge.
  auto* box = new QHBoxLayout(this);
  box->setAlignment(Qt::AlignRight);
  // Publishing here gives get_screen a snapshot before the first resize or paint.
  publishScreen();
}

map_widget::~map_widget() {
  std::cerr << "map_widget::~map_widget" << std::endl;
  // The mouse manager and its handlers, which were given this widget, go in the destructor body,
  // before any member of the widget is destroyed.
  mouse_.reset();
}

// ---------------------------------------------------------------------------------------
// Levels

bool map_widget::stepDeeper() {
  if (env_.level >= env_.max_level) {
    qWarning() << "map_widget: no level deeper than" << env_.max_level;
    return false;
  }
  ++env_.level;
  // Doubling the centre keeps it on the same world point, because the code treats each level as
  // doubling the world's pixel coordinates: x 300 at level 3 becomes 600 at level 4.
  centerX_ *= 2;
  centerY_ *= 2;
  publishScreen();
  return true;
}

bool map_widget::stepUp() {
  if (env_.level <= env_.min_level) {
    qWarning() << "map_widget: no level above" << env_.min_level;
    return false;
  }
  --env_.level;
  // Integer halving truncates, so an odd centre shifts half a pixel: 301 becomes 150.
  centerX_ /= 2;
  centerY_ /= 2;
  publishScreen();
  return true;
}

void map_widget::stepTo(int level) {
  // Out-of-range targets are clamped first. Each loop also stops when a step is refused, so it
  // cannot spin.
  level = std::clamp(level, env_.min_level, env_.max_level);
  while (env_.level < level && stepDeeper()) {
  }
  while (env_.level > level && stepUp()) {
  }
}

void map_widget::increase_level() {
  // At the limit nothing happens: no warning from stepDeeper, no repaint and no level_changed
  // signal.
  if (env_.level >= env_.max_level)
    return;
  stepDeeper();
  update();
  emit level_changed(env_.level);
}

void map_widget::decrease_level() {
  if (env_.level <= env_.min_level)
    return;
  stepUp();
  update();
  emit level_changed(env_.level);
}

void map_widget::set_level(int level) {
  // The form's slider may offer levels the base layer does not have.
  stepTo(level);
  update();
  emit level_changed(env_.level);
}

void map_widget::recalcMaxLevel() {
  // A base layer with a negative maximum counts as 0. Example: a base maximum of 18 with overlays
  // at 15 and 19 gives 19, which is then capped at DEEPEST_LEVEL. A view deeper than the new
  // maximum climbs up to it.
  int m = baseLayer_ ? std::max(baseLayer_->getMaxLevel(), 0) : 0;
  for (layer* o : overlays_)
    m = std::max(m, o->getMaxLevel());
  env_.max_level = std::min(m, int(DEEPEST_LEVEL));
  while (env_.level > env_.max_level && stepUp()) {
  }
  update();
  emit level_changed(env_.level);
}

// failedLayers_ is keyed by address. Forgetting a removed layer lets a later layer at the same
// address report its own failure.
void map_widget::layerRemoved(layer const* l) { failedLayers_.erase(l); }

void map_widget::setBaseLayer(layer& base) {
  // The old base leaves the failed set, so its failures are reported again if it is set as the
  // base once more.
  if (baseLayer_)
    failedLayers_.erase(baseLayer_);
  baseLayer_ = &base;
  recalcMaxLevel();
}

void map_widget::addBaseLayerOverlay(layer* overlay) {
  overlays_.push_back(overlay);
  recalcMaxLevel();
}

void map_widget::removeBaseLayerOverlay(layer* overlay) {
  auto it = std::find(overlays_.begin(), overlays_.end(), overlay);
  // Only the first occurrence of the overlay is removed. An overlay that is absent still triggers
  // the failed-set erase and the level recalculation.
  if (it != overlays_.end())
    overlays_.erase(it);
  failedLayers_.erase(overlay);
  recalcMaxLevel();
}

// ---------------------------------------------------------------------------------------
// View

void map_widget::setCenter(int64_t x, int64_t y) {
  centerX_ = x;
  centerY_ = y;
  publishScreen();
}

mercator_projection map_widget::getProjection() const {
  mercator_projection p;
  p.level = env_.level;
  p.map_size = mercator_projection::mapSize(env_.level);
  return p;
}

tiled_window map_widget::getTiledWindow() const {
  return tiled_window::make(width(), height(), centerX_, centerY_, env_.tile_size);
}

void map_widget::publishScreen() {
  const int w = width();
  const int h = height();
  utils_screen s;
  s.level = env_.level;
  // xofs and yofs are the world pixel at the top-left corner, narrowed to int: a centre of 1000 in
  // an 800-wide widget gives xofs 600. The mutex is held only for the copy into screen_.
  s.xofs = static_cast<int>(centerX_ - w / 2);
  s.yofs = static_cast<int>(centerY_ - h / 2);
  s.xsize = w;
  s.ysize = h;
  std::lock_guard<std::mutex> lock(screenMutex_);
  screen_ = s;
}

utils_screen map_widget::get_screen() const {
  std::lock_guard<std::mutex> lock(screenMutex_);
  return screen_;
}

void map_widget::screenToPixel(int sx, int sy, int64_t& x, int64_t& y) const {
  // Reads centerX_ and centerY_ directly rather than the published screen_, and takes no lock.
  screen_to_world(centerX_, centerY_, width(), height(), sx, sy, x, y);
}

void map_widget::screenToLonLat(int sx, int sy, double& lon, double& lat) const {
  int64_t x = 0, y = 0;
  screenToPixel(sx, sy, x, y);
  const mercator_projection p = getProjection();
  lon = p.x_to_lon(double(x));
  lat = p.y_to_lat(double(y));
}

bounding_box map_widget::getBoundsLonLat() const {
  double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
  screenToLonLat(0, 0, lon0, lat0);
  screenToLonLat(width(), height(), lon1, lat1);
  bounding_box b;
  // min and max order the two corners into a box whatever direction each axis runs in.
  b.xmin = std::min(lon0, lon1);
  b.xmax = std::max(lon0, lon1);
  b.ymin = std::min(lat0, lat1);
  b.ymax = std::max(lat0, lat1);
  return b;
}

void map_widget::fit_to(bounding_box const& box) {
  // While a mouse cycle is active the handlers own the view, so moves requested from outside are
  // dropped.
  if (mouse_->active) {
    std::cerr << "map_widget::fit_to: ignored because of active mouse cycle!" << std::endl;
    return;
  }
  std::cerr << "fit_to_helper: " << width() << ", " << height() << ", " << box << std::endl;
  if (box.isEmpty()) {
    std::cerr << "box is empty" << std::endl;
    return;
  }
  int bestLevel = -1;
  int64_t bestX = 0, bestY = 0;
  const double t = env_.tile_size;
  // Levels are tried from shallow to deep, and each fitting level replaces the last, so the
  // deepest level where the box fits both ways wins. If the box spans 700 × 400 pixels at level 9
  // and 1400 × 800 at level 10, a 1280 × 720 widget gets level 9.
  for (int level = env_.min_level; level <= env_.max_level; ++level) {
    mercator_projection p;
    p.level = level;
    p.map_size = mercator_projection::mapSize(level);
    const double w = p.lon_to_x(box.xmax) - p.lon_to_x(box.xmin);
    const double h = p.lat_to_y(box.ymin) - p.lat_to_y(box.ymax);
    // Dividing both sides by the tile size does not change either comparison.
    if (w / t <= width() / t && height() / t >= h / t) {
      bestLevel = level;
      // The centre is the projected midpoint of longitude and latitude, not the midpoint of the
      // projected edges.
      bestX = static_cast<int64_t>(p.lon_to_x((box.xmin + box.xmax) / 2));
      bestY = static_cast<int64_t>(p.lat_to_y((box.ymin + box.ymax) / 2));
    }
  }
  // No level fits when the box is too large even at min_level; the view then stays as it was.
  if (bestLevel < 0) {
    std::cerr << "can not fit to box" << std::endl;
    return;
  }
  stepTo(bestLevel);
  setCenter(bestX, bestY);
  emit level_changed(env_.level);
}

void map_widget::center_to(double lon, double lat) {
  if (mouse_->active) {
    std::cerr << "map_widget::center_to: ignored because of active mouse cycle!" << std::endl;
    return;
  }
  const mercator_projection p = getProjection();
  setCenter(static_cast<int64_t>(p.lon_to_x(lon)), static_cast<int64_t>(p.lat_to_y(lat)));
}

void map_widget::center_to(int level, double lon, double lat) {
  if (mouse_->active) {
    std::cerr << "map_widget::center_to: ignored because of active mouse cycle!" << std::endl;
    return;
  }
  stepTo(level);
  // The inner call checks the mouse cycle again and keeps the level just set.
  center_to(lon, lat);
  // The zoom slider follows the level it is told of.
  emit level_changed(env_.level);
}

void map_widget::setMapSelectionPolicy(MapSelectionPolicy policy) {
  std::cerr << "map_widget::setMapSelectionPolicy: " << int(policy) << std::endl;
  selectionPolicy_ = policy;
}

void map_widget::toggleLayerCategory(std::string const& category) {
  if (!enabledCategories_.count(category)) {
    std::cerr << "toggleLayerCategory: enable " << category << std::endl;
    enabledCategories_.insert(category);
  } else {
    std::cerr << "toggleLayerCategory: disable " << category << std::endl;
    enabledCategories_.erase(category);
  }
}

bool map_widget::isLayerCategoryEnabled(std::string const& category) const {
  // "*" counts as enabled without being in the set, so layers with that category always paint.
  return category == "*" || enabledCategories_.count(category) > 0;
}

void map_widget::installDragHandler(std::unique_ptr<drag_handler> handler) {
  // A null handler is ignored.
  if (handler)
    mouse_->drag_handlers.push_back(std::move(handler));
}

void map_widget::tile_is_ready() { update(); }

void map_widget::setInfoLabel(QLabel* label) { infoLabel_ = label; }
QLabel* map_widget::getInfoLabel() const { return infoLabel_.data(); }

// ---------------------------------------------------------------------------------------
// Painting

void map_widget::paintEvent(QPaintEvent*) {
  QPainter painter;
  // If the painter cannot begin on this widget, nothing is drawn.
  if (!painter.begin(this)) {
    qWarning() << "map_widget::paintEvent: painter is not active!";
    return;
  }
  paintMap(painter);
  painter.end();
}

void map_widget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  publishScreen();
}

void map_widget::paintMap(QPainter& painter) {
  try {
    // Published again so that get_screen matches the size this frame is drawn at.
    publishScreen();
    const tiled_window window = getTiledWindow();
    painter.setBackground(QColor(255, 255, 255, 255));
    painter.eraseRect(QRect(0, 0, width(), height()));
    if (!painter.isActive()) {
      qWarning() << "map_widget::paintMap: painter is not active!";
      return;
    }
    const mercator_projection projection = getProjection();
    if (baseLayer_)
      paintLayer(painter, *baseLayer_, true, window, projection);
    // The loops walk copies of the lists, so a layer that adds or removes layers while painting
    // does not disturb the iteration. Base and overlays honour their maximum level; category
    // layers do not.
    for (layer* o : std::vector<layer*>(overlays_))
      paintLayer(painter, *o, true, window, projection);
    for (layer* l : std::vector<layer*>(layers_))
      if (isLayerCategoryEnabled(l->getCategory()))
        paintLayer(painter, *l, false, window, projection);
    if (!painter.isActive()) {
      qWarning() << "map_widget::paintMap: painter is not active!";
      return;
    }
    paintScaleBar(painter, height());
    paintDragOverlay(painter, window);
    paintLogos(painter);
  } catch (const std::exception& e) {
    qWarning() << "map_widget::paintMap failed:" << e.what();
  } catch (...) {
    qWarning() << "map_widget::paintMap failed";
  }
}

void map_widget::paintLayer(QPainter& painter, layer& l, bool checkMaxLevel, tiled_window const& window,
                            mercator_projection const& projection) {
  if (!painter.isActive())
    return;
  // Each layer starts from the map's painter state and leaves none of its own behind.
  painter.save();
  try {
    if (l.isTiled()) {
      // A tiled layer is skipped when the view is deeper than its maximum, but only when
      // checkMaxLevel asks for it.
      if (!checkMaxLevel || l.getMaxLevel() >= env_.level)
        l.paintTiled(painter, tiles_, window, env_);
    } else if (window.width <= MAX_LAYER_WINDOW && window.height <= MAX_LAYER_WINDOW) {
      // A window no larger than MAX_LAYER_WINDOW in each direction is drawn in one call; larger
      // ones go to paintLayerPieces.
      l.paint(painter, nullptr, projection, window.x, window.y);
    } else {
      paintLayerPieces(painter, l, window, projection);
    }
  } catch (const std::exception& e) {
    // insert().second is true only the first time, so each failing layer is warned about once
    // until layerRemoved or a removal forgets it.
    if (failedLayers_.insert(&l).second)
      qWarning() << "map layer" << static_cast<const void*>(&l) << "failed to paint:" << e.what();
  } catch (...) {
    if (failedLayers_.insert(&l).second)
      qWarning() << "map layer" << static_cast<const void*>(&l) << "failed to paint";
  }
  // A layer may have ended the painter, so restore is only called on an active one.
  if (painter.isActive())
    painter.restore();
}

void map_widget::paintLayerPieces(QPainter& painter, layer& l, tiled_window const& window,
                                  mercator_projection const& projection) {
  // Equal pieces, so a layer that keeps a window-sized buffer reuses it for every piece.
  const int nx = (window.width + MAX_LAYER_WINDOW - 1) / MAX_LAYER_WINDOW;
  const int ny = (window.height + MAX_LAYER_WINDOW - 1) / MAX_LAYER_WINDOW;
  // With a limit of 1000 and a window 2500 wide: nx = 3 and pw = 834, with pieces at 0, 834 and
  // 1668. The last piece reaches 2502, and the widget edge cuts off the excess.
  const int pw = (window.width + nx - 1) / nx;
  const int ph = (window.height + ny - 1) / ny;
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int px = i * pw;
      const int py = j * ph;
      painter.save();
      // Viewport and window give each piece its own origin at 0,0, while the layer is told the
      // world pixel of that corner.
      painter.setViewport(px, py, pw, ph);
      painter.setWindow(0, 0, pw, ph);
      painter.setClipRect(0, 0, pw, ph);
      l.paint(painter, nullptr, projection, window.x + px, window.y + py);
      painter.restore();
    }
}

std::vector<double> const& map_widget::scales() {
  // scales() and names() are parallel tables: the same index gives a length in metres and its
  // label, ordered from long to short.
  static const std::vector<double> s{10000000, 5000000, 2000000, 1000000, 500000, 200000, 100000,
                                     50000,    20000,   10000,   5000,    2000,   1000,   500,
                                     200,      100,     50,      20,      10,     5,      1};
  return s;
}

std::vector<QString> const& map_widget::names() {
  static const std::vector<QString> n{"10000km", "5000km", "2000km", "1000km", "500km", "200km", "100km",
                                      "50km",    "20km",   "10km",   "5km",    "2km",   "1km",   "500m",
                                      "200m",    "100m",   "50m",    "20m",    "10m",   "5m",    "1m"};
  return n;
}

bool map_widget::scaleBar(int row, QString& label, int& endColumn) const {
  const tiled_window window = getTiledWindow();
  const mercator_projection p = getProjection();
  // The scale is measured along the bar's own row, between screen columns 75 and 125.
  const double lat = p.y_to_lat(double(window.y + row));
  auto lonAt = [&](int column) { return p.x_to_lon(double(window.x + column)); };
  const double lon0 = lonAt(75);
  const double lon1 = lonAt(125);
  const double d = U_LonLatCalculateDistanceKmFast(lon0, lat, lon1, lat) * 1000;
  // Rejects rows whose span wraps around or leaves the world, and rejects a zero distance.
  if (!(lon0 > -180 && lon1 > lon0 && d > 0))
    return false;
  int row_ = -1;
  // The scales fall, so the last index above d is the shortest scale longer than the 50 columns: d
  // = 3200 m picks 5000 m, labelled 5km.
  for (size_t i = 0; i < scales().size(); ++i)
    if (scales()[i] > d)
      row_ = int(i);
  if (row_ < 0)
    return false;
  const double length = scales()[size_t(row_)];
  int end = -1;
  // Columns from 125 onward are walked until the distance from column 75 reaches the chosen
  // length, and the bar ends one column before that. The length exceeds d, so column 125 never
  // reaches it. A bar that would need column 225 or beyond is not drawn.
  for (int n = 125; n < 225; ++n) {
    if (U_LonLatCalculateDistanceKmFast(lon0, lat, lonAt(n), lat) * 1000 >= length) {
      label = names()[size_t(row_)];
      endColumn = end;
      return true;
    }
    end = n;
  }
  return false;
}

void map_widget::paintScaleBar(QPainter& painter, int h) const {
  QString label;
  int e = 0;
  if (!scaleBar(h - 25, label, e))
    return;
  painter.setPen(QColor(255, 0, 0, 255));
  const int labelWidth = painter.fontMetrics().horizontalAdvance(label);
  // The label ends three pixels left of the bar. The bar runs from column 75 along row h - 25,
  // between two ticks six pixels high.
  painter.drawText(QPoint(72 - labelWidth, h - 21), label);
  painter.drawLine(75, h - 25, e, h - 25);
  painter.drawLine(75, h - 28, 75, h - 22);
  painter.drawLine(e, h - 28, e, h - 22);
}

void map_widget::paintDragOverlay(QPainter& painter, tiled_window const& window) const {
  const DragOverlay& o = dragOverlay;
  // The overlay's ends are world pixels; subtracting the window origin turns them into screen
  // coordinates.
  const int sx0 = static_cast<int>(o.x0 - window.x);
  const int sy0 = static_cast<int>(o.y0 - window.y);
  const int sx1 = static_cast<int>(o.x1 - window.x);
  const int sy1 = static_cast<int>(o.y1 - window.y);
  // Mode 3 is the measuring line with its distance label and mode 1 is a grey rectangle outline;
  // other modes draw nothing.
  if (o.mode == 3) {
    painter.setPen(QColor(255, 80, 255, 255));
    painter.drawLine(sx0, sy0, sx1, sy1);
    const int dx = sx1 - sx0;
    const int dy = sy1 - sy0;
    const int labelWidth = painter.fontMetrics().horizontalAdvance(o.label);
    // The label is drawn only when the line is longer than its text.
    if (std::sqrt(double(dx) * dx + double(dy) * dy) > labelWidth) {
      painter.save();
      double a = std::atan2(double(dy), double(dx)) * 180.0 / M_PI;
      std::cerr << "angle: " << a << std::endl;
      // The label stays upright.
      if (a >= 90 && a <= 180)
        a += 180;
      // As in the case above, a turn of 180° keeps the slope: 135° becomes 315° and -135° becomes
      // 45°.
      if (a >= -180 && a <= -90)
        a += 180;
      painter.translate((sx0 + sx1) / 2, (sy0 + sy1) / 2);
      painter.rotate(a);
      // Shifting back half the label width centres the text on the line's midpoint.
      painter.translate(-labelWidth / 2, 0);
      painter.drawText(0, 0, o.label);
      painter.restore();
    }
  } else if (o.mode == 1) {
    painter.setPen(QColor(150, 150, 150, 255));
    painter.drawLine(sx0, sy0, sx0, sy1);
    painter.drawLine(sx0, sy1, sx1, sy1);
    painter.drawLine(sx1, sy1, sx1, sy0);
    painter.drawLine(sx1, sy0, sx0, sy0);
  }
}

void map_widget::paintLogos(QPainter& painter) {
  // The built-in logo is loaded once and drawn 15 pixels in from the bottom-right corner.
  static const QPixmap logo(QStringLiteral(":/images/test-data/pendrova.png"));
  painter.drawPixmap(width() - logo.width() - 15, height() - logo.height() - 15, logo);

  static QPixmap customLogo;
  static QString customLogoPath;
  // The setting is read on every paint, but the file is loaded again only when the path differs
  // from the last one drawn.
  const QString path = settings().getCustomLogo();
  if (path.isEmpty())
    return;
  // A path that fails to load draws nothing and is not tried again until it changes.
  if (path != customLogoPath)
    customLogo = QPixmap(path);
  painter.drawPixmap(15, 15, customLogo);
  customLogoPath = path;
}

// ---------------------------------------------------------------------------------------
// Mouse

void map_widget::mousePressEvent(QMouseEvent* event) { mouse_->mousePressEvent(event); }
void map_widget::mouseMoveEvent(QMouseEvent* event) { mouse_->mouseMoveEvent(event); }
void map_widget::mouseReleaseEvent(QMouseEvent* event) { mouse_->mouseReleaseEvent(event); }

std::unique_ptr<IDragHandler> map_widget::left_drag_handler_start(mouse_manager* m) {
  std::cerr << "left_drag_handler_start" << std::endl;
  int64_t x = 0, y = 0;
  // Pick layers decide what the drag moves: with no object under the press the map is dragged;
  // otherwise the first picked object is followed.
  screenToPixel(m->press_x, m->press_y, x, y);
  qDebug() << " click origin: " << x << y;
  DragStartPickState state;
  const mercator_projection p = getProjection();
  for (PickLayer* l : std::vector<PickLayer*>(pickLayers_))
    l->pick(p, x, y, state);
  std::cerr << " picks: " << state.objects.size() << std::endl;
  if (state.objects.empty()) {
    std::cerr << "DragHandlerMap" << std::endl;
    return std::make_unique<DragHandlerMap>(this);
  }
  std::cerr << "DragHandlerTrackPointInTime" << std::endl;
  return std::make_unique<DragHandlerTrackPointInTime>(this, std::move(state.objects.front()));
}

void map_widget::left_drag_handler_dragging_track_point_in_time(mouse_manager* m, IPickObject* track) {
  std::cerr << "left_drag_handler_dragging_track_point_in_time" << std::endl;
  int64_t x = 0, y = 0;
  screenToPixel(m->x, m->y, x, y);
  qDebug() << " drag origin: " << x << y;
  // The overlay runs from the cursor to the closest point of the track.
  dragOverlay.x0 = x;
  dragOverlay.y0 = y;
  const mercator_projection p = getProjection();
  double distanceSquared = 0;
  int64_t t = 0;
  double px = 0, py = 0;
  track->findClosestPoint(x, y, p, distanceSquared, t, px, py);
  dragOverlay.x1 = static_cast<int64_t>(px);
  dragOverlay.y1 = static_cast<int64_t>(py);
  std::cerr << "best timestamp: " << t << std::endl;
  // When the timestamp is not above zero, the overlay's ends have moved but its mode and label
  // stay as they were, and no time is sent.
  if (t <= 0)
    return;
  const double d = U_LonLatCalculateDistanceKmFast(p.x_to_lon(double(x)), p.y_to_lat(double(y)), p.x_to_lon(px),
                                                   p.y_to_lat(py));
  std::cerr << "distKm: " << d << std::endl;
  // The distance is in kilometres, between the cursor and the closest track point.
  dragOverlay.label = distanceLabel(d);
  dragOverlay.mode = 3;
  // The time hub's answer repaints the map.
  emit send_time(t);
}

void map_widget::move_handler_moving(int x, int y) {
  if (!infoLabel_)
    return;
  double lon = 0, lat = 0;
  screenToLonLat(x, y, lon, lat);
  // The topmost layer with a value under the cursor speaks; with none the label is emptied, so
  // no value of another place (or of a cleared layer) stays.
  std::string text;
  // Overlays are painted in list order, so walking backwards starts at the topmost one. Only
  // overlays that implement ILonLatInfo are asked.
  for (auto it = overlays_.rbegin(); it != overlays_.rend() && text.empty(); ++it)
    if (auto* info = dynamic_cast<ILonLatInfo*>(*it))
      text = info->getInfoForLonLat(lon, lat);
  infoLabel_->setText(QString::fromStdString(text));
}

void map_widget::mouseDoubleClickEvent(QMouseEvent* event) {
  try {
    doubleClickPick(mouse_manager::roundPosition(event->localPos().x()),
                    mouse_manager::roundPosition(event->localPos().y()));
  } catch (const std::exception& e) {
    qWarning() << "map_widget::mouseDoubleClickEvent failed:" << e.what();
  } catch (...) {
    qWarning() << "map_widget::mouseDoubleClickEvent failed";
  }
}

void map_widget::doubleClickPick(int sx, int sy) {
  std::cerr << "map_widget::mouseDoubleClickEvent" << std::endl;
  int64_t x = 0, y = 0;
  screenToPixel(sx, sy, x, y);
  const mercator_projection p = getProjection();
  qDebug() << " click origin: " << x << y;
  const double lon = p.x_to_lon(double(x));
  const double lat = p.y_to_lat(double(y));
  qDebug() << " lon/lat: " << lon << lat;
  qDebug().nospace() << " " << p.x_to_lon(double(x - 3)) << "," << p.y_to_lat(double(y + 3)) << " to "
                     << p.x_to_lon(double(x + 3)) << "," << p.y_to_lat(double(y - 3));
  PickState state;
  for (PickLayer* l : std::vector<PickLayer*>(pickLayers_))
    l->pick(p, x, y, state);
  qDebug() << state.timestamps.size() << " picks";
  // Only the first picked timestamp is sent; the grouping name is only logged.
  if (!state.timestamps.empty()) {
    const std::string name = state.groupingNames.empty() ? std::string() : state.groupingNames.front();
    std::cerr << "groupingName: " << name << ", timestamp: " << state.timestamps.front() << std::endl;
    emit send_time(state.timestamps.front());
  }
  // Converts to EPSG:3857 metres for the log only: lon 90 gives x = 20037508.34 / 2 = 10018754.17.
  const double X = 20037508.34 * lon / 180;
  const double Y = (std::log(std::tan(M_PI * (lat + 90) / 360)) / (M_PI / 180)) * 20037508.34 / 180;
  std::cerr << std::setprecision(15) << "WGS84: lon=" << lon << ", lat=" << lat << std::endl;
  std::cerr << "EPSG:3857: x=" << X << ", y=" << Y << std::setprecision(6) << std::endl;
}

void map_widget::wheelEvent(QWheelEvent* event) {
  MouseWheel::logWheelEvents(event);
  const QPoint angle = event->angleDelta();
  const QPoint pixel = event->pixelDelta();
  std::cerr << "angleDelta: " << angle.y() << ", pixelDelta: " << pixel.y() << ", delta: " << angle.y() << std::endl;
  int value = 0;
  // The vertical angle delta is preferred; the pixel delta is used only when no angle delta
  // arrived.
  if (!angle.isNull())
    value = angle.y();
  else if (!pixel.isNull())
    value = pixel.y();
  if (value == 0) {
    qWarning() << "failed to read mouse wheel";
  } else {
    // scrollAccumulate turns the raw value into a step. wheelZoom acts only on -1 and 1, so other
    // steps leave the level unchanged, yet the repaint and level_changed still follow.
    const int step = MouseWheel::scrollAccumulate(value);
    const QPointF pos = event->position();
    wheelZoom(step, static_cast<int>(pos.x()), static_cast<int>(pos.y()));
  }
  update();
  emit level_changed(env_.level);
}

void map_widget::wheelZoom(int step, int mx, int my) {
  // The world point under the mouse stays under the mouse.
  const int64_t dx = mx - width() / 2;
  const int64_t dy = my - height() / 2;
  if (step == -1 && env_.level < env_.max_level) {
    ++env_.level;
    setCenter(2 * centerX_ + dx, 2 * centerY_ + dy);
  } else if (step == 1 && env_.level > env_.min_level) {
    --env_.level;
    // One level up, the point becomes (c + dx) / 2, and the new centre is that point minus dx:
    // 1100 / 2 = 550, so the centre is 450. Both branches change env_.level directly, without the
    // warnings of stepDeeper or stepUp.
    setCenter((centerX_ + dx) / 2 - dx, (centerY_ + dy) / 2 - dy);
  }
}
