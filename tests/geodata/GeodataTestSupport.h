#pragma once
// Shared helpers of the overlay reader tests: files in a temporary folder and GDAL's reading
// (ogrinfo -al) of the committed fixtures.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace geodatatest {

inline QString fixture(const QString& name) { return QStringLiteral(PENDROVA_TEST_DATA_DIR "/geodata/") + name; }

inline std::string writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.path() + "/" + name;
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return std::string();
  return path.toStdString();
}

// One feature as ogrinfo prints it: its fields (name -> text after " = ") and its coordinates.
struct OgrFeature {
  std::map<std::string, std::string> fields;
  std::map<std::string, std::string> types;
  std::vector<double> coordinates;
};

// Reads bytes written to a temporary file with a reader; its error text, or "no error".
template <class Reader>
auto readBytes(const QByteArray& bytes, const QString& name) {
  QTemporaryDir dir;
  return Reader().read(writeFile(dir, name, bytes));
}
template <class Reader>
std::string readError(const QByteArray& bytes, const QString& name) {
  try {
    readBytes<Reader>(bytes, name);
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "no error";
}

inline std::vector<OgrFeature> readOgrInfo(const QString& path) {
  QFile f(path);
  std::vector<OgrFeature> features;
  if (!f.open(QIODevice::ReadOnly)) return features;
  static const QRegularExpression field("^  (\\S+) \\((\\w+)\\) = (.*)$");
  static const QRegularExpression point("^  POINT(?: Z)? \\(([^)]*)\\)$");
  for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
    if (line.startsWith("OGRFeature(")) {
      features.emplace_back();
      continue;
    }
    if (features.empty()) continue;
    auto m = field.match(line);
    if (m.hasMatch()) {
      features.back().fields[m.captured(1).toStdString()] = m.captured(3).toStdString();
      features.back().types[m.captured(1).toStdString()] = m.captured(2).toStdString();
      continue;
    }
    m = point.match(line);
    if (m.hasMatch())
      for (const QString& v : m.captured(1).split(' ')) features.back().coordinates.push_back(v.toDouble());
  }
  return features;
}

}  // namespace geodatatest
