#pragma once
// The map: a view of the web-Mercator world square at one of the levels 0 to 20, centred on
// a world pixel. It paints the base layer, the base layer's overlays and its ordered layer
// list (filtered by category), then the scale bar, the drag overlay of the mouse handlers,
// the product logo and an optional watermark. It owns the mouse dispatcher and the map's own
// handlers; the layers and pick layers belong to their references (ILayerRef.h).
//
// Moving the view or changing layers (fit_to, center_to, layer registration,
// toggleLayerCategory) does not repaint: the caller calls update(). Level changes repaint
// and emit level_changed.
#include <QPointer>
#include <QString>
#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "map/ILayerRef.h"
#include "model/bounding_box.h"
#include "map/layer.h"
#include "map/mercator_projection.h"

class QLabel;
class drag_handler;
class mouse_manager;
class tile_manager;
class IDragHandler;

class map_widget : public QWidget, public ILayerHost {
  Q_OBJECT

 public:
  // Non-tiled layers are painted through a window of at most this many pixels a side (the
  // software rasteriser's limit); a larger widget paints them in equal pieces.
  static constexpr int MAX_LAYER_WINDOW = 4096;
  // The deepest level the map ever shows: the deepest a base layer offers (Azure Maps road);
  // the world pixels of deeper levels would no longer fit the int fields of utils_screen.
  static constexpr int DEEPEST_LEVEL = 22;

  // What the mouse handlers draw over the map, in world pixels of the current level.
  struct DragOverlay {
    int mode = 0;  // 0 none, 1 selection rectangle, 3 measuring line with label
    int64_t x0 = 0;
    int64_t x1 = 0;
    int64_t y0 = 0;
    int64_t y1 = 0;
    QString label;
  };

  map_widget(tile_manager& tiles, QWidget* parent = nullptr);
  ~map_widget() override;

  // Not owned; the main window assigns one per opened study (null: selections go nowhere).
  IRectangleSelectionHandler* rectangleSelectionHandler = nullptr;
  DragOverlay dragOverlay;

  // Fits the deepest level at which the geographic box fits the widget and centres on it.
  // Ignored during a mouse cycle, for an empty box and for a box that fits no level.
  void fit_to(bounding_box const& lonLatBox);
  void center_to(double lon, double lat);
  // The level is clamped to the map's range.
  void center_to(int level, double lon, double lat);

  // The visible part of the world. Safe to call from any thread: it reads a copy that the
  // GUI thread publishes under a lock whenever the level, centre or size changes.
  utils_screen get_screen() const;

  void screenToPixel(int sx, int sy, int64_t& x, int64_t& y) const;
  void screenToLonLat(int sx, int sy, double& lon, double& lat) const;
  // Longitude as x, latitude as y, of widget pixels (0, 0) and (width, height).
  bounding_box getBoundsLonLat() const;

  void setBaseLayer(layer& base);
  layer* getBaseLayer() const { return baseLayer_; }
  void addBaseLayerOverlay(layer* overlay) override;
  void removeBaseLayerOverlay(layer* overlay) override;
  std::vector<layer*> const& baseLayerOverlays() const { return overlays_; }
  // The deepest level of the base layer and its overlays (0 without a base layer, at most
  // DEEPEST_LEVEL); steps up while the map is deeper. Repaints and emits level_changed.
  // Until the first base layer the map goes down to level 20.
  void recalcMaxLevel();

  std::vector<layer*>& layerList() override { return layers_; }
  std::vector<PickLayer*>& pickLayerList() override { return pickLayers_; }
  void layerRemoved(layer const* l) override;

  MapSelectionPolicy getMapSelectionPolicy() const { return selectionPolicy_; }
  void setMapSelectionPolicy(MapSelectionPolicy policy);

  // "heatmap" and "tilecache" are enabled at start; a layer of category "*" is always drawn.
  void toggleLayerCategory(std::string const& category);
  bool isLayerCategoryEnabled(std::string const& category) const;

  // Appends a drag handler to the map's mouse dispatcher (the main window's time shuttle).
  void installDragHandler(std::unique_ptr<drag_handler> handler);
  mouse_manager& mouseManager() { return *mouse_; }

  // The label the hover writes into (the map form's info label); not owned.
  void setInfoLabel(QLabel* label);
  QLabel* getInfoLabel() const;

  int getLevel() const { return env_.level; }
  int getMinLevel() const { return env_.min_level; }
  int getMaxLevel() const { return env_.max_level; }
  tiled_env const& getEnv() const { return env_; }
  int64_t getCenterX() const { return centerX_; }
  int64_t getCenterY() const { return centerY_; }
  void setCenter(int64_t x, int64_t y);
  mercator_projection getProjection() const;
  tiled_window getTiledWindow() const;

  // Paints the whole map into a painter on a device of the widget's size; paintEvent uses
  // it with a painter on the widget. Nothing escapes it: a layer that throws is skipped
  // (and logged once), the rest is painted.
  void paintMap(QPainter& painter);

  // The map's mouse operations (the handlers in map_widget_handlers.h call them).
  std::unique_ptr<IDragHandler> left_drag_handler_start(mouse_manager* m);
  void left_drag_handler_dragging_track_point_in_time(mouse_manager* m, IPickObject* track);
  void move_handler_moving(int x, int y);

  // The scale bar's lengths in metres and their labels, longest first.
  static std::vector<double> const& scales();
  static std::vector<QString> const& names();
  // The bar for a row of widget pixels: the label and the end column E (the bar runs from
  // column 75 to E), or false when none is drawn there.
  bool scaleBar(int row, QString& label, int& endColumn) const;

 signals:
  void level_changed(int level);
  // A track time picked on the map.
  void send_time(qint64 timestamp);

 public slots:
  void tile_is_ready();
  void increase_level();
  void decrease_level();
  // The target is clamped to the map's range.
  void set_level(int level);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // One level deeper (centre doubled) or up (halved); false, without a change, at the limit.
  bool stepDeeper();
  bool stepUp();
  void stepTo(int level);
  void publishScreen();
  void paintLayer(QPainter& painter, layer& l, bool checkMaxLevel, tiled_window const& window,
                  mercator_projection const& projection);
  void paintLayerPieces(QPainter& painter, layer& l, tiled_window const& window,
                        mercator_projection const& projection);
  void paintScaleBar(QPainter& painter, int height) const;
  void paintDragOverlay(QPainter& painter, tiled_window const& window) const;
  void paintLogos(QPainter& painter);
  void doubleClickPick(int sx, int sy);
  void wheelZoom(int step, int mx, int my);

  std::set<std::string> enabledCategories_;
  std::unique_ptr<mouse_manager> mouse_;
  tile_manager& tiles_;
  tiled_env env_;
  int64_t centerX_ = 128;
  int64_t centerY_ = 128;
  std::vector<layer*> layers_;
  layer* baseLayer_ = nullptr;
  std::vector<layer*> overlays_;
  std::vector<PickLayer*> pickLayers_;
  MapSelectionPolicy selectionPolicy_ = MapSelectionPolicy(1);
  QPointer<QLabel> infoLabel_;
  // Layers whose paint threw: each is reported once while it stays on the map (a new layer
  // may later live at the same address).
  std::set<layer const*> failedLayers_;

  // A standard mutex, so that ThreadSanitizer sees the hand-over to the wind layer's worker.
  mutable std::mutex screenMutex_;
  utils_screen screen_;
};
