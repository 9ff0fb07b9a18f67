/*
 * Paints the report period's fixes of one track over map tiles into a 512 x 512 image. create
 * builds a one-track data source, a map layer over it and a tile manager backed by the disk cache,
 * chooses the view with fit and paints once. If that first paint started downloads, it runs the
 * event loop with user input held back until the tiles arrive or the time limit passes. It then
 * paints again with the tiles at hand. The data source exposes the window's fixes as track 0, with
 * point indices counted from the window's first fix.
 */
#include "reports/TrackOnMapReportGenerator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cfloat>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "map/BaseLayers.h"
#include "map/MapTrackDataSourceLayers.h"
#include "map/mercator_projection.h"
#include "map/tile_cache.h"
#include "map/tile_manager.h"
#include "model/EventSpace.h"
#include "model/utils.h"
#include "reports/ReportDataSource.h"
#include "reports/ReportForms.h"
#include "reports/ReportTrace.h"

namespace {
// Side of the square picture in pixels.
constexpr int kSize = 512;
// Side of one map tile in pixels.
constexpr int kTileSize = 256;

// Holds back mouse and key input while a report waits for tiles, and hands it on afterwards:
// a click during the wait must not select another report, or close the study, under the build.
class UserInputHold : public QObject {
 public:
  // Installed on the application, the filter sees events for every object.
  UserInputHold() { qApp->installEventFilter(this); }
  ~UserInputHold() override {
    qApp->removeEventFilter(this);
    // Replays the held events in arrival order. Events whose target was destroyed meanwhile have a
    // null QPointer and are freed with the vector.
    for (auto& [target, event] : held_)
      if (target) QCoreApplication::postEvent(target, event.release());
  }

 protected:
  bool eventFilter(QObject* target, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Copies the event because Qt owns the original and discards it once the filter returns
        // true.
        held_.emplace_back(target, std::make_unique<QMouseEvent>(m->type(), m->localPos(), m->windowPos(),
                                                                 m->screenPos(), m->button(), m->buttons(),
                                                                 m->modifiers()));
        return true;
      }
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        held_.emplace_back(target, std::make_unique<QKeyEvent>(k->type(), k->key(), k->modifiers(), k->text(),
                                                               k->isAutoRepeat(), ushort(k->count())));
        return true;
      }
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
        // These inputs are swallowed and never replayed.
        return true;
      default:
        return false;
    }
  }

 private:
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

struct Box {
  // Starts inverted so the first fix sets every bound; with no fixes it stays empty.
  double xmin = DBL_MAX, ymin = DBL_MAX, xmax = -DBL_MAX, ymax = -DBL_MAX;
  bool empty() const { return xmin > xmax || ymin > ymax; }
};

Box widenedBox(const TrackOnMapTrackDataSource& data) {
  Box b;
  const int n = data.getTrackNumPoints(0);
  for (int i = 0; i < n; ++i) {
    double lon = 0, lat = 0;
    long long t = 0;
    data.getTrackPoint(0, i, lon, lat, t);
    b.xmin = std::min(b.xmin, lon);
    b.xmax = std::max(b.xmax, lon);
    b.ymin = std::min(b.ymin, lat);
    b.ymax = std::max(b.ymax, lat);
  }
  if (b.empty()) return b;
  // Adds 5 % of the span on each side; longitudes 10 to 12 become 9.9 to 12.1.
  const double mx = 0.05 * (b.xmax - b.xmin), my = 0.05 * (b.ymax - b.ymin);
  return Box{b.xmin - mx, b.ymin - my, b.xmax + mx, b.ymax + my};
}

mercator_projection projectionAt(int level) {
  mercator_projection p;
  p.level = level;
  p.map_size = mercator_projection::mapSize(level);
  return p;
}

void paintView(QPainter& painter, const TrackOnMapReportGenerator::View& view, tile_manager& tiles, layer& base,
               layer& track, const TrackOnMapTrackDataSource& data) {
  painter.setBackground(QBrush(Qt::white));
  // The same picture is painted twice, so the first paint is wiped.
  painter.eraseRect(0, 0, kSize, kSize);
  painter.setPen(QColor(Qt::black));
  const tiled_window window = tiled_window::make(kSize, kSize, view.originX, view.originY, kTileSize);
  tiled_env env;
  env.min_level = 0;
  env.max_level = 20;
  env.tile_size = kTileSize;
  env.level = view.level;
  const mercator_projection projection = projectionAt(view.level);
  // The base map is drawn only when it offers tiles at the view's level.
  if (base.getMaxLevel() >= view.level) base.paintTiled(painter, tiles, window, env);
  track.paint(painter, nullptr, projection, window.x, window.y);
  // A single fix makes no line: show it as a point.
  if (data.getTrackNumPoints(0) == 1) {
    double lon = 0, lat = 0;
    long long t = 0;
    data.getTrackPoint(0, 0, lon, lat, t);
    painter.setPen(data.getTrackColor(0));
    // Pixel position is the projected position minus the window's origin.
    painter.drawPoint(QPoint(int(int64_t(projection.lon_to_x(lon)) - window.x),
                             int(int64_t(projection.lat_to_y(lat)) - window.y)));
  }
}
}  // namespace

