/*
 * Implements the preview window: it keeps the orientation handed in through its slots and repaints
 * a scene from it with the software 3-D painter. Mouse handling keeps the window square. A press
 * in an 8-pixel band along an edge resizes the window, and a drag elsewhere moves it. The position
 * is written to QSettings on release and on close, and the constructor restores it. The mesh is
 * loaded lazily at paint time and reloaded after settingsChanged().
 */
#include "imu/ImuPreviewWidget.h"

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QWindow>

#include <cmath>
#include <sstream>

#include "app/settings.h"
#include "imu/Mesh3d.h"
#include "imu/Painter3d.h"
#include "model/utils.h"

namespace {

const char* const kPositionKey = "imupreview/pos";
// Edge flags are bits, so a corner yields two of them, e.g. top-left is kTop | kLeft = 5.
constexpr int kLeft = 1, kRight = 2, kTop = 4, kBottom = 8;

// The rotation by the conjugate of q: the transposed rotation matrix of q.
Matrix4x4 conjugateRotation(const Quaternion& q) {
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  Matrix4x4 m;
  const double rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                             {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                             {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.at(r, c) = rows[r][c];
  return m;
}

// Quaternion::mult may not write into an operand, so each product goes into a fresh value.
Quaternion product(const Quaternion& a, const Quaternion& b) {
  Quaternion r;
  r.mult(a, b);
  return r;
}

Quaternion axisRotation(double x, double y, double z, double angle) {
  Quaternion q;
  q.rotation({x, y, z}, angle);
  return q;
}

}  // namespace

ImuPreviewWidget::ImuPreviewWidget(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setMinimumSize(150, 150);
  resize(280, 280);
  setMouseTracking(true);
  setWindowTitle(QStringLiteral("IMU Preview"));
  QSettings store;
  if (store.contains(kPositionKey)) {
    const QPoint pos = store.value(kPositionKey).toPoint();
    QScreen* screen = nullptr;
    // The parent's screen is known only once its top-level window has a native handle; before
    // that, or without a parent, the primary screen is checked.
    if (parent && parent->window()->windowHandle()) screen = parent->window()->windowHandle()->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // A position on a screen that is gone would put the window out of reach.
    if (screen && screen->geometry().contains(pos)) move(pos);
  }
}

ImuPreviewWidget::~ImuPreviewWidget() = default;

QString ImuPreviewWidget::caption(const char* label, double radians) {
  return QString::fromLatin1(label) + QStringLiteral("%1").arg(radians * 57.29577951308232, 10, 'f', 4, QChar(' '));
}

void ImuPreviewWidget::setOrientation(double roll, double pitch, double yaw) {
  roll_ = roll;
  pitch_ = pitch;
  yaw_ = yaw;
  hasOrientation_ = true;
  update();
}

void ImuPreviewWidget::clearOrientation() {
  hasOrientation_ = false;
  update();
}

// Only marks the mesh stale; the render-type setting is read again at the next paint.
void ImuPreviewWidget::settingsChanged() {
  meshReload_ = true;
  update();
}

void ImuPreviewWidget::setGroupingName(const QString& name) {
  groupingName_ = name;
  update();
}

// Each band is 8 pixels deep: with width 280, x from 0 to 7 gives kLeft and x from 273 to 279
// gives kRight.
int ImuPreviewWidget::edgesAt(int x, int y) const {
  const int w = width(), h = height();
  return (x <= 7 ? kLeft : 0) | (x >= w - 7 ? kRight : 0) | (y <= 7 ? kTop : 0) | (y >= h - 7 ? kBottom : 0);
}

// A press in an edge band records the frame geometry and global cursor position for a resize;
// elsewhere it records the cursor's offset from the frame's top-left corner for a move.
void ImuPreviewWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int edges = edgesAt(event->pos().x(), event->pos().y());
  if (edges) {
    resizeEdges_ = edges;
    pressX_ = event->globalPos().x();
    pressY_ = event->globalPos().y();
    pressGeometry_ = frameGeometry();
  } else {
    moving_ = true;
    moveOffsetX_ = event->globalPos().x() - frameGeometry().left();
    moveOffsetY_ = event->globalPos().y() - frameGeometry().top();
  }
}

void ImuPreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  resizeEdges_ = 0;
  moving_ = false;
  storePosition();
}

void ImuPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
  if (resizeEdges_) {
    // Each move applies the total offset since the press to the saved geometry, so the result
    // depends only on where the cursor is now.
    QRect r = pressGeometry_;
    const int dx = event->globalPos().x() - pressX_, dy = event->globalPos().y() - pressY_;
    if (resizeEdges_ & kLeft) r.setLeft(r.left() + dx);
    if (resizeEdges_ & kRight) r.setRight(r.right() + dx);
    if (resizeEdges_ & kTop) r.setTop(r.top() + dy);
    if (resizeEdges_ & kBottom) r.setBottom(r.bottom() + dy);
    const bool horizontal = resizeEdges_ & (kLeft | kRight), vertical = resizeEdges_ & (kTop | kBottom);
    // A side drag uses the changed dimension and a corner drag the larger one, never below the 150
    // set as minimum in the constructor.
    const int extent = !vertical ? r.width() : !horizontal ? r.height() : std::max(r.width(), r.height());
    const int side = std::max(extent, minimumWidth());
    // Only the dragged side moves: the opposite side stays where it was.
    const bool onlyLeft = (resizeEdges_ & kLeft) && !(resizeEdges_ & kRight);
    const bool onlyTop = (resizeEdges_ & kTop) && !(resizeEdges_ & kBottom);
    // Dragging the left edge of a 280-pixel window at x = 100 by +200 gives width 80, raised to
    // 150; left becomes 379 − 150 + 1 = 230, so the right edge stays at 379.
    const int left = onlyLeft ? r.right() - side + 1 : r.left();
    const int top = onlyTop ? r.bottom() - side + 1 : r.top();
    setGeometry(left, top, side, side);
    return;
  }
  if (moving_ && (event->buttons() & Qt::LeftButton)) {
    move(event->globalPos().x() - moveOffsetX_, event->globalPos().y() - moveOffsetY_);
    return;
  }
  // Without a drag, a move only sets the cursor for the band under it: diagonal at corners,
  // horizontal or vertical along sides, an arrow inside.
  const int e = edgesAt(event->pos().x(), event->pos().y());
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (e == (kTop | kLeft) || e == (kBottom | kRight))
    shape = Qt::SizeFDiagCursor;
  else if (e == (kTop | kRight) || e == (kBottom | kLeft))
    shape = Qt::SizeBDiagCursor;
  else if (e & (kLeft | kRight))
    shape = Qt::SizeHorCursor;
  else if (e & (kTop | kBottom))
    shape = Qt::SizeVerCursor;
  setCursor(shape);
}

void ImuPreviewWidget::storePosition() { QSettings().setValue(kPositionKey, pos()); }

void ImuPreviewWidget::closeEvent(QCloseEvent* event) {
  storePosition();
  QWidget::closeEvent(event);
}

void ImuPreviewWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  emit visibilityChanged(true);
}

void ImuPreviewWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit visibilityChanged(false);
}

// Returns at once while a mesh is kept and not stale. Render type 0 picks the tag, 1 the bird, and
// any other value no mesh. While no mesh is kept every paint runs this again, so a later type
// change is seen even without settingsChanged().
void ImuPreviewWidget::loadMeshIfNeeded() {
  if (mesh_ && !meshReload_) return;
  meshReload_ = false;
  const int type = settings().getIMURenderType();
  const char* path = type == 0 ? ":/mesh3d/mesh3d/tag.ply" : type == 1 ? ":/mesh3d/mesh3d/bird.ply" : nullptr;
  mesh_.reset();
  if (!path) return;
  const std::string text = U_LoadQResourceAsStdString(QString::fromLatin1(path));
  if (text.empty()) return;
  // The loader reads numbers in the C locale itself: the process locale stays as it is.
  std::istringstream in(text);
  auto mesh = std::make_unique<Mesh3d>();
  mesh->load(in);
  mesh_ = std::move(mesh);
}

void ImuPreviewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  // The scene is painted between save and restore so its clip, font and pen do not reach the
  // border drawn afterwards in both cases.
  if (!hasOrientation_) {
    painter.fillRect(rect(), QColor(40, 40, 40));
    painter.setPen(QColor(120, 120, 120));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Select a grouping with IMU"));
  } else {
    painter.save();
    paintScene(painter);
    painter.restore();
  }
  painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.drawRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)));
}

