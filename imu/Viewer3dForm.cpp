/*
 * The form erases its area to white and hands all drawing to its client, together with the current
 * drag offsets. Mouse events go to a mouse_manager whose single left-button handler calls
 * beginDrag at the press and dragging on each move, then asks for a repaint. Each drag adds its
 * travel to the offsets saved when it began, so a new drag continues from where the last one
 * stopped.
 */
#include "imu/Viewer3dForm.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <exception>
#include <iostream>

#include <QDebug>
#include "model/utils.h"
#include "ui_viewer3dform.h"

Viewer3dClient::~Viewer3dClient() = default;

Viewer3dForm::Viewer3dForm(std::unique_ptr<Viewer3dClient> client, QWidget* parent)
    : QWidget(parent), client_(std::move(client)), mouse_(std::make_unique<mouse_manager>()),
      ui_(std::make_unique<Ui::Viewer3dForm>()) {
  ui_->setupUi(this);
  // Move events are then delivered even with no button held, and the manager sees every one of
  // them.
  setAttribute(Qt::WA_MouseTracking);
  std::cerr << "viewer3d_drag_handler" << std::endl;
  // The handler keeps a plain, non-owning pointer back to this form.
  mouse_->drag_handlers.push_back(std::make_unique<viewer3d_drag_handler>(this));
}

Viewer3dForm::~Viewer3dForm() = default;

void Viewer3dForm::beginDrag() {
  std::cerr << "Viewer3dForm::beginDrag" << std::endl;
  // Dragging adds the travel to these saved values, not to the running total: from 30 with dx 10,
  // every move of dx 10 gives 40.
  dragStartX_ = dragX_;
  dragStartY_ = dragY_;
}

void Viewer3dForm::dragging(int dx, int dy) {
  std::cerr << "Viewer3dForm::dragging" << std::endl;
  dragX_ = dragStartX_ + dx;
  dragY_ = dragStartY_ + dy;
}

void Viewer3dForm::mousePressEvent(QMouseEvent* event) { mouse_->mousePressEvent(event); }
void Viewer3dForm::mouseReleaseEvent(QMouseEvent* event) { mouse_->mouseReleaseEvent(event); }
void Viewer3dForm::mouseMoveEvent(QMouseEvent* event) { mouse_->mouseMoveEvent(event); }

void Viewer3dForm::wheelEvent(QWheelEvent* event) {
  std::cerr << "Viewer3dForm::wheelEvent" << std::endl;
  // Accepted but otherwise ignored.
  event->accept();  // not passed on to the parent
}

void Viewer3dForm::paintEvent(QPaintEvent*) {
  std::cerr << "Viewer3dForm::paintEvent" << std::endl;
  QPainter painter(this);
  painter.setFont(Fonts::monospace());
  painter.setBackground(QBrush(Colors::white));
  painter.eraseRect(0, 0, width(), height());
  // If the client throws, a warning is logged and the area stays white.
  try {
    client_->paint(width(), height(), painter, dragX_, dragY_);
  } catch (const std::exception& e) {
    qWarning().noquote() << "3-D view paint failed:" << e.what();
  }
}

int viewer3d_drag_handler::get_buttons() { return Qt::LeftButton; }

void viewer3d_drag_handler::start(mouse_manager*) {
  std::cerr << "left start" << std::endl;
  form_->beginDrag();
}

void viewer3d_drag_handler::dragging(mouse_manager* m) {
  std::cerr << "left drag" << std::endl;
  // Travel since the press, in pixels. update() schedules the repaint that passes the new offsets
  // to the client.
  form_->dragging(m->x - m->press_x, m->y - m->press_y);
  form_->update();
}

void viewer3d_drag_handler::end(mouse_manager*) { std::cerr << "left end" << std::endl; }
