#pragma once
// "IMU Preview": a small frameless window that shows the tag (or bird) model turned by the
// roll, pitch and yaw of the burst view's current sample, over sky and ground, with axes,
// the angles in degrees and the grouping's name. Square; resized by its edges, moved by
// dragging inside; its position is kept in "imupreview/pos".
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>

class Mesh3d;

class ImuPreviewWidget : public QWidget {
  Q_OBJECT
 public:
  explicit ImuPreviewWidget(QWidget* parent = nullptr);
  ~ImuPreviewWidget() override;

  bool hasOrientation() const { return hasOrientation_; }
  const QString& groupingName() const { return groupingName_; }
  // One caption line: the label and v in degrees, right-aligned in 10 characters with 4
  // decimals ("roll:  " and "  -28.6479" for -0.5 rad).
  static QString caption(const char* label, double radians);

 signals:
  void visibilityChanged(bool visible);

 public slots:
  void setOrientation(double roll, double pitch, double yaw);
  void clearOrientation();
  void settingsChanged();
  void setGroupingName(const QString& name);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int edgesAt(int x, int y) const;
  void storePosition();
  void loadMeshIfNeeded();
  void paintScene(QPainter& painter);

  double roll_ = 0, pitch_ = 0, yaw_ = 0;
  bool hasOrientation_ = false;
  bool meshReload_ = true;
  std::unique_ptr<Mesh3d> mesh_;
  QString groupingName_;
  int moveOffsetX_ = 0, moveOffsetY_ = 0;
  bool moving_ = false;
  int resizeEdges_ = 0;
  int pressX_ = 0, pressY_ = 0;
  QRect pressGeometry_;
};
