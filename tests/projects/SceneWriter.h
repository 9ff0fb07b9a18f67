#pragma once
// Writes cloud-scene folders for the tests and benchmarks: "groupings.csv" and the
// little-endian index and points files of given tracks.
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace scenetest {

struct Fix {
  int64_t time;
  double lon;
  double lat;
};

struct GroupingRow {
  std::string individualId, individualLocal, tagId, tagLocal, key;
  int64_t size = 0;
};

inline void append(QByteArray& b, const void* p, int n) { b.append(static_cast<const char*>(p), n); }

inline bool writeGroupings(const QString& folder, const std::vector<GroupingRow>& rows) {
  QDir().mkpath(folder);
  QFile f(folder + "/groupings.csv");
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write("studyId,individualId,tagId,deploymentId,sensorId,groupingKey,individualLocalIdentifier,"
          "tagLocalIdentifier,deploymentLocalIdentifier,sensorTypeId,deployOnTs,deployOffTs,size\n");
  for (const GroupingRow& r : rows)
    f.write(QString::fromStdString("7," + r.individualId + "," + r.tagId + ",1,1," + r.key + "," + r.individualLocal +
                                   "," + r.tagLocal + ",d,653,0,0," + std::to_string(r.size) + "\n")
                .toUtf8());
  return true;
}

// The index and points files of one track, fixes sorted by time.
inline bool writeTrack(const QString& folder, const std::string& key, const std::vector<Fix>& fixes) {
  QDir().mkpath(folder + "/mb-track");
  QByteArray index, points;
  points.reserve(int(fixes.size() * 32));
  for (size_t c = 0; c * 4096 < fixes.size(); ++c) {
    const size_t from = c * 4096, to = std::min(fixes.size(), from + 4096);
    int64_t start = fixes[from].time, end = fixes[to - 1].time, chunk = int64_t(c), count = int64_t(to - from);
    double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
    for (size_t i = from; i < to; ++i) {
      xMin = std::min(xMin, fixes[i].lon);
      xMax = std::max(xMax, fixes[i].lon);
      yMin = std::min(yMin, fixes[i].lat);
      yMax = std::max(yMax, fixes[i].lat);
    }
    for (const int64_t v : {start, end, chunk, count}) append(index, &v, 8);
    for (const double v : {xMin, xMax, yMin, yMax}) append(index, &v, 8);
  }
  for (const Fix& f : fixes) {
    const int64_t pad = 0;
    append(points, &f.time, 8);
    append(points, &f.lon, 8);
    append(points, &f.lat, 8);
    append(points, &pad, 8);
  }
  QFile i(folder + "/mb-track/" + QString::fromStdString(key) + "_index.bin");
  QFile p(folder + "/mb-track/" + QString::fromStdString(key) + "_points.bin");
  if (!i.open(QIODevice::WriteOnly) || !p.open(QIODevice::WriteOnly)) return false;
  return i.write(index) == index.size() && p.write(points) == points.size();
}

// n fixes a minute apart from t0, along a small line.
inline std::vector<Fix> line(int64_t t0, int n, double lon0 = 10.0, double lat0 = 50.0) {
  std::vector<Fix> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) out.push_back({t0 + int64_t(i) * 60000, lon0 + i * 1e-4, lat0 + i * 5e-5});
  return out;
}

}  // namespace scenetest
