#pragma once
// A widget that shows one 3-D picture drawn by a pluggable client and turns it by dragging
// with the left mouse button: one degree per pixel of travel, from the angles the picture
// had when the drag began.
#include <QWidget>

#include <memory>

#include "ozkwidgets/mouse_manager.h"

class QPainter;
namespace Ui {
class Viewer3dForm;
}

class Viewer3dClient {
 public:
  virtual ~Viewer3dClient();
  // Draws onto `painter`, whose area of width x height the form has erased to white.
  virtual void paint(int width, int height, QPainter& painter, int dragX, int dragY) = 0;
};

class Viewer3dForm : public QWidget {
  Q_OBJECT
 public:
  Viewer3dForm(std::unique_ptr<Viewer3dClient> client, QWidget* parent = nullptr);
  ~Viewer3dForm() override;

  void beginDrag();
  void dragging(int dx, int dy);

  int dragX() const { return dragX_; }
  int dragY() const { return dragY_; }
  Viewer3dClient* client() const { return client_.get(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Declared first so it goes last: the client outlives the manager's handlers.
  std::unique_ptr<Viewer3dClient> client_;
  std::unique_ptr<mouse_manager> mouse_;
  std::unique_ptr<Ui::Viewer3dForm> ui_;
  int dragX_ = 0, dragY_ = 0;
  int dragStartX_ = 0, dragStartY_ = 0;
};

class viewer3d_drag_handler : public drag_handler {
 public:
  explicit viewer3d_drag_handler(Viewer3dForm* form) : form_(form) {}
  int get_buttons() override;
  void start(mouse_manager* m) override;
  void dragging(mouse_manager* m) override;
  void end(mouse_manager* m) override;

 private:
  Viewer3dForm* form_;  // not owned
};
