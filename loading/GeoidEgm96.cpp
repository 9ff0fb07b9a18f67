/*
 * Loads the EGM96 undulation grid from a Qt resource into a vector of signed centimetre values and
 * interpolates it bilinearly. The constructor decodes byte pairs; instance builds the shared grid
 * once. getEllipsoidOffset normalises the longitude, finds the grid cell, and weights its four
 * corner nodes through node, which gives 0 for any index past the loaded data.
 */
#include "loading/GeoidEgm96.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <iostream>
#include <mutex>

// The grid's resource lives in this static library: naming its initialiser here makes the
// linker keep it.
static void initEgm96Resource() { Q_INIT_RESOURCE(egm96); }

EGM96Calc::EGM96Calc(const QString& path, std::ostream& log) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    log << "Warning: failed to access EGM96 data" << std::endl;
    return;
  }
  const QByteArray bytes = file.readAll();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  // An odd trailing byte is ignored.
  const size_t n = size_t(bytes.size()) / 2;
  undulations_.resize(n);
  for (size_t k = 0; k < n; ++k) {
    // High byte first, then reinterpreted as signed: bytes 0xFF 0xFE give -2 cm.
    undulations_[k] = int16_t(uint16_t(uint16_t(p[2 * k]) << 8 | uint16_t(p[2 * k + 1])));
  }
  // A wrong count is only reported; the values read are kept and used.
  if (undulations_.size() != size_t(rows) * size_t(columns)) {
    log << "Warning: mismatched number of entries in EGM96" << std::endl;
  }
}

EGM96Calc::~EGM96Calc() = default;

const EGM96Calc& EGM96Calc::instance() {
  static std::once_flag once;
  static EGM96Calc* grid = nullptr;
  // call_once makes concurrent first callers wait for one load; the function-local static keeps
  // the grid alive until exit.
  std::call_once(once, [] {
    initEgm96Resource();
    static EGM96Calc calc(QStringLiteral(":/resources/egm96/WW15MGH.DAC"), std::cerr);
    grid = &calc;
  });
  return *grid;
}

double EGM96Calc::node(int row, int column) const {
  const size_t k = size_t(row) * size_t(columns) + size_t(column);
  return k < undulations_.size() ? double(undulations_[k]) : 0.0;
}

double EGM96Calc::getEllipsoidOffset(double longitude, double latitude) const {
  return getEllipsoidOffset(longitude, latitude, std::cerr);
}

double EGM96Calc::getEllipsoidOffset(double longitude, double latitude, std::ostream& log) const {
  if (!(latitude >= -90.0 && latitude <= 90.0)) {
    log << "invalid latitude for ellipsoid offset " << latitude << " (yield: 0 offset)" << std::endl;
    return 0.0;
  }
  if (!std::isfinite(longitude)) return 0.0;
  // fmod keeps the sign, so -10 stays -10 and the next step turns it into 350.
  longitude = std::fmod(longitude, 360.0);
  if (longitude < 0) longitude += 360.0;
  if (longitude >= 360.0) longitude -= 360.0;  // -tiny + 360 rounds up to 360

  // Rows count south from 90 N: latitude 45.1 gives 44.9 / 0.25 = 179.6, so row 179; latitude -90
  // gives 720, the last row.
  int r = int((90.0 - latitude) / spacing);
  if (r > rows - 1) r = rows - 1;
  int w;
  int e;
  // East of the last column the cell wraps round to column 0 at 0 E.
  if (longitude >= 360.0 - spacing) {
    w = columns - 1;
    e = 0;
  } else {
    w = int(longitude / spacing);
    e = w + 1;
  }
  // Fractions within the cell: longitude 10.1 gives w = 40 and fx = (10.1 - 10) / 0.25 = 0.4.
  const double fx = (longitude - w * spacing) / spacing;
  const double fy = (90.0 - r * spacing - latitude) / spacing;
  // At 90 S there is no row south of the last one; its weight is 0 there.
  const int r2 = r + 1 < rows ? r + 1 : r;
  const double n = (1 - fy) * ((1 - fx) * node(r, w) + fx * node(r, e)) +
                   fy * ((1 - fx) * node(r2, w) + fx * node(r2, e));
  // Grid values are centimetres, so dividing by 100 gives metres.
  return n / 100.0;
}
