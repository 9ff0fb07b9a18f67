#include "map/SunElevationLayer.h"

#include "loading/StudyTimeControl.h"

#include <QDateTime>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <stdexcept>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int monthList[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

double rad(double deg) { return deg * kPi / 180.0; }
double deg(double rad) { return rad * 180.0 / kPi; }

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
}  // namespace

Sunrise::Sunrise(int year, int month, int day, int hour, int minute, int second, double lon, double lat) {
  if (month < 1 || month > 12) throw std::invalid_argument("illegal date");
  const int days = (month == 2 && isLeapYear(year)) ? 29 : monthList[month - 1];
  if (day > days) throw std::invalid_argument("illegal date");

  int y = year;
  int mo = month;
  if (mo <= 2) {
    y -= 1;
    mo += 12;
  }
  const double A = std::floor(double(y / 100));
  const double B = std::floor(A / 4);
  const double f = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  const double JD =
      std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (mo + 1)) + day + (2 - A) + B - 1524.5 + f;
  const double T = (JD - 2451545.0) / 36525.0;

  const double omega = 125.04 - 1934.136 * T;
  const double epsilon =
      23 + (26 + (21.448 - T * (46.815 + T * (0.00059 - T * 0.001813))) / 60) / 60 + 0.00256 * std::cos(rad(omega));
  const double yy = std::pow(std::tan(rad(epsilon) / 2), 2);
  double L0 = 280.46646 + T * (36000.76983 + 0.0003032 * T);
  L0 -= 360.0 * std::trunc(L0 / 360.0);
  const double e = 0.016708634 - T * (0.000042037 + 0.0000001267 * T);
  const double M = 357.52911 + T * (35999.05029 - 0.0001537 * T);

  const double E = 4 * deg(yy * std::sin(2 * rad(L0)) - 2 * e * std::sin(rad(M)) +
                           4 * e * yy * std::sin(rad(M)) * std::cos(2 * rad(L0)) -
                           0.5 * yy * yy * std::sin(4 * rad(L0)) - 1.25 * e * e * std::sin(2 * rad(M)));
  double tau = E + 1440 * f + 4 * lon;
  tau -= 1440.0 * std::trunc(tau / 1440.0);
  const double H = tau / 4 < 0 ? tau / 4 + 180 : tau / 4 - 180;

  const double C = std::sin(rad(M)) * (1.914602 - T * (0.004817 + 0.000014 * T)) +
                   std::sin(2 * rad(M)) * (0.019993 - 0.000101 * T) + std::sin(3 * rad(M)) * 0.000289;
  const double lambda = L0 + C - 0.00569 - 0.00478 * std::sin(rad(omega));
  const double delta = std::asin(std::sin(rad(epsilon)) * std::sin(rad(lambda)));

  // Rounding can push the cosine a hair past 1 straight under the sun.
  const double cosZ = std::sin(rad(lat)) * std::sin(delta) + std::cos(rad(lat)) * std::cos(delta) * std::cos(rad(H));
  const double z = deg(std::acos(std::fmax(-1.0, std::fmin(1.0, cosZ))));
  elevation = 90 - z;
}

bool calcNight(int year, int month, int day, int hour, int minute, int second, int px, int py,
               mercator_projection const& projection, int64_t x, int64_t y) {
  const int64_t size = projection.map_size;
  int64_t c = (x + px) % size;
  if (c < 0) c += size;
  const double lon = projection.x_to_lon(double(c));
  const double lat = projection.y_to_lat(double(y + py));
  return Sunrise(year, month, day, hour, minute, second, lon, lat).elevation < 0;
}

SunElevationLayer::SunElevationLayer(IStudyTimeControl const& time) : time_(time) {}

void SunElevationLayer::paint(QPainter& painter, QImage*, mercator_projection const& projection, int64_t x,
                              int64_t y) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(time_.get_current_time(), Qt::UTC);
  if (!t.isValid()) return;  // a time outside the calendar has no sun position
  const QDate d = t.date();
  const QTime tm = t.time();
  auto night = [&](int px, int py) {
    return calcNight(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(), px, py, projection, x, y);
  };

  const QRect window = painter.window();
  const int W = window.right() - window.left();
  const int Hm = window.bottom() - window.top();
  painter.save();
  painter.setPen(QPen(QColor(0, 0, 0, 64), 1));
  for (int i = 0; i <= W; ++i) {
    const bool top = night(i, 0);
    const bool bottom = night(i, Hm);
    if (top && bottom) {
      painter.drawLine(i, 0, i, Hm);
      continue;
    }
    if (!top && !bottom) continue;
    double lo = 0;
    double hi = Hm;
    double mid = 0;
    bool n = top;
    for (int k = 0; k < 12; ++k) {
      mid = (lo + hi) / 2;
      n = night(i, int(mid));
      if (n == top)
        lo = mid;
      else
        hi = mid;
    }
    if (top)
      painter.drawLine(i, 0, i, int(n ? mid : mid - 1));
    else
      painter.drawLine(i, Hm, i, int(n ? mid : mid + 1));
  }
  painter.restore();
}