void ImuPreviewWidget::paintScene(QPainter& painter) {
  const int w = width(), h = height();
  painter.fillRect(rect(), QColor(160, 200, 230));
  // The bottom quarter is ground: h = 280 gives groundTop 210 and a 70-pixel strip.
  const int groundTop = h - static_cast<int>(0.25 * h);
  painter.fillRect(0, groundTop, w, h - groundTop, QColor(180, 155, 110));

  // The angles are negated before building O, the product of rotations about y by P, x by R and z
  // by Y. S appends the fixed F for the axes and grid, and T puts G in front of S for the mesh.
  const double R = -roll_, P = -pitch_, Y = -yaw_;
  const Quaternion O = product(product(axisRotation(0, 1, 0, P), axisRotation(1, 0, 0, R)), axisRotation(0, 0, 1, Y));
  const Quaternion F{0.7071075439453125, 0, 0, -0.7071060538291931};
  const Quaternion G{0, 0, -0.7071075439453125, -0.7071060538291931};
  const Quaternion S = product(O, F);
  const Quaternion T = product(G, S);

  Painter3d p3(painter, w, h);
  painter.setClipRect(rect());
  // The view moves the scene by −0.5 in y and 2.5 in z (elements 13 and 14 of the column-major
  // matrix). updateMatrix() must follow any change to model or view, because combined is rebuilt
  // only there.
  p3.model = conjugateRotation(S);
  p3.view.m[13] = -0.5;
  p3.view.m[14] = 2.5;
  p3.updateMatrix();

  if (settings().getIMUShowGround()) {
    painter.setPen(QPen(Qt::white, 0.3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The grid lies in z = 0, seven lines each way at steps of 1/3 from −1 to 1; the axes after it
    // are red x, green y and blue z, one unit each.
    for (int i = -3; i <= 3; ++i) {
      const double a = i / 3.0;
      p3.drawLine({a, -1, 0}, {a, 1, 0});
      p3.drawLine({-1, a, 0}, {1, a, 0});
    }
  }
  painter.setPen(Colors::red);
  p3.drawLine({0, 0, 0}, {1, 0, 0});
  painter.setPen(Colors::green);
  p3.drawLine({0, 0, 0}, {0, 1, 0});
  painter.setPen(Colors::blue);
  p3.drawLine({0, 0, 0}, {0, 0, 1});

  loadMeshIfNeeded();
  if (mesh_) {
    p3.model = conjugateRotation(T);
    p3.updateMatrix();
    // Every pixel written is opaque or left fully transparent, so the premultiplied format
    // holds the same words and is drawn without a conversion. The painter's fresh depth
    // buffer serves the model (the lines never use it).
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // Starting fully transparent keeps the pixels the mesh misses from covering the scene when the
    // image is drawn.
    image.fill(0);
    Rasterize raster(image, p3.zbuffer, p3.combined, p3.normal);
    raster.r = raster.g = raster.b = 1;
    const std::vector<Vector3>& v = mesh_->vertices;
    // Stepping by three with k + 2 < size never reads past the face list. Each vertex is scaled by
    // 2, and the normal of the first corner shades the whole triangle.
    for (size_t k = 0; k + 2 < mesh_->faces.size(); k += 3) {
      const int32_t* f = &mesh_->faces[k];
      auto twice = [&](int32_t i) { return Vector3{v[size_t(i)].x * 2, v[size_t(i)].y * 2, v[size_t(i)].z * 2}; };
      raster.drawTriangle(twice(f[0]), twice(f[1]), twice(f[2]), mesh_->normals[size_t(f[0])]);
    }
    painter.drawImage(0, 0, image);
  }

  QFont font = painter.font();
  font.setFamily(QStringLiteral("Monospace"));
  font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  font.setPointSize(8);
  painter.setFont(font);
  painter.setPen(Colors::dark_green);
  painter.drawText(4, 14, caption("roll:  ", P));
  painter.setPen(Colors::dark_red);
  painter.drawText(4, 26, caption("pitch: ", R));
  painter.setPen(Colors::dark_blue);
  painter.drawText(4, 38, caption("yaw:   ", Y));

  // The name sits top-right on a translucent black box reaching 3 pixels left of the text and 2
  // right of it.
  if (!groupingName_.isEmpty()) {
    painter.setFont(QFont());
    const QFontMetrics fm(painter.font());
    const int t = fm.horizontalAdvance(groupingName_);
    painter.fillRect(QRect(QPoint(w - t - 8, 2), QPoint(w - 3, fm.height() + 5)), QColor(0, 0, 0, 140));
    painter.setPen(Qt::white);
    painter.drawText(w - t - 5, fm.ascent() + 4, groupingName_);
  }
}
