#pragma once
// The canvas of the burst view: every member burst space of a VirtualBurstSpace on one
// horizontal axis of virtual sample numbers, one band of rows per member. Navigation (offset
// drag, wheel zoom, programmatic scroll and zoom), the time-range selection, the row layout,
// the read-out label under the pointer, the painting, the context menu and the annotation
// edits all live here; the window around it (BurstWidget) relays time events.
//
// The view state is public so the window and the tests can read it; change it through the
// operations below.
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bursts/AttributeEnabled.h"
#include "bursts/BurstAnnotationSpans.h"
#include "bursts/BurstRows.h"
#include "model/utils.h"
#include "timeviews/TimeClient.h"

class AnnotationEvaluationWidget;
class BurstSpace;
class IBurstSpaceAnnotations;
struct BurstSpaceAnnotationLengthHelper;
class IGuiActions;
class QDialog;
class QLabel;
class QMenu;
class QPainter;
class VirtualBurstSpace;
class mouse_manager;

class BurstPaintPanel : public QWidget, public BurstRowModel {
  Q_OBJECT
 public:
  BurstPaintPanel(VirtualBurstSpace* virtualBurstSpace, QLabel* infoLabel, IGuiActions* guiActions,
                  QWidget* parent = nullptr);
  ~BurstPaintPanel() override;

  // Re-reads the line's extent after its members changed; keeps the window width and, where
  // it still lies on the line, the left edge. Does not repaint.
  void virtualBurstSpaceChanged();
  // Back to the state of a canvas that never showed data, for when the studies it showed
  // were closed: no selection (made by any means), view, cursor, bookmark, active grouping or
  // evaluation link of theirs stays. The row toggles (the user's choices) stay.
  void resetView();
  // Marks and centres the last sample at or before the time.
  void scrollTo(int64_t timestamp);
  // Zooms so the range fills about three quarters of the window and centres it.
  void scrollAndZoomToRange(int64_t from, int64_t to);
  // Replaces the selection by the time ranges; with zoom, zooms to cover them. No signal.
  void setSelectedRegion(const std::vector<time_range>& ranges, bool zoom);
  void clearSelectedRegion();
  bool hasSelectedRegion() const { return !selected_time_ranges_.empty(); }
  void setAnnotationsEnabled(bool annotationsEnabled, bool modificationEnabled);
  void settingsChanged() {}
  void setLastBookmark(int64_t timestamp) { last_bookmark_ = timestamp; }
  void setActiveGrouping(const QString& groupingName);

  // Virtual samples per pixel; 0 for a canvas of width 0.
  // Inline: a paint asks for the place of many annotation ends.
  double get_pixel_size() const {
    const int w = width();
    return w == 0 ? 0.0 : window_ / w;
  }
  int64_t x_to_virt_sample_no(int x) const;
  int virt_sample_no_to_x(int64_t sample) const {
    const double p = get_pixel_size();
    if (p == 0) return 0;  // a canvas without width is never painted
    const double x = (static_cast<double>(sample) - (start_ + offset_time_)) / p;
    // Far outside the canvas the value only has to stay outside it; keep it within int.
    return static_cast<int>(std::max(-1e9, std::min(1e9, x)));
  }
  int getBurstSpaceIndexByEventPosition(QMouseEvent* event);
  int getBurstSpaceIndexByY(double y);

  void begin_x_offset_drag();
  void dragging_x_offset_drag(int dx);
  void begin_x_selection_drag(int x);
  void dragging_x_selection_drag(int x);
  void end_x_selection_drag(int x);

  // Row layout for the current height (rebuilds the row lists first).
  void initRowLayout();
  RowLayouter getRowLayouter();
  void applyFontScaling(QPainter& painter);
  void drawTimeGrid(double height, const QColor& colour, QPainter& painter);

  // Annotation editing (see BurstPaintPanel_annotations.cpp).
  void onCreateAnnotation(const std::string& layer, const std::string& category);
  // Moves the annotations of the set lying at least `fraction` inside one selected range to
  // the "[buf]" copy of their category (layer number < 0: every layer). Returns false, with
  // the reason in *error, when it refused: editing switched off, or an annotation it cannot
  // place (sample granularity); nothing is moved then.
  bool extractToNewLayer(IBurstSpaceAnnotations* set, BurstSpace* burstSpace, int layerNo, double fraction,
                         QString* error = nullptr);
  std::string getSelectedAnnotationLayer(IBurstSpaceAnnotations* set, int layerNo);
  void selectBurstsWithGpsCoverage(int member, bool without);
  // Sets the selection to the ranges the annotations of one layer cover, announces it.
  void annotationsToSelection(IBurstSpaceAnnotations* set, BurstSpace* burstSpace, int layerNo);

  // The menu the context-menu request at `pos` would show (built, not run); the caller owns it.
  // Tests run its actions; show_context_menu runs it at the pointer.
  QMenu* buildContextMenu(const QPoint& pos);

  // Runs a modal dialog or message box and returns its result; exec() unless a test answers.
  std::function<int(QDialog&)> dialogRunner;

