#pragma once
// The canvas of the event view: the numeric attributes of the shown event spaces as lanes
// over one time axis, each pixel column drawing the span of the values that fall into it;
// over them the selected time ranges, the current time and the cutoff line. Left drag pans,
// the wheel zooms around the cursor, a double click sets the current time, Ctrl + left drag
// places the cutoff line, the context menu chooses the attributes.
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ozkwidgets/mouse_manager.h"
#include "timeviews/EventLanes.h"
#include "timeviews/TimeClient.h"

class QLabel;
class QMenu;
class QPainter;
class VirtualEventSpace;

class EventPaintPanel : public QWidget {
  Q_OBJECT
 public:
  // Neither pointer is owned; the label may be null.
  EventPaintPanel(VirtualEventSpace* ves, QLabel* label, QWidget* parent = nullptr);
  ~EventPaintPanel() override;

  std::vector<AttributeLane> getAttributeLanes(double height) const;
  // Takes over the owner's rebuilt virtual event space, keeping the view where it can.
  void virtualEventSpaceChanged();
  // Makes t the current time and centres it.
  void scrollTo(qint64 t);
  // Back to the state of a panel that never showed data: no time axis, current time,
  // selection, cutoff line or hover time of earlier spaces. The shown attributes and the
  // cutoff operation (the user's choices) stay.
  void resetView();

  // Whether the last paint showed the data columns of the lanes as they are now.
  bool showsCurrentLanes() const;

  // Milliseconds per pixel (0 for a widget without width) and the column of a time.
  double get_pixel_size() const;
  int time_to_x(qint64 t) const;

  void begin_x_offset_drag();
  void dragging_x_offset_drag(int dx);

  // Cutoff selection.
  void begin_cutoff_line_y_drag(int y);
  void dragging_cutoff_line_y_drag(int y);
  void updateCutOffLine();
  void updateCufOffLineOperation(const std::string& op);
  void segmentsForCutoff(const AttributeLane& lane, double cutoff);
  void setSelectedRegion(const std::vector<time_range>& segments);

  // State, readable for the widget and tests.
  double getStartTime() const { return startTime; }
  double getEndTime() const { return endTime; }
  double getXOffset() const { return xOffset; }
  double getTimeWindow() const { return timeWindow; }
  qint64 getCurrentTime() const { return currentTime; }
  const AttributeSet& getShownAttributes() const { return shownAttributes; }
  bool getShowBurstGrid() const { return showBurstGrid; }
  bool getShowTimeGrid() const { return showTimeGrid; }
  const std::string& getCutOffLineOp() const { return cutOffLineOp; }
  bool isCutOffLineActive() const { return cutOffLineActive; }
  int getCutOffLineY() const { return cutOffLineY; }
  double getCutOffValue() const { return cutOffValue; }
  const std::vector<time_range>& getSelectedRegion() const { return selectedRegion; }

  // The context menu's body: the menu for the current spaces, and applying the entry that
  // was chosen (null when none). show_context_menu runs the two around QMenu::exec.
  std::unique_ptr<QMenu> buildContextMenu();
  void applyContextMenuChoice(QMenu* menu, QAction* chosen);

 signals:
  void doubleclick_on_timestamp(qint64 timestamp);
  void on_time_selection_range(vector<time_range> segments);
  void laneCutoffSet(const QString& lane, int eventSpaceIdx, double cutoff);

 public slots:
  void setLaneCutoff(const QString& laneName, int eventSpaceIdx, double cutoff);
  void show_context_menu(const QPoint& pos);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  // Milliseconds per pixel of the data columns, the current values and the double click.
  double columnSpan() const;
  // The steps of a paint after the data columns; a test paints its own columns below them.
  void paintLaneTexts(QPainter& p, const std::vector<AttributeLane>& lanes);
  void paintOverlays(QPainter& p, const std::vector<AttributeLane>& lanes);

 private:
  void paintLanes(QPainter& p, const std::vector<AttributeLane>& lanes);
  // Every lane with its space and the events of each column, lane by lane, as
  // `use`(lane, space, spans).
  template <class Use>
  void forEachLane(const std::vector<AttributeLane>& lanes, Use&& use);
  void sampleColumns(const EventSpace& space, const AttributeLane& lane, const ColumnSpans& spans);
  // Whether the lanes can be painted as one picture with the same pixels as their lines.
  bool paintsLanesAsPicture(const QPainter& p, const std::vector<AttributeLane>& lanes) const;
  LaneLayerKey laneLayerKey(const std::vector<AttributeLane>& lanes) const;
  const AttributeLane* laneAtRow(const std::vector<AttributeLane>& lanes, int row) const;

  VirtualEventSpace* virtualEventSpace;
  QLabel* timeLabel;
  std::unique_ptr<mouse_manager> mouseManager;
  double startTime = 0;
  double endTime = 0;
  double xOffset = 0;
  double timeWindow = 0;
  double dragStartXOffset = 0;
  qint64 currentTime = 0;
  AttributeSet knownAttributes;
  AttributeSet shownAttributes;
  bool showBurstGrid = true;
  bool showTimeGrid = true;
  std::string cutOffLineOp = OP_LESS_OR_EQUAL_THAN_REFERENCE_VALUE;
  bool cutOffLineActive = false;
  int cutOffLineY = 0;
  double cutOffValue = 0.0;
  std::vector<time_range> selectedRegion;
  std::vector<ColumnRange> columnScratch_;  // reused by every paint
  ColumnSpans spanScratch_;
  // Block summaries of the lanes painted, by event-space identity and attribute; an entry
  // is rebuilt when its slot changed and dropped when its space leaves the view.
  std::map<std::pair<int64_t, const Attribute*>, LaneBlocks> laneBlocks_;
  const LaneBlocks& blocksOf(const EventSpace& space, const Attribute* attribute);
  // The rows per event of the lanes shown, for the picture; rebuilt as the block summaries
  // are, and also when a lane moves or changes its height.
  std::map<std::pair<int64_t, const Attribute*>, LaneRows> laneRows_;
  const LaneRows& rowsOf(const EventSpace& space, const AttributeLane& lane);
  void refreshLaneRows(const std::vector<AttributeLane>& lanes);
  // The data columns as last painted: a repaint that only moves the time marker, the
  // selection or the cutoff line draws this picture again instead of sampling the lanes.
  QImage laneLayer_;
  LaneLayerKey laneLayerKey_;
};

// Left drag without modifiers: pans the panel.
class drag_handler_x_offset3 : public drag_handler {
 public:
  explicit drag_handler_x_offset3(EventPaintPanel* panel) : panel(panel) {}
  int get_buttons() override;
  void start(mouse_manager* m) override;
  void dragging(mouse_manager* m) override;
  void end(mouse_manager* m) override;

 private:
  EventPaintPanel* panel;
};

// Ctrl + left drag: places the cutoff line at the cursor's row.
class event_paint_panel_drag_handler_cutoff_line : public drag_handler {
 public:
  explicit event_paint_panel_drag_handler_cutoff_line(EventPaintPanel* panel) : panel(panel) {}
  int get_buttons() override;
  int get_modkeys() override;
  void start(mouse_manager* m) override;
  void dragging(mouse_manager* m) override;
  void end(mouse_manager* m) override;

 private:
  EventPaintPanel* panel;
};