TrackOnMapTrackDataSource::TrackOnMapTrackDataSource(const EventSpace* track, const ReportTimeFilter& filter)
    : track_(track), window_(ReportWindow::of(*track, filter)), token_(MapTrackCacheToken::make()) {}

TrackOnMapTrackDataSource::~TrackOnMapTrackDataSource() = default;

QColor TrackOnMapTrackDataSource::getTrackColor(int) const { return Colors::red; }
QColor TrackOnMapTrackDataSource::getTrackPointColor(int, int) const { return Colors::black; }

void TrackOnMapTrackDataSource::getTrackPoint(int, int point, double& lon, double& lat, long long& timestamp) const {
  // Point 2 of a window starting at fix 40 reads fix 42.
  const int index = window_.firstIndex + point;
  if (point < 0 || index > window_.lastIndex) throw std::invalid_argument("index out of range");
  const GpsData& fix = track_->getEvent(index);
  lon = fix.longitude;
  lat = fix.latitude;
  timestamp = fix.timestamp;
}

TrackOnMapReportGenerator::TrackOnMapReportGenerator(const QDir& tileCacheDir, TileServer server, int tileWaitMs)
    : tileCacheDir_(tileCacheDir), server_(std::move(server)), tileWaitMs_(tileWaitMs) {}

TrackOnMapReportGenerator::View TrackOnMapReportGenerator::fit(const TrackOnMapTrackDataSource& data) {
  View view;
  const Box box = widenedBox(data);
  if (box.empty()) {
    if (reports::tracing()) std::cerr << "box is empty" << std::endl;
    return view;
  }
  // Spans grow with the level, so the levels that fit come first; scanning all of them keeps the
  // deepest. At 512-pixel tiles-equivalent, a box 300 pixels wide at level 5 and 600 at level 6
  // gives level 5.
  for (int level = 0; level <= 20; ++level) {
    const mercator_projection p = projectionAt(level);
    const double w = p.lon_to_x(box.xmax) - p.lon_to_x(box.xmin);
    // Projected y grows as latitude falls, so the southern bound comes first for a positive
    // height.
    const double h = p.lat_to_y(box.ymin) - p.lat_to_y(box.ymax);
    if (w / kTileSize <= double(kSize) / kTileSize && h / kTileSize <= double(kSize) / kTileSize) {
      view.level = level;
      // The origin is the box's centre in projected pixels at the chosen level.
      view.originX = int64_t(p.lon_to_x((box.xmin + box.xmax) * 0.5));
      view.originY = int64_t(p.lat_to_y((box.ymin + box.ymax) * 0.5));
    }
  }
  if (reports::tracing())
    std::cerr << "fit_to_helper: " << box.xmin << " " << box.ymin << " " << box.xmax << " " << box.ymax
              << " level " << view.level << " origin " << view.originX << ", " << view.originY << std::endl;
  return view;
}

QWidget* TrackOnMapReportGenerator::create(const ReportTimeFilter& filter, const ReportDataSource& source) {
  if (!source.eventSpace) return new EmptyReportForm;
  TrackOnMapTrackDataSource data(source.eventSpace, filter);
  MapTrackDataSourceLayerSimple track(&data);
  // All map objects are locals, so they live only while this picture is made.
  QNetworkAccessManager network;
  tile_cache cache(tileCacheDir_);
  tile_manager tiles(network, cache);
  BaseLayerOSMImpl base("osm-xx", server_);
  const View view = fit(data);

  QImage picture(kSize, kSize, QImage::Format_ARGB32);
  {
    QPainter painter(&picture);
    paintView(painter, view, tiles, base, track, data);
  }
  // The first paint requests missing tiles; any still in flight mean a wait.
  if (tiles.active_downloads() > 0) {
    UserInputHold hold;
    QElapsedTimer waited;
    waited.start();
    QTimer tick;  // wakes the loop, so the time limit is checked without other events
    tick.start(50);
    // WaitForMoreEvents sleeps until something arrives, and the 50 ms timer bounds that sleep.
    // Input is excluded from processing and also held by the filter.
    while (tiles.active_downloads() > 0 && waited.elapsed() < tileWaitMs_)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (tiles.active_downloads() > 0)
      qWarning().noquote() << "Track on Map:" << tiles.active_downloads() << "map tiles did not arrive within"
                           << tileWaitMs_ / 1000.0 << "s; the picture shows the tiles at hand";
  }
  {
    QPainter painter(&picture);
    // Redraws from scratch now that the downloaded tiles can be painted.
    paintView(painter, view, tiles, base, track, data);
  }
  return new ImageReportForm(QStringLiteral("Track"), &picture);
}
