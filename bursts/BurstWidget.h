#pragma once
// The acceleration data window: the annotation category bar, the burst canvas and the
// read-out label. It owns the VirtualBurstSpace the canvas shows (the main window refills it
// and calls virtualBurstSpaceChanged) and takes part in time synchronisation: the canvas's
// double-clicks and selections go to the time hub, the hub's times and selections scroll and
// select the canvas; events carrying the window's own TimeClient are ignored.
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "annotation/AnnotationCategory.h"
#include "model/utils.h"
#include "timeviews/TimeClient.h"

class BurstPaintPanel;
class IGuiActions;
class QDialog;
class Ui_BurstWidget;
class VirtualBurstSpace;

// A category button; its category is in the dynamic properties "layer" and "category".
class AnnotationButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
};

class BurstWidget : public QWidget {
  Q_OBJECT
 public:
  explicit BurstWidget(IGuiActions* actions);
  ~BurstWidget() override;

  VirtualBurstSpace* getVirtualBurstSpace() { return virtual_burst_space_.get(); }
  BurstPaintPanel* getPaintPanel() { return paint_panel_; }
  const TimeClient* getTimeClient() const { return &time_client_; }
  const std::vector<QPushButton*>& getAnnotationButtons() const { return annotation_buttons_; }
  QWidget* getCategoryBar() const;
  QPushButton* getAddCategoryButton() const;

  void virtualBurstSpaceChanged();
  // Empties the view when the studies it showed were closed (BurstPaintPanel::resetView).
  void clearView();
  void setLastBookmark(int64_t timestamp);
  void setAnnotationCategotriesEnabled(bool annotationsEnabled, bool modificationEnabled);
  // Registers {layer, category} after checking the names (trimmed by the caller); a refusal
  // shows its warning and changes nothing. True when the category was added.
  bool checkAndAddCategory(const std::string& layer, const std::string& category);
  // Renames a category after the checks of the edit dialog; true when renamed.
  bool changeCategory(const AnnotationCategory& from, const std::string& newLayer, const std::string& newCategory);
  // The button's menu ("Edit Category", "Delete Category"), built but not run.
  QMenu* buildButtonMenu(QPushButton* button);

  // Runs a modal dialog or message box and returns its result; exec() unless a test answers.
  std::function<int(QDialog&)> dialogRunner;

 signals:
  void window_closed(BurstWidget* window);
  void send_time(TimeClient* source, qlonglong timestamp);
  void imuOrientationChanged(double roll, double pitch, double yaw);
  void send_time_selection_range(TimeClient* source, vector<time_range> segments);

 public slots:
  void scrollTo(qlonglong timestamp);
  void scrollAndZoomToRange(qlonglong from, qlonglong to);
  void receive_time(TimeClient* source, qlonglong timestamp);
  void setActiveGrouping(QString groupingName);
  void receive_time_selection_range(TimeClient* source, vector<time_range> segments);
  void settingsChanged();
  void annotationCategoriesChanged();

 private slots:
  void doubleclick_on_burst_slot(qlonglong timestamp, int burstSpaceNo, int burstNo, int sampleNo);
  void on_pushButtonAddCategory_clicked();
  void showEditAnnotationCategoryDialog(AnnotationCategory categoryName);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Connected by pointer, not by name: no child of the form carries these names, and the
  // automatic connection by name would only warn about them.
  void on_actionClose_triggered();
  void on_time_selection_range(vector<time_range> segments);
  void createAnnotationButton(const AnnotationCategory& category);
  int warn(const QString& title, const QString& text);

  Ui_BurstWidget* ui;
  IGuiActions* gui_actions_;
  std::unique_ptr<VirtualBurstSpace> virtual_burst_space_;
  BurstPaintPanel* paint_panel_;
  TimeClient time_client_;
  std::vector<QPushButton*> annotation_buttons_;
};