  VirtualBurstSpace* virtual_burst_space_;
  QLabel* info_label_;
  IGuiActions* gui_actions_;
  std::unique_ptr<mouse_manager> mouse_manager_;

  double start_ = 0;
  double end_ = 0;
  double offset_time_ = 0;
  double window_ = 0;
  double begin_offset_time_ = 0;
  double cursor_sample_ = 0;

  std::vector<AttributeEnabled*> attributes_enabled_;
  AttributeEnabled show_acc_x_{attributes_enabled_, "Show Acceleration X Axis", true};
  AttributeEnabled show_acc_y_{attributes_enabled_, "Show Acceleration Y Axis", true};
  AttributeEnabled show_acc_z_{attributes_enabled_, "Show Acceleration Z Axis", true};
  AttributeEnabled show_acc_fft_{attributes_enabled_, "Show Acceleration FFT", false};
  AttributeEnabled show_ecg_{attributes_enabled_, "Show Ecg", true};
  AttributeEnabled show_mag_x_{attributes_enabled_, "Show Magnetic Field X Axis", true};
  AttributeEnabled show_mag_y_{attributes_enabled_, "Show Magnetic Field Y Axis", true};
  AttributeEnabled show_mag_z_{attributes_enabled_, "Show Magnetic Field Z Axis", true};
  AttributeEnabled show_quat_x_{attributes_enabled_, "Show Quaternion X Axis", true};
  AttributeEnabled show_quat_y_{attributes_enabled_, "Show Quaternion Y Axis", true};
  AttributeEnabled show_quat_z_{attributes_enabled_, "Show Quaternion Z Axis", true};
  AttributeEnabled show_quat_w_{attributes_enabled_, "Show Quaternion W Axis", true};
  AttributeEnabled show_audio_{attributes_enabled_, "Show Audio", true};
  AttributeEnabled show_gyro_x_{attributes_enabled_, "Show Gyroscope X Axis", true};
  AttributeEnabled show_gyro_y_{attributes_enabled_, "Show Gyroscope Y Axis", true};
  AttributeEnabled show_gyro_z_{attributes_enabled_, "Show Gyroscope Z Axis", true};
  AttributeEnabled show_activity_x_{attributes_enabled_, "Show Activity X Axis", true};
  AttributeEnabled show_activity_y_{attributes_enabled_, "Show Activity Y Axis", true};
  AttributeEnabled show_activity_z_{attributes_enabled_, "Show Activity Z Axis", true};

  bool show_burst_grid_ = true;
  bool show_time_grid_ = true;
  bool annotations_enabled_ = false;
  bool modification_enabled_ = false;

  int64_t selection_current_ = 0;
  int64_t selection_anchor_ = 0;
  std::vector<time_range> saved_time_ranges_;
  std::vector<time_range> saved_sample_ranges_;
  std::vector<time_range> selected_time_ranges_;
  std::vector<time_range> selected_sample_ranges_;
  int64_t last_bookmark_ = -1;
  QString active_grouping_;
  // The burst space that times the evaluated set's burst annotations; replaced on every link.
  // Declared before the panel, so the panel (whose evaluation reads it) goes first.
  std::unique_ptr<BurstSpaceAnnotationLengthHelper> annotation_lengths_;
  // The annotation evaluation, a hidden top-level window until "Evaluate these Annotations".
  std::unique_ptr<AnnotationEvaluationWidget> evaluation_widget_;

 signals:
  void doubleclick_on_burst(qlonglong timestamp, int burstSpaceNo, int burstNo, int sampleNo);
  void on_time_selection_range(vector<time_range> segments);
  void annotation_categories_changed();
  void imuOrientationChanged(double roll, double pitch, double yaw);

 private slots:
  void show_context_menu(const QPoint& pos);
  void link_annotations_to_evaluation(IBurstSpaceAnnotations* bsa, BurstSpace* bs);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Paint failures already logged, by burst space identity and message: a member that cannot
  // be drawn would otherwise log on every pointer move.
  std::set<std::pair<int64_t, std::string>> reported_failures_;
  // Where each set's annotations lie on the line, kept between paints.
  AnnotationPaintSpanCache annotation_spans_;
  std::vector<int> annotation_span_candidates_;  // of one set, reused between paints
  // The selection with the drag's range from the anchor to x, behind the saved ranges.
  void extendSelectionTo(int x);
  void updateInfoLabel(QMouseEvent* event);
  // Painting steps (BurstPaintPanel_paint.cpp).
  void paintColumns(QPainter& painter, const RowLayouter& layout, int W, int H);
  void paintMemberColumns(QPainter& painter, const RowLayouter& layout, int member, int W);
  void paintAnnotations(QPainter& painter, const RowLayouter& layout, int W);
  void paintOrientation(const RowLayouter& layout);
  void paintTexts(QPainter& painter, const RowLayouter& layout, int W);
  void paintOverlays(QPainter& painter, int H);
  // The view menu's toggles for the member types present.
  void addViewEntries(QMenu& menu);
  bool isToggleOfPresentType(int toggleIndex) const;
};

// Text with its bounding box first erased with the painter's background; the baseline
// origin at (x, y).
void DrawTextWithSolidBackground(QPainter& painter, int x, int y, const QString& text);