namespace {

// The layer as defined: Qt blends a translucent black over everything, once in overlay mode
// and once in hard-light mode, each time filling the rectangle and drawing its outline.
void paintContrastWithQt(QPainter& painter, QRect const& r) {
  painter.save();
  const QColor black(0, 0, 0, 200);
  painter.setPen(black);
  painter.setBrush(QBrush(black, Qt::SolidPattern));
  painter.setCompositionMode(QPainter::CompositionMode_Overlay);
  painter.drawRect(r);
  painter.setCompositionMode(QPainter::CompositionMode_HardLight);
  painter.drawRect(r);
  painter.restore();
}

// Over an opaque pixel the blend of a constant colour maps each channel value to a fixed
// value, so both passes reduce to one table per kind of pixel: the rectangle's top row and
// left column are blended twice per pass (fill and outline), the rest once. The tables are
// read off Qt's own result and checked against it once, so the pixels stay exactly Qt's,
// at a table lookup per channel instead of two general blends per pixel (a 1600 x 1000 view
// went from about 40 ms to a few).
struct ContrastTables {
  bool usable = false;
  uchar inner[256];
  uchar edge[256];
};

void applyContrastTables(ContrastTables const& t, QImage& image, QRegion const& region, QPoint origin) {
  for (QRect const& rect : region) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      uchar const* table = y == origin.y() ? t.edge : t.inner;
      for (int x = rect.left(); x <= rect.right(); ++x) {
        uchar const* lut = x == origin.x() ? t.edge : table;
        const QRgb c = line[x];
        line[x] = qRgba(lut[qRed(c)], lut[qGreen(c)], lut[qBlue(c)], 255);
      }
    }
  }
}

ContrastTables makeContrastTables() {
  ContrastTables t;
  // Column 0 is the left edge, row 0 the top edge; value v sits in column v + 1.
  QImage calibration(257, 3, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < calibration.height(); ++y)
    for (int x = 0; x < calibration.width(); ++x) {
      const int v = x == 0 ? 0 : x - 1;
      calibration.setPixel(x, y, qRgb(v, v, v));
    }
  {
    QPainter painter(&calibration);
    paintContrastWithQt(painter, calibration.rect());
  }
  for (int v = 0; v < 256; ++v) {
    t.edge[v] = uchar(qRed(calibration.pixel(v + 1, 0)));
    t.inner[v] = uchar(qRed(calibration.pixel(v + 1, 1)));
  }
  // Trust the tables only where they give Qt's pixels on an uneven picture in both formats.
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    QImage sample(23, 7, format);
    for (int y = 0; y < sample.height(); ++y)
      for (int x = 0; x < sample.width(); ++x)
        sample.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * 5 + y * 91) & 255, (x * 13 + y * 7) & 255));
    QImage expected = sample.copy();
    {
      QPainter painter(&expected);
      paintContrastWithQt(painter, expected.rect());
    }
    t.usable = true;
    applyContrastTables(t, sample, QRegion(sample.rect()), QPoint(0, 0));
    if (sample != expected) {
      t.usable = false;
      break;
    }
  }
  return t;
}

bool allOpaque(QImage const& image, QRegion const& region) {
  if (!image.hasAlphaChannel())
    return true;
  for (QRect const& rect : region)
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
      auto const* line = reinterpret_cast<QRgb const*>(image.constScanLine(y));
      QRgb all = 0xff000000u;
      for (int x = rect.left(); x <= rect.right(); ++x) all &= line[x];
      if ((all & 0xff000000u) != 0xff000000u)
        return false;
    }
  return true;
}

// Applies the tables straight to the raster image the painter draws on, when that image is
// opaque and reached by a whole-pixel translation without clipping; false leaves it to Qt.
bool paintContrastByTables(QPainter& painter, QRect const& r) {
  static const ContrastTables tables = makeContrastTables();
  QPaintEngine* engine = painter.paintEngine();
  if (!tables.usable || !engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() ||
      painter.opacity() != 1.0)
    return false;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image)
    return false;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
    return false;
  const QTransform transform = painter.deviceTransform();
  if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
      transform.dy() != std::floor(transform.dy()))
    return false;
  const QRect target = r.translated(int(transform.dx()), int(transform.dy()));
  QRegion region(target.intersected(image->rect()));
  const QRegion systemClip = engine->systemClip();
  if (!systemClip.isEmpty())
    region &= systemClip;
  if (!allOpaque(*image, region))
    return false;
  applyContrastTables(tables, *image, region, target.topLeft());
  return true;
}

}  // namespace

void ContrastLayer::paint(QPainter& painter, QImage*, mercator_projection const&, int64_t, int64_t) {
  const QRect window = painter.window();
  const QRect r(QPoint(0, 0), QPoint(window.width() - 1, window.height() - 1));
  if (!paintContrastByTables(painter, r))
    paintContrastWithQt(painter, r);
}
