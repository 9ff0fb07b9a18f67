#pragma once
// A map widget over a real tile manager (empty cache in a temporary folder, no network
// needed), fake layers that record what the map asks of them, and mouse helpers.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "map/ILayerRef.h"
#include "map/map_widget.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"

namespace maptest {

struct MapHost {
  QTemporaryDir dir;
  QNetworkAccessManager network;
  tile_cache cache{QDir(dir.path())};
  tile_manager tiles{network, cache};
  std::unique_ptr<map_widget> map;

  explicit MapHost(int w = 512, int h = 512) {
    map = std::make_unique<map_widget>(tiles);
    map->resize(w, h);
  }

  // The map painted into an image of the widget's size.
  QImage paint() {
    QImage image(map->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    map->paintMap(p);
    p.end();
    return image;
  }
};

// A non-tiled layer that writes its name into a shared log and fills what it is given.
class LogLayer : public layer {
 public:
  LogLayer(std::string name, std::vector<std::string>* log, std::string category = "*")
      : name_(std::move(name)), log_(log), category_(std::move(category)) {}
  void paint(QPainter& painter, QImage*, mercator_projection const& p, int64_t x, int64_t y) override {
    log_->push_back(name_);
    windows.push_back(painter.window());
    origins.emplace_back(x, y);
    levels.push_back(p.level);
    if (fill.isValid())
      painter.fillRect(painter.window(), fill);
    if (throws)
      throw std::runtime_error("layer broke");
  }
  std::string getCategory() const override { return category_; }
  int getMaxLevel() const override { return maxLevel; }

  int maxLevel = -1;
  bool throws = false;
  QColor fill;
  std::vector<QRect> windows;
  std::vector<std::pair<int64_t, int64_t>> origins;
  std::vector<int> levels;

 private:
  std::string name_;
  std::vector<std::string>* log_;
  std::string category_;
};

// A tiled layer that records its tiles and paints each one in a colour of its column.
class RecordingTiledLayer : public TiledLayer {
 public:
  struct Call {
    int64_t px, py;
    int x, y, level;
  };
  explicit RecordingTiledLayer(int maxLevel = 18) : maxLevel_(maxLevel) {}
  int getMaxLevel() const override { return maxLevel_; }
  TileSource const& getTileSource() const override { throw std::logic_error("no source"); }
  void paintTile(QPainter& painter, int64_t px, int64_t py, tile_manager&, int x, int y, int level) override {
    calls.push_back({px, py, x, y, level});
    painter.fillRect(QRect(int(px), int(py), 256, 256), columnColor(x));
  }
  static QColor columnColor(int x) { return QColor(10 + 40 * (x % 6), 200, 30); }

  std::vector<Call> calls;

 private:
  int maxLevel_;
};

inline void sendMove(QWidget* w, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(QEvent::MouseMove, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::NoButton, buttons, mods);
  QApplication::sendEvent(w, &e);
}

// One wheel notch at pos: forward (away from the user, zoom in) or backward.
inline void sendWheel(QWidget* w, QPoint pos, bool forward) {
  const QPoint angle(0, forward ? 120 : -120);
  QWheelEvent e(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

}  // namespace maptest
